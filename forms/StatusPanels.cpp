#include "forms/StatusPanels.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace tessellon::forms {

namespace {
const std::string kEmpty;
constexpr int kTextMargin = 3;
} // namespace

StatusPanels::StatusPanels(std::vector<int> widths, bool sizeGrip, QWidget* parent) : QWidget(parent) {
    for (int width : widths) {
        m_panels.push_back(Panel{width, {}, {}, false});
    }
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAutoFillBackground(true);
    if (sizeGrip) {
        m_grip = new QSizeGrip(this);
        m_grip->resize(m_grip->sizeHint().boundedTo(QSize(kHeight, kHeight)));
    }
}

const std::string& StatusPanels::text(int panel) const {
    if (panel < 0 || panel >= panelCount()) {
        return kEmpty;
    }
    return m_panels[static_cast<std::size_t>(panel)].text;
}

void StatusPanels::setText(int panel, std::string_view text) {
    if (panel < 0 || panel >= panelCount()) {
        return;
    }
    Panel& p = m_panels[static_cast<std::size_t>(panel)];
    if (p.text == text) {
        return;
    }
    p.text.assign(text);
    p.shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    p.changed = true;
    update(panelRect(panel));
}

void StatusPanels::repaintChanged() {
    QRect dirty;
    for (int i = 0; i < panelCount(); ++i) {
        if (m_panels[static_cast<std::size_t>(i)].changed) {
            dirty |= panelRect(i);
        }
    }
    if (!dirty.isEmpty() && isVisible()) {
        repaint(dirty);
    }
}

void StatusPanels::fitFont(int panel, const QString& sample) {
    constexpr qreal kSmallestPointSize = 6;
    const int room = m_panels[static_cast<std::size_t>(panel)].width - 2 - 2 * kTextMargin;
    QFont fitted = font();
    while (QFontMetrics(fitted).horizontalAdvance(sample) > room && fitted.pointSizeF() > kSmallestPointSize) {
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    }
    setFont(fitted);
}

QRect StatusPanels::panelRect(int panel) const {
    int left = 0;
    for (int i = 0; i < panel; ++i) {
        left += m_panels[static_cast<std::size_t>(i)].width;
    }
    const int width = panel == panelCount() - 1 ? std::max(m_panels.back().width, this->width() - left)
                                                : m_panels[static_cast<std::size_t>(panel)].width;
    return QRect(left, 0, width, height());
}

QSize StatusPanels::sizeHint() const {
    int width = 0;
    for (const Panel& p : m_panels) {
        width += p.width;
    }
    return QSize(width, kHeight);
}

void StatusPanels::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect rect = panelRect(i);
        Panel& p = m_panels[static_cast<std::size_t>(i)];
        if (!rect.intersects(event->rect())) {
            continue;
        }
        // Each panel is a lowered frame, 2 pixels apart from the next.
        const QRect frame = rect.adjusted(0, 2, -2, 0);
        qDrawShadePanel(&painter, frame, palette(), true, 1);
        const QRect textRect =
            frame.adjusted(kTextMargin, 1, -(kTextMargin + (i == panelCount() - 1 && m_grip ? kHeight : 0)), -1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect,
                         Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(p.shown, Qt::ElideRight, textRect.width()));
        p.changed = false;
    }
}

void StatusPanels::resizeEvent(QResizeEvent*) {
    if (m_grip) {
        m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    }
}

void StatusPanels::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace tessellon::forms
