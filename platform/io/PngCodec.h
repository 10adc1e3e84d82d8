#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PngWriter.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace tessellon::platform {

// A PNG file read from a ChunkReader with libpng, row by row straight into the picture (the format
// and its limits are described in PngCodec.cpp). The constructor walks the file's chunks to the end
// chunk and checks the header, reading only chunk headers, before any pixel memory exists; the
// picture is then decoded from the start of the input, and decoding stops at its last row: image
// data beyond it is never inflated.
//
// Every function throws Error with:
//   "PNG image is not valid"    no PNG signature, a bad header or chunk, no image data, or data the
//                               decoder rejects (a bad checksum, a broken stream, too few rows)
//   "Stream read error"         the file ends before its end chunk, or holds too few bytes of
//                               image data for the size its header claims
//   "Picture is too large: ..." more than the largest picture (PictureLimits.h)
//   "PNG image is too wide: W pixels, and the widest is 1000000"
class PngReader {
  public:
    // Rows of more pixels are refused: libpng keeps a few rows of the file's own depth (up to eight
    // bytes a pixel), and this keeps them to some megabytes whatever the picture's height.
    static constexpr std::uint32_t kMaxWidth = 1000000;

    // Walks the chunks and checks the header. Keeps a reference to `in`, which must be at the
    // start of the input.
    explicit PngReader(ChunkReader& in);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    bool sixteenBit() const { return m_bitDepth == 16; }

    // The picture's colours: 16-bit values scaled to 8, palette and low-bit grey expanded, and
    // pixels with transparency drawn over white, as for every other kind of picture. Peak memory:
    // the bitmap and a few rows. All or nothing.
    engine::Bitmap readBitmap();
    // The picture at the depth the file has: 16-bit files give Format_Grayscale16, Format_RGBX64
    // or Format_RGBA64 (transparency kept), the others readBitmap()'s colours as
    // Format_RGBX8888. The pixels are the file's values; no gamma or colour profile is applied.
    QImage readImage();

  private:
    ChunkReader& m_in;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_bitDepth = 0;
};

// PngReader over a whole file held in memory, or from `in`: readImage().
QImage decodePngImage(std::span<const std::uint8_t> file);
QImage decodePngImage(ChunkReader& in);

// PngReader over a whole file held in memory, or from `in`: readBitmap().
engine::Bitmap decodePng(std::span<const std::uint8_t> file);
engine::Bitmap decodePng(ChunkReader& in);

// Writes the bitmap as an 8-bit RGB PNG into sink (PngWriter::writeBitmap, on every core unless the
// options say otherwise): exactly the bitmap's colours, with no alpha, no colour profile, no gamma
// or sRGB chunk a viewer would apply, and no resolution (as the BMP writer states none). Returns
// false when the sink refused a write. Throws Error("PNG image is not valid") for a 0 x 0 bitmap,
// which no PNG holds.
bool encodePng(const engine::Bitmap& bitmap, const ByteSink& sink, const PngWriteOptions& options = {});

} // namespace tessellon::platform
