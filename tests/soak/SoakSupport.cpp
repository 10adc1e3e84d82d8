/*
 * Picks the seed for the soaks, builds their random bitmaps and recomputes what a finished
 * stereogram must hold. The picture makers draw from the caller's generator, so a run repeats only
 * with the same seed and the same order of draws; one draw more or less shifts everything after
 * it. The checker draws nothing and reads bitmaps only, so it works equally on a stereogram loaded
 * back from disk.
 */
#include "SoakSupport.h"

#include "engine/Color.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace tessellon::soak {

std::uint64_t seed() {
    // Static, so the seed is chosen and printed once and later calls return the same value. Text
    // that is no number gives 0.
    static const std::uint64_t value = [] {
        const char* given = std::getenv("SOAK_SEED");
        const std::uint64_t s = given != nullptr ? std::strtoull(given, nullptr, 10) : std::random_device{}();
        std::cout << "SOAK_SEED=" << s << "\n";
        return s;
    }();
    return value;
}

int fromEnvironment(const char* name, int fallback) {
    const char* given = std::getenv(name);
    // The fallback serves only an unset variable: one set to text that is no number gives 0.
    return given != nullptr ? std::atoi(given) : fallback;
}

namespace {
engine::TColor randomDepthColour(std::mt19937_64& random) {
    if (random() % 20 == 0) {
        return 0x00123456; // no depth colour: depth 0
    }
    return engine::kDepthTable[random() % engine::kDepthTable.size()].color;
}
} // namespace

engine::Bitmap randomDepthPicture(std::mt19937_64& random, std::int32_t w, std::int32_t h) {
    engine::Bitmap b(w, h, randomDepthColour(random));
    const int rectangles = static_cast<int>(random() % 6);
    for (int r = 0; r < rectangles; ++r) {
        const auto left = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(w));
        const auto top = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(h));
        // Right and bottom are exclusive and may equal the picture's size: with w 10 and left 7
        // the remainder is 0 to 3, so right is 7 to 10. A remainder of 0 gives an empty rectangle.
        // Both w and h must be at least 1, or the modulo above divides by zero.
        const auto right = left + static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(w - left + 1));
        const auto bottom = top + static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(h - top + 1));
        const engine::TColor c = randomDepthColour(random);
        for (std::int32_t y = top; y < bottom; ++y) {
            for (std::int32_t x = left; x < right; ++x) {
                b.setPixel(x, y, c);
            }
        }
    }
    return b;
}

engine::Bitmap randomPattern(std::mt19937_64& random, std::int32_t w, std::int32_t h) {
    engine::Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            b.setPixel(x, y, static_cast<engine::TColor>(random() & 0x00FFFFFF));
        }
    }
    return b;
}

std::string relationBroken(const engine::Bitmap& stereogram,
                           const engine::Bitmap& depth,
                           const engine::Bitmap& pattern,
                           bool tile,
                           const engine::DepthLookup& depths,
                           std::int64_t W) {
    if (stereogram.width() != depth.width() || stereogram.height() != depth.height()) {
        return "the stereogram is not the size of its depth picture";
    }
    for (std::int64_t y = 0; y < depth.height(); ++y) {
        for (std::int64_t x = 0; x < depth.width(); ++x) {
            const std::int64_t d = depths.depthForColor(depth.pixel(x + 1, y));
            engine::TColor expected = 0;
            if (x + d >= W) {
                // With W 31, d 5 and x 40, from is 14, which is 26 (W - d) to the left. With d
                // equal to W, from is x itself, which is no earlier pixel, so the depth picture
                // supplies the colour.
                const std::int64_t from = x + d - W;
                expected = from < x ? stereogram.pixel(from, y) : depth.pixel(from, y);
            } else {
                // With a pattern 17 high, y 20 reads row 3. The height test keeps an empty pattern
                // from dividing by zero.
                const std::int64_t row = tile && pattern.height() >= 1 ? y % pattern.height() : y;
                expected = pattern.pixel(x + d, row);
            }
            // The expected colour goes through stored() first, because the bitmap holds colours in
            // that form and a read outside a picture would otherwise never match.
            if (stereogram.pixel(x, y) != engine::Bitmap::stored(expected)) {
                std::ostringstream where;
                where << "pixel (" << x << ", " << y << ") is " << std::hex << stereogram.pixel(x, y) << ", not "
                      << engine::Bitmap::stored(expected) << std::dec << " (depth " << d << ", W " << W << ")";
                return where.str();
            }
        }
    }
    return {};
}

} // namespace tessellon::soak
