#include "cli/Pipeline.h"

#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/GreyDepth.h"
#include "engine/RowPass.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PictureKinds.h"
#include "platform/io/PictureRows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon::cli {

namespace {

using engine::TColor;

// A band is about a quarter of a megabyte of pixels: it stays in the processor's cache from its
// conversion through the render to its conversion back, and reads and writes stay few and large.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
// Bands in flight between the two threads: enough that neither waits for the other's hiccups.
constexpr std::size_t kBandsInFlight = 4;
// A band of rows that cost more than the sixteen-colour pass's (full depth: some ten times as
// much) holds at least this many, so that handing it over stays cheap beside rendering it.
constexpr std::int32_t kMinRowsOfCostlyBands = 16;

// One band: rows of the picture in the file's order, rendered in place; with the rows' grey levels
// when the renderer reads them (a full-depth map).
struct Band {
    std::vector<TColor> pixels;
    std::vector<std::uint16_t> levels;
    std::int64_t firstFileRow = 0;
    std::int32_t rows = 0;
    bool toConvert = false; // the levels are yet to be made from the pixels' colours
};

// Bands handed from the threads that read and render them to the one that writes them, in order.
// Bands are read one after the other, in the file's order; each is rendered by the thread that
// read it, alongside the others; the writer takes them in order as they are done.
class BandQueue {
  public:
    BandQueue(std::size_t slotCount, std::size_t bandCount)
        : m_bands(slotCount), m_done(slotCount, false), m_bandCount(bandCount) {}

    Band& slot(std::size_t index) { return m_bands[index % m_bands.size()]; }

    // A renderer, reading: the next band to read, once its slot is free; nullopt when none is left
    // or the exchange has stopped. Callers read one at a time (they hold the reading lock).
    std::optional<std::size_t> nextToFill() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_next >= m_bandCount || m_next < m_written + m_bands.size(); });
        if (m_stopped || m_next >= m_bandCount) {
            return std::nullopt;
        }
        return m_next++;
    }
    void filled(std::size_t index) { mark(index, true); }
    // The writer: waits for band `index` (false: the exchange has stopped first).
    bool waitToWrite(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_done[index % m_bands.size()]; });
        return m_done[index % m_bands.size()];
    }
    void written(std::size_t index) { mark(index, false); }
    // Any side ends the exchange: the others stop waiting.
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

  private:
    void mark(std::size_t index, bool done) {
        {
            const std::lock_guard lock(m_mutex);
            m_done[index % m_bands.size()] = done;
            if (!done) {
                ++m_written;
            }
        }
        m_changed.notify_all();
    }

    std::vector<Band> m_bands;
    std::vector<bool> m_done; // per slot: rendered and not yet written
    std::size_t m_bandCount;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    std::size_t m_written = 0;
    bool m_stopped = false;
};

// The picture of one job streamed from its file into the output file: the host's picture stream
// (RunHost::pictureStream), whose rows the run's renderer renders band by band. The output file is
// written atomically, as the last step: a failure leaves no file, and the old one, behind. With
// `placed`, the writer takes the rows in the reader's order and places each band where it belongs
// (RowWriter::takesRowsIn), into a file written in any order (platform::writeFilePlaced).
class BandStream final : public engine::PictureStream {
  public:
    BandStream(platform::RowReader& reader, platform::RowWriter& writer, std::string output, bool placed)
        : m_reader(reader), m_writer(writer), m_output(std::move(output)), m_placed(placed) {}

    void renderAll(const engine::RowRenderer& renderer,
                   const engine::Bitmap& pattern,
                   bool tile,
                   unsigned threads,
                   const std::function<void(std::int64_t)>& progress) override {
        bool failedInside = false; // reading or rendering failed, not the output
        auto produce = [&](const platform::RowSink& sink) {
            try {
                if (progress && m_reader.height() > 0) {
                    progress(0);
                }
                stream(renderer, pattern, tile, threads, progress, sink);
            } catch (...) {
                failedInside = true;
                throw;
            }
        };
        try {
            if (m_placed) {
                platform::writeFilePlaced(m_output, [&](const platform::PlacedSink& place) { produce({{}, place}); });
            } else {
                platform::writeFileAtomically(m_output, [&](const platform::ByteSink& append) {
                    produce({append, {}});
                });
            }
        } catch (const Error& e) {
            if (!failedInside) {
                throw OutputNotWritten(e.what());
            }
            throw;
        }
    }

    // In full depth: whether the map had colours other than greys.
    bool colourSeen() const { return m_colour; }

