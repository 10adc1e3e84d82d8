// A batch of 100 depth pictures of 1024 x 768 over the same list in the same run:
//
//   BM_WindowBatch   the Generate List window's batch in the shown main window, from Generate
//                    to its end (offscreen, dialogs scripted), with every yield, repaint and
//                    status text of the window. Each iteration also does the work alone, right
//                    before: load, run (Use Random Pattern, one thread and every yield point, as
//                    in the window) and save each picture, with nothing around it;
//   BM_CommandLine   tessellon-render's batch (runCli), one picture per core.
//
// Counters: ms for the whole batch, ms_per_file, and for the window work_ms (the work alone) and
// work_share, the part of the window's wall time that the work alone takes. The window should
// keep work_share at 0.8 or more. Each counter is taken from the fastest iteration: on a machine
// shared with other work the slower ones measure the neighbours, and doing the work and the
// window batch side by side lets both meet the same neighbours.
#include "cli/Options.h"
#include "cli/Render.h"
#include "engine/BitmapHost.h"
#include "engine/GenerationSettings.h"
#include "engine/RunControl.h"
#include "engine/SettingsModel.h"
#include "forms/Generate.h"
#include "forms/Main.h"
#include "forms/Program.h"
#include "platform/desktop/testing/FakeClipboard.h"
#include "platform/desktop/testing/FakePrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"
#include "platform/io/Picture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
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

// Times the batch of each iteration (the benchmark's own time, without the preparation of each
// iteration) and keeps the fastest, in wall time and in processor time.
class Fastest {
  public:
    // With a state, each time is also the iteration's time.
    explicit Fastest(benchmark::State* state = nullptr) : m_state(state) {}

    template <class Work> void time(Work&& work) {
        // Each batch starts with nothing of the one before left to write back: its own saves wait
        // for the disk, and for nothing else.
        ::sync();
        const double processorStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double processor = threadSeconds() - processorStart;
        if (m_state != nullptr) {
            m_state->SetIterationTime(seconds);
        }
        m_seconds = m_seconds == 0 ? seconds : std::min(m_seconds, seconds);
        m_processorSeconds = m_processorSeconds == 0 ? processor : std::min(m_processorSeconds, processor);
    }
    double seconds() const { return m_seconds; }
    double processorSeconds() const { return m_processorSeconds; }

  private:
    benchmark::State* m_state;
    double m_seconds = 0;
    double m_processorSeconds = 0;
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
void workBatch(const Pictures& list, const engine::GenerationSettings& settings, const std::string& folder) {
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

void BM_WindowBatch(benchmark::State& state) {
    const Pictures& list = pictures();
    platform::testing::ScriptedDialogs dialogs;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakePrinter printer;
    engine::GenerationSettings settings;
    engine::SettingsModel model(settings);
    const engine::Clock clock = [] { return kSeed; };
    forms::Program program(forms::Services{dialogs, clipboard, printer, settings, model, clock});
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
    Fastest work;
    Fastest fastest(&state);
    int round = 0;
    for (auto _ : state) {
        // Each batch writes into an empty folder, which goes again afterwards with what the page
        // cache holds of it; the two take turns at going first.
        auto workPass = [&] {
            const std::string folder = list.outputFolder("work");
            std::filesystem::create_directories(folder);
            work.time([&] { workBatch(list, workSettings, folder); });
            list.outputFolder("work");
        };
        auto windowPass = [&] {
            QCoreApplication::processEvents();
            fastest.time([&] { generate->click(); });
            list.outputFolder("window");
        };
        if (round++ % 2 == 0) {
            workPass();
            windowPass();
        } else {
            windowPass();
            workPass();
        }
    }
    if (!dialogs.errors().empty() || !dialogs.messages().empty()) {
        state.SkipWithError(dialogs.messages().front().text.c_str());
    }
    const double seconds = fastest.seconds();
    report(state, seconds);
    state.counters["work_ms"] = work.seconds() * 1e3;
    state.counters["work_share"] = work.seconds() / seconds;
    state.counters["cpu_ms"] = fastest.processorSeconds() * 1e3;
    state.counters["work_cpu_ms"] = work.processorSeconds() * 1e3;
    state.counters["work_cpu_share"] = work.processorSeconds() / fastest.processorSeconds();
    main.hide();
}

void BM_CommandLine(benchmark::State& state) {
    const Pictures& list = pictures();
    cli::Options options;
    options.inputs = list.files();
    options.seed = kSeed;
    options.quiet = true;
    Fastest fastest(&state);
    for (auto _ : state) {
        options.prefix = list.outputFolder("cli") + "/c";
        std::ostringstream out;
        std::ostringstream err;
        int status = 0;
        fastest.time([&] { status = cli::runCli(options, out, err, false); });
        list.outputFolder("cli");
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    report(state, fastest.seconds());
}

BENCHMARK(BM_WindowBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
