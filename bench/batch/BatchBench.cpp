// A batch of 100 depth pictures of 1024 x 768 over the same list in the same run:
//
//   BM_WindowBatch   the Generate List window's batch in the shown main window, from Generate
//                    to its end (offscreen, dialogs scripted), with every yield, repaint and
//                    status text of the window. Each iteration also times, beside it,
//                      steps: the batch's three steps alone in the same main window - load as
//                             Open does, Go, save - in a plain loop;
//                      work:  the same without any window: load, a run over plain bitmaps (Use
//                             Random Pattern, one thread, every yield point as in the window),
//                             save.
//   BM_CommandLine   tessellon-render's batch (runCli), one picture per core.
//
// Counters: ms (the fastest batch) and ms_per_file; for the window steps_ms and work_ms (their
// fastest passes), and steps_share and work_share, the part of the batch's wall time that these
// take, as the median over the iterations of each pass against the batch of the same iteration.
// steps_share is the part the batch spends loading, rendering and saving; it should be 0.8 or
// more. The same in processor time of the thread (cpu_ms, *_cpu_share), which the disk does not
// stretch. The passes take turns at going first, and each starts with nothing left to write back.
#include "cli/Options.h"
#include "cli/Render.h"
#include "engine/BitmapHost.h"
#include "engine/GenerationSettings.h"
#include "engine/RunControl.h"
#include "engine/SettingsModel.h"
#include "forms/Generate.h"
#include "forms/Main.h"
#include "forms/PictureControl.h"
#include "forms/Program.h"
#include "platform/desktop/testing/FakeClipboard.h"
#include "platform/desktop/testing/FakePrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"
#include "platform/io/Picture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace tessellon;

namespace {

constexpr int kFiles = 100;
constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;
constexpr std::uint32_t kSeed = 99;

// The calling thread's processor time in seconds: what a batch costs without the waits for the
// disk and for the neighbours on the machine. The window and the work alone run on this thread.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The wall and processor times of one kind of pass, one entry per iteration.
class Timings {
  public:
    // With a state, each wall time is also the iteration's time.
    explicit Timings(benchmark::State* state = nullptr) : m_state(state) {}

    template <class Work> void time(Work&& work) {
        // Each pass starts with nothing of the one before left to write back: its own saves wait
        // for the disk, and for nothing else.
        ::sync();
        const double processorStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_wall.push_back(seconds);
        m_processor.push_back(threadSeconds() - processorStart);
        if (m_state != nullptr) {
            m_state->SetIterationTime(seconds);
        }
    }
    double fastest() const { return *std::min_element(m_wall.begin(), m_wall.end()); }
    double fastestProcessor() const { return *std::min_element(m_processor.begin(), m_processor.end()); }

    // The median over the iterations of this pass's time over `whole`'s in the same iteration:
    // the two met the same neighbours on the machine.
    double shareOf(const Timings& whole, bool processor) const {
        const std::vector<double>& part = processor ? m_processor : m_wall;
        const std::vector<double>& total = processor ? whole.m_processor : whole.m_wall;
        std::vector<double> shares;
        for (std::size_t i = 0; i < part.size() && i < total.size(); ++i) {
            shares.push_back(part[i] / total[i]);
        }
        std::sort(shares.begin(), shares.end());
        return shares.empty() ? 0 : shares[shares.size() / 2];
    }

  private:
    benchmark::State* m_state;
    std::vector<double> m_wall;
    std::vector<double> m_processor;
};

// Depth shapes: rings and bands in several depth colours, different for every picture.
engine::Bitmap depthPicture(int index) {
    constexpr engine::TColor colours[] = {
        engine::clWhite, engine::clRed, engine::clBlue, engine::clYellow, engine::clGreen, engine::clBlack};
    engine::Bitmap bitmap(kWidth, kHeight, engine::clBlack);
    const int cx = 200 + (index * 37) % 600;
    const int cy = 150 + (index * 53) % 450;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        engine::TColor* row = bitmap.row(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const int dx = x - cx;
            const int dy = y - cy;
            const int ring = static_cast<int>((dx * dx + dy * dy) / 6000);
            row[x] = ring < 6 ? colours[ring] : colours[(x / 128 + index) % 2 == 0 ? 5 : 0];
        }
    }
    return bitmap;
}

// The list, written once per process.
class Pictures {
  public:
    Pictures() {
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = m_dir.path().toStdString() + "/depth" + std::to_string(i) + ".bmp";
            platform::Picture::fromBitmap(depthPicture(i)).save(path);
            m_files.push_back(path);
        }
    }
    const std::vector<std::string>& files() const { return m_files; }
    // A fresh, empty output folder.
    std::string outputFolder(const std::string& name) const {
        const std::string folder = m_dir.path().toStdString() + "/" + name;
        std::filesystem::remove_all(folder);
        return folder;
    }

  private:
    QTemporaryDir m_dir;
    std::vector<std::string> m_files;
};