  private:
    void stream(const engine::RowRenderer& renderer,
                const engine::Bitmap& pattern,
                bool tile,
                unsigned threads,
                const std::function<void(std::int64_t)>& progress,
                const platform::RowSink& sink);

    platform::RowReader& m_reader;
    platform::RowWriter& m_writer;
    std::string m_output;
    bool m_placed;
    std::atomic<bool> m_colour{false};
};

// Header, then every band in the file's order, then the end. Costly rows: `threads` threads read
// and render bands, one at a time reading, while another thread writes them in order. Cheap rows:
// one thread reads and renders and another writes. One thread, or one band: all in turn.
void BandStream::stream(const engine::RowRenderer& renderer,
                        const engine::Bitmap& pattern,
                        bool tile,
                        unsigned threads,
                        const std::function<void(std::int64_t)>& progress,
                        const platform::RowSink& sink) {
    const std::int32_t width = m_reader.width();
    const std::int32_t height = m_reader.height();
    const bool costly = renderer.pixelCost() > 1;
    const bool levels = renderer.readsLevels();
    const bool bottomUp = m_reader.order() == platform::RowOrder::BottomUp;
    const std::int32_t minRows = costly ? kMinRowsOfCostlyBands : 1;
    const std::int32_t rowsPerBand = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(static_cast<std::int64_t>(kBandBytes / sizeof(TColor)) / width, minRows), 1, height));
    const std::size_t bandCount = static_cast<std::size_t>((height + rowsPerBand - 1) / rowsPerBand);
    // The threads that render: every one for costly rows, else one. A writer with threads of its
    // own (a PNG's compression) shares the cores with costly rows by what each costs a pixel, so
    // that both keep pace and no core holds the working rows of both (a full-depth thread's rows
    // and a compressor's window and bands are each near a megabyte).
    unsigned renderers = std::clamp<unsigned>(
        costly ? threads : 1, 1, static_cast<unsigned>(std::min<std::size_t>(bandCount, UINT_MAX)));
    const std::int64_t writeCost = m_writer.pixelCost();
    if (writeCost > 0) {
        if (costly && threads >= 2) {
            const double share =
                static_cast<double>(renderer.pixelCost()) / static_cast<double>(renderer.pixelCost() + writeCost);
            // Rounded up: renderers that fall behind leave every compressor waiting.
            renderers =
                std::min(renderers, std::clamp(static_cast<unsigned>(std::ceil(threads * share)), 1u, threads - 1));
        }
        m_writer.limitThreads(std::max(1u, threads - (costly ? renderers : 0u)));
    }
    if (!m_writer.begin(sink)) {
        return;
    }
    // The progress texts are the host's, which only the calling thread may call.
    const std::thread::id caller = std::this_thread::get_id();
    auto report = [&](std::size_t index) {
        if (progress && std::this_thread::get_id() == caller) {
            progress(static_cast<std::int64_t>(index) * rowsPerBand);
        }
    };
    auto prepare = [&](Band& band, std::size_t index) {
        band.firstFileRow = static_cast<std::int64_t>(index) * rowsPerBand;
        band.rows = static_cast<std::int32_t>(std::min<std::int64_t>(rowsPerBand, height - band.firstFileRow));
        const std::size_t pixels = static_cast<std::size_t>(rowsPerBand) * static_cast<std::size_t>(width);
        band.pixels.resize(pixels);
        if (levels) {
            band.levels.resize(pixels);
            // Colours read here and converted by convert(), outside the reading lock, when the
            // reader's levels are only that (a BMP's).
            band.toConvert = m_reader.levelsFromColours();
            if (band.toConvert) {
                m_reader.readColours(band.pixels.data(), band.rows);
            } else if (m_reader.readLevels(band.levels.data(), band.rows, band.pixels.data())) {
                m_colour = true;
            }
        } else {
            m_reader.readColours(band.pixels.data(), band.rows);
        }
    };
    auto convert = [&](Band& band) {
        if (!band.toConvert) {
            return;
        }
        bool colour = false;
        for (std::int32_t r = 0; r < band.rows; ++r) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r) * width;
            colour |= engine::greyRowFromColors(band.pixels.data() + at, width, band.levels.data() + at);
        }
        if (colour) {
            m_colour = true;
        }
        band.toConvert = false;
    };
    auto renderBand = [&](Band& band) {
        engine::RowBlock block;
        block.width = width;
        block.count = band.rows;
        block.bits = m_reader.levelBits();
        if (bottomUp) {
            // File row r is picture row height - 1 - r, so the band's last row is its topmost one.
            const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(band.rows - 1) * width;
            block.firstRow = height - band.firstFileRow - band.rows;
            block.pixels = band.pixels.data() + last;
            block.stride = -static_cast<std::ptrdiff_t>(width);
            block.levels = levels ? band.levels.data() + last : nullptr;
            block.levelStride = block.stride;
        } else {
            block.firstRow = band.firstFileRow;
            block.pixels = band.pixels.data();
            block.stride = width;
            block.levels = levels ? band.levels.data() : nullptr;
            block.levelStride = block.stride;
        }
        renderer.renderBlock(block, pattern, tile);
    };
    auto writeBand = [&](const Band& band) { return m_writer.write(band.pixels.data(), band.rows, sink); };

    if (threads < 2 || bandCount < 2) {
        Band band;
        for (std::size_t i = 0; i < bandCount; ++i) {
            report(i);
            prepare(band, i);
            convert(band);
            renderBand(band);
            if (!writeBand(band)) {
                return;
            }
        }
        m_writer.end(sink);
        return;
    }

    BandQueue queue(kBandsInFlight + renderers, bandCount);
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto fail = [&] {
        {
            const std::lock_guard lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
        }
        queue.stop();
    };
    std::atomic<bool> allWritten{false};
    std::jthread writer([&] {
        try {
            std::size_t i = 0;
            for (; i < bandCount && queue.waitToWrite(i); ++i) {
                if (!writeBand(queue.slot(i))) {
                    break;
                }
                queue.written(i);
            }
            allWritten = i == bandCount;
        } catch (...) {
            fail();
        }
        queue.stop();
    });
    std::mutex readingMutex;
    auto renderBands = [&] {
        try {
            for (;;) {
                std::size_t index = 0;
                {
                    const std::lock_guard reading(readingMutex);
                    const std::optional<std::size_t> next = queue.nextToFill();
                    if (!next) {
                        return;
                    }
                    index = *next;
                    report(index);
                    prepare(queue.slot(index), index);
                }
                convert(queue.slot(index));
                renderBand(queue.slot(index));
                queue.filled(index);
            }
        } catch (...) {
            fail();
        }
    };
    {
        std::vector<std::jthread> others;
        for (unsigned t = 1; t < renderers; ++t) {
            others.emplace_back(renderBands);
        }
        renderBands();
    } // joins the other renderers
    writer.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (allWritten) {
        m_writer.end(sink);
    }
}

} // namespace

