#pragma once

// BMP files a band of rows at a time (PictureRows.h), for the BMP row of the table of picture
// kinds.

#include "platform/io/PictureRows.h"

#include <memory>

namespace tessellon::platform {

// The rows of a BMP file stored row by row (not RLE-compressed), from the bottom up, or from the
// top down once asked (RowReader::giveRowsIn), whichever order the file stores them in: where the
// file stores them in the other order (a top-down file, one with a negative height, read bottom-up,
// or the usual bottom-up file read top-down), it is read a band at a time from its end, each band
// in one piece. Reads and checks the headers and the palette first, throwing BmpReader's errors;
// nullptr for an RLE-compressed file, whose rows do not come one after the other. Keeps a
// reference to `file`.
std::unique_ptr<RowReader> openBmpRows(const InputFile& file);

// Writes a 24-bit BI_RGB BMP of width x height, bottom-up, byte for byte as encodeBmp writes the
// same pixels: its rows come bottom-up, one after another, or top-down once asked
// (RowWriter::takesRowsIn), each band then placed where it belongs, from the end of the file.
std::unique_ptr<RowWriter> bmpRowWriter(std::int32_t width, std::int32_t height);

} // namespace tessellon::platform
