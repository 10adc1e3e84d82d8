// A run in the main window against the engine's render pass alone, over the same 4096 x 2160
// depth picture in the same process, and a plain copy of the picture's memory as the floor. Last,
// the window's Save As of a 4096 x 4096 stereogram into a BMP and into a PNG file (flushed to the
// disk, as every save is), with the PNG's time against the BMP's measured in this run (x_bmp).
// The window run uses the default cadences (a yield every 5 rows and every 2000 pixels): each
// yield processes the window's events and repaints what is visible, and each new percentage
// repaints the status bar. Counters: ms, x_pass (the ratio to the engine's pass measured in this
// run) and x_floor (the ratio to the memory copy).
#include "engine/Bitmap.h"
#include "engine/BitmapHost.h"
#include "engine/GenerationSettings.h"
#include "engine/RenderPass.h"
#include "engine/SettingsModel.h"
#include "forms/Main.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/Program.h"
#include "platform/desktop/testing/FakeClipboard.h"
#include "platform/desktop/testing/FakePrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace tessellon;

namespace {

constexpr std::int32_t kWidth = 4096;
constexpr std::int32_t kHeight = 2160;
constexpr std::int32_t kPatternWidth = 30;

double g_floorSeconds = 0;
double g_passSeconds = 0;

// Depth shapes in a few depth colours on white.
engine::Bitmap depthPicture() {
    engine::Bitmap bitmap(kWidth, kHeight, engine::clWhite);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        engine::TColor* row = bitmap.row(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::int32_t band = (x / 512 + y / 360) % 4;
            row[x] = band == 0   ? engine::clRed
                     : band == 1 ? engine::clBlue
                     : band == 2 ? engine::clYellow
                                 : engine::clWhite;
        }
    }
    return bitmap;
}

engine::Bitmap patternStrip() {
    engine::Bitmap pattern(kPatternWidth, kHeight);
    std::uint32_t state = 7;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kPatternWidth; ++x) {
            state = state * 22695477u + 1u;
            pattern.setPixel(x, y, (state >> 16) & 1 ? engine::clNavy : engine::clSilver);
        }
    }
    return pattern;
}

const engine::Bitmap& sourcePicture() {
    static const engine::Bitmap picture = depthPicture();
    return picture;
}

void report(benchmark::State& state, double seconds) {
    state.counters["ms"] = seconds * 1e3;
    if (g_passSeconds > 0) {
        state.counters["x_pass"] = seconds / g_passSeconds;
    }
    if (g_floorSeconds > 0) {
        state.counters["x_floor"] = seconds / g_floorSeconds;
    }
}

// The floor: copying the picture's memory once.
void BM_MemoryCopy(benchmark::State& state) {
    const engine::Bitmap& source = sourcePicture();
    std::vector<engine::TColor> target(source.byteCount() / sizeof(engine::TColor));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.byteCount());
        benchmark::DoNotOptimize(target.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_floorSeconds = total / static_cast<double>(state.iterations());
    report(state, g_floorSeconds);
}

void BM_EnginePass(benchmark::State& state) {
    // The engine's pass alone, over a host whose yields do nothing, inside a run.
    engine::BitmapHost host(true);
    host.setEnabled(engine::Item::Stop1, true);
    host.pattern() = patternStrip();
    engine::GenerationSettings settings;
    const engine::DepthLookup depths(settings.captureDepths());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host.picture() = sourcePicture();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine::renderStereogram(host, settings, depths, kPatternWidth));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_passSeconds = total / static_cast<double>(state.iterations());
    report(state, g_passSeconds);
}

