#include "forms/OuterBounds.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace tessellon::forms {

namespace {

constexpr const char* kPendingName = "PendingOuterBounds";

QSize frameSize(const QWidget& window) {
    return window.frameGeometry().size() - window.size();
}

void apply(QWidget& window, const QRect& bounds) {
    // move() places a window by its frame; resize() sizes what is inside it.
    window.resize((bounds.size() - frameSize(window)).expandedTo(QSize(0, 0)));
    window.move(bounds.topLeft());
}

// The bounds last set on a window that had no frame yet, applied once more at its first exposure.
class PendingBounds : public QObject {
  public:
    explicit PendingBounds(QWidget& window) : QObject(&window), m_window(window) {
        setObjectName(kPendingName);
        m_window.installEventFilter(this);
    }

    void set(const QRect& bounds) {
        m_bounds = bounds;
        m_pending = true;
        watchHandle();
    }
    void cancel() { m_pending = false; }
    // The bounds the window is to have, while they wait for its frame.
    std::optional<QRect> intended() const { return m_pending ? std::optional(m_bounds) : std::nullopt; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) {
            watchHandle(); // the native window exists from the first showing on
        } else if (m_pending && event->type() == QEvent::Expose && watched == m_handle && m_handle->isExposed()) {
            m_pending = false;
            // A frame drawn by now is the one the bounds are measured to. A window the user or a
            // restored state has maximised or minimised in the meantime is left as it is.
            if (!frameSize(m_window).isNull() && m_window.windowState() == Qt::WindowNoState) {
                apply(m_window, m_bounds);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void watchHandle() {
        QWindow* handle = m_window.windowHandle();
        if (handle != nullptr && handle != m_handle) {
            handle->installEventFilter(this);
            m_handle = handle;
        }
    }

    QWidget& m_window;
    QPointer<QWindow> m_handle;
    QRect m_bounds;
    bool m_pending = false;
};

PendingBounds* pendingOf(const QWidget& window) {
    return dynamic_cast<PendingBounds*>(window.findChild<QObject*>(kPendingName, Qt::FindDirectChildrenOnly));
}

} // namespace

QRect outerBounds(const QWidget& window) {
    if (const PendingBounds* pending = pendingOf(window)) {
        if (const std::optional<QRect> intended = pending->intended()) {
            return *intended;
        }
    }
    return window.frameGeometry();
}

void setOuterBounds(QWidget& window, const QRect& bounds) {
    apply(window, bounds);
    PendingBounds* pending = pendingOf(window);
    if (!frameSize(window).isNull()) {
        // Framed: the bounds are exact, and an earlier guess must not come back.
        if (pending != nullptr) {
            pending->cancel();
        }
        return;
    }
    if (pending == nullptr) {
        pending = new PendingBounds(window);
    }
    pending->set(bounds);
}

} // namespace tessellon::forms
