#include "Harness.h"

#include "forms/PrintSettings.h"
#include "forms/Settings.h"
#include "state/SettingsFile.h"

#include "forms/Activation.h"
#include "forms/HintPause.h"
#include "forms/OuterBounds.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::forms::testing {
namespace {

TEST(StartUp, FirstStartWithoutStateFilesUsesTheDesignLayout) {
    Harness h;
    EXPECT_EQ(h.main().windowTitle().toStdString(), "Tessellon - Version 1.4                         Vantor Software");
    h.start();

    // The design bounds are outer bounds: the offscreen platform draws a frame as well. The
    // desktop's font is wider than the design's, so the window is as wide as its status bar needs.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QRect bounds = h.main().frameGeometry();
    EXPECT_EQ(bounds.height(), 484);
    EXPECT_GT(bounds.width(), 574);
    EXPECT_EQ(bounds.topLeft(), QPoint((screen.width() - bounds.width()) / 2, (screen.height() - 484) / 2));
    EXPECT_TRUE(h.main().statusBar1().isVisible());
    EXPECT_TRUE(h.main().statusBar2().isVisible());
    EXPECT_TRUE(h.main().image2().isVisible());

    // The pattern window opens at the lower right of the screen, at least as wide as designed and
    // wide enough for a title bar to show its caption centred between three buttons at either side.
    EXPECT_TRUE(h.pattern().isVisible());
    const int patternWidth = TPatternForm::startWidth();
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(patternWidth,
              std::max(126, QFontMetrics(bold).horizontalAdvance("Pattern") + 6 * QFontMetrics(bold).height()));
    EXPECT_EQ(h.pattern().frameGeometry(),
              QRect(screen.width() - patternWidth - 35, screen.height() - 232 - 43, patternWidth, 232));
    EXPECT_TRUE(h.item("Showpattern1").isChecked());

    TSettingsForm& settingsForm = h.program.settingsForm();
    EXPECT_FALSE(settingsForm.findChild<QPushButton*>("ResetAttribBtn")->isEnabled());
    EXPECT_FALSE(settingsForm.findChild<QPushButton*>("SaveBtn")->isEnabled());
    EXPECT_EQ(settingsForm.findChild<QComboBox*>("DotPosCBox")->currentText(), "Top");
    EXPECT_EQ(settingsForm.findChild<QComboBox*>("DotColorCBox")->currentText(), "White");
    EXPECT_EQ(h.main().findChild<QLabel*>("DirLabel")->isVisible(), false);
    EXPECT_EQ(h.stateFiles.path("Settings.kvf"), h.directory.path() + "//Settings.kvf");
}

// The sequence tells once that it has run, when everything it reads is in place; the picture
// named on the command line waits for that.
TEST(StartUp, SaysOnceThatItHasRunWhenTheStateFilesAreRead) {
    Harness h;
    {
        engine::GenerationSettings saved;
        saved.setText(engine::Box::PatternWidth, "44");
        ASSERT_TRUE(state::WriteSettingsFile(h.directory.file("Settings.kvf"), saved));
    }
    writeFile(h.directory.file("PrintSet.kvf"), "10 20 2 3");
    int told = 0;
    std::string widthThen;
    std::string printXThen;
    bool patternShownThen = false;
    QObject::connect(&h.main(), &TMainForm::startedUp, [&] {
        ++told;
        widthThen = h.settings.text(engine::Box::PatternWidth);
        printXThen = h.program.printSettingsForm().xEdit().text().toStdString();
        patternShownThen = h.pattern().isVisible();
    });
    EXPECT_FALSE(h.main().hasStartedUp());
    h.start();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(h.main().hasStartedUp());
    EXPECT_EQ(widthThen, "44");
    EXPECT_EQ(printXThen, "10");
    EXPECT_TRUE(patternShownThen);
    h.main().FormActivate();
    EXPECT_EQ(told, 1) << "later activations run no start-up";
}

// The main window's creation sets how long every hint of the program stays on screen.
TEST(StartUp, HintsStayNineAndAHalfSeconds) {
    Harness h;
    const auto* pause = h.main().findChild<HintPause*>();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->hidePauseMs(), 9500);
}

// The longest texts of the status bar's panels, for pictures and patterns of 99,999 pixels.
const char* const kWidestStatusTexts[] = {"100% Complete",
                                          "Pattern Width: 99999, Pattern Height: 99999",
                                          "Image Width: 99999, Image Height: 99999",
                                          "X: 99998, Y: 99998"};

