// The render pass, the full-depth pass and a whole run against a plain copy of the same
// picture's memory, the floor no pass over every pixel can beat. Counters: ns_per_pixel, and
// x_floor (the ratio to the memory copy measured for the same size in this run).
#include "engine/Bitmap.h"
#include "engine/BitmapHost.h"
#include "engine/FullDepth.h"
#include "engine/GenerationSettings.h"
#include "engine/RenderPass.h"
#include "engine/RunControl.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The calling thread's CPU time. The machine this runs on is often shared, and a single-thread
// measurement in wall time then mostly measures the neighbours.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Clocks {
    double real = 0;
    double cpu = 0;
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

// ns per pixel of the memory copy for each size (wall and thread CPU time), filled by
// BM_MemoryCopy, which runs first.
std::map<std::pair<int, int>, Clocks>& floors() {
    static std::map<std::pair<int, int>, Clocks> f;
    return f;
}

// Times one call of body, in wall time and in the calling thread's CPU time.
template <typename Body> Clocks timed(Body body) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    body();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            threadSeconds() - cpuStart};
}

// Counters: ns_per_pixel (wall), cpu_ns_per_pixel (calling thread), and x_floor, the ratio to the
// memory copy: by CPU time for a single-thread body, by wall time for one that uses every core.
void report(benchmark::State& state, Clocks total, bool singleThread, const Clocks* floor) {
    const double pixels = double(state.range(0)) * double(state.range(1)) * double(state.iterations());
    const Clocks perPixel{total.real * 1e9 / pixels, total.cpu * 1e9 / pixels};
    state.counters["ns_per_pixel"] = perPixel.real;
    state.counters["cpu_ns_per_pixel"] = perPixel.cpu;
    if (floor != nullptr) {
        state.counters["x_floor"] = singleThread ? perPixel.cpu / floor->cpu : perPixel.real / floor->real;
    }
}

// Every iteration renders the same depth picture: the copy back happens outside the timing.
template <typename Body> void measure(benchmark::State& state, Workload& w, bool singleThread, Body body) {
    Clocks total;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(w.work.data(), w.depth.data(), w.depth.byteCount());
        state.ResumeTiming();
        const Clocks t = timed(body);
        total.real += t.real;
        total.cpu += t.cpu;
        benchmark::ClobberMemory();
    }
    auto it = floors().find({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    report(state, total, singleThread, it != floors().end() ? &it->second : nullptr);
}

void BM_MemoryCopy(benchmark::State& state) {
    Workload& w = workload(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    Clocks total;
    for (auto _ : state) {
        const Clocks t = timed([&] { std::memcpy(w.work.data(), w.depth.data(), w.depth.byteCount()); });
        total.real += t.real;
        total.cpu += t.cpu;
        benchmark::ClobberMemory();
    }
    const double pixels = double(state.range(0)) * double(state.range(1)) * double(state.iterations());
    floors()[{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))}] = {total.real * 1e9 / pixels,
                                                                                      total.cpu * 1e9 / pixels};
    report(state, total, true, nullptr);
}

// Modes of the pass: in a window (one core, yields that do nothing), and without yields on every
// core or on one. The threaded pass must never be slower than the one-thread pass, even for a
// small picture on a busy machine.
enum PassMode { kEveryCore = 0, kInteractive = 1, kOneThread = 2 };

void BM_RenderPass(benchmark::State& state) {
    Workload& w = workload(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    const auto mode = static_cast<PassMode>(state.range(2));
    const bool interactive = mode == kInteractive;
    BitmapHost host(interactive);
    GenerationSettings settings;
    host.setEnabled(Item::Stop1, true);
    host.setChecked(Item::TilePattern1, false);
    const DepthLookup depths(settings.captureDepths());
    host.pattern() = w.pattern;
    const unsigned threads = mode == kEveryCore ? 0 : 1;
    measure(state, w, mode != kEveryCore, [&] {
        host.picture() = std::move(w.work);
        renderStereogram(host, settings, depths, 30, {threads});
        w.work = std::move(host.picture());
    });
}

void BM_WholeRun(benchmark::State& state) {
    Workload& w = workload(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    // An idle window whose yields do nothing, with width dots on.
    BitmapHost host(true);
    host.setChecked(Item::GenerateWidthDots1, true);
    GenerationSettings settings;
    settings.presetDotChoices();
    RunControl run(host, settings, [] { return 12345u; });
    measure(state, w, true, [&] {
        host.picture() = std::move(w.work);
        run.go2Click();
        w.work = std::move(host.picture());
    });
}

// A smooth dome with a near bar before it, as a 16-bit map, the size of the workload.
const GreyImage& domeMap(std::int32_t width, std::int32_t height) {
    static std::map<std::pair<int, int>, GreyImage> cache;
    GreyImage& map = cache[{width, height}];
    if (map.levels.empty()) {
        map.width = width;
        map.height = height;
        map.bits = 16;
        map.levels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const double u = (x - width / 2.0) / (width / 3.0);
                const double v = (y - height / 2.0) / (height / 3.0);
                const double r = u * u + v * v;
                double g = r < 1 ? std::sqrt(1 - r) : 0.0;
                if (x > width / 10 && x < width / 10 + width / 50) {
                    g = 1.0;
                }
                map.levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(std::lround(g * 65535));
            }
        }
    }
    return map;
}

// The full-depth pass at far 90, near 60, one thread or every core, at each oversampling.
void BM_FullDepthPass(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    Workload& w = workload(width, height);
    const auto mode = static_cast<PassMode>(state.range(2));
    BitmapHost host(false);
    host.setEnabled(Item::Stop1, true);
    GenerationSettings settings;
    host.pattern() = Bitmap(90, height);
    FullDepthMap map;
    map.grey = domeMap(width, height);
    map.options.nearDepth = 30;
    map.options.oversample = static_cast<int>(state.range(3));
    const unsigned threads = mode == kEveryCore ? 0 : 1;
    measure(state, w, mode != kEveryCore, [&] {
        host.picture() = std::move(w.work);
        renderFullDepth(host, settings, map, 90, {threads});
        w.work = std::move(host.picture());
    });
}

void sizes(benchmark::internal::Benchmark* b, bool withMode) {
    for (auto [width, height] : {std::pair{1024, 768}, std::pair{4096, 4096}, std::pair{8192, 8192}}) {
        if (withMode) {
            for (const PassMode mode : {kInteractive, kOneThread, kEveryCore}) {
                b->Args({width, height, mode});
            }
        } else {
            b->Args({width, height});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_MemoryCopy)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_RenderPass)->Apply([](auto* b) { sizes(b, true); }) -> ArgNames({"w", "h", "mode"});
BENCHMARK(BM_WholeRun)->Apply([](auto* b) { sizes(b, false); }) -> ArgNames({"w", "h"});
BENCHMARK(BM_FullDepthPass)
    ->Apply([](auto* b) {
        for (const PassMode mode : {kOneThread, kEveryCore}) {
            for (const int K : {1, 4, 8}) {
                b->Args({4096, 4096, mode, K});
            }
        }
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }) -> ArgNames({"w", "h", "mode", "K"});

BENCHMARK_MAIN();
