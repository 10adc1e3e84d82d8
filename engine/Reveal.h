#pragma once

#include "engine/Bitmap.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::engine {

// Reveal: the depth a stereogram hides, found back from the picture alone, whoever made it.
//
// A stereogram shows each point of its surface twice, to the two eyes, a separation s apart:
// the pixels x - s/2 and x + s/2 are alike, and x is where the point is seen. Reveal measures s
// at every x by block matching: for each whole separation d of the range, the cost of x is the
// sum of squared colour differences between a window around x - d/2 and the same window around
// x + d/2 (a window W_h x W_v of the picture blurred along its rows by a Gaussian of one pixel,
// so that sharp dots compare smoothly between pixels). Sums come from running sums along rows and
// down columns, so a candidate costs the same few operations a pixel whatever the window's size.
// The best whole separation is refined by the parabola through its cost and its neighbours', to a
// fraction of a pixel. A pixel is confident when its best cost is well below the best cost of any
// separation two or more pixels away (a repeat that is there, and only one) and its window has
// contrast to match on; elsewhere (points one eye cannot see, flat colour, the picture's sides,
// where the pair would leave the picture) nothing is found.
//
// The range, unless given, is found first (findSeparationRange): on a few dozen rows spread over
// the picture, each pixel's best repeat among all separations from kMinRevealSeparation to half
// the width (the smallest where several are as good, so a repeat of a repeat never counts), and
// the span of the separations that enough confident pixels share.

inline constexpr int kMinRevealSeparation = 6;
// The largest separation searched, and the widest range: far beyond any stereogram's repeats (a
// 1200-dpi print's are some 1500 pixels), and what keeps a search of a picture of the largest size
// to minutes rather than days.
inline constexpr int kMaxRevealSeparation = 4096;
inline constexpr int kMaxRevealSpan = 1024;

// Separations in pixels, min < max.
struct SeparationRange {
    double min = 0;
    double max = 0;

    friend bool operator==(const SeparationRange&, const SeparationRange&) = default;
};

struct RevealOptions {
    std::optional<SeparationRange> range; // searched exactly; nullopt: found
    // The picture is for cross-eyed viewing: its far plane is its smallest separation and near
    // points have the larger ones (it changes which separation is the far one, as for the
    // shifted-difference view and the previews; the separations found are the same).
    bool crossEyed = false;
    unsigned threads = 0; // 0: one per core
};

// What reveal finds, in the picture's coordinates.
struct RevealedDepth {
    std::int32_t width = 0;
    std::int32_t height = 0;
    SeparationRange range; // the range searched
    bool crossEyed = false;
    std::vector<float> separation; // per pixel, row after row; NaN where no confident repeat
    std::vector<float> confidence; // 0 .. 1 per pixel

    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    float at(std::int32_t x, std::int32_t y) const { return separation[index(x, y)]; }
    bool found(std::int32_t x, std::int32_t y) const { return !std::isnan(at(x, y)); }
    // The separation of the far end of the range: its largest, or its smallest when cross-eyed.
    double farSeparation() const { return crossEyed ? range.min : range.max; }
};

// The far separation found: among the separations found, the one with only a hundredth of them
// farther (the largest wall-eyed, the smallest cross-eyed, but for a few strays); the range's
// far end when nothing was found.
double farSeparationFound(const RevealedDepth& depth);

// The range of repeat distances the picture holds, whole pixels padded by one on either side;
// nullopt when it holds no repeating pattern (confident repeats at fewer than one sampled pixel in
// fifty), or is too narrow (fewer than 2 * kMinRevealSeparation + 2 pixels).
std::optional<SeparationRange> findSeparationRange(const Bitmap& picture, unsigned threads = 0);

// The message of a picture in which no repeat was found.
inline constexpr const char* kNoRepeatMessage = "No repeating pattern found: this does not look like a stereogram";

// Reveals the picture's depth. A given range must satisfy 2 <= min < max <= width - 1, max at
// most kMaxRevealSeparation and max - min at most kMaxRevealSpan (whole pixels of it are searched,
// from ceil(min) to floor(max)); throws Error with a message naming it otherwise, and Error(kNoRepeatMessage) when no
// range was given and none is found, or the range found gives a repeat at fewer than one pixel in a hundred.
RevealedDepth revealDepth(const Bitmap& picture, const RevealOptions& options = {});

// Why a given range cannot be searched in a picture of this width, if it cannot ("The
// separations (20 250) must lie from 2 to 199, the smaller first").
std::optional<std::string> revealRangeProblem(const SeparationRange& range, std::int32_t width);

// The same measurement between two views of one size (a stereo pair): at each x the disparity d
// for which the left view around x - d/2 matches the right view around x + d/2; disparities may be
// negative. Requires range.min < range.max, both within (-width, width).
RevealedDepth matchViews(const Bitmap& left, const Bitmap& right, SeparationRange range, unsigned threads = 0);

// The instant view: at each x the colour difference of the pixels x - floor(s/2) and that one
// plus s, s the shift (the sum over the channels of the absolute differences, doubled and capped
// at 255, as a grey): black where the picture repeats at that distance, in the picture's own
// coordinates (the midpoint of the pair, as a revealed depth has them); the columns at either side
// whose pair leaves the picture are mid grey. Shifted by the far separation, the background turns
// black and the hidden shape stands out in its outline. A shift is rounded to whole pixels; below
// 1 it counts as 1.
Bitmap shiftedDifference(const Bitmap& picture, double shift);

// --- The depth file: a contract other programs read ---
//
// A 16-bit grey + alpha PNG of the picture's size. Grey 65535 is the smallest separation of the
// range and 0 its largest, linear between (rounded); alpha 65535 where a confident repeat was
// found and 0 where none was (grey 0 there). A tEXt chunk "Separations" holds "MIN MAX" in
// pixels, as decimal numbers (shortest form that reads back exactly enough: up to six
// decimals). The value at x is the separation of the point seen at x, the midpoint of its pair.
inline constexpr std::string_view kSeparationsKey = "Separations";

struct DepthLevels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    SeparationRange range;
    std::vector<std::uint16_t> grey;  // per pixel
    std::vector<std::uint16_t> alpha; // 65535 or 0
};

// The grey of a separation within range: 65535 at min, 0 at max, linear, rounded, clamped.
std::uint16_t separationGrey(double separation, const SeparationRange& range);
// The separation of a grey.
double greySeparation(std::uint16_t grey, const SeparationRange& range);

DepthLevels depthLevels(const RevealedDepth& depth);
// The file's levels read back as separations (alpha below half: none found). crossEyed is not
// in the file; the caller says it.
RevealedDepth revealedFromLevels(const DepthLevels& levels, bool crossEyed);

// "MIN MAX" and back. parseSeparations accepts two decimal numbers separated by white space (or
// one ':' as the command line writes them) with 0 < MIN < MAX; nullopt otherwise.
std::string separationsText(const SeparationRange& range);
std::optional<SeparationRange> parseSeparations(std::string_view text);

} // namespace tessellon::engine
