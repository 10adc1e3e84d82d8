/*
 * Fits a text around a file path into a width in pixels and paints it as a label. setPathText()
 * keeps the three parts and gives QLabel the joined text; at each paint shownText() has
 * fitPathText() cut the parts to the width of that moment. The cut text is not stored, so a resize
 * needs no handling of its own.
 */
#include "forms/PathLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace tessellon::forms {

namespace {

constexpr QChar kEllipsis(0x2026);

} // namespace

QString
fitPathText(const QFontMetrics& metrics, int width, const QString& before, const QString& path, const QString& after) {
    const QString whole = before + path + after;
    if (metrics.horizontalAdvance(whole) <= width) {
        return whole;
    }
    // What the path alone may take: at a width of 300, with 60 before it and 90 after it, that is
    // 150.
    const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.isEmpty() || room <= metrics.horizontalAdvance(kEllipsis)) {
        return metrics.elidedText(whole, Qt::ElideMiddle, width);
    }
    // The folders give way first, the file's name last.
    const QString name = slash >= 0 ? path.mid(slash) : path; // with its slash
    const int folderRoom = room - metrics.horizontalAdvance(name);
    // A slash at 0, as in "/a.bmp", has no folder text to its left that could be elided.
    if (slash > 0 && folderRoom > metrics.horizontalAdvance(kEllipsis)) {
        return before + metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderRoom) + name + after;
    }
    return before + metrics.elidedText(slash >= 0 ? QString(kEllipsis) + name : name, Qt::ElideMiddle, room) + after;
}

void PathLabel::setPathText(const QString& before, const QString& path, const QString& after) {
    m_before = before;
    m_path = path;
    m_after = after;
    setText(before + path + after);
}

QString PathLabel::shownText() const {
    // A text set through QLabel::setText directly has no parts of its own.
    if (text() != m_before + m_path + m_after) {
        return fitPathText(fontMetrics(), contentsRect().width(), text(), QString(), QString());
    }
    return fitPathText(fontMetrics(), contentsRect().width(), m_before, m_path, m_after);
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The flags hold the alignment only, without Qt::TextShowMnemonic, so an & in a file name is
    // drawn as it stands.
    style()->drawItemText(
        &painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace tessellon::forms
