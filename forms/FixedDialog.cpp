#include "forms/FixedDialog.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace tessellon::forms {

namespace {

// The room the window manager's frame takes around a window's client area; zero for a window
// that was never shown with a frame.
QMargins frameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(),
            client.top() - frame.top(),
            frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

} // namespace

FixedDialog::FixedDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setSizeGripEnabled(false);
    setFont(dialogFont());
}

QFont dialogFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    return font;
}

void FixedDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        centreOnScreen();
    }
    QDialog::setVisible(visible);
}

void FixedDialog::centreOnScreen() {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    if (layout() != nullptr) {
        layout()->activate(); // a dialog sized by its layout gets its size here
    }
    // Before its first showing the dialog has no frame yet. The owner's frame is the best guess
    // of the one the window manager will give it, less the resize handle a fixed-size window does
    // not get: the owner's side border below it too.
    QMargins margins = frameMargins(*this);
    if (margins.isNull() && owner != nullptr) {
        margins = frameMargins(*owner);
        margins.setBottom(margins.left());
    }
    const QSize outer = size().grownBy(margins);
    const QRect area = screen->availableGeometry();
    const QPoint frameTopLeft(area.left() + (area.width() - outer.width()) / 2,
                              area.top() + (area.height() - outer.height()) / 2);
    // Placed by its client area, not by move(), which places the frame: between a hiding and the
    // next showing the window system can lose track of the frame, and a dialog placed by its frame
    // then lands a title bar's height away from where it was.
    setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), size()));
}

} // namespace tessellon::forms
