// The window's animations at 1920 x 1080. Generate List renders 24 greyscale depth maps (a disc
// moving across a plane) in full depth with coherent dots into an MP4 (lossless RGB H.264), a
// WebM (lossless VP9) and an animated GIF, against the same list as numbered BMP files in the same
// run (x_batch). Then the player's decoding: the
// frames of a lossless 1080p animation of each kind decoded one after the other, as View > Play
// Animation decodes them the first time round (nothing kept), in frames a second beside real
// time at 30 frames a second (x_realtime above 1: faster than it plays).
#include "engine/Bitmap.h"
#include "engine/GenerationSettings.h"
#include "engine/SettingsModel.h"
#include "forms/Generate.h"
#include "forms/Main.h"
#include "forms/Player.h"
#include "forms/Program.h"
#include "platform/desktop/testing/FakeClipboard.h"
#include "platform/desktop/testing/FakePrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"
#include "platform/io/Picture.h"
#include "platform/io/Video.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace tessellon;

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kFrames = 24;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

std::string path(const std::string& name) {
    return folder().filePath(QString::fromStdString(name)).toStdString();
}

// Frame i's map: a dome of radius 300 whose centre moves 30 pixels a frame, on a plane at grey 40.
engine::Bitmap discMap(int i) {
    engine::Bitmap map(kWidth, kHeight, 0x282828u);
    const int cx = 500 + 30 * i;
    const int cy = kHeight / 2;
    for (std::int32_t y = cy - 300; y < cy + 300; ++y) {
        for (std::int32_t x = cx - 300; x < cx + 300; ++x) {
            const double d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (300.0 * 300.0);
            if (d < 1) {
                const auto grey = static_cast<engine::TColor>(40 + 200 * std::sqrt(1 - d));
                map.setPixel(x, y, grey * 0x010101u);
            }
        }
    }
    return map;
}

const std::vector<std::string>& maps() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> written;
        for (int i = 0; i < kFrames; ++i) {
            written.push_back(path("map" + std::to_string(i) + ".png"));
            platform::Picture::fromBitmap(discMap(i)).save(written.back());
        }
        return written;
    }();
    return files;
}

double g_batchSeconds = 0;

// Generate List over the 24 maps in full depth, into numbered BMP files or into one MP4.
void windowList(benchmark::State& state, const char* animation) {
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
    forms::TGenerateListForm& list = program.generateListForm();
    list.findChild<QCheckBox*>("FullDepthCheck")->click();
    dialogs.acceptFiles(maps());
    list.findChild<QPushButton*>("AddFilesBtn")->click();
    list.findChild<QCheckBox*>("OverwriteBox")->click();
    const std::string film = path(animation != nullptr ? animation : "none");
    if (animation != nullptr) {
        list.findChild<QCheckBox*>("AnimationCheck")->click();
        list.findChild<QLineEdit*>("AnimationFileEdit")->setText(QString::fromStdString(film));
    } else {
        list.findChild<QLineEdit*>("DestinationEdit")->setText(QString::fromStdString(path("stills/s")));
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        list.findChild<QPushButton*>("GenerateBtn")->click();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!dialogs.errors().empty()) {
        state.SkipWithError(dialogs.errors().front().c_str());
        return;
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["ms"] = seconds * 1e3;
    state.counters["fps"] = kFrames / seconds;
    if (animation == nullptr) {
        g_batchSeconds = seconds;
    } else if (g_batchSeconds > 0) {
        state.counters["x_batch"] = seconds / g_batchSeconds;
        state.counters["MB"] = static_cast<double>(std::filesystem::file_size(film)) / 1e6;
    }
}

void BM_WindowBatch_Bmp(benchmark::State& state) {
    windowList(state, nullptr);
}

void BM_WindowAnimation_Mp4(benchmark::State& state) {
    windowList(state, "film.mp4");
}

void BM_WindowAnimation_WebM(benchmark::State& state) {
    windowList(state, "film.webm");
}

void BM_WindowAnimation_Gif(benchmark::State& state) {
    windowList(state, "film.gif");
}

// A lossless animation of each kind from frames of random dots in four colours, as a stereogram's.
std::string animationOf(const char* name) {
    const std::string file = path(name);
    if (std::filesystem::exists(file)) {
        return file;
    }
    static const std::vector<engine::Bitmap> frames = [] {
        std::vector<engine::Bitmap> made;
        static constexpr engine::TColor kDots[] = {engine::clNavy, engine::clSilver, engine::clMaroon, engine::clTeal};
        std::uint32_t seed = 5;
        for (int i = 0; i < 8; ++i) {
            engine::Bitmap frame(kWidth, kHeight);
            for (std::int32_t y = 0; y < kHeight; ++y) {
                engine::TColor* row = frame.row(y);
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    seed = seed * 22695477u + 1u;
                    row[x] = kDots[(seed >> 16) & 3];
                }
            }
            made.push_back(std::move(frame));
        }
        return made;
    }();
    platform::VideoWriter writer(file, *platform::videoFormatOf(file), kWidth, kHeight, {{30, 1}, std::nullopt});
    for (int i = 0; i < kFrames; ++i) {
        writer.add(frames[static_cast<std::size_t>(i) % frames.size()]);
    }
    writer.finish();
    return file;
}

void playerDecode(benchmark::State& state, const char* name) {
    const std::string file = animationOf(name);
    double total = 0;
    std::int64_t decoded = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A budget below one frame: every frame is decoded, as the first time round.
        forms::PlayerFrames frames(file, 1);
        std::int64_t i = 0;
        while (frames.frame(i) != nullptr) {
            ++i;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        decoded += i;
    }
    const double fps = static_cast<double>(decoded) / total;
    state.counters["fps"] = fps;
    state.counters["x_realtime"] = fps / 30;
}

void BM_PlayerDecode_Mp4(benchmark::State& state) {
    playerDecode(state, "dots.mp4");
}
void BM_PlayerDecode_WebM(benchmark::State& state) {
    playerDecode(state, "dots.webm");
}
void BM_PlayerDecode_Mkv(benchmark::State& state) {
    playerDecode(state, "dots.mkv");
}
void BM_PlayerDecode_Gif(benchmark::State& state) {
    playerDecode(state, "dots.gif");
}

BENCHMARK(BM_WindowBatch_Bmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WindowAnimation_Mp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WindowAnimation_WebM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowAnimation_Gif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlayerDecode_Mp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlayerDecode_WebM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlayerDecode_Mkv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlayerDecode_Gif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
