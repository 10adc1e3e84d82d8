#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <cstdint>
#include <span>

namespace tessellon::platform {

// Decodes a JPEG file from `in` (standing at its start) with libjpeg, reading it in chunks, row by
// row straight into the bitmap (JpegCodec.cpp describes how the file is walked first and what that
// bounds). Grey, YCbCr, RGB and CMYK/YCCK files are accepted. All or nothing: a file whose data
// ends early or is damaged anywhere (any warning of libjpeg but an unknown JFIF revision) fails,
// whatever libjpeg would have painted in its place. Bytes after the end-of-image marker are
// ignored; `length`, when given, receives where that marker ends (the bytes a copy of the file
// needs).
// Throws Error with:
//   "JPEG error #%d"              libjpeg's message code (jerror.h) of the failure; a header
//                                 claiming more pixels than the file's entropy-coded data can hold
//                                 fails with the code of a premature end of file before any pixel
//                                 memory is allocated
//   "Picture is too large: ..."   more than the largest picture (PictureLimits.h)
//   "JPEG image has too many scans: N, and the most is 100"
// and the errors of reading the file (FileBytes.h).
engine::Bitmap decodeJpeg(ChunkReader& in, std::int64_t* length = nullptr);
// The same for a whole file held in memory.
engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file);

// The same picture decoded at a half, a quarter or an eighth of its size, the most it can be
// reduced with both sides still at least `atLeast` pixels: for a preview, which it costs a fraction
// of the full decode. A progressive file holds all its coefficients whatever the scale; one of
// more than maxPixels pixels fails with JERR_OUT_OF_MEMORY before they are allocated. Throws as
// decodeJpeg.
engine::Bitmap decodeJpegReduced(ChunkReader& in, std::int32_t atLeast, std::int64_t maxPixels);
engine::Bitmap decodeJpegReduced(std::span<const std::uint8_t> file, std::int32_t atLeast, std::int64_t maxPixels);

// Encodes the bitmap as a baseline JPEG (quality kJpegQuality) into sink. Colour is kept at full
// resolution (4:4:4): halving it would smear the colour edges that depth pictures and dot patterns
// are made of. The file goes to the sink in pieces of 64 KB as it is compressed. Returns false when
// the sink refused a write. Throws Error("JPEG error #%d") when libjpeg fails (a 0 x 0 bitmap, say).
inline constexpr int kJpegQuality = 95;
bool encodeJpeg(const engine::Bitmap& bitmap, const ByteSink& sink);

} // namespace tessellon::platform