// The application's font for the life of the object.
class ApplicationFont {
  public:
    explicit ApplicationFont(int pixelSize) : m_previous(QApplication::font()) {
        QFont font = m_previous;
        font.setPixelSize(pixelSize);
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(m_previous); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

  private:
    QFont m_previous;
};

TEST(StartUp, AtTheStartSizeEveryStatusPanelShowsItsLongestTextWhole) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const struct {
        int fontPixels; // 0: the desktop's font
        bool designWidth;
    } cases[] = {{0, false}, {10, false}, {5, true}};
    for (const auto& c : cases) {
        std::optional<ApplicationFont> font;
        if (c.fontPixels != 0) {
            font.emplace(c.fontPixels);
        }
        Harness h;
        h.start();
        StatusPanels& bar = h.main().statusBar1();
        for (int panel = 0; panel < 4; ++panel) {
            bar.setText(panel, kWidestStatusTexts[panel]);
            EXPECT_TRUE(bar.shownWhole(panel)) << c.fontPixels << " px: " << kWidestStatusTexts[panel];
        }
        // The design widths stay the least; a font that fits them keeps the design size.
        const int designWidths[] = {78, 205, 195, 50};
        for (int panel = 0; panel < 4; ++panel) {
            EXPECT_GE(bar.panelRect(panel).width(), designWidths[panel]) << c.fontPixels << " px, panel " << panel;
        }
        const QRect bounds = h.main().frameGeometry();
        EXPECT_EQ(bounds.width() == 574, c.designWidth) << c.fontPixels << " px: " << bounds.width();
        EXPECT_EQ(bounds.height(), 484);
        EXPECT_EQ(bounds.left(), (screen.width() - bounds.width()) / 2) << c.fontPixels << " px";
    }
}

// An empty window has nothing to scroll but its start-up picture, whatever its size; a picture
// has.
TEST(StartUp, TheEmptyWindowShowsNoScrollBarsWhileItsStartUpPictureFits) {
    Harness h;
    h.start();
    QScrollArea& scrollBox = h.main().scrollBox1();
    const auto bars = [&] {
        Harness::pump();
        return std::pair{scrollBox.horizontalScrollBar()->isVisible(), scrollBox.verticalScrollBar()->isVisible()};
    };
    EXPECT_EQ(bars(), std::pair(false, false)) << "at the start size";
    for (const QSize size : {QSize(400, 300), QSize(700, 560), QSize(420, 200)}) {
        h.main().resize(size);
        EXPECT_EQ(bars(), std::pair(false, false)) << size.width() << " x " << size.height();
    }
    const QSize title = h.main().image2().size();
    h.main().resize(700, h.main().height() - h.main().scrollBox1().viewport()->height() + title.height() / 2);
    EXPECT_EQ(bars(), std::pair(false, true)) << "half the start-up picture's height";
    h.open(writeDepthPicture(h.directory.file("wide.bmp"), 1000, 40));
    EXPECT_EQ(bars(), std::pair(true, false)) << "a picture wider than the window";
}

TEST(StartUp, StateFilesRestoreLayoutSettingsAndPrintSettings) {
    Harness h;
    // Path bar off, status bar on, pattern window off, tiling off, width dots on.
    writeFile(h.directory.file("WinSett.kvf"), "0 600 500 10 20 0 1 0 0 1 0 130 240 30 40");
    {
        engine::GenerationSettings saved;
        saved.setText(engine::Box::PatternWidth, "44");
        saved.setFlag(engine::Flag::SaveWindowAttributes, true);
        ASSERT_TRUE(state::WriteSettingsFile(h.directory.file("Settings.kvf"), saved));
    }
    writeFile(h.directory.file("PrintSet.kvf"), "10 20 2 3");
    h.start();

    EXPECT_EQ(h.main().frameGeometry(), QRect(10, 20, 600, 500));
    EXPECT_FALSE(h.item("ShowPathBar1").isChecked());
    EXPECT_FALSE(h.main().statusBar2().isVisible());
    EXPECT_TRUE(h.main().statusBar1().isVisible());
    EXPECT_FALSE(h.item("Showpattern1").isChecked());
    EXPECT_FALSE(h.pattern().isVisible());
    EXPECT_EQ(h.pattern().frameGeometry(), QRect(30, 40, 130, 240));
    EXPECT_FALSE(h.item("TilePattern1").isChecked());
    EXPECT_TRUE(h.item("GenerateWidthDots1").isChecked());

    EXPECT_EQ(h.settings.text(engine::Box::PatternWidth), "44");
    EXPECT_TRUE(h.settings.flag(engine::Flag::SaveWindowAttributes));
    TSettingsForm& settingsForm = h.program.settingsForm();
    EXPECT_TRUE(settingsForm.findChild<QPushButton*>("ResetAttribBtn")->isEnabled());
    // Loading ran the dialog's change reactions; the end of start-up marks everything saved.
    EXPECT_FALSE(settingsForm.findChild<QPushButton*>("SaveBtn")->isEnabled());

    TPrintSettingsForm& print = h.program.printSettingsForm();
    EXPECT_EQ(print.xEdit().text(), "10");
    EXPECT_EQ(print.yEdit().text(), "20");
    EXPECT_EQ(print.wRatioEdit().text(), "2");
    EXPECT_EQ(print.hRatioEdit().text(), "3");
    EXPECT_TRUE(print.savePrintSettingsBtn().isEnabled());
}

