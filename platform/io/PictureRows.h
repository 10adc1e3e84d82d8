#pragma once

// A picture file read or written a band of rows at a time, for the command line's band pipeline
// (cli/Pipeline), which never holds a whole picture. A kind of file that can be streamed says so in
// its row of the table of picture kinds (PictureFileKind::openRows, ::rowWriter): BMP in (stored
// without compression, either row order) and out, PNG in (without interlacing) and out.

#include "engine/Color.h"
#include "platform/io/FileBytes.h"

#include <cstdint>

namespace tessellon::platform {

// The order in which rows come: a writer takes them in the order its file stores them, and a
// reader gives them in the writer's order (RowReader::giveRowsIn).
enum class RowOrder { TopDown, BottomUp };

// Reads a file's rows, one band after another in order(), from one thread at a time.
class RowReader {
  public:
    virtual ~RowReader() = default;

    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual RowOrder order() const = 0;
    // Before the first read: from then on, gives the rows in `order` (order() says so), or returns
    // false and stays as it is when it cannot. This one can give only its own order.
    virtual bool giveRowsIn(RowOrder order) { return order == this->order(); }

    // The next `rows` rows as colours in stored form, row after row in order(), width() each.
    // Throws the format's errors (Picture::load's texts), or others where the kind checks more
    // than the whole picture's reader does; the rows written so far hold what was decoded.
    virtual void readColours(engine::TColor* pixels, std::int32_t rows) = 0;
    // The next `rows` rows as a depth map's grey levels of levelBits() bits, width() each;
    // `scratch` holds rows * width() colours the reader may use on the way. Returns whether any
    // pixel had a colour other than a grey, read by its luminance (engine::greyRowFromColors).
    // The levels are those that loadGreyLevels gives the file (GreyLevels.h). A reader reads
    // either colours or levels, never both. This one reads the colours and converts them, 8 bits a
    // grey.
    virtual bool readLevels(std::uint16_t* levels, std::int32_t rows, engine::TColor* scratch);
    virtual int levelBits() const { return 8; }
    // Whether readLevels is this one: the colours read and converted. A caller that orders its
    // reads by a lock may then read the colours under it and convert them after
    // (engine::greyRowFromColors, row by row), on many threads at once.
    virtual bool levelsFromColours() const { return true; }
};

// Where a row writer's bytes go: one piece after another, or, for a writer that takes its rows in
// the other order than its file stores them (RowWriter::takesRowsIn), each piece at its offset.
struct RowSink {
    ByteSink append;
    PlacedSink place;
};

// Writes a picture's rows, from one thread at a time: begin, the rows in bands, end; every call to
// the sink comes from that thread. Each returns false when the sink refused a write (the writer
// then stops). The sink must outlive the writer's last call.
class RowWriter {
  public:
    virtual ~RowWriter() = default;

    // The order the file stores its rows in: the rows come so, through the sink's `append`.
    virtual RowOrder order() const = 0;
    // Before begin: whether the writer takes the rows in `order` though its file stores them in
    // order(), writing each band where it belongs through the sink's `place` (a file of rows of one
    // size at fixed places: a BMP's). This one takes only its own order.
    virtual bool takesRowsIn(RowOrder order) { return order == this->order(); }
    // What writing a pixel costs on threads of the writer's own (a PNG's compression), in the units
    // of engine::RowRenderer::pixelCost (a pixel of the sixteen-colour pass); 0 for a writer that
    // only converts the rows, on the calling thread.
    virtual std::int64_t pixelCost() const { return 0; }
    // Before begin: the writer's own threads are at most `threads` (its options may ask for fewer).
    virtual void limitThreads(unsigned /*threads*/) {}
    virtual bool begin(const RowSink& sink) = 0;
    // The next `rows` rows of the picture, in stored form, row after row.
    virtual bool write(const engine::TColor* pixels, std::int32_t rows, const RowSink& sink) = 0;
    virtual bool end(const RowSink& sink) = 0;
};

} // namespace tessellon::platform
