#include "forms/PictureControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tessellon::forms {

PictureControl::PictureControl(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The control paints every pixel of its picture itself; only the rest shows the background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

engine::Bitmap& PictureControl::bitmap() {
    return m_picture.bitmap();
}

void PictureControl::setPicture(platform::Picture picture) {
    m_picture = std::move(picture);
    m_decoded = m_picture.bitmapIfAny() != nullptr ? QImage() : m_picture.toImage();
    if (m_autoSize) {
        resize(m_picture.width(), m_picture.height());
    }
    update();
}

void PictureControl::clear() {
    setPicture(platform::Picture());
}

void PictureControl::updateVisible() {
    const QRect visible = visibleRegion().boundingRect();
    if (!visible.isEmpty()) {
        update(visible);
    }
}

void PictureControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const engine::Bitmap* bitmap = m_picture.bitmapIfAny();
    if (bitmap != nullptr) {
        const QRect area = event->rect() & QRect(0, 0, bitmap->width(), bitmap->height());
        if (!area.isEmpty()) {
            painter.drawImage(area, platform::imageView(*bitmap), area);
        }
    } else if (!m_decoded.isNull()) {
        const QRect area = event->rect() & m_decoded.rect();
        painter.drawImage(area, m_decoded, area);
    }
}

void PictureControl::mouseMoveEvent(QMouseEvent* event) {
    // The window reads mouse moves through its event filter; they end here.
    event->accept();
}

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const int right = width() - 1;
    const int bottom = height() - 1;
    // Outer bevel, lowered: dark above and left, light below and right.
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
    // Inner bevel, raised: light above and left, dark below and right.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(1, 1, right - 1, 1);
    painter.drawLine(1, 1, 1, bottom - 1);
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(1, bottom - 1, right - 1, bottom - 1);
    painter.drawLine(right - 1, 1, right - 1, bottom - 1);
}

void BevelPanel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace tessellon::forms
