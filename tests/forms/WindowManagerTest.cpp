// The windows under a real window manager: a virtual X display (Xvfb) with openbox, and the
// program (this test binary again, on the xcb platform) started in one folder several times.
// Frames exist only there: the offscreen platform cannot show a window creeping by its frame.
#include "Harness.h"
#include "VirtualDisplay.h"

#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <map>

namespace tessellon::forms::testing {
namespace {

// The virtual display's screen (VirtualDisplay.h).
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr const char* kStepVariable = "TESSELLON_WM_STEP";
constexpr const char* kFolderVariable = "TESSELLON_WM_FOLDER";
// Where the first run puts the main window, as a user dragging it would.
const QPoint kMovedTo(137, 211);

void printBounds(const char* name, const QRect& r) {
    std::printf("bounds %s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
    std::fflush(stdout);
}

bool framed(const QWidget& window) {
    return window.frameGeometry().size() != window.size();
}

// Whether both windows keep their outer bounds for a while (within a few seconds).
bool settled(Harness& h) {
    QRect main;
    QRect pattern;
    for (int round = 0; round < 20; ++round) {
        QTest::qWait(250);
        if (h.main().frameGeometry() == main && h.pattern().frameGeometry() == pattern) {
            return true;
        }
        main = h.main().frameGeometry();
        pattern = h.pattern().frameGeometry();
    }
    return false;
}

// Reports a point on the main window's title bar, for the parent's double click.
void printTitleBar(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    std::printf("title %d %d\n", frame.center().x(), frame.top() + (window.geometry().top() - frame.top()) / 2);
    std::fflush(stdout);
}

// One run of the program, inside the display, in the folder the parent gives. Steps:
//   "start": start, report both windows' outer bounds, exit with the window attributes saved;
//   "move":  the same, after moving the main window to kMovedTo;
//   "maximise", "restore": the same, after the parent's double click on the main window's title
//            bar has maximised it or returned it from its maximised start;
//   "popup": start, report the scroll box's middle, and wait for the parent's right click there.
TEST(WindowManagerChild, RunsTheProgramOnce) {
    const QString step = qEnvironmentVariable(kStepVariable);
    if (step.isEmpty()) {
        GTEST_SKIP() << "runs only inside the WindowManager tests";
    }
    Harness h;
    QDir::setCurrent(qEnvironmentVariable(kFolderVariable));
    h.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed(h.main()) && framed(h.pattern()); }, 10000))
        << "the window manager framed no window";
    // The bounds are applied once more when the frame is known: wait until nothing moves.
    ASSERT_TRUE(settled(h));
    if (step == "move") {
        h.main().move(kMovedTo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.main().frameGeometry().topLeft() == kMovedTo; }, 5000));
        ASSERT_TRUE(settled(h));
    }
    if (step == "maximise" || step == "restore") {
        const bool maximise = step == "maximise";
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.main().isMaximized() != maximise; }, 5000))
            << "the main window did not start " << (maximise ? "normal" : "maximised");
        ASSERT_TRUE(settled(h));
        printTitleBar(h.main());
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.main().isMaximized() == maximise; }, 10000))
            << "a double click on the title bar did not " << (maximise ? "maximise" : "restore") << " the window";
        ASSERT_TRUE(settled(h));
    }
    std::printf("pattern start width %d\n", TPatternForm::startWidth());
    printBounds("main", h.main().frameGeometry());
    printBounds("pattern", h.pattern().frameGeometry());
    // The status bar's longest texts, for pictures and patterns of 99,999 pixels.
    const char* const widest[] = {"100% Complete",
                                  "Pattern Width: 99999, Pattern Height: 99999",
                                  "Image Width: 99999, Image Height: 99999",
                                  "X: 99998, Y: 99998"};
    int cut = 0;
    for (int panel = 0; panel < 4; ++panel) {
        h.main().statusBar1().setText(panel, widest[panel]);
        cut += h.main().statusBar1().shownWhole(panel) ? 0 : 1;
    }
    std::printf("status panels cut %d\n", cut);
    const QScrollArea& scrollBox = h.main().scrollBox1();
    std::printf("scroll bars %d %d\n",
                scrollBox.horizontalScrollBar()->isVisible() ? 1 : 0,
                scrollBox.verticalScrollBar()->isVisible() ? 1 : 0);
    std::fflush(stdout);
    if (step == "popup") {
        QWidget* viewport = h.main().scrollBox1().viewport();
        const QPoint middle = viewport->mapToGlobal(viewport->rect().center());
        std::printf("click %d %d\n", middle.x(), middle.y());
        std::fflush(stdout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.main().popupMenu1().isVisible(); }, 10000))
            << "a right click opened no pop-up menu";
        std::printf("popup opened\n");
        h.main().popupMenu1().hide();
        return;
    }
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, true);
    h.click("Exit1");
}

