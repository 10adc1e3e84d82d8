#pragma once

#include <QObject>

#include <functional>

class QWidget;
class QWindow;

namespace tessellon::forms {

// When the two windows' activation handlers (FormActivate) run.
//
// The main window's runs at every activation of the main window except a return straight from
// another program: an activation after the program lost the focus to another program, with none
// of its other windows (the pattern window, the batch window, a dialog) active in between. So
// closing a dialog, or clicking the main window after the pattern window, runs it, even when the
// user visited another program from that dialog or window. Its first showing counts as its first
// activation: without a window manager a window may never be activated, and start-up must run.
//
// The pattern window's runs at its first showing, before the window is mapped, so that its first
// placement happens before it appears, and at every activation.
class Activation : public QObject {
    Q_OBJECT
  public:
    Activation(QWidget& mainWindow, std::function<void()> mainActivate);

    void watchPatternWindow(QWidget& patternWindow, std::function<void()> patternActivate);

    // What the platform reports, connected at construction; tests report it themselves where
    // their platform cannot: the program lost the focus to another program (the application went
    // inactive), and a window of the program got the focus.
    void programLeft();
    void windowActivated(QWindow* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void mainWindowActivated();

    QWidget& m_main;
    std::function<void()> m_mainActivate;
    QWidget* m_pattern = nullptr;
    std::function<void()> m_patternActivate;
    bool m_mainSeen = false;    // the main window has had its first activation
    bool m_patternSeen = false; // the pattern window has been shown
    bool m_outside = false;     // the program left for another and has not been back in one of its windows
};

} // namespace tessellon::forms
