/*
 * Answers a widget's tool tip event itself, passing the stored time to QToolTip, and ends the
 * event there so that Qt's default handling does not show the tip again.
 */
#include "forms/HintPause.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace tessellon::forms {

bool HintPause::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->toolTip().isEmpty()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, m_hidePauseMs);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon::forms
