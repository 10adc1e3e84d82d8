#pragma once

// PNG files a band of rows at a time (PictureRows.h), for the PNG row of the table of picture
// kinds.

#include "platform/io/PictureRows.h"
#include "platform/io/PngWriter.h"

#include <memory>

namespace tessellon::platform {

// The rows of a PNG file without interlacing, from the top down as the file stores them (and as
// its image data inflates: a writer that stores rows the other way, a BMP, places them;
// RowWriter::takesRowsIn): PngRowReader's, the colours of Picture::load or the grey levels of
// loadGreyLevels at the file's depth, 16 bits for a 16-bit file. Walks the chunks and checks the
// header first, throwing PngReader's errors; nullptr for an interlaced file, whose rows are
// complete only at its end. Keeps a reference to `file`.
std::unique_ptr<RowReader> openPngRows(const InputFile& file);

// Writes the PNG of width x height that encodePng writes for the same pixels, byte for byte, from
// the top down (PngWriter: compressed on `options.threads` threads while the rows come, a few bands
// in flight).
std::unique_ptr<RowWriter> pngRowWriter(std::int32_t width, std::int32_t height, const PngWriteOptions& options);

} // namespace tessellon::platform