// A FIFO under a state file's name would keep an open() waiting for a writer for ever, and a huge
// file would be read to its end; either kind under all four names leaves the start as if the files
// were damaged: the design layout, the default texts, and Reset Attributes able to remove the file.
TEST(StartUp, AFifoOrAHugeFileUnderAStateFilesNameDoesNotHoldTheStartUp) {
    const char* names[] = {"Settings.kvf", "WinSett.kvf", "PrintSet.kvf", "DepthMap.kvf"};
    const std::function<void(const std::string&)> makers[] = {
        [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
        [](const std::string& path) {
            writeFile(path, "");
            ASSERT_EQ(::truncate(path.c_str(), off_t{4} << 30), 0); // 4 GiB of zero bytes, sparse
        },
    };
    for (const auto& make : makers) {
        Harness h;
        for (const char* name : names) {
            make(h.directory.file(name));
        }
        h.start();
        EXPECT_TRUE(h.main().hasStartedUp());
        EXPECT_TRUE(h.pattern().isVisible());
        EXPECT_TRUE(h.item("ShowPathBar1").isChecked());
        EXPECT_EQ(h.settings.text(engine::Box::PatternWidth),
                  engine::GenerationSettings().text(engine::Box::PatternWidth));
        EXPECT_EQ(h.program.printSettingsForm().xEdit().text(), "5");
        EXPECT_TRUE(h.program.settingsForm().findChild<QPushButton*>("ResetAttribBtn")->isEnabled());
    }
}

TEST(OuterBounds, BoundsArePulledIntoAnAreaTheLeastDistance) {
    const QRect area(0, 0, 800, 600);
    const struct {
        QRect bounds;
        QRect within;
    } cases[] = {
        {{10, 20, 300, 200}, {10, 20, 300, 200}},       // already within
        {{0, 0, 800, 600}, {0, 0, 800, 600}},           // exactly the area
        {{-1, -1, 802, 606}, {0, 0, 800, 600}},         // a maximised window's bounds
        {{-300, 50, 300, 200}, {0, 50, 300, 200}},      // off the left edge
        {{700, -90, 300, 200}, {500, 0, 300, 200}},     // over the right and top edges
        {{5000, 5000, 300, 200}, {500, 400, 300, 200}}, // far off, on another screen's place
        {{100, 100, 1000, 200}, {0, 100, 800, 200}},    // wider than the area
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundsWithin(c.bounds, area), c.within)
            << c.bounds.x() << " " << c.bounds.y() << " " << c.bounds.width() << " " << c.bounds.height();
    }
    EXPECT_EQ(boundsWithin(QRect(100, 100, 1000, 200), QRect(50, 40, 800, 600)), QRect(50, 100, 800, 200));
}

TEST(StartUp, StoredBoundsOffTheScreenArePulledBackOntoIt) {
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    const struct {
        const char* file;
        QRect main;
        QRect pattern;
    } cases[] = {
        {"0 600 400 -300 -50 1 1 1 1 0 0 126 232 5000 5000",
         {0, 0, 600, 400},
         {screen.width() - 126, screen.height() - 232, 126, 232}},
        {"0 5000 5000 -1 -1 1 1 1 1 0 0 126 232 -126 -232", {0, 0, screen.width(), screen.height()}, {0, 0, 126, 232}},
        {"0 574 484 10 20 1 1 1 1 0 0 126 232 30 40", {10, 20, 574, 484}, {30, 40, 126, 232}},
    };
    for (const auto& c : cases) {
        Harness h;
        writeFile(h.directory.file("WinSett.kvf"), c.file);
        h.start();
        EXPECT_EQ(h.main().frameGeometry(), c.main) << c.file;
        EXPECT_EQ(h.pattern().frameGeometry(), c.pattern) << c.file;
    }
}

