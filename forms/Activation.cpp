/*
 * Decides when the handlers of the two windows run, from events filtered on those windows and from
 * application-wide signals. Leaving the program sets m_outside, and focus on another of its
 * windows clears it. The main window's activation then reads and clears that flag to tell a direct
 * return, which runs nothing, from an activation that runs the handler. The pattern window's path
 * does not consult the flag.
 */
#include "forms/Activation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace tessellon::forms {

Activation::Activation(QWidget& mainWindow, std::function<void()> mainActivate)
    : QObject(&mainWindow), m_main(mainWindow), m_mainActivate(std::move(mainActivate)) {
    setObjectName("Activation");
    m_main.installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            programLeft();
        }
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &Activation::windowActivated);
}

void Activation::watchPatternWindow(QWidget& patternWindow, std::function<void()> patternActivate) {
    m_pattern = &patternWindow;
    m_patternActivate = std::move(patternActivate);
    m_pattern->installEventFilter(this);
}

void Activation::programLeft() {
    m_outside = true;
}

void Activation::mainWindowActivated() {
    // Before the first activation m_mainSeen is false, so the handler runs even if the program was
    // left during start-up. Both flags are updated before the call, so an activation arising
    // inside the handler is judged by the new state.
    const bool returnFromAnotherProgram = m_mainSeen && m_outside;
    m_mainSeen = true;
    m_outside = false;
    if (!returnFromAnotherProgram) {
        m_mainActivate();
    }
}

void Activation::windowActivated(QWindow* window) {
    // The main window's own activation is decided in mainWindowActivated (its activation event
    // may come before or after this signal); no window at all is the program losing the focus.
    if (window != nullptr && window != m_main.windowHandle()) {
        m_outside = false;
    }
}

bool Activation::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &m_main) {
        if (type == QEvent::WindowActivate) {
            mainWindowActivated();
        } else if (type == QEvent::Show && !m_mainSeen) {
            // After the showing is complete, and only if no activation came first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_mainSeen) {
                        mainWindowActivated();
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (watched == m_pattern) {
        // The flag is set before the handler runs, so a Show arising inside it does not start it
        // again; later showings count only through their activation.
        if (type == QEvent::WindowActivate || (type == QEvent::Show && !m_patternSeen)) {
            m_patternSeen = true;
            m_patternActivate();
        }
    }
    // Watched events are observed, not consumed, so the windows still handle them.
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon::forms
