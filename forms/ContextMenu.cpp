#include "forms/ContextMenu.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

namespace tessellon::forms {

ContextMenu::ContextMenu(QWidget& window, QAbstractScrollArea& scrollBox, QMenu& menu)
    : QObject(&window), m_window(window), m_scrollBox(scrollBox), m_menu(menu) {
    setObjectName("ContextMenuKeys");
    // Installed after the scroll area's own filter on its viewport, so this one sees the event first.
    m_scrollBox.viewport()->installEventFilter(this);
    m_scrollBox.installEventFilter(this);
    m_window.installEventFilter(this);
    // Qt turns the Menu key into a context menu event itself; Shift+F10 is the same request.
    auto* key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &m_window);
    key->setObjectName("ContextMenuKey");
    connect(key, &QShortcut::activated, this, [this] {
        const QWidget* viewport = m_scrollBox.viewport();
        popup(viewport->mapToGlobal(viewport->rect().center()));
    });
}

void ContextMenu::popup(const QPoint& globalPos) {
    m_menu.popup(globalPos);
}

bool ContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) {
        return QObject::eventFilter(watched, event);
    }
    const auto* request = static_cast<QContextMenuEvent*>(event);
    const bool onScrollBox = watched == m_scrollBox.viewport() || watched == &m_scrollBox;
    // The window sees what its children left: only a request from the keyboard is ours there.
    if (onScrollBox || request->reason() == QContextMenuEvent::Keyboard) {
        const QWidget* viewport = m_scrollBox.viewport();
        popup(onScrollBox ? request->globalPos() : viewport->mapToGlobal(viewport->rect().center()));
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon::forms