TEST(StartUp, AWindowMaximisedAtExitKeepsTheBoundsItReturnsTo) {
    // Started maximised from the file: the next exit stores the same line, and returning from the
    // maximised state gives the stored bounds. The pattern window is hidden and maximised.
    const std::string maximised = "2 600 400 20 30 1 1 0 1 0 2 126 232 40 50";
    {
        Harness h;
        writeFile(h.directory.file("WinSett.kvf"), maximised);
        h.start();
        ASSERT_TRUE(h.main().isMaximized());
        EXPECT_NE(h.main().frameGeometry(), QRect(20, 30, 600, 400));
        h.settings.setFlag(engine::Flag::SaveWindowAttributes, true);
        h.click("Exit1");
        EXPECT_EQ(readFile(h.directory.file("WinSett.kvf")), maximised);
    }
    {
        Harness h;
        writeFile(h.directory.file("WinSett.kvf"), maximised);
        h.start();
        h.main().showNormal();
        Harness::pump();
        EXPECT_EQ(h.main().frameGeometry(), QRect(20, 30, 600, 400));
    }
    // Maximised after the start: the bounds it had before.
    Harness h;
    writeFile(h.directory.file("WinSett.kvf"), "0 600 400 20 30 1 1 0 1 0 0 126 232 40 50");
    h.start();
    h.main().showMaximized();
    Harness::pump();
    ASSERT_TRUE(h.main().isMaximized());
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, true);
    h.click("Exit1");
    EXPECT_EQ(readFile(h.directory.file("WinSett.kvf")), "2 600 400 20 30 1 1 0 1 0 0 126 232 40 50");
}

TEST(StartUp, LaterActivationsOnlyRecheckThePasteCommands) {
    Harness h;
    h.start();
    writeFile(h.directory.file("Settings.kvf"), "Format1.0 1 1 1");
    // Changes the clipboard has not told of (it tells of every change at once as well).
    h.clipboard.offerQuietly(platform::Picture::fromBitmap(engine::Bitmap(3, 3)));
    h.main().FormActivate();
    EXPECT_TRUE(h.item("Paste1").isEnabled());
    EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
    EXPECT_EQ(h.settings.choice(engine::Choice::DotColor), 14) << "Settings.kvf must not be read again";

    h.clipboard.clearQuietly();
    h.main().FormActivate();
    EXPECT_FALSE(h.item("Paste1").isEnabled());
    EXPECT_FALSE(h.item("PasteToPattern1").isEnabled());
}

TEST(StartUp, StateFilesAreWrittenToTheProgramDirectoryAfterTheCurrentDirectoryMoved) {
    Harness h;
    h.start();
    const std::string programDirectory = h.directory.path();
    CurrentDirectory elsewhere;
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, true);
    h.click("Exit1");
    EXPECT_TRUE(std::filesystem::exists(programDirectory + "/WinSett.kvf"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("WinSett.kvf")));
}

struct ExitCase {
    const char* name;
    bool saveWindowAttributes;
    bool byClosing;
};

class Exit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Exit, WritesWindowAttributesOnlyWhenAsked) {
    const ExitCase& c = GetParam();
    Harness h;
    h.start();
    const std::string path = h.directory.file("WinSett.kvf");
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, c.saveWindowAttributes);
    h.main().resize(580, 490);
    if (c.byClosing) {
        h.main().close();
    } else {
        h.click("Exit1");
    }
    EXPECT_TRUE(h.main().terminated());
    ASSERT_EQ(std::filesystem::exists(path), c.saveWindowAttributes);
    if (!c.saveWindowAttributes) {
        return;
    }
    // Outer bounds, frame included.
    auto bounds = [](const QWidget& window) {
        const QRect r = window.frameGeometry();
        return std::to_string(r.width()) + " " + std::to_string(r.height()) + " " + std::to_string(r.x()) + " " +
               std::to_string(r.y());
    };
    EXPECT_EQ(h.main().frameGeometry().size(), h.main().size() + QSize(4, 4));
    const std::string expected = "0 " + bounds(h.main()) + " 1 1 1 1 0 0 " + bounds(h.pattern());
    EXPECT_EQ(readFile(path), expected);

    // The sequence runs once: a second exit or close does not write again.
    std::filesystem::remove(path);
    h.main().close();
    h.click("Exit1");
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         Exit,
                         ::testing::Values(ExitCase{"ExitWithOption", true, false},
                                           ExitCase{"ExitWithoutOption", false, false},
                                           ExitCase{"CloseWithOption", true, true},
                                           ExitCase{"CloseWithoutOption", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, ExitLeavesAnExistingAttributesFileAloneWhenNotAsked) {
    Harness h;
    writeFile(h.directory.file("WinSett.kvf"), "0 574 484 1 2 1 1 1 1 0 0 126 232 3 4");
    h.start();
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, false);
    h.click("Exit1");
    EXPECT_EQ(readFile(h.directory.file("WinSett.kvf")), "0 574 484 1 2 1 1 1 1 0 0 126 232 3 4");
}