const Pictures& pictures() {
    static const Pictures list;
    return list;
}

void report(benchmark::State& state, double seconds) {
    state.counters["ms"] = seconds * 1e3;
    state.counters["ms_per_file"] = seconds * 1e3 / kFiles;
}

// The work alone, into `folder`.
[[gnu::noinline]] void
workBatch(const Pictures& list, const engine::GenerationSettings& settings, const std::string& folder) {
    for (int i = 0; i < kFiles; ++i) {
        engine::BitmapHost host(true);
        host.picture() = std::move(platform::Picture::load(list.files()[static_cast<std::size_t>(i)]).bitmap());
        engine::GenerationSettings runSettings;
        cli::copySettings(settings, runSettings);
        engine::RunControl run(host, runSettings, [] { return kSeed; });
        run.go2Click();
        platform::Picture::fromBitmap(std::move(host.picture())).save(folder + "/w" + std::to_string(i) + ".bmp");
    }
}

// The batch's steps in the main window, without the batch window around them.
void windowSteps(const Pictures& list, forms::TMainForm& main, const std::string& folder) {
    for (int i = 0; i < kFiles; ++i) {
        main.loadBatchPicture(list.files()[static_cast<std::size_t>(i)]);
        main.clickGo2();
        main.image1().picture().save(folder + "/s" + std::to_string(i) + ".bmp");
    }
}

void BM_WindowBatch(benchmark::State& state) {
    const Pictures& list = pictures();
    platform::testing::ScriptedDialogs dialogs;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakePrinter printer;
    engine::GenerationSettings settings;
    engine::SettingsModel model(settings);
    const engine::Clock clock = [] { return kSeed; };
    state::StateFiles stateFiles;
    forms::Program program(forms::Services{dialogs, clipboard, printer, settings, model, clock, stateFiles});
    forms::TMainForm& main = program.mainForm();
    main.show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    forms::TGenerateListForm& batch = program.generateListForm();
    main.click(main.action("GenerateList1"));
    dialogs.acceptFiles(list.files());
    batch.findChild<QPushButton*>("AddFilesBtn")->click();
    batch.findChild<QLineEdit*>("DestinationEdit")->setText(QString::fromStdString(list.outputFolder("window") + "/b"));
    QPushButton* generate = batch.findChild<QPushButton*>("GenerateBtn");

    engine::GenerationSettings workSettings;
    workSettings.presetDotChoices();
    Timings work;
    Timings steps;
    Timings batchTimes(&state);
    int round = 0;
    for (auto _ : state) {
        // Each pass writes into an empty folder, which goes again afterwards with what the page
        // cache holds of it.
        auto workPass = [&] {
            const std::string folder = list.outputFolder("work");
            std::filesystem::create_directories(folder);
            work.time([&] { workBatch(list, workSettings, folder); });
            list.outputFolder("work");
        };
        auto stepsPass = [&] {
            const std::string folder = list.outputFolder("steps");
            std::filesystem::create_directories(folder);
            QCoreApplication::processEvents();
            steps.time([&] { windowSteps(list, main, folder); });
            list.outputFolder("steps");
        };
        auto windowPass = [&] {
            QCoreApplication::processEvents();
            batchTimes.time([&] { generate->click(); });
            list.outputFolder("window");
        };
        const std::function<void()> passes[] = {workPass, stepsPass, windowPass};
        for (int p = 0; p < 3; ++p) {
            passes[(round + p) % 3]();
        }
        ++round;
    }
    if (!dialogs.errors().empty() || !dialogs.messages().empty()) {
        state.SkipWithError(dialogs.messages().front().text.c_str());
    }
    report(state, batchTimes.fastest());
    state.counters["steps_ms"] = steps.fastest() * 1e3;
    state.counters["work_ms"] = work.fastest() * 1e3;
    state.counters["steps_share"] = steps.shareOf(batchTimes, false);
    state.counters["work_share"] = work.shareOf(batchTimes, false);
    state.counters["cpu_ms"] = batchTimes.fastestProcessor() * 1e3;
    state.counters["steps_cpu_share"] = steps.shareOf(batchTimes, true);
    state.counters["work_cpu_share"] = work.shareOf(batchTimes, true);
    main.hide();
}

void BM_CommandLine(benchmark::State& state) {
    const Pictures& list = pictures();
    cli::Options options;
    options.inputs = list.files();
    options.seed = kSeed;
    options.quiet = true;
    Timings times(&state);
    for (auto _ : state) {
        options.prefix = list.outputFolder("cli") + "/c";
        std::ostringstream out;
        std::ostringstream err;
        int status = 0;
        times.time([&] { status = cli::runCli(options, out, err, false); });
        list.outputFolder("cli");
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    report(state, times.fastest());
}

BENCHMARK(BM_WindowBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace
