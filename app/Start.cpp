#include "app/Start.h"

#include "forms/Main.h"
#include "platform/desktop/ErrorGuard.h"

#include <QDir>
#include <QTimer>

#include <memory>

namespace tessellon::app {

namespace {

// How often a picture waiting for the start-up sequence looks again.
constexpr int kStartPollMs = 10;

void openWhenStarted(forms::TMainForm& mainForm, platform::Dialogs& dialogs, const std::string& picture) {
    // Until the start-up sequence has run the state files have not been read and Panel1 still
    // fills the scroll box.
    if (!mainForm.startedUp()) {
        QTimer::singleShot(
            kStartPollMs, &mainForm, [&mainForm, &dialogs, picture] { openWhenStarted(mainForm, dialogs, picture); });
        return;
    }
    platform::runGuarded(dialogs, [&mainForm, &picture] { mainForm.openPicture(picture); });
}

} // namespace

bool displayNamed(const std::vector<std::string>& args) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            return true;
        }
    }
    for (const std::string& arg : args) {
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
            arg.starts_with("--platform=")) {
            return true;
        }
    }
    return false;
}

std::string absolutePicturePath(const std::string& name) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(name))).toStdString();
}

std::optional<std::string> enterDirectory(const std::string& directory) {
    const QString path = QString::fromStdString(directory);
    if (!QDir().mkpath(path)) {
        return "cannot make the folder '" + directory + "'";
    }
    if (!QDir::setCurrent(path)) {
        return "cannot enter the folder '" + directory + "'";
    }
    return std::nullopt;
}

void showMainWindow(forms::TMainForm& mainForm, platform::Dialogs& dialogs, const std::optional<std::string>& picture) {
    mainForm.show();
    if (picture) {
        openWhenStarted(mainForm, dialogs, *picture);
    }
}

} // namespace tessellon::app
