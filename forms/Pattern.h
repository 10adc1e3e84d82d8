#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QScrollArea;

namespace tessellon::forms {

class PictureControl;
class StatusPanels;

// The pattern window: the pattern strip a run copies from (PatternImage), in a scroll box, with
// a status bar for the progress of the pattern step. It stays above the program's other windows,
// and closing it only hides it.
class TPatternForm : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDesignWidth = 126;
    static constexpr int kDesignHeight = 232;
    static constexpr int kDesignLeft = 864;
    static constexpr int kDesignTop = 477;
    // Distance of the first placement from the screen's right and bottom edges.
    static constexpr int kRightGap = 35;
    static constexpr int kBottomGap = 43;

    explicit TPatternForm(QWidget* parent = nullptr);

    // What the window uses of the main window: its status bar (panel 3 shows the mouse position
    // over the pattern), the Show Pattern Window item (closing unchecks it) and the pop-up menu.
    void attach(StatusPanels& mainStatusBar, QAction& showPattern, QMenu& popupMenu);

    PictureControl& patternImage() { return *m_patternImage; }
    StatusPanels& statusBar1() { return *m_statusBar1; }
    QScrollArea& scrollBox1() { return *m_scrollBox1; }

    // Handlers.
    void FormActivate();
    void FormClose();
    void PatternImageMouseMove(int x, int y);

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QScrollArea* m_scrollBox1 = nullptr;
    PictureControl* m_patternImage = nullptr;
    StatusPanels* m_statusBar1 = nullptr;
    StatusPanels* m_mainStatusBar = nullptr;
    QAction* m_showPattern = nullptr;
    QMenu* m_popupMenu = nullptr;
    int m_activations = 0;
};

} // namespace tessellon::forms
