#pragma once

#include "engine/Bitmap.h"

#include <cstdint>
#include <functional>
#include <span>

// Drawing a metafile in the calling process, with the libraries that read them. Those libraries
// can crash, hang or allocate gigabytes on a hostile file, so the program never calls these
// directly: decodeEmf and decodeWmf (platform/io/MetafileCodec.h) run them in the helper process
// tessellon-metafile under limits. The helper and the fuzz targets are the only callers.
namespace tessellon::platform::metafile {

// Metafiles are drawn as a raster picture of their own size over white, as a metafile is drawn
// onto a fresh bitmap. The picture's own size is the metafile's frame at 96 pixels per inch (an
// enhanced metafile's frame rectangle; a placeable metafile's bounding box and units per inch, or
// the extent its drawing covers when it has no placeable header).
//
// Both throw Error("Metafile is not valid") for content they cannot read or a picture of more than
// maxPixels pixels, and Error("Stream read error") when the file is shorter than its header says.
// They call sizeKnown, if given, once the picture's size is known and checked, before the drawing
// (the part whose cost the libraries decide) begins.
using SizeKnown = std::function<void(std::int32_t width, std::int32_t height)>;

// Enhanced metafile: records checked here, converted to SVG by libemf2svg, drawn by Qt SVG.
// Needs a QGuiApplication (any platform plugin; "offscreen" will do), because drawing text uses
// Qt's font database; without one it throws Error("Cannot draw a metafile without a graphical
// session"). libemf2svg shuts fontconfig down after each font lookup (FcFini), which breaks Qt's
// use of it when a process draws a second metafile with text: one metafile per process.
engine::Bitmap
drawEnhancedMetafile(std::span<const std::uint8_t> file, std::int64_t maxPixels, const SizeKnown& sizeKnown = {});

// Windows metafile: records checked here, played by libwmf onto its own raster device.
engine::Bitmap
drawWindowsMetafile(std::span<const std::uint8_t> file, std::int64_t maxPixels, const SizeKnown& sizeKnown = {});

} // namespace tessellon::platform::metafile