struct ChildRun {
    int exitCode = -1;
    std::string output;
    std::map<std::string, QRect> bounds;
};

// Runs one step of WindowManagerChild in `folder`; `onLine` sees each line of its output as it
// comes.
ChildRun runChild(const VirtualDisplay& desktop,
                  const QString& step,
                  const QString& folder,
                  const std::function<void(const QByteArray&)>& onLine = {}) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", desktop.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(kStepVariable, step);
    environment.insert(kFolderVariable, folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(TESSELLON_FORMS_TESTS_PATH, {"--gtest_filter=WindowManagerChild.*"});
    ChildRun run;
    QByteArray pending;
    auto takeLines = [&] {
        pending += child.readAll();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            run.output += line.toStdString() + "\n";
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 6 && words[0] == "bounds") {
                run.bounds[words[1].toStdString()] =
                    QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
            }
            if (onLine) {
                onLine(line);
            }
        }
    };
    if (!child.waitForStarted(10000)) {
        return run;
    }
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(500);
        takeLines();
    }
    takeLines();
    run.exitCode = child.exitCode();
    return run;
}

TEST(WindowManager, WindowsStayWhereTheyWereLeftAcrossRestarts) {
    if (const std::string missing = VirtualDisplay::missing(true); !missing.empty()) {
        GTEST_SKIP() << "needs " << missing << " (scripts/install-deps installs them)";
    }
    VirtualDisplay desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start(true));
    QTemporaryDir folder;

    // First start: the main window centred by its outer size, as wide as its status bar needs
    // to show its texts whole and at least as wide as designed; the pattern window 35 and 43
    // pixels from the right and bottom edges, measured to its outer edges.
    ChildRun run = runChild(desktop, "start", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QSize start = run.bounds["main"].size();
    EXPECT_GE(start.width(), 574) << run.output;
    EXPECT_EQ(run.bounds["main"],
              QRect((kScreenWidth - start.width()) / 2, (kScreenHeight - 484) / 2, start.width(), 484))
        << run.output;
    EXPECT_NE(run.output.find("status panels cut 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scroll bars 0 0"), std::string::npos) << "the empty window scrolls: " << run.output;
    // The pattern window as wide as its title bar needs to show "Pattern" (at least as designed).
    int patternWidth = 0;
    ASSERT_EQ(std::sscanf(
                  run.output.c_str() + run.output.find("pattern start width"), "pattern start width %d", &patternWidth),
              1);
    EXPECT_GE(patternWidth, 126);
    EXPECT_EQ(run.bounds["pattern"],
              QRect(kScreenWidth - patternWidth - 35, kScreenHeight - 232 - 43, patternWidth, 232))
        << run.output;

    run = runChild(desktop, "move", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QRect moved(kMovedTo, start);
    ASSERT_EQ(run.bounds["main"], moved) << run.output;
    const QRect pattern = run.bounds["pattern"];
    const std::string saved = readFile(folder.filePath("WinSett.kvf").toStdString());
    EXPECT_EQ(saved,
              "0 " + std::to_string(start.width()) + " 484 137 211 1 1 1 1 0 0 " + std::to_string(patternWidth) +
                  " 232 " + std::to_string(pattern.x()) + " " + std::to_string(pattern.y()));

    for (int restart = 1; restart <= 3; ++restart) {
        run = runChild(desktop, "start", folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.bounds["main"], moved) << "restart " << restart;
        EXPECT_EQ(run.bounds["pattern"], pattern) << "restart " << restart;
        EXPECT_EQ(readFile(folder.filePath("WinSett.kvf").toStdString()), saved) << "restart " << restart;
    }
}

// Runs xdotool on the display with the given arguments.
void xdotool(const VirtualDisplay& desktop, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", desktop.display());
    tool.setProcessEnvironment(environment);
    tool.start(QStandardPaths::findExecutable("xdotool"), arguments);
    tool.waitForFinished(10000);
}

// What a test that clicks on the display needs and is missing ("" when nothing).
std::string missingToClick() {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
        return "xdotool to click";
    }
    const std::string missing = VirtualDisplay::missing(true);
    return missing.empty() ? missing : missing + " (scripts/install-deps installs them)";
}

