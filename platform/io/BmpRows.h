#pragma once

// BMP files a band of rows at a time (PictureRows.h), for the BMP row of the table of picture
// kinds.

#include "platform/io/PictureRows.h"

#include <memory>

namespace tessellon::platform {

// The rows of a BMP file stored row by row (not RLE-compressed), from the bottom up whichever
// order the file stores them in (a top-down file, one with a negative height, is read a band at a
// time from its end, each band in one piece). Reads and checks the headers
// and the palette first, throwing BmpReader's errors; nullptr for an RLE-compressed file, whose
// rows do not come one after the other. Keeps a reference to `file`.
std::unique_ptr<RowReader> openBmpRows(const InputFile& file);

// Writes a 24-bit BI_RGB BMP of width x height, bottom-up, byte for byte as encodeBmp writes the
// same pixels.
std::unique_ptr<RowWriter> bmpRowWriter(std::int32_t width, std::int32_t height);

} // namespace tessellon::platform
