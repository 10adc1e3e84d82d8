#include "forms/OuterBounds.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <optional>

namespace tessellon::forms {

namespace {

constexpr const char* kKeeperName = "OuterBoundsKeeper";

QSize frameSize(const QWidget& window) {
    return window.frameGeometry().size() - window.size();
}

void apply(QWidget& window, const QRect& bounds) {
    // move() places a window by its frame; resize() sizes what is inside it.
    window.resize((bounds.size() - frameSize(window)).expandedTo(QSize(0, 0)));
    window.move(bounds.topLeft());
}

// Neither maximised, minimised nor full screen.
bool inNormalState(const QWidget& window) {
    return (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

// What a window that was given outer bounds keeps of them: the bounds last set while it had no
// frame yet, applied once more at its first exposure; and its bounds in the normal state.
class BoundsKeeper : public QObject {
  public:
    explicit BoundsKeeper(QWidget& window) : QObject(&window), m_window(window) {
        setObjectName(kKeeperName);
        m_window.installEventFilter(this);
    }

    void set(const QRect& bounds, Qt::WindowStates state) {
        m_bounds = bounds;
        m_state = state;
        m_pending = true;
        watchHandle();
    }
    void cancel() { m_pending = false; }
    // The bounds the window is to have, while they wait for its frame.
    std::optional<QRect> intended() const { return m_pending ? std::optional(m_bounds) : std::nullopt; }
    // The state the window is to be put in once framed, while it waits.
    std::optional<Qt::WindowStates> intendedState() const { return m_pending ? std::optional(m_state) : std::nullopt; }

    void setNormal(const QRect& bounds) { m_normal = bounds; }
    const QRect& normal() const { return m_normal; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            // Moves and resizes of a maximised or minimised window are not where it returns to.
            if (inNormalState(m_window)) {
                m_normal = outerBounds(m_window);
            }
        } else if (watched == &m_window && event->type() == QEvent::Show) {
            watchHandle(); // the native window exists from the first showing on
        } else if (m_pending && event->type() == QEvent::Expose && watched == m_handle && m_handle->isExposed()) {
            m_pending = false;
            // A frame drawn by now is the one the bounds are measured to. A window the user has
            // maximised or minimised in the meantime is left as it is. The state comes after the
            // bounds, so that the window manager returns the window from it to these bounds.
            if (m_window.windowState() == Qt::WindowNoState) {
                if (!frameSize(m_window).isNull()) {
                    apply(m_window, m_bounds);
                }
                if (m_state != Qt::WindowNoState) {
                    m_window.setWindowState(m_state);
                }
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
    Qt::WindowStates m_state = Qt::WindowNoState;
    bool m_pending = false;
    QRect m_normal;
};

BoundsKeeper* keeperOf(const QWidget& window) {
    return dynamic_cast<BoundsKeeper*>(window.findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly));
}

} // namespace

QRect outerBounds(const QWidget& window) {
    if (const BoundsKeeper* keeper = keeperOf(window)) {
        if (const std::optional<QRect> intended = keeper->intended()) {
            return *intended;
        }
    }
    return window.frameGeometry();
}

void setOuterBounds(QWidget& window, const QRect& bounds) {
    setOuterBoundsAndState(window, bounds, Qt::WindowNoState);
}

void setOuterBoundsAndState(QWidget& window, const QRect& bounds, Qt::WindowStates state) {
    BoundsKeeper* keeper = keeperOf(window);
    if (keeper == nullptr) {
        keeper = new BoundsKeeper(window);
    }
    apply(window, bounds);
    // The bounds are where the window returns to from any state.
    keeper->setNormal(bounds);
    if (!frameSize(window).isNull()) {
        // Framed: the bounds are exact, and an earlier guess must not come back.
        keeper->cancel();
        if (state != Qt::WindowNoState) {
            window.setWindowState(state);
        }
        return;
    }
    keeper->set(bounds, state);
}

Qt::WindowStates outerWindowState(const QWidget& window) {
    if (const BoundsKeeper* keeper = keeperOf(window)) {
        if (const std::optional<Qt::WindowStates> state = keeper->intendedState()) {
            return *state;
        }
    }
    return window.windowState();
}

QRect normalOuterBounds(const QWidget& window) {
    if (inNormalState(window)) {
        return outerBounds(window);
    }
    if (const BoundsKeeper* keeper = keeperOf(window)) {
        return keeper->normal();
    }
    // Never given bounds: the platform's idea of its normal place, with the present frame.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return window.normalGeometry().adjusted(frame.left() - client.left(),
                                            frame.top() - client.top(),
                                            frame.right() - client.right(),
                                            frame.bottom() - client.bottom());
}

namespace {

Qt::WindowStates qtWindowState(std::int32_t stored) {
    switch (state::windowStateFromValue(stored)) {
    case state::WindowState::Minimized:
        return Qt::WindowMinimized;
    case state::WindowState::Maximized:
        return Qt::WindowMaximized;
    case state::WindowState::Normal:
        break;
    }
    return Qt::WindowNoState;
}

} // namespace

state::WindowGeometry storedGeometry(const QWidget& window) {
    const QRect bounds = normalOuterBounds(window);
    const Qt::WindowStates state = outerWindowState(window);
    state::WindowGeometry geometry;
    geometry.state = (state & Qt::WindowMinimized) != 0 ? 1 : ((state & Qt::WindowMaximized) != 0 ? 2 : 0);
    geometry.width = bounds.width();
    geometry.height = bounds.height();
    geometry.left = bounds.x();
    geometry.top = bounds.y();
    return geometry;
}

void applyStoredGeometry(QWidget& window, const state::WindowGeometry& geometry) {
    const QRect stored(geometry.left, geometry.top, geometry.width, geometry.height);
    setOuterBoundsAndState(window, boundsWithin(stored, screenAreaFor(stored)), qtWindowState(geometry.state));
}

QRect boundsWithin(const QRect& bounds, const QRect& area) {
    if (area.isEmpty()) {
        return bounds;
    }
    QRect within(bounds.topLeft(), bounds.size().boundedTo(area.size()));
    within.moveLeft(std::clamp(within.left(), area.left(), area.right() + 1 - within.width()));
    within.moveTop(std::clamp(within.top(), area.top(), area.bottom() + 1 - within.height()));
    return within;
}

QRect screenAreaFor(const QRect& bounds) {
    const QScreen* best = nullptr;
    long long bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(bounds);
        const long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) {
        best = QGuiApplication::primaryScreen();
    }
    return best != nullptr ? best->availableGeometry() : QRect();
}

int captionWidth(const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int kButtonsAtOneSide = 3;
    constexpr int kButtonSpacing = 2; // between two buttons
    constexpr int kSidePadding = 8;   // between the caption and the buttons, and the frame's side
    const int side = kButtonsAtOneSide * (metrics.height() + kButtonSpacing) + kSidePadding;
    return metrics.horizontalAdvance(caption) + 2 * side;
}

void centreOnParentWindow(QWidget& window) {
    const QWidget* parent = window.parentWidget();
    if (parent == nullptr) {
        return;
    }
    QRect place(QPoint(), window.frameGeometry().size());
    place.moveCenter(parent->window()->frameGeometry().center());
    window.move(boundsWithin(place, screenAreaFor(place)).topLeft());
}

} // namespace tessellon::forms
