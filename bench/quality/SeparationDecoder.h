#pragma once

// Finds back, for every pixel of a stereogram, the distance to the right at which the picture
// repeats: the separation of the link that starts at that pixel.
//
// How:
//   1. The picture is blurred along its rows by a Gaussian (sigma `blur`, 1 px). Blurring both
//      sides of a repeat alike moves no repeat, and it makes the rows smooth enough to be
//      interpolated between pixels without bias: sharp one-pixel dots interpolated as they are pull
//      every fractional separation towards whole pixels (by up to 0.11 px at an eighth of a
//      pixel, measured in SeparationDecoderTest.cpp), blurred by 1 px by under 0.01 px.
//   2. For a pixel u of row y and a candidate separation s, the cost is the sum of squared colour
//      differences (red, green and blue) between the picture and the picture shifted left by s,
//      over a window of (2 halfWidth + 1) x (2 halfHeight + 1) pixels around (u, y):
//        C(u, y, s) = sum over the window (i, j) of | B(u + i, y + j) - B~(u + i + s, y + j) |^2
//      B the blurred picture, B~ its cubic (Catmull-Rom) interpolation between pixels, which gives
//      the pixels themselves at whole positions: a whole-pixel repeat costs exactly nothing.
//   3. s runs over [minSeparation, maxSeparation] in steps of 1/kStepsPerPixel px; the best step
//      is refined by the parabola through its cost and its two neighbours'.
// What comes out:
//   - whole-pixel links (one separation per link): exact;
//   - a window holding links of n and of n + 1 in the shares 1 - p and p: about n + p, the
//     window's mean separation, neither pulled to whole pixels nor pushed off them;
//   - oversampled pictures (pixels the mean of K subpixels): the fractional separation, unbiased.
// The window is symmetric about u in both directions, so a separation that changes linearly over it
// comes out as the value at its centre.
//
// Only pixels whose every candidate lies in the row are decoded: u from halfWidth to
// lastDecodedColumn(), rows from halfHeight to height - 1 - halfHeight. The repeat found at u links
// u with u + s: it belongs to the point u + s / 2 (symmetric linking), which is for the scorer
// (DepthScore.h) to take into account.

#include <cstdint>
#include <limits>
#include <vector>

namespace tessellon::bench {

// A picture as three planes of channel values (0 .. 255 for 8-bit pictures), row after row.
struct ColourPlanes {
    int width = 0;
    int height = 0;
    std::vector<float> red, green, blue;
};

struct DecoderOptions {
    int minSeparation = 55;
    int maxSeparation = 95;
    int halfWidth = 2;
    int halfHeight = 1;
    double blur = 1.0; // sigma of the Gaussian along rows applied first, in pixels (0: none)
    int threads = 1;   // bands of rows decoded at once
};

inline constexpr int kStepsPerPixel = 8;

// The separation found at each pixel; NaN where none was looked for.
struct SeparationField {
    int width = 0;
    int height = 0;
    std::vector<float> separation;
    std::vector<float> cost; // the cost at the minimum, per window pixel and channel

    float at(int x, int y) const {
        return separation[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The last column decoded in a picture of this width: its window, shifted by the largest
// candidate, still has the two pixels beyond it that the interpolation reads.
int lastDecodedColumn(int width, const DecoderOptions& options);

// Throws std::invalid_argument unless 2 <= minSeparation < maxSeparation, the half sizes are not
// negative and threads >= 1.
SeparationField decodeSeparations(const ColourPlanes& picture, const DecoderOptions& options);

} // namespace tessellon::bench
