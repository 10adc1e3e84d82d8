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
    // Either kind of file gives its rows from the bottom up, the order a BMP is written in, or
    // from the top down when asked: the bands are found where the file stores them (from its end
    // when it stores them in the other order), each band read in one piece.
    RowOrder order() const override { return m_order; }
    bool giveRowsIn(RowOrder order) override {
        m_order = order;
        return true;
    }
    void readColours(engine::TColor* pixels, std::int32_t rows) override {
        if (rows <= 0) {
            return;
        }
        if (m_order == RowOrder::BottomUp) {
            m_reader.readRowsFromBottom(m_next, rows, pixels, m_reader.width());
        } else {
            // Rows m_next .. m_next + rows - 1 from the top are those from the bottom upwards from
            // height - m_next - rows, the lowest of them last in the band.
            const std::ptrdiff_t width = m_reader.width();
            m_reader.readRowsFromBottom(m_reader.height() - m_next - rows, rows, pixels + (rows - 1) * width, -width);
        }
        m_next += rows;
    }

  private:
    ChunkReader m_in;
    BmpReader m_reader; // reads from m_in
    RowOrder m_order = RowOrder::BottomUp;
    std::int64_t m_next = 0; // the next band's first row, counted from where the rows start
};

class BmpRowWriter final : public RowWriter {
  public:
    BmpRowWriter(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}

    RowOrder order() const override { return RowOrder::BottomUp; }
    // Top-down rows are placed: the bands fill the file from its end.
    bool takesRowsIn(RowOrder order) override {
        m_topDown = order == RowOrder::TopDown;
        return true;
    }
    bool begin(const RowSink& sink) override {
        const auto header = bmpHeader(m_width, m_height);
        return m_topDown ? sink.place(0, header) : sink.append(header);
    }
    bool write(const engine::TColor* pixels, std::int32_t rows, const RowSink& sink) override {
        const std::size_t rowBytes = bmpRowBytes(m_width);
        m_out.resize(static_cast<std::size_t>(rows) * rowBytes);
        for (std::int32_t i = 0; i < rows; ++i) {
            // Top-down, the band's last row is the lowest, the first in the file.
            const std::int32_t at = m_topDown ? rows - 1 - i : i;
            encodeBmpRow(pixels + static_cast<std::ptrdiff_t>(at) * m_width, m_width, m_out.data() + i * rowBytes);
        }
        if (!m_topDown) {
            return sink.append(m_out);
        }
        // Picture rows m_rowsDone .. m_rowsDone + rows - 1 from the top: file rows from the bottom
        // height - m_rowsDone - rows on.
        const std::int64_t fileRow = std::int64_t{m_height} - m_rowsDone - rows;
        m_rowsDone += rows;
        return sink.place(static_cast<std::int64_t>(kBmpHeaderBytes) + fileRow * static_cast<std::int64_t>(rowBytes),
                          m_out);
    }
    bool end(const RowSink& /*sink*/) override { return true; }

  private:
    std::int32_t m_width;
    std::int32_t m_height;
    bool m_topDown = false;
    std::int64_t m_rowsDone = 0;     // top-down: the rows written so far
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
