// The real tessellon program on the terminal: the answers that need no window, and the refusals.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessellon::app {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with no display of any kind in its environment, or with Qt's offscreen
// platform when `offscreen` is set.
Outcome run(const QStringList& args, bool offscreen) {
    // Starts from the caller's own environment, so that paths and library settings still reach the
    // program, and takes out just the three variables that could lead it to a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(variable);
    }
    if (offscreen) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(TESSELLON_PATH, args);
    // EXPECT and not ASSERT: an ASSERT leaves with a bare return, which does not compile in a
    // function that returns an Outcome.
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(' ').toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(),
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// With no display, a program that went on to open its window would end in kExitNoStart, as the
// next test shows, so kExitOk proves that the answer came first.
TEST(ProgramTest, HelpAndVersionAnswerWithoutADisplay) {
    const Outcome help = run({"--help"}, false);
    EXPECT_EQ(help.exitCode, kExitOk);
    EXPECT_EQ(help.out, usageText());
    EXPECT_EQ(help.err, "");

    const Outcome version = run({"-v"}, false);
    EXPECT_EQ(version.exitCode, kExitOk);
    EXPECT_EQ(version.out, std::string("tessellon ") + TESSELLON_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(ProgramTest, RefusesWhatItCannotDoWithAReasonAndItsExitStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path that runs through a plain file cannot become a folder, so "plain/tessellon" is
    // refused whatever rights the user has.
    const QString plainFile = dir.filePath("plain");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QStringList args;
        bool offscreen;
        int exitCode;
        std::string err;
    };
    // Just the first case runs without a display. The others get the offscreen platform, so that
    // the missing display cannot be the reason they are refused.
    const Case cases[] = {
        {{}, false, kExitNoStart, "tessellon: no display to open the window on (DISPLAY is not set)\n"},
        {{"--bogus"},
         true,
         kExitUsage,
         "tessellon: unknown option '--bogus'\nTry 'tessellon --help' for more information.\n"},
        {{"a.bmp", "b.bmp"},
         true,
         kExitUsage,
         "tessellon: one picture at a time: 'a.bmp' and 'b.bmp'\nTry 'tessellon --help' for more information.\n"},
        {{"--directory", plainFile + "/tessellon"},
         true,
         kExitNoStart,
         "tessellon: cannot make the folder '" + (plainFile + "/tessellon").toStdString() + "'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome outcome = run(c.args, c.offscreen);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.out, "");
        // Qt may add notes of its own (about XDG_RUNTIME_DIR, say); ours must be there whole.
        EXPECT_THAT(outcome.err, ::testing::HasSubstr(c.err));
    }
}

} // namespace
} // namespace tessellon::app
