#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PngWriter.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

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
    friend class PngRowsFromBottom;

    ChunkReader& m_in;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_bitDepth = 0;
    int m_colourType = 0;
    bool m_interlaced = false;
    // Where the walk found them: the first IDAT chunk's data and its length, and the PLTE and tRNS
    // chunks before it (the offset of each one's length field, and its data's length).
    std::int64_t m_imageDataAt = 0;
    std::uint32_t m_imageDataLength = 0;
    std::vector<std::pair<std::int64_t, std::uint32_t>> m_colourChunks;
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
    // reader.
    PngRowReader(PngReader& header, Rows rows);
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
    friend class PngRowsFromBottom;
    // Without `checksums`: for a file made from image data already checked (PngRowsFromBottom).
    PngRowReader(PngReader& header, Rows rows, bool checksums);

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

// A PNG file without interlacing decoded a band of rows at a time from the bottom up, for a writer
// that stores the bottom row first (a BMP): the rows are exactly PngRowReader's, in the other
// order. Image data can only be inflated from its start, so the first read goes through it once
// from the top, unfiltering the rows without keeping them or decoding them further, and notes
// where each segment of rows starts: the inflater's state there (its 32 KiB window) and the row
// above. Each segment is then inflated again from its note, bottom segment first, and decoded by
// PngRowReader from a small PNG of its rows, the row above them first, so that the rows are
// PngRowReader's own, on threads of its own a few segments ahead of the reads. Memory: at most
// kMaxSegments notes (some 40 KB each) and a few segments' rows (each about kSegmentBytes of them
// decoded), whatever the picture's size; the time, a little more than two decodes, the second
// spread over its threads.
//
// The first read checks the image data as a decode from the top does (the checksum of each IDAT
// chunk gone through, the stream, the filters), and more: also the checksum of the chunk that
// holds the last row, and the rest of its data inflated; every read throws what PngRowReader's
// reads throw ("PNG image is not valid", "Stream read error"), and after a failure every read
// throws "PNG image is not valid". So a file that the whole picture's readers refuse is refused
// here too; one refused only here (its last chunk damaged beyond the last row) is read whole by a
// caller that falls back to those readers.
class PngRowsFromBottom {
  public:
    static constexpr std::size_t kSegmentBytes = std::size_t{1} << 20;
    static constexpr std::int32_t kMaxSegments = 128;
    static constexpr unsigned kMaxThreads = 4;

    // `header` checked the file; it and its input must outlive the reader. Reads nothing yet.
    // Throws std::logic_error for an interlaced file. `segmentBytes`: the decoded rows a segment
    // holds at least (a test's small segments). `threads`: those that decode the segments, a few
    // ahead of the reads (0: a quarter of the cores, at most kMaxThreads).
    PngRowsFromBottom(PngReader& header,
                      PngRowReader::Rows rows,
                      std::size_t segmentBytes = kSegmentBytes,
                      unsigned threads = 0);
    ~PngRowsFromBottom();
    PngRowsFromBottom(const PngRowsFromBottom&) = delete;
    PngRowsFromBottom& operator=(const PngRowsFromBottom&) = delete;

    std::int32_t width() const { return m_header.width(); }
    std::int32_t height() const { return m_header.height(); }
    int greyBits() const;
    std::int32_t rowsLeft() const { return height() - m_rowsRead; }

    // The next `count` rows upwards (count <= rowsLeft()), the lowest of them at `first`, each
    // `stride` pixels after the one below it, as PngRowReader::readColours gives them.
    void readColours(engine::TColor* first, std::ptrdiff_t stride, std::int32_t count);
    // The same as grey levels (the reader made for them), as PngRowReader::readGreyLevels gives
    // them; returns whether any pixel of them was not a grey.
    bool readGreyLevels(std::uint16_t* first, std::ptrdiff_t stride, std::int32_t count);

  private:
    struct Index;
    // The first pass: the notes, then the threads that decode the segments.
    void index();
    // The decoded row `rowFromBottom` (colours or levels), indexing the file first if it is not
    // yet; sets m_rowHadColour for levels.
    const void* rowFromBottom(std::int32_t rowFromBottom);

    PngReader& m_header;
    PngRowReader::Rows m_rows;
    std::size_t m_segmentBytes;
    unsigned m_threads;
    std::unique_ptr<Index> m_index;
    std::int32_t m_rowsRead = 0;
    bool m_rowHadColour = false;
    bool m_broken = false;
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
