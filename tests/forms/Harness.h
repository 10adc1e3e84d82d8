#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/SettingsModel.h"
#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Main.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PrintSettings.h"
#include "forms/Program.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "platform/desktop/testing/FakeClipboard.h"
#include "platform/desktop/testing/FakePrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"
#include "platform/io/Picture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace tessellon::forms::testing {

// A temporary directory that is the current directory for the life of the object: the program
// directory of a program started inside it.
class CurrentDirectory {
  public:
    CurrentDirectory() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~CurrentDirectory() { QDir::setCurrent(m_previous); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

    std::string path() const { return m_dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

  private:
    QTemporaryDir m_dir;
    QString m_previous;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A depth picture: red (near) in the middle third of every row, black elsewhere.
inline engine::Bitmap depthBitmap(int width, int height) {
    engine::Bitmap bitmap(width, height, engine::clBlack);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 3; x < 2 * width / 3; ++x) {
            bitmap.setPixel(x, y, engine::clRed);
        }
    }
    return bitmap;
}

inline std::string writeDepthPicture(const std::string& path, int width, int height) {
    platform::Picture::fromBitmap(depthBitmap(width, height)).save(path);
    return path;
}

// Runs this test binary again with a filter and extra environment, for a test half that needs a
// process of its own (another platform, another locale); returns its exit code and output.
struct ChildTests {
    int exitCode = -1;
    std::string output;
    bool passed() const { return exitCode == 0 && output.find("[  PASSED  ]") != std::string::npos; }
};
inline ChildTests runChildTests(const QString& filter, const std::map<QString, QString>& environment) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        env.insert(name, value);
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ChildTests result;
    if (child.waitForFinished(60000)) {
        result.exitCode = child.exitCode();
    }
    result.output = child.readAll().toStdString();
    return result;
}

// The program with its six windows over test doubles, in a fresh current directory.
class Harness {
  public:
    // realClipboard: the clipboard the windows use instead of the fake one.
    explicit Harness(platform::Clipboard* realClipboard = nullptr)
        : clock([] { return std::uint32_t{1234}; }),
          program(Services{dialogs,
                           realClipboard != nullptr ? *realClipboard : static_cast<platform::Clipboard&>(clipboard),
                           printer,
                           settings,
                           settingsModel,
                           clock,
                           stateFiles}) {
        // One QApplication serves every test: an exit must not end the event loops of the tests
        // that follow (QCoreApplication::exit makes every later QEventLoop::exec return at once).
        program.mainForm().setTerminate([] {});
    }
    ~Harness() {
        // The windows go before the directory and the doubles they refer to.
        main().hide();
    }

    TMainForm& main() { return program.mainForm(); }
    TPatternForm& pattern() { return program.patternForm(); }

    // Shows the main window and lets the first activation run the start-up sequence.
    void start() {
        main().show();
        pump();
        ASSERT_EQ(stateFiles.programDirectory(), QDir::currentPath().toStdString());
    }

    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QAction& item(const char* name) {
        QAction* action = main().action(name);
        EXPECT_NE(action, nullptr) << name;
        return *action;
    }
    void click(const char* name) { main().click(&item(name)); }

    std::string panel(int index) { return main().statusBar1().text(index); }
    std::string pathBar() { return main().statusBar2().text(0); }

    // Opens a file through the File menu with the given filter entry.
    void open(const std::string& path, int filterIndex = 1) {
        dialogs.acceptFile(path, filterIndex);
        click("Open1");
    }

    CurrentDirectory directory; // first: the program starts inside it
    platform::testing::ScriptedDialogs dialogs;
    platform::testing::FakeClipboard clipboard;
    platform::testing::FakePrinter printer;
    engine::GenerationSettings settings;
    engine::SettingsModel settingsModel{settings};
    engine::Clock clock;
    state::StateFiles stateFiles;
    Program program;
};

} // namespace tessellon::forms::testing
