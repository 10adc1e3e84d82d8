#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tessellon::platform::testing {

// Runs `act` on the next modal widget of type W, once it is shown: a test starts a modal dialog
// after calling this, and `act` drives it from inside its event loop.
template <typename W> void whenModalShown(std::function<void(W*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* widget = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(widget);
        }
    });
    timer->start();
}

} // namespace tessellon::platform::testing
