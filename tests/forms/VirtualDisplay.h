#pragma once

// A virtual X display for the window tests that need a real window system (the clipboard between
// programs, window frames): Xvfb on a free display number, with openbox as its window manager if
// asked, and a way to run some of this test binary's own tests inside it.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::forms::testing {

class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() {
        for (QProcess* process : {&m_windowManager, &m_server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(10000);
            }
        }
    }

    // The programs a display needs, or what is missing ("" when nothing).
    static std::string missing(bool windowManager) {
        std::string names;
        for (const char* program : {"Xvfb", windowManager ? "openbox" : nullptr}) {
            if (program != nullptr && QStandardPaths::findExecutable(program).isEmpty()) {
                names += std::string(names.empty() ? "" : ", ") + program;
            }
        }
        return names;
    }

    // Starts the server (Xvfb picks a free display and writes its number to the descriptor it is
    // given) and, if asked, the window manager. Fails the calling test when either does not come up.
    void start(bool windowManager) {
        m_server.start(QStandardPaths::findExecutable("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ASSERT_TRUE(m_server.waitForStarted(10000));
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000)) {
            number += m_server.readAllStandardOutput();
        }
        ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb gave no display number";
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        if (!windowManager) {
            return;
        }
        // openbox runs its start-up command once it manages the display.
        const QString ready = m_folder.filePath("openbox-ready");
        m_windowManager.setProcessEnvironment(m_environment);
        m_windowManager.start(QStandardPaths::findExecutable("openbox"),
                              {"--sm-disable", "--startup", "touch " + ready});
        ASSERT_TRUE(m_windowManager.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 20000))
            << "openbox did not start: " << m_windowManager.readAllStandardError().toStdString();
    }

    // The environment of a program on this display, and the display's name (":N").
    QProcessEnvironment environment() const { return m_environment; }
    QString display() const { return m_environment.value("DISPLAY"); }

    // Runs this binary's tests matching `filter` on the display, on the xcb platform, with
    // `childVariable` set to 1, and expects `count` of them to pass.
    void runChild(const char* filter, const char* childVariable, int count) {
        QProcessEnvironment environment = m_environment;
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert(childVariable, "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(TESSELLON_FORMS_TESTS_PATH, {QStringLiteral("--gtest_filter=") + filter});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        const QByteArray passed = "[  PASSED  ] " + QByteArray::number(count) + (count == 1 ? " test" : " tests");
        EXPECT_TRUE(output.contains(passed)) << output.toStdString();
    }

  private:
    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_windowManager;
    QProcessEnvironment m_environment;
};

} // namespace tessellon::forms::testing
