#pragma once

#include "engine/FullDepth.h"
#include "engine/GreyDepth.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::state {

// "DepthMap.kvf": the choices of File > Import Depth Map, kept across starts in a file of their
// own beside "Settings.kvf", whose format stays as it is: a header and exactly 58 numbers, which
// every settings file the users have saved (Save Settings As) must go on loading, and which this
// and earlier versions write alike. One line of eight words separated by single spaces, with no
// line end:
//
//   DepthMap1 mode levels near far whiteNear oversample crossEyed
//
//   mode        0 depth colours (16 levels), 1 full depth
//   levels      the number of levels of the depth colours, kMinGreyLevels .. kMaxGreyLevels (2 .. 16)
//   near, far   the near and far depths in pixels, -kDepthMapDepthLimit .. kDepthMapDepthLimit
//               (far applies to the depth colours only; near to both)
//   whiteNear   1 white is near, 0 black is near
//   oversample  the subpixels a pixel of full depth, kMinOversample .. kMaxOversample (1 .. 8)
//   crossEyed   1 full depth for cross-eyed viewing, 0 for wall-eyed
//
// Reading takes words separated by any white space (a 0x1A byte ends the file; anything after
// the eighth word is ignored). A file that cannot be opened, whose first word is not "DepthMap1",
// or that gives fewer than seven whole numbers after it (a word that is no signed 32-bit whole
// number stops the reading) gives nothing, and the choices stay as they were. A number outside
// its range is clamped into it, so a file edited by hand keeps every value that can be used;
// mode and the two flags are on for any value but 0.

// The largest depth either way: far beyond any pattern width in use.
inline constexpr std::int32_t kDepthMapDepthLimit = 9999;
inline constexpr std::string_view kDepthMapHeader = "DepthMap1";

enum class DepthMapMode : std::int32_t {
    DepthColours = 0, // a depth picture in the sixteen depth colours, its depths into the depth boxes
    FullDepth = 1,    // the grey map itself, rendered with every grey a depth
};

// The choices of a depth map import. A first use gets full depth, the renderer made for the
// greyscale maps that 3D programs and depth-estimation models write; the other defaults are those
// of the two conversions, whose near depths agree (10 pixels).
struct DepthMapChoices {
    DepthMapMode mode = DepthMapMode::FullDepth;
    engine::GreyDepthOptions grey; // levels, near and far depths, which end is near
    int oversample = engine::kDefaultOversample;
    bool crossEyed = false;

    // The choices of a full-depth rendering: grey's near depth and near end with the two above.
    engine::FullDepthOptions fullDepth() const {
        return engine::FullDepthOptions{grey.nearDepth, oversample, crossEyed, grey.whiteNear};
    }

    friend bool operator==(const DepthMapChoices&, const DepthMapChoices&) = default;
};

// The file's text: "DepthMap1 %d %d %d %d %d %d %d", the flags as 1 or 0.
std::string formatDepthMapChoices(const DepthMapChoices& choices);

// Writes the file at `path` through writeFileAtomically. Returns whether it was written.
bool WriteDepthMapChoices(const std::string& path, const DepthMapChoices& choices);

// Reads the file as stated above; nullopt when it gives nothing.
std::optional<DepthMapChoices> LoadDepthMapChoices(const std::string& path);

} // namespace tessellon::state
