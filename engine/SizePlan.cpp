/*
 * Turns typed depth ranges into values and a request into whole-pixel sizes, then words the result
 * for the user. A text passes through parseDepthRange into the request's depth range; planSizes
 * settles the pattern width first, since a fractional depth is a share of it, and measures the
 * millimetre figures back from the rounded pixels. Failures come back as nullopt or as text in the
 * plan. The functions keep no state between calls.
 */
#include "engine/SizePlan.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tessellon::engine {

namespace {

// Fixed notation with two decimals puts a point in the text of a finite value, so stripping zeros
// stops there and whole-number zeros survive: 100 is written "100.00" and ends as "100", 25.4 as
// "25.4".
std::string millimetres(double v) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed, 2);
    std::string text(buffer.data(), end);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::optional<double> number(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The parse must consume the whole text, so "6.35x" fails. from_chars also accepts "inf" and
    // "nan", hence the finiteness test.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

} // namespace

std::optional<DepthRange> parseDepthRange(std::string_view text) {
    auto trimmed = [](std::string_view t) {
        while (!t.empty() && t.back() == ' ') {
            t.remove_suffix(1);
        }
        return t;
    };
    // Only trailing spaces go, here and again before a unit, so "20 %" reads as 0.2 while a
    // leading space makes the number fail.
    text = trimmed(text);
    if (text.ends_with("mm")) {
        const auto v = number(trimmed(text.substr(0, text.size() - 2)));
        return v && *v > 0 ? std::optional(DepthRange{DepthRange::Kind::Millimetres, *v}) : std::nullopt;
    }
    if (text.ends_with("%")) {
        const auto v = number(trimmed(text.substr(0, text.size() - 1)));
        return v && *v > 0 && *v < 100 ? std::optional(DepthRange{DepthRange::Kind::Fraction, *v / 100}) : std::nullopt;
    }
    const auto v = number(text);
    if (!v || !(*v > 0)) {
        return std::nullopt;
    }
    // Without a unit the size decides: "0.5" is half the far separation, "1" is one millimetre.
    return DepthRange{*v < 1 ? DepthRange::Kind::Fraction : DepthRange::Kind::Millimetres, *v};
}

// The unit is always written because it fixes the kind on reading back: "0.5 mm" stays
// millimetres, where a bare "0.5" would become a fraction.
std::string depthRangeText(const DepthRange& range) {
    if (range.kind == DepthRange::Kind::Fraction) {
        return millimetres(range.value * 100) + " %";
    }
    return millimetres(range.value) + " mm";
}

SizePlan planSizes(const SizeRequest& request) {
    SizePlan plan;
    const double pixelsPerMm = request.dpi / kMillimetresPerInch;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // This return and the next leave the sizes at zero.
    if (!(request.dpi >= kMinDpi && request.dpi <= kMaxDpi)) {
        plan.problem = "The resolution (" + millimetres(request.dpi) + " dpi) must be from " + millimetres(kMinDpi) +
                       " to " + millimetres(kMaxDpi) + " dots per inch";
        return plan;
    }
    if (!(request.eyeSeparationMm >= kMinEyeSeparationMm && request.eyeSeparationMm <= kMaxEyeSeparationMm)) {
        plan.problem = "The eye separation (" + millimetres(request.eyeSeparationMm) + " mm) must be from " +
                       millimetres(kMinEyeSeparationMm) + " to " + millimetres(kMaxEyeSeparationMm) + " mm";
        return plan;
    }
    plan.patternWidth = request.patternWidth
                            ? *request.patternWidth
                            : static_cast<std::int64_t>(std::llround(request.eyeSeparationMm / 2 * pixelsPerMm));
    const double depth = request.depthRange.kind == DepthRange::Kind::Fraction
                             ? request.depthRange.value * static_cast<double>(plan.patternWidth)
                             : request.depthRange.value * pixelsPerMm;
    const double rounded = std::round(depth);
    // Capped before the cast, because converting a double above the 32-bit range is undefined.
    plan.nearDepth = static_cast<std::int32_t>(std::min<double>(rounded, 2147483647.0));
    // Taken from the rounded width: 64 mm eyes at 96 dpi give 120.94, so 121 px and 32.01 mm
    // rather than 32.
    plan.farMm = static_cast<double>(plan.patternWidth) / pixelsPerMm;
    plan.depthMm = plan.nearDepth / pixelsPerMm;
    plan.nearMm = plan.farMm - plan.depthMm;
    // Widened before multiplying so a capped depth cannot overflow 32 bits. With the defaults, 24
    // px at 4 subpixels gives 97 depths.
    plan.distinctDepths = std::int64_t{plan.nearDepth} * request.oversample + 1;
    if (plan.nearDepth < 1) {
        plan.problem = "The depth range (" + depthRangeText(request.depthRange) + ") is less than a pixel at " +
                       millimetres(request.dpi) + " dpi";
    } else if (plan.nearDepth >= plan.patternWidth) {
        // Rounding can bring an accepted percentage here: 99.9 % of 120 px is 119.88, which rounds
        // to 120 and leaves no separation for the nearest point.
        plan.problem = "The depth range (" + depthRangeText(request.depthRange) + ", " +
                       std::to_string(plan.nearDepth) + " px) must be less than the far separation (" +
                       std::to_string(plan.patternWidth) + " px)";
    }
    // Checked even when a problem is set. A width derived above stays near half the eye
    // separation, so only a fixed width can trigger either warning.
    if (plan.farMm > request.eyeSeparationMm) {
        plan.warnings.push_back("The far separation (" + millimetres(plan.farMm) + " mm) exceeds the eye separation (" +
                                millimetres(request.eyeSeparationMm) + " mm): the eyes would have to turn outwards");
    } else if (plan.farMm < request.eyeSeparationMm / 3) {
        plan.warnings.push_back("The far separation (" + millimetres(plan.farMm) +
                                " mm) is under a third of the eye separation: the eyes may fuse two repeats "
                                "instead of one");
    }
    return plan;
}

// The plan does not hold the oversample, so pass the one it was made with or the stated count and
// subpixels disagree.
std::string sizePlanText(const SizePlan& plan, int oversample) {
    std::string text = "Pattern width ";
    text.append(millimetres(plan.farMm))
        .append(" mm (")
        .append(std::to_string(plan.patternWidth))
        .append(" px), near depth ")
        .append(millimetres(plan.depthMm))
        .append(" mm (")
        .append(std::to_string(plan.nearDepth))
        .append(" px), nearest repeat ")
        .append(millimetres(plan.nearMm))
        .append(" mm: ")
        .append(std::to_string(plan.distinctDepths))
        .append(" distinct depths at ")
        .append(std::to_string(oversample))
        .append(oversample == 1 ? " subpixel a pixel" : " subpixels a pixel");
    return text;
}

} // namespace tessellon::engine
