#include "app/Start.h"

#include "forms/Main.h"
#include "platform/desktop/ErrorGuard.h"

#include <QDir>

namespace tessellon::app {

namespace {

void openPicture(forms::TMainForm& mainForm, platform::Dialogs& dialogs, const std::string& picture) {
    platform::runGuarded(dialogs, [&mainForm, &picture] { mainForm.openPicture(picture); });
}

// Until the start-up sequence has run the state files have not been read and Panel1 still fills
// the scroll box. The picture opens after it, once the activation that ran it has been handled.
void openWhenStarted(forms::TMainForm& mainForm, platform::Dialogs& dialogs, const std::string& picture) {
    if (mainForm.hasStartedUp()) {
        openPicture(mainForm, dialogs, picture);
        return;
    }
    QObject::connect(
        &mainForm,
        &forms::TMainForm::startedUp,
        &mainForm,
        [&mainForm, &dialogs, picture] { openPicture(mainForm, dialogs, picture); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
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
    // Waiting first: the window's first showing may run the start-up sequence.
    if (picture) {
        openWhenStarted(mainForm, dialogs, *picture);
    }
    mainForm.show();
}

} // namespace tessellon::app