// "width height left top", as the window attributes file keeps bounds.
std::string storedBounds(const QRect& r) {
    return std::to_string(r.width()) + " " + std::to_string(r.height()) + " " + std::to_string(r.x()) + " " +
           std::to_string(r.y());
}

TEST(WindowManager, AWindowMaximisedAtExitReturnsToItsBoundsAndWindowsOffTheScreenComeBack) {
    if (const std::string missing = missingToClick(); !missing.empty()) {
        GTEST_SKIP() << "needs " << missing;
    }
    VirtualDisplay desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start(true));
    QTemporaryDir folder;
    const std::string file = folder.filePath("WinSett.kvf").toStdString();
    const auto doubleClickTitle = [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "title") {
            xdotool(desktop, {"mousemove", words[1], words[2], "click", "--repeat", "2", "--delay", "80", "1"});
        }
    };

    ChildRun run = runChild(desktop, "start", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QRect normal = run.bounds["main"];
    // The values after the main window's: the menu checks and the pattern window.
    const std::string saved = readFile(file);
    ASSERT_EQ(saved.substr(0, saved.find(" 1 1 1 1 0 ")), "0 " + storedBounds(normal));
    const std::string rest = saved.substr(saved.find(" 1 1 1 1 0 "));

    // Maximised by the user and left so: the file keeps the state with the bounds before it.
    run = runChild(desktop, "maximise", folder.path(), doubleClickTitle);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.bounds["main"], normal) << run.output;
    EXPECT_EQ(readFile(file), "2 " + storedBounds(normal) + rest);

    // The next start is maximised; returning from it gives the window its bounds back.
    run = runChild(desktop, "restore", folder.path(), doubleClickTitle);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.bounds["main"], normal) << run.output;
    EXPECT_EQ(readFile(file), "0 " + storedBounds(normal) + rest);

    // Bounds off the screen, as a maximised window used to store them or another screen left
    // them: both windows start wholly on the screen.
    writeFile(file, "0 1282 1030 -1 -1 1 1 1 1 0 0 126 232 1250 -300");
    run = runChild(desktop, "start", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.bounds["main"], QRect(0, 0, kScreenWidth, kScreenHeight)) << run.output;
    EXPECT_EQ(run.bounds["pattern"], QRect(kScreenWidth - 126, 0, 126, 232)) << run.output;
}

TEST(WindowManager, ARightClickOnTheScrollBoxOpensThePopupMenu) {
    if (const std::string missing = missingToClick(); !missing.empty()) {
        GTEST_SKIP() << "needs " << missing;
    }
    VirtualDisplay desktop;
    ASSERT_NO_FATAL_FAILURE(desktop.start(true));
    QTemporaryDir folder;
    const ChildRun run = runChild(desktop, "popup", folder.path(), [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "click") {
            xdotool(desktop, {"mousemove", words[1], words[2], "click", "3"});
        }
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("popup opened"), std::string::npos) << run.output;
}

} // namespace
} // namespace tessellon::forms::testing
