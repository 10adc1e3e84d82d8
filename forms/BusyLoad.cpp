#include "forms/BusyLoad.h"

#include "engine/Error.h"
#include "platform/desktop/Dialogs.h"
#include "platform/io/GreyLevels.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace tessellon::forms {

namespace {

// How often the waiting loop looks whether the load has ended.
constexpr std::chrono::milliseconds kPollInterval{10};

// Keeps the windows open while a load runs: their handlers would run inside it.
class CloseBlocker : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            // Ignoring the event marks the close as refused, and returning true keeps it from the
            // window's own close handler.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Disables the enabled top-level windows for its lifetime and shows the busy cursor.
class BusyWindows {
  public:
    BusyWindows() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isEnabled()) {
                window->setEnabled(false);
                // Only windows that were enabled are recorded, so one that was already disabled
                // stays so afterwards.
                m_disabled.emplace_back(window);
            }
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(&m_blocker);
    }
    ~BusyWindows() {
        qApp->removeEventFilter(&m_blocker);
        QApplication::restoreOverrideCursor();
        for (const QPointer<QWidget>& window : m_disabled) {
            // The QPointer is null if the window was deleted during the wait.
            if (window != nullptr) {
                window->setEnabled(true);
            }
        }
    }
    BusyWindows(const BusyWindows&) = delete;
    BusyWindows& operator=(const BusyWindows&) = delete;

  private:
    std::vector<QPointer<QWidget>> m_disabled;
    CloseBlocker m_blocker;
};

} // namespace

void waitWithoutFreezing(const std::function<bool()>& ended) {
    // Declared first and so destroyed last: the windows come back only after the loop and timer
    // are gone.
    const BusyWindows busy;
    QEventLoop loop;
    QTimer poll;
    // Capturing by reference works because exec() blocks here until quit, keeping the locals alive
    // for each poll.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended()) {
            loop.quit();
        }
    });
    poll.start(kPollInterval);
    loop.exec();
}

namespace {

// The load, with its error naming the file ("photo.jpg: JPEG error #120"): the messages of a
// damaged file say what went wrong but not where.
template <typename Result> Result namingTheFile(const std::string& path, const std::function<Result()>& load) {
    try {
        return loadWithoutFreezing<Result>(load);
    } catch (const Error& error) {
        const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        throw Error(platform::namingFile(shown.toUtf8().toStdString(), error.what()));
    }
}

} // namespace

platform::Picture loadPictureFile(const std::string& path) {
    return namingTheFile<platform::Picture>(path, [path] { return platform::Picture::load(path); });
}

engine::GreyImage loadGreyLevelsFile(const std::string& path) {
    return namingTheFile<engine::GreyImage>(path, [path] { return platform::loadGreyLevels(path); });
}

} // namespace tessellon::forms
