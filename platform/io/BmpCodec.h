#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessellon::platform {

// Reads a Windows BMP file (the format and its limits are described in BmpCodec.cpp) from a
// ChunkReader: the headers and the palette first, checked against the input's size before any
// pixel memory exists, then the pixels, converted as they arrive.
//
// Errors (Error with these texts): "Bitmap image is not valid" for content that is not a BMP the
// reader accepts, including a pixel whose palette index lies beyond the palette; "Stream read
// error" when the input ends before the data its header promises; "Picture is too large: ..."
// for a header beyond the largest picture (PictureLimits.h).
class BmpReader {
  public:
    // Reads and checks the headers and the palette, leaving `in` at the first byte of the pixels.
    // Throws the errors above for the headers. Keeps a reference to `in`.
    explicit BmpReader(ChunkReader& in);

    std::int32_t width() const { return static_cast<std::int32_t>(m_width); }
    std::int32_t height() const { return static_cast<std::int32_t>(m_height); }

    // Whether the pixels come as rows (not RLE-compressed) and in which order the file stores them.
    bool rowByRow() const { return !m_rle; }
    bool bottomUp() const { return !m_topDown; }

    // Row by row files only: decodes the next `count` rows in the file's order. Row i goes to
    // first + i * stride (stride in pixels, negative to fill upwards) and receives width() pixels
    // in stored form. Throws the errors above; the rows written so far hold what was decoded.
    void readRows(engine::TColor* first, std::ptrdiff_t stride, std::int32_t count);
    // Row by row files only: passes over the next `count` rows without decoding them.
    void skipRows(std::int32_t count);
    // Row by row files only, in either order: decodes `count` rows of the picture upwards from
    // row `fromBottom` (counted from the bottom row, 0): picture row fromBottom + i from the bottom
    // goes to first + i * stride. The rows are found where the file stores them, so bands of a
    // top-down file come in the same order as those of a bottom-up one, each band read in one
    // piece; a call that follows on from the previous one reads on without seeking. Throws the
    // errors of readRows.
    void readRowsFromBottom(std::int64_t fromBottom, std::int32_t count, engine::TColor* first, std::ptrdiff_t stride);

    // The whole picture, top row first; for any file. All or nothing.
    engine::Bitmap readPicture();

  private:
    void readRle(engine::Bitmap& out);

    ChunkReader& m_in;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    bool m_topDown = false;
    bool m_rle = false;
    bool m_core = false;
    int m_bits = 0;
    std::uint32_t m_compression = 0;
    std::array<std::uint32_t, 3> m_masks{};      // red, green, blue
    std::array<engine::TColor, 256> m_palette{}; // kInvalidColor beyond the file's palette
    std::int64_t m_streamEnd = 0;                // RLE: where the stream ends in the input
    std::int64_t m_dataOffset = 0;               // where the pixels start in the input
    std::int64_t m_rowsRead = 0;
};

// Decodes a whole BMP file held in memory, or one read from `in`: a complete bitmap or an
// exception, never a partial picture. Throws the errors of BmpReader.
engine::Bitmap decodeBmp(std::span<const std::uint8_t> file);
engine::Bitmap decodeBmp(ChunkReader& in);

// Writes the bitmap as a 24-bit BI_RGB BMP, bottom-up, rows padded to four bytes, into sink, a
// batch of rows of about a megabyte at a time. Returns false when the sink refused a write. A
// 0 x 0 bitmap cannot be written (callers refuse it).
bool encodeBmp(const engine::Bitmap& bitmap, const ByteSink& sink);

// The pieces of encodeBmp, for writers that produce rows as they go: the 54 bytes of the headers
// for a picture of width x height, the size of one file row, and the conversion of `width`
// stored pixels into one file row (padding included).
inline constexpr std::size_t kBmpHeaderBytes = 54;
std::array<std::uint8_t, kBmpHeaderBytes> bmpHeader(std::int32_t width, std::int32_t height);
std::size_t bmpRowBytes(std::int32_t width);
void encodeBmpRow(const engine::TColor* pixels, std::int32_t width, std::uint8_t* row);

} // namespace tessellon::platform