// The whole Go command in the shown main window. With Use Current Pattern the run is the pass
// above plus everything the window adds; with Use Random Pattern it makes its pattern first.
void windowRun(benchmark::State& state, bool randomPattern) {
    platform::testing::ScriptedDialogs dialogs;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakePrinter printer;
    engine::GenerationSettings settings;
    engine::SettingsModel model(settings);
    const engine::Clock clock = [] { return std::uint32_t{99}; };
    state::StateFiles stateFiles;
    forms::Program program(forms::Services{dialogs, clipboard, printer, settings, model, clock, stateFiles});
    forms::TMainForm& main = program.mainForm();
    main.show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(1, 1)));
    main.Panel1MouseMove();
    main.click(main.action("Paste1")); // enables the Go menu
    program.patternForm().patternImage().setPicture(platform::Picture::fromBitmap(patternStrip()));
    main.action("CurrentPattern1")->setEnabled(true);
    main.action("RndmPattern1")->setEnabled(true);
    main.action("RndmPattern1")->setChecked(randomPattern);
    main.action("CurrentPattern1")->setChecked(!randomPattern);

    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        main.image1().setPicture(platform::Picture::fromBitmap(sourcePicture()));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        main.click(main.action("Go2"));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!dialogs.errors().empty()) {
        state.SkipWithError(dialogs.errors().front().c_str());
    }
    report(state, total / static_cast<double>(state.iterations()));
}

void BM_WindowRun_CurrentPattern(benchmark::State& state) {
    windowRun(state, false);
}
void BM_WindowRun_RandomPattern(benchmark::State& state) {
    windowRun(state, true);
}

// A 4096 x 4096 stereogram of the depth shapes, rendered once from a pattern of four colours.
const engine::Bitmap& squareStereogram() {
    static const engine::Bitmap picture = [] {
        constexpr std::int32_t kSide = 4096;
        engine::BitmapHost host(true);
        host.setEnabled(engine::Item::Stop1, true);
        engine::Bitmap depth(kSide, kSide);
        const engine::Bitmap& shapes = sourcePicture();
        for (std::int32_t y = 0; y < kSide; ++y) {
            std::memcpy(depth.row(y), shapes.row(y % kHeight), sizeof(engine::TColor) * kSide);
        }
        host.picture() = std::move(depth);
        // Four pattern colours at random, as the default settings give.
        static constexpr engine::TColor kColours[] = {
            engine::clNavy, engine::clSilver, engine::clMaroon, engine::clTeal};
        engine::Bitmap pattern(kPatternWidth, kSide);
        std::uint32_t seed = 11;
        for (std::int32_t y = 0; y < kSide; ++y) {
            for (std::int32_t x = 0; x < kPatternWidth; ++x) {
                seed = seed * 22695477u + 1u;
                pattern.setPixel(x, y, kColours[(seed >> 16) & 3]);
            }
        }
        host.pattern() = std::move(pattern);
        engine::GenerationSettings settings;
        const engine::DepthLookup depths(settings.captureDepths());
        engine::renderStereogram(host, settings, depths, kPatternWidth);
        return std::move(host.picture());
    }();
    return picture;
}

double g_saveBmpSeconds = 0;

// The window's Save As: the name answered in the dialog, the stereogram written and flushed.
void windowSaveAs(benchmark::State& state, const char* name) {
    platform::testing::ScriptedDialogs dialogs;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakePrinter printer;
    engine::GenerationSettings settings;
    engine::SettingsModel model(settings);
    const engine::Clock clock = [] { return std::uint32_t{99}; };
    state::StateFiles stateFiles;
    forms::Program program(forms::Services{dialogs, clipboard, printer, settings, model, clock, stateFiles});
    forms::TMainForm& main = program.mainForm();
    main.show();
    QCoreApplication::processEvents();
    clipboard.offer(platform::Picture::fromBitmap(squareStereogram()));
    main.Panel1MouseMove();
    main.click(main.action("Paste1")); // the stereogram in the window, and Save As enabled
    QTemporaryDir folder;
    const std::string path = folder.filePath(name).toStdString();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        dialogs.acceptFile(path);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        main.click(main.action("SaveAs1"));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!dialogs.errors().empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("the picture was not saved");
        return;
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["ms"] = seconds * 1e3;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    if (std::string_view(name).ends_with(".bmp")) {
        g_saveBmpSeconds = seconds;
    } else if (g_saveBmpSeconds > 0) {
        state.counters["x_bmp"] = seconds / g_saveBmpSeconds;
    }
}

void BM_WindowSaveAs_Bmp(benchmark::State& state) {
    windowSaveAs(state, "saved.bmp");
}

void BM_WindowSaveAs_Png(benchmark::State& state) {
    windowSaveAs(state, "saved.png");
}

BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnginePass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun_CurrentPattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun_RandomPattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowSaveAs_Bmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_WindowSaveAs_Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace
