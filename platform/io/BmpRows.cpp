#include "platform/io/BmpRows.h"

#include "platform/io/BmpCodec.h"

#include <vector>

namespace tessellon::platform {

namespace {

class BmpRowReader final : public RowReader {
  public:
    explicit BmpRowReader(const InputFile& file) : m_in(file), m_reader(m_in) {}

    bool rowByRow() const { return m_reader.rowByRow(); }

    std::int32_t width() const override { return m_reader.width(); }
    std::int32_t height() const override { return m_reader.height(); }
    // Either kind of file gives its rows from the bottom up, the order a BMP is written in: a
    // top-down file's bands are read from its end, each band in one piece.
    RowOrder order() const override { return RowOrder::BottomUp; }
    void readColours(engine::TColor* pixels, std::int32_t rows) override {
        m_reader.readRowsFromBottom(m_nextFromBottom, rows, pixels, m_reader.width());
        m_nextFromBottom += rows;
    }

  private:
    ChunkReader m_in;
    BmpReader m_reader;                // reads from m_in
    std::int64_t m_nextFromBottom = 0; // the next band's first row, counted from the bottom
};

class BmpRowWriter final : public RowWriter {
  public:
    BmpRowWriter(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}

    RowOrder order() const override { return RowOrder::BottomUp; }
    bool begin(const ByteSink& sink) override { return sink(bmpHeader(m_width, m_height)); }
    bool write(const engine::TColor* pixels, std::int32_t rows, const ByteSink& sink) override {
        const std::size_t rowBytes = bmpRowBytes(m_width);
        m_out.resize(static_cast<std::size_t>(rows) * rowBytes);
        for (std::int32_t i = 0; i < rows; ++i) {
            encodeBmpRow(pixels + static_cast<std::ptrdiff_t>(i) * m_width, m_width, m_out.data() + i * rowBytes);
        }
        return sink(m_out);
    }
    bool end(const ByteSink& /*sink*/) override { return true; }

  private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint8_t> m_out; // the rows of one band, encoded
};

} // namespace

std::unique_ptr<RowReader> openBmpRows(const InputFile& file) {
    auto reader = std::make_unique<BmpRowReader>(file);
    if (!reader->rowByRow()) {
        return nullptr;
    }
    return reader;
}

std::unique_ptr<RowWriter> bmpRowWriter(std::int32_t width, std::int32_t height) {
    return std::make_unique<BmpRowWriter>(width, height);
}

} // namespace tessellon::platform
