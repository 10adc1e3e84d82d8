/*
 * Lays out and paints a row of text panels whose geometry is worked out afresh from the bar's
 * present width on each use. panelWidths() shares out the room, panelRect() adds the widths up to
 * a position, and textRect() takes off frame, margins and grip. Painting, tool tips and partial
 * updates all rest on that chain, so they agree on where a panel lies. A new text marks its panel
 * as changed, and the mark stays until paintEvent() has drawn that panel.
 */
#include "forms/StatusPanels.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QToolTip>
#include <qdrawutil.h>

namespace tessellon::forms {

namespace {
// text() returns a reference, so its out-of-range answer must be a string that outlives the call.
const std::string kEmpty;
constexpr int kTextMargin = 3;
} // namespace

std::string mousePositionText(int x, int y) {
    return "X: " + std::to_string(x) + ", Y: " + std::to_string(y);
}

StatusPanels::StatusPanels(std::vector<int> widths, bool sizeGrip, QWidget* parent) : QWidget(parent) {
    for (int width : widths) {
        m_panels.push_back(Panel{width, {}, {}, false, {}});
    }
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events would arrive only while a button is held.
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
    // update() only schedules a paint; repaintChanged() is there for a caller that cannot wait for
    // the event loop.
    update(panelRect(panel));
}

void StatusPanels::repaintChanged() {
    QRect dirty;
    for (int i = 0; i < panelCount(); ++i) {
        if (m_panels[static_cast<std::size_t>(i)].changed) {
            dirty |= panelRect(i);
        }
    }
    // A hidden bar keeps its marks, so the change is still pending when it can be painted.
    if (!dirty.isEmpty() && isVisible()) {
        repaint(dirty);
    }
}

void StatusPanels::setWidestText(int panel, const QString& sample) {
    if (panel >= 0 && panel < panelCount()) {
        m_panels[static_cast<std::size_t>(panel)].widest = sample;
        // The whole bar is redrawn because one panel's new wish can shift the share and position
        // of the others.
        update();
    }
}

std::vector<int> StatusPanels::wholeWidths() const {
    // A panel's frame and margins around its text.
    const int chrome = 2 + 2 * kTextMargin;
    std::vector<int> widths;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const Panel& p = m_panels[i];
        // The size grip covers the end of the last panel.
        const int grip = i + 1 == m_panels.size() && m_grip != nullptr ? kHeight : 0;
        // The sum must mirror what textRect() takes off: a text 50 pixels wide needs 50 + 8 = 58,
        // or 77 in a last panel under the grip.
        const int text = p.widest.isEmpty() ? 0 : fontMetrics().horizontalAdvance(p.widest) + chrome + grip;
        widths.push_back(std::max(p.width, text));
    }
    return widths;
}

int StatusPanels::wholeWidth() const {
    int total = 0;
    for (int width : wholeWidths()) {
        total += width;
    }
    return total;
}

bool StatusPanels::shownWhole(int panel) const {
    if (panel < 0 || panel >= panelCount()) {
        return true;
    }
    // Measured against the same width paintEvent() elides to, so the tool tip appears for the
    // texts that are cut.
    return fontMetrics().horizontalAdvance(m_panels[static_cast<std::size_t>(panel)].shown) <= textRect(panel).width();
}

std::vector<int> StatusPanels::panelWidths() const {
    // What each panel but the last wants beyond its design width to show its widest text whole.
    std::vector<int> widths;
    std::vector<int> wanted;
    int designTotal = 0;
    int wantedTotal = 0;
    const std::vector<int> whole = wholeWidths();
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        widths.push_back(m_panels[i].width);
        // Never negative, since wholeWidths() starts from the design width.
        wanted.push_back(i + 1 < m_panels.size() ? whole[i] - m_panels[i].width : 0);
        designTotal += m_panels[i].width;
        wantedTotal += wanted.back();
    }
    // The last panel keeps at least its design width and takes what is left; the others share
    // the room to spare in proportion to what they want.
    const int grip = m_grip != nullptr ? kHeight : 0;
    const int spare = std::max(0, width() - grip - designTotal);
    const int given = std::min(spare, wantedTotal);
    for (std::size_t i = 0; i + 1 < widths.size() && wantedTotal > 0; ++i) {
        // Design widths 50, 50 and 100 in a bar of 260 without a grip leave 60 to spare; wishes of
        // 30 and 90 then receive 15 and 45. The product is formed in 64 bits so that it cannot
        // overflow an int, and the loop condition keeps a zero total out of the division.
        widths[i] += static_cast<int>(static_cast<long long>(given) * wanted[i] / wantedTotal);
    }
    int used = 0;
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
        used += widths[i];
    }
    if (!widths.empty()) {
        // Pixels lost to rounding down end up here. In a bar narrower than the design widths, the
        // last panel runs past the right edge.
        widths.back() = std::max(widths.back(), width() - used);
    }
    return widths;
}

// The index must be in range; callers check it first.
QRect StatusPanels::panelRect(int panel) const {
    const std::vector<int> widths = panelWidths();
    int left = 0;
    for (int i = 0; i < panel; ++i) {
        left += widths[static_cast<std::size_t>(i)];
    }
    return QRect(left, 0, widths[static_cast<std::size_t>(panel)], height());
}

QRect StatusPanels::textRect(int panel) const {
    // Each panel is a lowered frame, 2 pixels apart from the next.
    const QRect frame = panelRect(panel).adjusted(0, 2, -2, 0);
    const int grip = panel == panelCount() - 1 && m_grip != nullptr ? kHeight : 0;
    return frame.adjusted(kTextMargin, 1, -(kTextMargin + grip), -1);
}

// Counts design widths only; room for the widest texts has to be asked for through wholeWidth().
QSize StatusPanels::sizeHint() const {
    int width = 0;
    for (const Panel& p : m_panels) {
        width += p.width;
    }
    return QSize(width, kHeight);
}

bool StatusPanels::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text of a panel too narrow for it.
        const auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < panelCount(); ++i) {
            const QRect rect = textRect(i);
            if (rect.contains(help->pos()) && !shownWhole(i)) {
                QToolTip::showText(help->globalPos(), m_panels[static_cast<std::size_t>(i)].shown, this, rect);
                return true;
            }
        }
        // Takes down a tip left over from another panel when the mouse rests where no text is cut.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void StatusPanels::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect rect = panelRect(i);
        Panel& p = m_panels[static_cast<std::size_t>(i)];
        // A panel skipped here keeps its changed mark, as it has not been drawn.
        if (!rect.intersects(event->rect())) {
            continue;
        }
        qDrawShadePanel(&painter, rect.adjusted(0, 2, -2, 0), palette(), true, 1);
        const QRect text = textRect(i);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(p.shown, Qt::ElideRight, text.width()));
        p.changed = false;
    }
}

void StatusPanels::resizeEvent(QResizeEvent*) {
    // No layout manages the grip, so it is moved to the corner by hand.
    if (m_grip) {
        m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    }
}

void StatusPanels::mouseMoveEvent(QMouseEvent* event) {
    // An accepted move is not passed on to the parent widget.
    event->accept();
}

} // namespace tessellon::forms
