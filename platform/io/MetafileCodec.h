#pragma once

#include "engine/Bitmap.h"

#include <cstdint>
#include <span>

namespace tessellon::platform {

// Metafiles are shown as a raster picture of their own size, drawn over white as a metafile is
// drawn onto a fresh bitmap. The picture's own size is the metafile's frame at 96 pixels per inch
// (an enhanced metafile's frame rectangle; a placeable metafile's bounding box and units per inch,
// or the extent its drawing covers when it has no placeable header).
//
// Both need a QGuiApplication (any platform plugin; "offscreen" will do), because drawing text
// uses Qt's font database; without one they throw Error("Cannot draw a metafile without a
// graphical session").
//
// Throws Error("Metafile is not valid") for content they cannot read, Error("Stream read error")
// when the file is shorter than its header says, and refuses pictures larger than
// kMaxMetafilePixels with "Metafile is not valid".

// A vector picture's own size is only a number in its header: a few bytes could ask for gigabytes
// of pixels. 64 M pixels is 8192 x 8192, far beyond any depth picture drawn as a metafile.
inline constexpr std::int64_t kMaxMetafilePixels = std::int64_t{1} << 26;

// Enhanced metafile: records checked here, converted to SVG by libemf2svg, drawn by Qt SVG.
engine::Bitmap decodeEmf(std::span<const std::uint8_t> file);

// Windows metafile: played by libwmf onto its own raster device.
engine::Bitmap decodeWmf(std::span<const std::uint8_t> file);

} // namespace tessellon::platform
