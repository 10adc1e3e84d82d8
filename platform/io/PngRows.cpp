#include "platform/io/PngRows.h"

#include "platform/io/PngCodec.h"

#include <algorithm>
#include <optional>

namespace tessellon::platform {

namespace {

class PngRowsReader final : public RowReader {
  public:
    explicit PngRowsReader(const InputFile& file) : m_in(file), m_header(m_in) {}

    bool interlaced() const { return m_header.interlaced(); }

    std::int32_t width() const override { return m_header.width(); }
    std::int32_t height() const override { return m_header.height(); }
    // Only from the top: image data inflates from its start.
    RowOrder order() const override { return RowOrder::TopDown; }
    void readColours(engine::TColor* pixels, std::int32_t rows) override {
        rowsOf(PngRowReader::Rows::Colours).readColours(pixels, width(), rows);
    }
    bool readLevels(std::uint16_t* levels, std::int32_t rows, engine::TColor* /*scratch*/) override {
        return rowsOf(PngRowReader::Rows::GreyLevels).readGreyLevels(levels, width(), rows);
    }
    int levelBits() const override { return m_header.sixteenBit() ? 16 : 8; }
    bool levelsFromColours() const override { return false; }

  private:
    // The decoder, made at the first read for the kind of rows it asks for.
    PngRowReader& rowsOf(PngRowReader::Rows kind) {
        if (!m_rows) {
            m_rows.emplace(m_header, kind, true); // inflated ahead while the rows render
        }
        return *m_rows;
    }

    ChunkReader m_in;
    PngReader m_header; // reads from m_in
    std::optional<PngRowReader> m_rows;
};

class PngRowsWriter final : public RowWriter {
  public:
    PngRowsWriter(std::int32_t width, std::int32_t height, const PngWriteOptions& options)
        : m_width(width), m_height(height), m_options(options) {}

    RowOrder order() const override { return RowOrder::TopDown; }
    // Filtering and deflating a full-depth stereogram's rows at level 6 costs some 120 times a
    // pixel of the sixteen-colour pass (at K = 4, 73 ns a pixel where rendering it takes 12; a
    // stereogram of K = 1, whose pixels repeat exactly, deflates in a third of that).
    std::int64_t pixelCost() const override { return m_options.level == 0 ? 2 : 120; }
    void limitThreads(unsigned threads) override {
        m_options.threads = m_options.threads == 0 ? threads : std::min(m_options.threads, threads);
    }
    bool begin(const RowSink& sink) override {
        m_sink = sink.append;
        m_writer = std::make_unique<PngWriter>(m_width, m_height, m_sink, m_options);
        return true;
    }
    bool write(const engine::TColor* pixels, std::int32_t rows, const RowSink& /*sink*/) override {
        return m_writer->writeRows(pixels, m_width, rows);
    }
    bool end(const RowSink& /*sink*/) override {
        const bool written = m_writer->finish();
        m_writer.reset(); // its threads end here
        return written;
    }

  private:
    std::int32_t m_width;
    std::int32_t m_height;
    PngWriteOptions m_options;
    ByteSink m_sink; // begin's, which the writer calls
    std::unique_ptr<PngWriter> m_writer;
};

} // namespace

std::unique_ptr<RowReader> openPngRows(const InputFile& file) {
    auto reader = std::make_unique<PngRowsReader>(file);
    if (reader->interlaced()) {
        return nullptr;
    }
    return reader;
}

std::unique_ptr<RowWriter> pngRowWriter(std::int32_t width, std::int32_t height, const PngWriteOptions& options) {
    return std::make_unique<PngRowsWriter>(width, height, options);
}

} // namespace tessellon::platform
