// The render pass and a whole run against a plain copy of the same picture's memory, the floor
// no pass over every pixel can beat. Counters: ns_per_pixel, and x_floor (the ratio to the
// memory copy measured for the same size in this run).
#include "engine/Bitmap.h"
#include "engine/GenerationSettings.h"
#include "engine/RenderPass.h"
#include "engine/RunControl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

using namespace tessellon::engine;

namespace {

// A plausible depth picture: a few shapes in depth colours on white.
Bitmap depthPicture(std::int32_t width, std::int32_t height) {
    Bitmap b(width, height, clWhite);
    struct Shape {
        double cx, cy, r;
        TColor color;
        bool disc;
    };
    const Shape shapes[] = {
        {0.30, 0.35, 0.20, clRed, true},
        {0.70, 0.40, 0.18, clBlue, false},
        {0.50, 0.70, 0.15, clYellow, true},
        {0.55, 0.50, 0.08, clBlack, true},
        {0.20, 0.80, 0.10, clGreen, false},
    };
    for (const Shape& s : shapes) {
        const double cx = s.cx * width, cy = s.cy * height, r = s.r * std::min(width, height);
        for (std::int32_t y = std::max(0, static_cast<int>(cy - r)); y < std::min<double>(height, cy + r); ++y) {
            for (std::int32_t x = std::max(0, static_cast<int>(cx - r)); x < std::min<double>(width, cx + r); ++x) {
                const double dx = x - cx, dy = y - cy;
                if (!s.disc || dx * dx + dy * dy <= r * r) {
                    b.setPixel(x, y, s.color);
                }
            }
        }
    }
    return b;
}

// A window whose yields do nothing: the cost of a run beyond the pass is the run's own.
class QuietHost : public RunHost {
  public:
    Bitmap picture;
    Bitmap pattern;
    bool isInteractive = true;
    std::array<bool, 10> enabled{true, false, false, true, false, false, false, false, true, true};
    std::array<bool, 10> visible{true, true, true, false, true, true, true, true, true, true};
    std::array<bool, 10> checked{false, false, false, false, false, true, false, false, false, true};

    PictureSize pictureSize() override { return {picture.width(), picture.height()}; }
    PictureSize patternSize() override { return {pattern.width(), pattern.height()}; }
    Bitmap& pictureBitmap() override { return picture; }
    Bitmap& patternBitmap() override { return pattern; }
    void replacePattern(std::int32_t width, std::int32_t height) override { pattern.reset(width, height); }
    bool isEnabled(Item i) override { return enabled[static_cast<int>(i)]; }
    void setEnabled(Item i, bool on) override { enabled[static_cast<int>(i)] = on; }
    bool isVisible(Item i) override { return visible[static_cast<int>(i)]; }
    void setVisible(Item i, bool on) override { visible[static_cast<int>(i)] = on; }
    bool isChecked(Item i) override { return checked[static_cast<int>(i)]; }
    void setChecked(Item i, bool on) override { checked[static_cast<int>(i)] = on; }
    void setStatusText(StatusBar, int, std::string_view) override {}
    void repaintStatus(StatusBar) override {}
    void processEvents() override {}
    void waitForEvents() override {}
    bool interactive() override { return isInteractive; }
};

struct Workload {
    Bitmap depth;
    Bitmap pattern;
    Bitmap work;
};

Workload& workload(std::int32_t width, std::int32_t height) {
    static std::map<std::pair<int, int>, std::unique_ptr<Workload>> cache;
    auto& slot = cache[{width, height}];
    if (!slot) {
        slot = std::make_unique<Workload>();
        slot->depth = depthPicture(width, height);
        slot->pattern = Bitmap(30, height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < 30; ++x) {
                slot->pattern.setPixel(x, y, static_cast<TColor>((x * 7919 + y * 104729) * 2654435761u));
            }
        }
        slot->work = slot->depth;
    }
    return *slot;
}

// ns per pixel of the memory copy for each size, filled by BM_MemoryCopy, which runs first.
std::map<std::pair<int, int>, double>& floors() {
    static std::map<std::pair<int, int>, double> f;
    return f;
}

// Resets the picture outside the timing, which a pass over its own output would not need but a
// fair measurement does: every iteration renders the same depth picture.
template <typename Body> void measure(benchmark::State& state, Workload& w, Body body) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const double pixels = double(width) * height;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(w.work.data(), w.depth.data(), w.depth.byteCount());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const double nsPerPixel = seconds * 1e9 / (pixels * double(state.iterations()));
    state.counters["ns_per_pixel"] = nsPerPixel;
    auto it = floors().find({width, height});
    if (it != floors().end()) {
        state.counters["x_floor"] = nsPerPixel / it->second;
    }
}

void BM_MemoryCopy(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    Workload& w = workload(width, height);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(w.work.data(), w.depth.data(), w.depth.byteCount());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const double nsPerPixel = seconds * 1e9 / (double(width) * height * double(state.iterations()));
    floors()[{width, height}] = nsPerPixel;
    state.counters["ns_per_pixel"] = nsPerPixel;
}

void BM_RenderPass(benchmark::State& state) {
    Workload& w = workload(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    QuietHost host;
    GenerationSettings settings;
    host.isInteractive = state.range(2) != 0;
    const DepthLookup depths(settings.captureDepths());
    host.pattern = w.pattern;
    const unsigned threads = host.isInteractive ? 1 : 0;
    measure(state, w, [&] {
        host.picture = std::move(w.work);
        renderStereogram(host, settings, depths, 30, {threads});
        w.work = std::move(host.picture);
    });
}

void BM_WholeRun(benchmark::State& state) {
    Workload& w = workload(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    QuietHost host;
    GenerationSettings settings;
    settings.presetDotChoices();
    RunControl run(host, settings, [] { return 12345u; });
    measure(state, w, [&] {
        host.picture = std::move(w.work);
        run.go2Click();
        w.work = std::move(host.picture);
    });
}

void sizes(benchmark::internal::Benchmark* b, bool withMode) {
    for (auto [width, height] : {std::pair{1024, 768}, std::pair{4096, 4096}, std::pair{8192, 8192}}) {
        if (withMode) {
            b->Args({width, height, 1}); // interactive: one core, yields at the default cadences
            b->Args({width, height, 0}); // no yields, every core
        } else {
            b->Args({width, height});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_MemoryCopy)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_RenderPass)->Apply([](auto* b) { sizes(b, true); }) -> ArgNames({"w", "h", "interactive"});
BENCHMARK(BM_WholeRun)->Apply([](auto* b) { sizes(b, false); }) -> ArgNames({"w", "h"});

BENCHMARK_MAIN();
