#pragma once

#include "forms/Services.h"

#include <QWidget>

#include <functional>

class QAction;
class QKeyCombination;
class QMenu;
class QScrollArea;

namespace tessellon::forms {

class PictureControl;
class StatusPanels;

// The pattern window: the pattern strip a run copies from (PatternImage), in a scroll box, with
// a status bar for the progress of the pattern step. It stays above the program's other windows,
// and closing it only hides it. Keys it has no use for go to the main menu, so that a run can be
// paused, stopped or started from whichever of the two windows the user touched last.
class TPatternForm : public QWidget {
    Q_OBJECT
  public:
    // The design bounds are outer bounds, frame included, as every placement of the window.
    static constexpr const char* kCaption = "Pattern";
    static constexpr int kDesignWidth = 126;
    static constexpr int kDesignHeight = 232;
    static constexpr int kDesignLeft = 864;
    static constexpr int kDesignTop = 477;
    // Distance of the first placement's outer edges from the screen's right and bottom edges.
    static constexpr int kRightGap = 35;
    static constexpr int kBottomGap = 43;

    explicit TPatternForm(const Services& services, QWidget* parent = nullptr);

    // The outer width of a first start (and of every start without "WinSett.kvf"): the design
    // width, or more where a window manager's title bar needs it to show the caption whole beside
    // the window's icon and its buttons, at the desktop's font.
    static int startWidth();

    // What the window uses of the main window: its status bar (panel 3 shows the mouse position
    // over the pattern), the Show Pattern Window item (closing unchecks it), the pop-up menu, and
    // its menu keys (true when the key was one).
    void attach(StatusPanels& mainStatusBar,
                QAction& showPattern,
                QMenu& popupMenu,
                std::function<bool(QKeyCombination)> menuKey);

    PictureControl& patternImage() { return *m_patternImage; }
    StatusPanels& statusBar1() { return *m_statusBar1; }
    QScrollArea& scrollBox1() { return *m_scrollBox1; }

    // Handlers. FormActivate runs at the first showing and at every activation (Activation).
    void FormActivate();
    void FormClose();
    void PatternImageMouseMove(int x, int y);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Services m_services;
    QScrollArea* m_scrollBox1 = nullptr;
    PictureControl* m_patternImage = nullptr;
    StatusPanels* m_statusBar1 = nullptr;
    StatusPanels* m_mainStatusBar = nullptr;
    QAction* m_showPattern = nullptr;
    std::function<bool(QKeyCombination)> m_menuKey;
    int m_activations = 0;
};

} // namespace tessellon::forms
