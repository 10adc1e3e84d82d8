#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PngWriter.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Whether the rows are stored in seven passes (Adam7): each row is complete only after the
    // last pass, so such a file cannot be read a band at a time (PngRowReader).
    bool interlaced() const { return m_interlaced; }

    // The picture's colours: 16-bit values scaled to 8, palette and low-bit grey expanded, and
    // pixels with transparency drawn over white, as for every other kind of picture. Peak memory:
    // the bitmap and a few rows. All or nothing.
    engine::Bitmap readBitmap();
    // The picture at the depth the file has: 16-bit files give Format_Grayscale16, Format_RGBX64
    // or Format_RGBA64 (transparency kept), the others readBitmap()'s colours as
    // Format_RGBX8888. The pixels are the file's values; no gamma or colour profile is applied.
    QImage readImage();

  private:
    friend class PngRowReader;

    ChunkReader& m_in;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_bitDepth = 0;
    int m_colourType = 0;
    bool m_interlaced = false;
    // Where the walk found the first IDAT chunk's data, and its length.
    std::int64_t m_imageDataAt = 0;
    std::uint32_t m_imageDataLength = 0;
};

// A PNG file without interlacing decoded a band of rows at a time, from the top, for a caller that
// renders rows as they come: memory is the caller's rows and a few of the decoder's, whatever the
// picture's size. The rows are exactly those of the whole picture's readers: readColours gives
// PngReader::readBitmap's rows, readGreyLevels the grey levels that loadGreyLevels gives the file
// (GreyLevels.h). Decoding stops at the last row, as there.
//
// The reads throw what PngReader's do ("PNG image is not valid", "Stream read error"); after a
// failure every read throws "PNG image is not valid".
class PngRowReader {
  public:
    enum class Rows { Colours, GreyLevels };

    // Starts decoding the file `header` checked, from the start of its input, for rows of the kind
    // asked for. Throws std::logic_error for an interlaced file (read it whole), and the errors of
    // the reads when the file's header chunks are damaged. `header` and its input must outlive the
    // reader. With `inflateAhead`, the image data is inflated on a thread of its own ahead of the
    // reads (PngInflater.h: for a caller that reads every row and renders them meanwhile), which
    // then read the input no more; its checks are the decode's and a little more (the rest of the
    // chunk that holds the last row), so a file refused without it is refused with it too, perhaps
    // one refused only with it.
    PngRowReader(PngReader& header, Rows rows, bool inflateAhead = false);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    // The bits of readGreyLevels' levels: 16 for a 16-bit file, else 8.
    int greyBits() const { return m_greyBits; }
    // Rows not read yet.
    std::int32_t rowsLeft() const { return m_height - m_rowsRead; }

    // The next `count` rows (count <= rowsLeft(); std::logic_error otherwise, or when the reader
    // was made for grey levels) as readBitmap's colours: the first at `first`, each `stride`
    // pixels after the one before.
    void readColours(engine::TColor* first, std::ptrdiff_t stride, std::int32_t count);
    // The next `count` rows as grey levels (the reader made for them), `stride` levels apart.
    // Returns whether any pixel of them was not a grey.
    bool readGreyLevels(std::uint16_t* first, std::ptrdiff_t stride, std::int32_t count);

  private:
    struct State;
    // Decodes the next `count` rows into the state's rows or into `first`, `strideBytes` apart.
    void decodeRows(std::uint8_t* first, std::ptrdiff_t strideBytes, std::int32_t count);

    std::unique_ptr<State> m_state;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_greyBits = 8;
    std::int32_t m_rowsRead = 0;
    Rows m_rows;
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
