#pragma once

// Sizes for the screen or the page: the pattern width (the far separation) and the near depth of
// a full-depth stereogram chosen from the medium's resolution and the viewer's eyes.
//
//   W = round(E / 2 * dpi / 25.4)          the far separation half the eye separation E (mm)
//   D = round(R * dpi / 25.4)              a depth range R in millimetres of separation
//     = round(f * W)                       or a fraction f of the far separation
//
// so the nearest point repeats at W - D. A pattern of a fixed width (a loaded pattern) keeps it:
// then only D is chosen. At K subpixels a pixel the separations from W - D to W come in steps of
// 1/K pixel: D K + 1 distinct depths. The defaults follow the common guidance: eyes 63.5 mm apart,
// a far separation of about half that, and a depth range of a quarter of an inch (6.35 mm), whose
// depth resolution is a quarter of the dots per inch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::engine {

inline constexpr double kMillimetresPerInch = 25.4;
inline constexpr double kDefaultEyeSeparationMm = 63.5;
inline constexpr double kDefaultDepthRangeMm = 6.35;
inline constexpr double kMinDpi = 10;
inline constexpr double kMaxDpi = 10000;
inline constexpr double kMinEyeSeparationMm = 40;
inline constexpr double kMaxEyeSeparationMm = 90;

// A depth range: millimetres of separation on the medium, or a share of the far separation.
struct DepthRange {
    enum class Kind { Millimetres, Fraction };
    Kind kind = Kind::Millimetres;
    double value = kDefaultDepthRangeMm;

    friend bool operator==(const DepthRange&, const DepthRange&) = default;
};

// "6.35" or "6.35mm" (millimetres: a number of 1 or more, or any number followed by "mm"), "0.2"
// (a fraction: a number below 1) or "20%" (a percentage); nullopt for anything else, a number
// of 0 or less, or a fraction or percentage of 1 (100 %) or more.
std::optional<DepthRange> parseDepthRange(std::string_view text);
// The range as a user would type it back: "6.35 mm", "25 %".
std::string depthRangeText(const DepthRange& range);

struct SizeRequest {
    double dpi = 96;
    double eyeSeparationMm = kDefaultEyeSeparationMm;
    DepthRange depthRange;
    int oversample = 4;
    std::optional<std::int64_t> patternWidth; // fixed by a loaded pattern, in pixels
};

struct SizePlan {
    std::int64_t patternWidth = 0; // W, pixels
    std::int32_t nearDepth = 0;    // D, pixels
    double farMm = 0;              // W on the medium
    double nearMm = 0;             // W - D on the medium
    double depthMm = 0;            // D on the medium
    std::int64_t distinctDepths = 0;
    std::vector<std::string> warnings;
    // Why no stereogram can be made with these choices, if none can (a resolution or eye
    // separation outside its range, a depth range of less than a pixel, or one that reaches the
    // far separation); the numbers above are then what the choices give, as far as they go.
    std::optional<std::string> problem;
};

// The plan for the request. Warns when the far separation exceeds the eye separation (the eyes
// would have to turn outwards) or is under a third of it (the eyes may fuse two repeats instead
// of one, and see the scene doubled or flattened).
SizePlan planSizes(const SizeRequest& request);

// "Pattern width 31.75 mm (375 px), near depth 6.35 mm (75 px), nearest repeat 25.4 mm: 301
// distinct depths at 4 subpixels a pixel" (millimetres to two decimals, trailing zeros dropped).
std::string sizePlanText(const SizePlan& plan, int oversample);

} // namespace tessellon::engine
