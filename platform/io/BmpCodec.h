#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <cstdint>
#include <span>

namespace tessellon::platform {

// Decodes a whole Windows BMP file held in memory (the format and its limits are described in
// BmpCodec.cpp). The result is a complete bitmap or an exception, never a partial picture.
// Throws Error("Bitmap image is not valid") for content that is not a BMP the reader accepts, and
// Error("Stream read error") when the file ends before the data its header promises.
// The header is checked against the file's size before any pixel memory is allocated.
engine::Bitmap decodeBmp(std::span<const std::uint8_t> file);

// Writes the bitmap as a 24-bit BI_RGB BMP, bottom-up, rows padded to four bytes, into sink.
// Returns false when the sink refused a write. A 0 x 0 bitmap cannot be written (callers refuse it).
bool encodeBmp(const engine::Bitmap& bitmap, const ByteSink& sink);

} // namespace tessellon::platform
