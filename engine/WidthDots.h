#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RunHost.h"

#include <cstdint>
#include <optional>

namespace tessellon::engine {

// v / 2, the quotient truncated toward zero: half(31) == 15, half(-3) == -1.
constexpr std::int64_t half(std::int64_t v) {
    return v / 2;
}

// The width-dot step of a run (DrawWidthDots), run after a completed render pass when
// GenerateWidthDots1 is checked. Reads, in this order: DotHeight and DotWidth (spin value rule),
// the picture size, PatternWidth by the whole number rule twice (throws Error at the first; no
// pixel is drawn then), the dot colour (GenerationSettings::widthDotColor) and DotPosition.
//
// Draws two DotWidth x DotHeight rectangles with left edges
//   x0 = half(picture width) - half(P) - half(DotWidth),
//   x1 = half(P) + half(picture width) - half(DotWidth),
// from row 8 ("Top", and any DotPosition other than 1) or from row picture height - 2 * DotHeight
// ("Bottom"). For each row and each column i it writes (x0 + i, y), then (x1 + i, y); in rows that
// are multiples of 50 it then processes events once (no waiting while paused); then, if Stop1 is
// no longer enabled, it returns false at once.
//
// Pixel pairs of which neither pixel lies inside the picture are skipped with their event
// processing and stop test: they draw nothing, and huge dot sizes must not turn into billions of
// empty steps. Returns true when both rectangles are drawn.
//
// With `separation` (a full-depth run: the separation of the far plane that the renderer used,
// fullDepthFarSeparation), the dots mark it exactly: left edges x0 = half(picture width) -
// half(separation) - half(DotWidth) and x1 = x0 + separation, and PatternWidth is not read.
bool drawWidthDots(RunHost& host, GenerationSettings& settings, std::optional<std::int64_t> separation = std::nullopt);

} // namespace tessellon::engine
