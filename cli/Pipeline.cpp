#include "cli/Pipeline.h"

#include "engine/Error.h"
#include "engine/Progress.h"
#include "engine/RandomPattern.h"
#include "engine/RenderPass.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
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

// A run host for a picture that is never held whole: it knows the picture's size and holds the
// pattern. Only the pattern step runs on it, and a host that is not interactive gets no yields,
// so the menu states it reports are never consulted.
class BandHost final : public engine::RunHost {
  public:
    BandHost(std::int32_t width, std::int32_t height) : m_size{width, height} {}

    engine::Bitmap& pattern() { return m_pattern; }

    engine::PictureSize pictureSize() override { return m_size; }
    engine::PictureSize patternSize() override { return {m_pattern.width(), m_pattern.height()}; }
    engine::Bitmap& pictureBitmap() override { throw std::logic_error("a band host holds no picture"); }
    engine::Bitmap& patternBitmap() override { return m_pattern; }
    void replacePattern(std::int32_t width, std::int32_t height) override {
        m_pattern.reset(std::max(width, 0), std::max(height, 0));
    }
    bool isEnabled(engine::Item) override { return true; }
    void setEnabled(engine::Item, bool) override {}
    bool isVisible(engine::Item) override { return true; }
    void setVisible(engine::Item, bool) override {}
    bool isChecked(engine::Item) override { return false; }
    void setChecked(engine::Item, bool) override {}
    void setStatusText(engine::StatusBar, int, std::string_view) override {}
    void repaintStatus(engine::StatusBar) override {}
    void processEvents() override {}
    void waitForEvents() override {}
    bool interactive() override { return false; }

  private:
    engine::PictureSize m_size;
    engine::Bitmap m_pattern;
};

// What the bands need from the run: the pattern, its width and the captured depths.
struct BandRun {
    const engine::Bitmap* pattern = nullptr;
    bool tile = true;
    const engine::DepthLookup* depths = nullptr;
    std::int64_t W = 0;
};

// One band: rows of the picture in the file's order (bottom-up), rendered in place.
struct Band {
    std::vector<TColor> pixels;
    std::int64_t firstFileRow = 0;
    std::int32_t rows = 0;
};

// Reads the band's rows and renders them. File row r is picture row height - 1 - r, so the band's
// last row is its topmost picture row.
void readAndRender(platform::BmpReader& reader, Band& band, const BandRun& run) {
    const std::int32_t width = reader.width();
    reader.readRows(band.pixels.data(), width, band.rows);
    const std::int64_t topRow = reader.height() - band.firstFileRow - band.rows;
    engine::renderRows(band.pixels.data() + static_cast<std::ptrdiff_t>(band.rows - 1) * width,
                       -static_cast<std::ptrdiff_t>(width),
                       width,
                       topRow,
                       band.rows,
                       *run.pattern,
                       run.tile,
                       *run.depths,
                       run.W);
}

// Converts the band into BMP rows in `out` and hands them to the sink. False when it refused.
bool writeBand(const Band& band, std::int32_t width, std::vector<std::uint8_t>& out, const platform::ByteSink& sink) {
    const std::size_t rowBytes = platform::bmpRowBytes(width);
    for (std::int32_t i = 0; i < band.rows; ++i) {
        platform::encodeBmpRow(
            band.pixels.data() + static_cast<std::ptrdiff_t>(i) * width, width, out.data() + i * rowBytes);
    }
    return sink(std::span<const std::uint8_t>(out.data(), static_cast<std::size_t>(band.rows) * rowBytes));
}

// Bands handed from the thread that renders them to the one that writes them, in order.
class BandQueue {
  public:
    explicit BandQueue(std::size_t bands) : m_bands(bands) {}

    Band& slot(std::size_t index) { return m_bands[index % m_bands.size()]; }
    std::size_t size() const { return m_bands.size(); }

    // The renderer: waits until band `index` may be filled (false: the writer has given up).
    bool waitToFill(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || index < m_written + m_bands.size(); });
        return !m_stopped;
    }
    void filled() { advance(m_filled); }
    // The writer: waits for band `index` (false: nothing more will come).
    bool waitToWrite(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || index < m_filled; });
        return index < m_filled;
    }
    void written() { advance(m_written); }
    // Either side ends the exchange: the other stops waiting.
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

  private:
    void advance(std::size_t& counter) {
        {
            const std::lock_guard lock(m_mutex);
            ++counter;
        }
        m_changed.notify_all();
    }

    std::vector<Band> m_bands;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_filled = 0;
    std::size_t m_written = 0;
    bool m_stopped = false;
};