std::optional<Rendered> renderInBands(const RenderJob& job,
                                      const RenderSetup& setup,
                                      const std::function<void(int)>& progress,
                                      unsigned threads) {
    if (setup.widthDots || setup.greyDepth) {
        return std::nullopt;
    }
    // The kinds of the two names, as the table of picture kinds reads them: each must stream.
    const platform::PictureFileKind* in = platform::pictureFileKindOf(job.input);
    const platform::PictureFileKind* out = platform::pictureFileKindOf(job.output);
    if (in == nullptr || in->openRows == nullptr || out == nullptr || out->rowWriter == nullptr) {
        return std::nullopt;
    }
    const platform::InputFile input(job.input);
    const std::unique_ptr<platform::RowReader> reader = in->openRows(input);
    if (!reader) {
        return std::nullopt;
    }
    const std::unique_ptr<platform::RowWriter> writer = out->rowWriter(reader->width(), reader->height(), setup.save);
    // The rows come in the order the output stores them, or are placed where they belong by a
    // writer that can (a BMP's); else the reader gives them in the output's order (a BMP's bands
    // read from its end).
    bool placed = false;
    if (writer->order() != reader->order()) {
        placed = writer->takesRowsIn(reader->order());
        if (!placed && !reader->giveRowsIn(writer->order())) {
            return std::nullopt;
        }
    }

    BandStream stream(*reader, *writer, job.output, placed);
    engine::BitmapHost host;
    host.streamPicture(stream, {reader->width(), reader->height()});
    if (setup.fullDepth) {
        // The map is the picture's own rows, read as greys band by band.
        auto map = std::make_shared<engine::FullDepthMap>();
        map->grey.width = reader->width();
        map->grey.height = reader->height();
        map->grey.bits = reader->levelBits();
        map->options = *setup.fullDepth;
        host.setFullDepthMap(std::move(map));
    }
    runJob(host, setup, progress, threads);
    return Rendered{std::move(host.pattern()), stream.colourSeen()};
}

} // namespace tessellon::cli
