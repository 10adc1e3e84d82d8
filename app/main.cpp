// The desktop program's entry: the command line, the six windows, the event loop, and the error
// box for anything that escapes it.
#include "forms/Main.h"
#include "app/CommandLine.h"
#include "app/Start.h"
#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/SettingsModel.h"
#include "forms/Program.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtDialogs.h"
#include "platform/desktop/QtPrinter.h"
#include "platform/io/LibraryMessages.h"

#include <QApplication>
#include <QIcon>

#include <exception>
#include <iostream>

namespace {

// Writes to standard error, so output piped from the program stays free of it, and returns the
// status for main to pass on instead of exiting itself.
int usageError(const std::string& message) {
    std::cerr << "tessellon: " << message << "\n"
              << "Try 'tessellon --help' for more information.\n";
    return tessellon::app::kExitUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    using tessellon::app::CommandLine;
    // Help and the version are answered before the toolkit starts: they need no display.
    const std::vector<std::string> rawArgs(argv + 1, argv + argc);
    switch (tessellon::app::textRequest(rawArgs)) {
    case CommandLine::Action::Help:
        std::cout << tessellon::app::usageText();
        return tessellon::app::kExitOk;
    case CommandLine::Action::Version:
        std::cout << tessellon::app::versionText();
        return tessellon::app::kExitOk;
    default:
        break;
    }
    // Looks at the raw arguments because a -platform option is gone from argv once QApplication
    // has been constructed.
    if (!tessellon::app::displayNamed(rawArgs)) {
        std::cerr << "tessellon: no display to open the window on (DISPLAY is not set)\n";
        return tessellon::app::kExitNoStart;
    }

    tessellon::platform::keepLibraryMessagesOffTheTerminal();
    // QApplication takes argc by reference and lowers it as it removes its options, so the
    // argument loop further down sees only what is left. Both argc and argv must stay valid as
    // long as this object lives.
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessellon");
    QApplication::setApplicationVersion(TESSELLON_VERSION);
    // Ties the windows to the installed launcher, its name and icon.
    QGuiApplication::setDesktopFileName(TESSELLON_APP_ID);
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // One arg() call fills both %1 marks: size 16 gives ":/icons/16x16/tessellon.png".
        builtIn.addFile(QString(":/icons/%1x%1/tessellon.png").arg(size));
    }
    // The icon theme is asked first; the built-in sizes serve when it has no such icon.
    QApplication::setWindowIcon(QIcon::fromTheme("tessellon", builtIn));

    // QApplication has taken its own options out of argv.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // Converts from the locale's encoding to UTF-8, which QString::fromStdString expects when
        // the picture and folder names are turned back into paths.
        args.emplace_back(QString::fromLocal8Bit(argv[i]).toStdString());
    }
    CommandLine line = tessellon::app::parseCommandLine(args);
    if (line.action == CommandLine::Action::Error) {
        return usageError(line.message);
    }
    // Started in /home/u with `--directory out p.bmp`, this yields /home/u/p.bmp, not a file under
    // out.
    if (line.picture) {
        line.picture = tessellon::app::absolutePicturePath(*line.picture);
    }
    if (line.directory) {
        if (const auto failure = tessellon::app::enterDirectory(*line.directory)) {
            std::cerr << "tessellon: " << *failure << "\n";
            return tessellon::app::kExitNoStart;
        }
    }

    // Both stand outside the try block so that the handlers can still show an error box after
    // everything inside has been destroyed. The dialogs are built on the printer, so the printer
    // comes first and goes last.
    tessellon::platform::QtPrinter printer;
    tessellon::platform::QtDialogs dialogs(printer);
    try {
        tessellon::platform::QtClipboard clipboard;
        tessellon::engine::GenerationSettings settings;
        tessellon::engine::SettingsModel settingsModel(settings);
        const tessellon::engine::Clock clock = tessellon::engine::systemClockSeconds;
        tessellon::state::StateFiles stateFiles;
        const tessellon::forms::Services services{
            dialogs, clipboard, printer, settings, settingsModel, clock, stateFiles};

        // Declared after the objects in services, so it is destroyed before them, whether the
        // block ends normally or by an exception.
        tessellon::forms::Program program(services);
        tessellon::forms::TMainForm& mainForm = program.mainForm();
        dialogs.setParentWidget(&mainForm);

        tessellon::app::showMainWindow(mainForm, dialogs, line.picture);
        // Blocks until the event loop ends. Its return value is not used; the exit status comes
        // from the return at the end.
        QApplication::exec();
        // The dialogs outlive the main form, which goes with program at the end of this block, so
        // the parent is cleared while the form still exists.
        dialogs.setParentWidget(nullptr);
    } catch (const std::exception& error) {
        // Unwinding has already destroyed the main form when a handler runs, so the parent must be
        // cleared before showError opens a box.
        dialogs.setParentWidget(nullptr);
        dialogs.showError(error.what());
    } catch (...) {
        dialogs.setParentWidget(nullptr);
        dialogs.showError("Unknown error");
    }
    return tessellon::app::kExitOk;
}
