#pragma once

#include "engine/Bitmap.h"
#include "engine/Color.h"
#include "engine/GenerationSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::engine {

// A greyscale depth map as grey levels: 0 is black, maxLevel() white. Pictures from 16-bit files
// keep their 16 bits; everything else has 8.
struct GreyImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 8;                      // 8 or 16
    std::vector<std::uint16_t> levels; // width x height, row after row from the top
    bool colour = false;               // read from a picture with colours other than greys, by luminance

    std::uint32_t maxLevel() const { return (std::uint32_t{1} << bits) - 1; }
    std::uint16_t level(std::int32_t x, std::int32_t y) const {
        return levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The luminance of a colour whose channels run 0 .. max, with the weights of the sRGB primaries
// (0.2126, 0.7152, 0.0722) on the stored values, rounded. A grey (r == g == b) gives exactly
// its own value.
constexpr std::uint32_t luminance(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint32_t>(
        (std::uint64_t{r} * 2126 + std::uint64_t{g} * 7152 + std::uint64_t{b} * 722 + 5000) / 10000);
}

// An 8-bit grey image of the bitmap, by luminance; `colour` tells whether any pixel was not a grey.
GreyImage greyFromColors(const Bitmap& bitmap);
// One row of it: the 8-bit greys of `width` colours into `levels`. Returns whether any colour was
// not a grey.
bool greyRowFromColors(const TColor* colours, std::int32_t width, std::uint16_t* levels);

// Whether a picture looks like a depth picture: nearly all its pixels, all but less than one in
// kNotDepthColourShare of an even grid of them (at most kDepthColourSampleSide in either
// direction: every pixel of a picture up to 256 x 256), are exactly one of the sixteen depth
// colours. A picture painted in them passes, smoothed edges and all. A photo or a greyscale depth
// map does not, although it holds pure black and white, often a whole background of black; it
// renders flat and belongs to Import Depth Map. An empty picture passes: there is nothing to say.
inline constexpr std::int32_t kDepthColourSampleSide = 256;
inline constexpr std::int64_t kNotDepthColourShare = 10;
bool looksLikeDepthPicture(const Bitmap& picture);

// A copy no larger than maxWidth x maxHeight, keeping the shape: each pixel is the one nearest its
// centre in the source (no averaging, so no grey arises that the source lacks). A source that
// already fits is copied whole.
GreyImage shrinkGrey(const GreyImage& grey, std::int32_t maxWidth, std::int32_t maxHeight);

inline constexpr int kMinGreyLevels = 2;
inline constexpr int kMaxGreyLevels = 16; // one depth colour per level

// The four choices of a conversion. The defaults suit a typical depth map (a smooth surface in
// front of a black background) at the default pattern width of 30: the nearest level lies 10
// pixels in front of the farthest, so its copy distance shrinks to 20, two thirds of the pattern
// width, about as far as eyes fuse comfortably without doubled edges; 11 levels give each level
// exactly one pixel of depth, the finest step whole pixels allow, so no two levels share a depth
// and none is skipped. White is near, as depth maps from 3D programs and depth-estimation models
// have it.
struct GreyDepthOptions {
    int levels = 11;
    std::int32_t nearDepth = 10;
    std::int32_t farDepth = 0;
    bool whiteNear = true;

    friend bool operator==(const GreyDepthOptions&, const GreyDepthOptions&) = default;
};

// The text of the error for a number of levels outside kMinGreyLevels .. kMaxGreyLevels.
inline constexpr const char* kLevelsRangeMessage = "The number of levels must be from 2 to 16";

// The depth colours by brightness (luminance), darkest first, as indices into kDepthTable:
// black, navy, blue, maroon, purple, red, fuchsia, green, teal, olive, gray, lime, silver, aqua,
// yellow, white. Levels take colours from this list evenly, darkest grey to darkest colour, so
// the converted picture still reads as the grey map it came from: brighter grey, brighter
// colour, with black and white at the two ends whatever the number of levels. Fewer levels
// skip colours in between, which keeps neighbouring levels easy to tell apart.
inline constexpr std::array<int, kDepthCount> kLevelColorOrder{15, 6, 2, 1, 4, 0, 5, 7, 8, 9, 12, 10, 13, 3, 11, 14};

// One level of a conversion: its depth colour and its depth in pixels.
struct LevelDepth {
    int depthIndex = 0; // into kDepthTable
    std::int32_t depth = 0;

    friend bool operator==(const LevelDepth&, const LevelDepth&) = default;
};

// The level of n (0 darkest) nearest the grey g: round(g / max * (n - 1)), halves rounding up.
// Black and white keep the exact depths of the first and the last level, and no grey lies more
// than half a level from its level's depth. Comparing g/max rather than g makes an 8-bit grey v
// and its 16-bit form v * 257 fall into the same level.
int greyLevelOf(std::uint32_t grey, std::uint32_t maxLevel, int levels);

// The levels of a conversion, darkest first: level k takes colour kLevelColorOrder[round(k * 15 /
// (n - 1))] and lies a fraction t = k / (n - 1) of the way from the far depth to the near depth
// (t = (n - 1 - k) / (n - 1) when black is near), rounded half away from zero to whole pixels.
// Throws Error(kLevelsRangeMessage) for a number of levels outside 2 .. 16.
std::vector<LevelDepth> levelDepths(const GreyDepthOptions& options);

// Whether a conversion suits a pattern `patternWidth` pixels wide. A pixel of depth d copies the
// pixel W - d to its left; at depth W that is the pixel itself, which keeps its depth colour, and
// beyond W it is a pixel to its right, not yet rendered: the stereogram would show depth colours
// where the pattern belongs. The levels lie between the far and the near depth, so both must be
// less than the pattern width. A depth picture drawn by hand keeps whatever depths its user set;
// a grey map's depths are chosen by the conversion, so a choice that cannot give a stereogram is
// refused. Returns the refusal's message, naming both depths and the width ("The near depth (10)
// and the far depth (0) must both be less than the pattern width (8)"); nullopt when the choice
// suits.
std::optional<std::string> depthsBeyondPatternWidth(const GreyDepthOptions& options, std::int64_t patternWidth);

// The depth picture: each pixel the colour of its grey's level. Throws as levelDepths().
Bitmap quantiseGrey(const GreyImage& grey, const GreyDepthOptions& options);

// Writes each level's depth into its colour's depth box, as decimal text (listeners see each
// change, so "&Save Changes" lights up as for any edit). The boxes of colours no level uses keep
// their texts.
void applyLevelDepths(GenerationSettings& settings, const std::vector<LevelDepth>& levels);

} // namespace tessellon::engine