// Only a return straight from another program to the main window skips the paste check. The
// offscreen platform never loses the focus to another program, so the tests report that step to
// the rule themselves; every activation of a window is real. The clipboard changes here without
// telling of it (it tells of every change at once as well), so that only the activations check.
class ActivationRule : public ::testing::Test {
  protected:
    void SetUp() override {
        h.start();
        h.clipboard.offerQuietly(platform::Picture::fromBitmap(engine::Bitmap(2, 2)));
        activate(h.pattern());
        activate(h.main());
        ASSERT_TRUE(h.item("Paste1").isEnabled()) << "a click on the main window after the pattern window checks";
    }
    static void activate(QWidget& window) {
        window.activateWindow();
        Harness::pump();
    }
    // The user goes to another program, which empties the clipboard.
    void leaveAndEmptyTheClipboard() {
        h.main().activation().programLeft();
        h.clipboard.clearQuietly();
    }
    // The user comes back to a window of the program (what the platform reports then).
    void comeBackTo(QWidget& window) { h.main().activation().windowActivated(window.windowHandle()); }

    Harness h;
};

TEST_F(ActivationRule, ALeaveFromThePatternWindowAndBackThereChecksAtTheNextClickOnTheMainWindow) {
    activate(h.pattern());
    leaveAndEmptyTheClipboard();
    comeBackTo(h.pattern());
    activate(h.main());
    EXPECT_FALSE(h.item("Paste1").isEnabled());
    EXPECT_FALSE(h.item("PasteToPattern1").isEnabled());
}

TEST_F(ActivationRule, ClosingADialogAfterAVisitToAnotherProgramChecks) {
    QDialog dialog(&h.main()); // stands for the Open dialog
    // The other program empties the clipboard, then, on a second visit, copies a bitmap.
    for (const bool bitmap : {false, true}) {
        dialog.show();
        activate(dialog);
        h.main().activation().programLeft();
        if (bitmap) {
            h.clipboard.offerQuietly(platform::Picture::fromBitmap(engine::Bitmap(2, 2)));
        } else {
            h.clipboard.clearQuietly();
        }
        comeBackTo(dialog);
        dialog.hide();
        activate(h.main());
        EXPECT_EQ(h.item("Paste1").isEnabled(), bitmap);
        EXPECT_EQ(h.item("PasteToPattern1").isEnabled(), bitmap);
    }
}

TEST_F(ActivationRule, AReturnStraightToTheMainWindowSkipsTheCheck) {
    activate(h.pattern());
    leaveAndEmptyTheClipboard();
    activate(h.main()); // straight back, into the main window
    EXPECT_TRUE(h.item("Paste1").isEnabled()) << "the check must not run";
    // The next activation within the program checks again.
    activate(h.pattern());
    activate(h.main());
    EXPECT_FALSE(h.item("Paste1").isEnabled());
}

// The locale's decimal separator, read at start-up: a comma locale reads "6,9" as 6 and still
// reads "6.9". The half that runs with the comma locale, started by the test below.
TEST(CommaLocaleChild, ReadsDepthsWithTheLocalesSeparator) {
    if (qEnvironmentVariable("TESSELLON_COMMA_CHILD") != "1") {
        GTEST_SKIP() << "runs only inside CommaLocale.ReadsDepthsWithAComma";
    }
    ASSERT_EQ(QLocale::system().decimalPoint(), ",") << "the environment gave no comma locale";
    Harness h;
    h.start();
    EXPECT_EQ(h.settings.decimalSeparator(), ',');
    h.settings.setText(engine::Box::RedDepth, "6,9");
    h.settings.setText(engine::Box::BlueDepth, "-2.5");
    const engine::DepthValues depths = h.settings.captureDepths();
    EXPECT_EQ(depths[0], 6);
    EXPECT_EQ(depths[2], -2);
}

TEST(CommaLocale, ReadsDepthsWithAComma) {
    // Qt takes the system locale from LC_ALL; it needs no locale installed on the system.
    const ChildTests child =
        runChildTests("CommaLocaleChild.*", {{"LC_ALL", "de_DE.UTF-8"}, {"TESSELLON_COMMA_CHILD", "1"}});
    EXPECT_TRUE(child.passed()) << child.output;
    EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;
}

} // namespace
} // namespace tessellon::forms::testing
