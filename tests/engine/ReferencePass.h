/*
 * Holds a slow, direct form of the stereogram render and the random pictures to try it on.
 * referencePass overwrites the depth picture in place from left to right, so a read to the left
 * sees finished pixels and a read to the right still sees depth colours. A fast render given the
 * same picture, pattern, depths and W must match its result pixel for pixel. The generators depend
 * only on size and seed, so a failing case can be repeated.
 */
#pragma once

#include "engine/Bitmap.h"
#include "engine/Color.h"
#include "engine/GenerationSettings.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace tessellon::engine::testing {

// The render pass written plainly, one pixel access at a time and without yields, to hold the
// fast pass against.
inline void
referencePass(Bitmap& picture, const Bitmap& pattern, bool tile, const DepthValues& depths, std::int64_t W) {
    // Compares the whole colour value; a colour that is not in the table counts as depth 0.
    auto depthOf = [&](TColor c) -> std::int64_t {
        for (std::size_t i = 0; i < kDepthTable.size(); ++i) {
            if (kDepthTable[i].color == c) {
                return depths[i];
            }
        }
        return 0;
    };
    for (std::int64_t y = 0; y < picture.height(); ++y) {
        for (std::int64_t x = 0; x < picture.width(); ++x) {
            // The depth comes from the neighbour on the right, which still has its depth colour
            // because it is written later. In the last column that neighbour lies outside the
            // picture.
            const std::int64_t d = depthOf(picture.pixel(x + 1, y));
            if (x + d >= W) {
                // For d below W the source lies to the left and is finished: with W = 8, x = 10
                // and d = 3 it is column 5. For d equal to W it is the pixel itself, and for d
                // above W a pixel not yet rendered.
                picture.setPixel(x, y, picture.pixel(x + d - W, y));
            } else {
                const std::int64_t h = pattern.height();
                // The test of h keeps an empty pattern from causing a division by zero.
                const std::int64_t p = (tile && h >= 1) ? y % h : y;
                picture.setPixel(x, y, pattern.pixel(x + d, p));
            }
        }
    }
}

// A depth picture of random depth colours, with a few colours that are none of them.
inline Bitmap randomDepthPicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 19);
    Bitmap b(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const int k = pick(rng);
            // Values 16 to 19, one pixel in five on average, give colours outside the table:
            // near-white, and 0x00123467 to 0x00123469.
            const TColor c = k < 16 ? kDepthTable[k].color : (k == 16 ? 0x00FEFEFE : 0x00123456 + k);
            b.setPixel(x, y, c);
        }
    }
    return b;
}

// Runs of one colour, 1 to 120 pixels long, as depth pictures have them.
inline Bitmap runDepthPicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 17);
    std::uniform_int_distribution<int> runLength(1, 120);
    Bitmap b(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width;) {
            const int k = pick(rng);
            const TColor c = k < 16 ? kDepthTable[k].color : 0x00FEFEFE;
            // The run's end is drawn once and clipped to the row. This loop advances the outer
            // loop's x, and since a run has at least one pixel, the row comes to an end.
            for (const std::int32_t end = std::min(width, x + runLength(rng)); x < end; ++x) {
                b.setPixel(x, y, c);
            }
        }
    }
    return b;
}

// Serves as a pattern whose neighbouring pixels almost surely differ, so that a read one column or
// row off shows up in a comparison.
inline Bitmap randomPicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bitmap b(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            b.setPixel(x, y, rng());
        }
    }
    return b;
}

} // namespace tessellon::engine::testing
