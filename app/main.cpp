// The desktop program's entry: the six windows, the event loop, and the error box for anything
// that escapes it.
#include "forms/Main.h"
#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/SettingsModel.h"
#include "forms/HintPause.h"
#include "forms/Program.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtDialogs.h"
#include "platform/desktop/QtPrinter.h"

#include <QApplication>

#include <exception>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessellon");

    tessellon::platform::QtPrinter printer;
    tessellon::platform::QtDialogs dialogs(printer);
    try {
        tessellon::platform::QtClipboard clipboard;
        tessellon::engine::GenerationSettings settings;
        tessellon::engine::SettingsModel settingsModel(settings);
        const tessellon::engine::Clock clock = tessellon::engine::systemClockSeconds;
        const tessellon::forms::Services services{dialogs, clipboard, printer, settings, settingsModel, clock};

        tessellon::forms::Program program(services);
        tessellon::forms::TMainForm& mainForm = program.mainForm();
        dialogs.setParentWidget(&mainForm);
        tessellon::forms::HintPause hintPause(tessellon::forms::TMainForm::kHintHidePauseMs);
        application.installEventFilter(&hintPause);

        mainForm.show();
        QApplication::exec();
        dialogs.setParentWidget(nullptr);
    } catch (const std::exception& error) {
        dialogs.setParentWidget(nullptr);
        dialogs.showError(error.what());
    } catch (...) {
        dialogs.setParentWidget(nullptr);
        dialogs.showError("Unknown error");
    }
    return 0;
}
