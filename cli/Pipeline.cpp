#include "cli/Pipeline.h"

#include "engine/Error.h"
#include "engine/Progress.h"
#include "engine/RandomPattern.h"
#include "engine/RenderPass.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PictureKinds.h"

#include <algorithm>
#include <atomic>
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

// One band: rows of the picture from the bottom up (the order of a bottom-up file, and of the BMP
// written), rendered in place.
struct Band {
    std::vector<TColor> pixels;
    std::int64_t firstFileRow = 0; // counted from the bottom row
    std::int32_t rows = 0;
};

// Renders a band's rows in place: `pixels` holds `rows` rows of `width` pixels, the topmost
// picture row (topRow) last, as a bottom-up file stores them.
using BandRenderer = std::function<void(TColor* pixels, std::int32_t width, std::int32_t rows, std::int64_t topRow)>;

// Converts the band into BMP rows in `out` and hands them to the sink. False when it refused.
bool writeBand(const Band& band, std::int32_t width, std::vector<std::uint8_t>& out, const platform::ByteSink& sink) {
    const std::size_t rowBytes = platform::bmpRowBytes(width);
    for (std::int32_t i = 0; i < band.rows; ++i) {
        platform::encodeBmpRow(
            band.pixels.data() + static_cast<std::ptrdiff_t>(i) * width, width, out.data() + i * rowBytes);
    }
    return sink(std::span<const std::uint8_t>(out.data(), static_cast<std::size_t>(band.rows) * rowBytes));
}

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

// Streams the whole picture: header, then every band in the file's order. A band holds at least
// `minRows` rows (when the picture has them). With two threads or more, a writer thread and
// `renderers` threads that read and render.
void streamBands(platform::BmpReader& reader,
                 const BandRenderer& render,
                 std::int32_t minRows,
                 const platform::ByteSink& sink,
                 const std::function<void(int)>& progress,
                 unsigned threads,
                 unsigned renderers) {
    const std::int32_t width = reader.width();
    const std::int32_t height = reader.height();
    if (!sink(platform::bmpHeader(width, height))) {
        return;
    }
    const std::int32_t rowsPerBand = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(static_cast<std::int64_t>(kBandBytes / sizeof(TColor)) / width, minRows), 1, height));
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
        reader.readRowsFromBottom(band.firstFileRow, band.rows, band.pixels.data(), width);
    };
    auto renderBand = [&](Band& band) {
        // File row r is picture row height - 1 - r, so the band's last row is its topmost one.
        render(band.pixels.data(), width, band.rows, height - band.firstFileRow - band.rows);
    };
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rowsPerBand) * platform::bmpRowBytes(width));

    if (threads < 2 || bandCount < 2) {
        Band band;
        for (std::size_t i = 0; i < bandCount; ++i) {
            report(i);
            prepare(band, i);
            renderBand(band);
            if (!writeBand(band, width, out, sink)) {
                return;
            }
        }
        return;
    }

    renderers = static_cast<unsigned>(std::clamp<std::size_t>(renderers, 1, bandCount));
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
    std::jthread writer([&] {
        try {
            for (std::size_t i = 0; i < bandCount && queue.waitToWrite(i); ++i) {
                if (!writeBand(queue.slot(i), width, out, sink)) {
                    break;
                }
                queue.written(i);
            }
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
}

} // namespace

std::optional<Rendered> renderInBands(const RenderJob& job,
                                      const RenderSetup& setup,
                                      const std::function<void(int)>& progress,
                                      unsigned threads) {
    using platform::PictureFormat;
    if (setup.widthDots || setup.greyDepth || !platform::isPictureFileName(job.input, PictureFormat::Bmp) ||
        !platform::isPictureFileName(job.output, PictureFormat::Bmp)) {
        return std::nullopt;
    }
    const platform::InputFile input(job.input);
    platform::ChunkReader in(input);
    platform::BmpReader reader(in);
    if (!reader.rowByRow()) {
        return std::nullopt;
    }

    // The run, step by step as RunControl::go2Click makes it on a host that is not interactive.
    engine::GenerationSettings settings;
    copySettings(*setup.settings, settings);
    const engine::DepthLookup depths(settings.captureDepths());
    BandHost host(reader.width(), reader.height());
    std::int64_t W = 0;
    if (setup.pattern == nullptr) {
        if (setup.fullDepth) {
            if (auto problem =
                    engine::fullDepthProblem(*setup.fullDepth, settings.truncatedReal(engine::Box::PatternWidth))) {
                throw Error(*problem);
            }
        }
        engine::Clock clock = engine::systemClockSeconds;
        if (setup.seed) {
            clock = [seed = *setup.seed] { return seed; };
        }
        W = *engine::generateRandomPattern(host, settings, clock); // never stopped without yields
    } else {
        host.pattern() = *setup.pattern;
        W = host.pattern().width();
    }
    settings.refreshLines(); // the pass reads it after its first row, and fails there when it is no number
    const engine::Bitmap& pattern = host.pattern();
    const bool tile = setup.tile;

    Rendered rendered;
    std::atomic<bool> colourMap{false};
    BandRenderer render;
    std::int32_t minRows = 1;
    unsigned renderers = 1;
    std::optional<engine::FullDepthRenderer> fullDepth;
    if (setup.fullDepth) {
        if (auto problem = engine::fullDepthProblem(*setup.fullDepth, W)) {
            throw Error(*problem);
        }
        fullDepth.emplace(*setup.fullDepth, W);
        // A full-depth row costs some ten times one of the sixteen-colour pass: every thread
        // reads and renders bands, and a band holds enough rows to make its hand-over cheap.
        renderers = threads;
        minRows = 48;
        render = [&](TColor* pixels, std::int32_t width, std::int32_t rows, std::int64_t topRow) {
            thread_local std::vector<std::uint16_t> levels;
            levels.resize(static_cast<std::size_t>(width));
            bool colour = false;
            for (std::int32_t r = 0; r < rows; ++r) {
                TColor* row = pixels + static_cast<std::ptrdiff_t>(rows - 1 - r) * width;
                colour |= engine::greyRowFromColors(row, width, levels.data());
                fullDepth->renderRow(levels.data(), 8, width, topRow + r, pattern, tile, row);
            }
            if (colour) {
                colourMap = true;
            }
        };
    } else {
        render = [&](TColor* pixels, std::int32_t width, std::int32_t rows, std::int64_t topRow) {
            engine::renderRows(pixels + static_cast<std::ptrdiff_t>(rows - 1) * width,
                               -static_cast<std::ptrdiff_t>(width),
                               width,
                               topRow,
                               rows,
                               pattern,
                               tile,
                               depths,
                               W);
        };
    }

    bool failedInside = false; // reading or rendering failed, not the output
    try {
        platform::writeFileAtomically(job.output, [&](const platform::ByteSink& sink) {
            try {
                streamBands(reader, render, minRows, sink, progress, threads, renderers);
            } catch (...) {
                failedInside = true;
                throw;
            }
        });
    } catch (const Error& e) {
        if (!failedInside) {
            throw OutputNotWritten(e.what());
        }
        throw;
    }
    rendered.pattern = std::move(host.pattern());
    rendered.colourMap = colourMap;
    return rendered;
}

} // namespace tessellon::cli
