#pragma once

#include <QObject>

class QAbstractScrollArea;
class QMenu;
class QWidget;

namespace tessellon::forms {

// Opens `menu` as the context menu of a window's scroll box: on a right click over the scroll
// box, and from the keyboard (the Menu key, Shift+F10) wherever the focus is in that window.
//
// Qt hands a context menu event of a scroll area's viewport to the scroll area itself, and one
// from the keyboard to the focused widget (which may be the window), so a policy set on the
// viewport alone never fires: the events are caught here, on the scroll area, its viewport and
// the window, instead. A right click elsewhere in the window (on a status bar) opens nothing.
class ContextMenu : public QObject {
    Q_OBJECT
  public:
    // Installs itself on the window (its parent) and the scroll box; `menu` must outlive it.
    ContextMenu(QWidget& window, QAbstractScrollArea& scrollBox, QMenu& menu);

    // Opens the menu at a global position.
    void popup(const QPoint& globalPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& m_window;
    QAbstractScrollArea& m_scrollBox;
    QMenu& m_menu;
};

} // namespace tessellon::forms
