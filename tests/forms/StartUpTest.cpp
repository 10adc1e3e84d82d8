#include "Harness.h"

#include "forms/PrintSettings.h"
#include "forms/Settings.h"
#include "state/SettingsFile.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tessellon::forms::testing {
namespace {

TEST(StartUp, FirstStartWithoutStateFilesUsesTheDesignLayout) {
    Harness h;
    EXPECT_EQ(h.main().windowTitle().toStdString(), "Tessellon - Version 1.4                         Vantor Software");
    h.start();

    EXPECT_EQ(h.main().size(), QSize(574, 484));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(h.main().x(), (screen.width() - 574) / 2);
    EXPECT_TRUE(h.main().statusBar1().isVisible());
    EXPECT_TRUE(h.main().statusBar2().isVisible());
    EXPECT_TRUE(h.main().image2().isVisible());

    // The pattern window opens at the lower right of the screen.
    EXPECT_TRUE(h.pattern().isVisible());
    EXPECT_EQ(h.pattern().size(), QSize(126, 232));
    EXPECT_EQ(h.pattern().x(), screen.width() - 126 - 35);
    EXPECT_EQ(h.pattern().y(), screen.height() - 232 - 43);
    EXPECT_TRUE(h.item("Showpattern1").isChecked());

    TSettingsForm& settingsForm = h.program.settingsForm();
    EXPECT_FALSE(settingsForm.findChild<QPushButton*>("ResetAttribBtn")->isEnabled());
    EXPECT_FALSE(settingsForm.findChild<QPushButton*>("SaveBtn")->isEnabled());
    EXPECT_EQ(settingsForm.findChild<QComboBox*>("DotPosCBox")->currentText(), "Top");
    EXPECT_EQ(settingsForm.findChild<QComboBox*>("DotColorCBox")->currentText(), "White");
    EXPECT_EQ(h.main().findChild<QLabel*>("DirLabel")->isVisible(), false);
    EXPECT_EQ(h.main().stateFilePath("Settings.kvf"), h.directory.path() + "//Settings.kvf");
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

    EXPECT_EQ(h.main().size(), QSize(600, 500));
    EXPECT_EQ(h.main().pos(), QPoint(10, 20));
    EXPECT_FALSE(h.item("ShowPathBar1").isChecked());
    EXPECT_FALSE(h.main().statusBar2().isVisible());
    EXPECT_TRUE(h.main().statusBar1().isVisible());
    EXPECT_FALSE(h.item("Showpattern1").isChecked());
    EXPECT_FALSE(h.pattern().isVisible());
    EXPECT_EQ(h.pattern().geometry(), QRect(30, 40, 130, 240));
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

TEST(StartUp, LaterActivationsOnlyRecheckThePasteCommands) {
    Harness h;
    h.start();
    writeFile(h.directory.file("Settings.kvf"), "Format1.0 1 1 1");
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(3, 3)));
    h.main().FormActivate();
    EXPECT_TRUE(h.item("Paste1").isEnabled());
    EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
    EXPECT_EQ(h.settings.choice(engine::Choice::DotColor), 14) << "Settings.kvf must not be read again";

    h.clipboard.clear();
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
    const QPoint mainPos = h.main().pos();
    const QPoint patternPos = h.pattern().pos();
    const std::string expected = "0 580 490 " + std::to_string(mainPos.x()) + " " + std::to_string(mainPos.y()) +
                                 " 1 1 1 1 0 0 126 232 " + std::to_string(patternPos.x()) + " " +
                                 std::to_string(patternPos.y());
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

} // namespace
} // namespace tessellon::forms::testing
