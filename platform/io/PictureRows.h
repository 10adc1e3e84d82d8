#pragma once

// A picture file read or written a band of rows at a time, for the command line's band pipeline
// (cli/Pipeline), which never holds a whole picture. A kind of file that can be streamed says so in
// its row of the table of picture kinds (PictureFileKind::openRows, ::rowWriter); today that is BMP
// in (stored without compression, either row order) and BMP out.

#include "engine/Color.h"
#include "platform/io/FileBytes.h"

#include <cstdint>

namespace tessellon::platform {

// The order in which a file stores a picture's rows. A band pipeline streams a file into another
// only when both store their rows in the same order.
enum class RowOrder { TopDown, BottomUp };

// Reads a file's rows in the file's order, one band after another, from one thread at a time.
class RowReader {
  public:
    virtual ~RowReader() = default;

    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual RowOrder order() const = 0;

    // The next `rows` rows as colours in stored form, row after row, width() each. Throws the
    // format's errors (Picture::load's texts); the rows written so far hold what was decoded.
    virtual void readColours(engine::TColor* pixels, std::int32_t rows) = 0;
    // The next `rows` rows as a depth map's grey levels of levelBits() bits, width() each;
    // `scratch` holds rows * width() colours the reader may use on the way. Returns whether any
    // pixel had a colour other than a grey, read by its luminance (engine::greyRowFromColors).
    // This one reads the colours and converts them, 8 bits a grey.
    virtual bool readLevels(std::uint16_t* levels, std::int32_t rows, engine::TColor* scratch);
    virtual int levelBits() const { return 8; }
};

// Writes a picture's rows in the file's order, from one thread at a time: begin, the rows in
// bands, end. Each returns false when the sink refused a write (the writer then stops).
class RowWriter {
  public:
    virtual ~RowWriter() = default;

    virtual RowOrder order() const = 0;
    virtual bool begin(const ByteSink& sink) = 0;
    // The next `rows` rows of the picture, in stored form, row after row.
    virtual bool write(const engine::TColor* pixels, std::int32_t rows, const ByteSink& sink) = 0;
    virtual bool end(const ByteSink& sink) = 0;
};

} // namespace tessellon::platform