// Streams the whole picture: header, then every band in the file's order.
void streamBands(platform::BmpReader& reader,
                 const BandRun& run,
                 const platform::ByteSink& sink,
                 const std::function<void(int)>& progress,
                 unsigned threads) {
    const std::int32_t width = reader.width();
    const std::int32_t height = reader.height();
    if (!sink(platform::bmpHeader(width, height))) {
        return;
    }
    const std::int32_t rowsPerBand = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(kBandBytes / sizeof(TColor)) / width, 1, height));
    const std::size_t bandCount = static_cast<std::size_t>((height + rowsPerBand - 1) / rowsPerBand);
    std::int64_t shown = -1;
    auto report = [&](std::size_t index) {
        const std::int64_t percent = engine::progressPercent(static_cast<std::int64_t>(index) * rowsPerBand, height);
        if (progress && percent != shown) {
            shown = percent;
            progress(static_cast<int>(percent));
        }
    };
    auto prepare = [&](Band& band, std::size_t index) {
        band.firstFileRow = static_cast<std::int64_t>(index) * rowsPerBand;
        band.rows = static_cast<std::int32_t>(std::min<std::int64_t>(rowsPerBand, height - band.firstFileRow));
        band.pixels.resize(static_cast<std::size_t>(rowsPerBand) * static_cast<std::size_t>(width));
    };
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rowsPerBand) * platform::bmpRowBytes(width));

    if (threads < 2 || bandCount < 2) {
        Band band;
        for (std::size_t i = 0; i < bandCount; ++i) {
            report(i);
            prepare(band, i);
            readAndRender(reader, band, run);
            if (!writeBand(band, width, out, sink)) {
                return;
            }
        }
        return;
    }

    BandQueue queue(kBandsInFlight);
    std::exception_ptr writerFailure;
    std::jthread writer([&] {
        try {
            for (std::size_t i = 0; queue.waitToWrite(i); ++i) {
                if (!writeBand(queue.slot(i), width, out, sink)) {
                    break;
                }
                queue.written();
            }
        } catch (...) {
            writerFailure = std::current_exception();
        }
        queue.stop();
    });
    try {
        for (std::size_t i = 0; i < bandCount && queue.waitToFill(i); ++i) {
            report(i);
            prepare(queue.slot(i), i);
            readAndRender(reader, queue.slot(i), run);
            queue.filled();
        }
    } catch (...) {
        queue.stop();
        throw; // the writer stops at once; its thread is joined on the way out
    }
    queue.stop(); // nothing more comes: the writer finishes what was filled
    writer.join();
    if (writerFailure) {
        std::rethrow_exception(writerFailure);
    }
}

} // namespace

std::optional<engine::Bitmap> renderInBands(const RenderJob& job,
                                            const RenderSetup& setup,
                                            const std::function<void(int)>& progress,
                                            unsigned threads) {
    using platform::Picture;
    if (setup.widthDots || setup.greyDepth || !Picture::isBmpName(job.input) || !Picture::isBmpName(job.output)) {
        return std::nullopt;
    }
    const platform::InputFile input(job.input);
    platform::ChunkReader in(input);
    platform::BmpReader reader(in);
    if (!reader.rowByRow() || !reader.bottomUp()) {
        return std::nullopt;
    }

    // The run, step by step as RunControl::go2Click makes it on a host that is not interactive.
    engine::GenerationSettings settings;
    copySettings(*setup.settings, settings);
    const engine::DepthLookup depths(settings.captureDepths());
    BandHost host(reader.width(), reader.height());
    BandRun run;
    if (setup.pattern == nullptr) {
        engine::Clock clock = engine::systemClockSeconds;
        if (setup.seed) {
            clock = [seed = *setup.seed] { return seed; };
        }
        run.W = *engine::generateRandomPattern(host, settings, clock); // never stopped without yields
    } else {
        host.pattern() = *setup.pattern;
        run.W = host.pattern().width();
    }
    settings.refreshLines(); // the pass reads it after its first row, and fails there when it is no number
    run.pattern = &host.pattern();
    run.tile = setup.tile;
    run.depths = &depths;

    platform::writeFileAtomically(
        job.output, [&](const platform::ByteSink& sink) { streamBands(reader, run, sink, progress, threads); });
    return std::move(host.pattern());
}

} // namespace tessellon::cli
