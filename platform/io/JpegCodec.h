#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <cstdint>
#include <span>

namespace tessellon::platform {

// Decodes a whole JPEG file held in memory with libjpeg. Grey, YCbCr, RGB and CMYK/YCCK files are
// accepted. All or nothing: a file that ends before its picture is complete fails too.
// Throws Error("JPEG error #%d") with libjpeg's message code (jerror.h) of the failure. A header
// claiming far more pixels than the file can hold fails with the code of a premature end of file
// before any pixel memory is allocated.
engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file);

// Encodes the bitmap as a baseline JPEG (quality kJpegQuality) into sink. Colour is kept at full
// resolution (4:4:4): halving it would smear the colour edges that depth pictures and dot patterns
// are made of. Returns false when
// the sink refused a write. Throws Error("JPEG error #%d") when libjpeg fails (a 0 x 0 bitmap, say).
inline constexpr int kJpegQuality = 95;
bool encodeJpeg(const engine::Bitmap& bitmap, const ByteSink& sink);

} // namespace tessellon::platform
