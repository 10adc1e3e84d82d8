#include "forms/PictureControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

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

QPoint PictureControl::pixelAt(const QPointF& position) {
    return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

void PictureControl::paintEvent(QPaintEvent* event) {
    const engine::Bitmap* bitmap = m_picture.bitmapIfAny();
    const QImage image = bitmap != nullptr ? platform::imageView(*bitmap) : m_decoded;
    if (image.isNull() || !event->rect().intersects(image.rect())) {
        return;
    }
    QPainter painter(this);
    // Nearest neighbour on a scaled screen. The whole picture is always the target and the
    // painter's clip limits the work to the exposed part: a repaint of part of the picture then
    // maps every screen pixel to the same picture pixel as a full paint does, so partial
    // repaints during a run leave no seams at fractional scales.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), image);
    if (bitmap != nullptr) {
        // A bitmap keeps 0 in the byte that Qt's RGBX format takes to be 255, and some drawing
        // paths copy that byte: on a surface with an alpha channel (a grab, a compositor's
        // buffer) the picture would come out transparent. Adding opaque black makes every
        // exposed pixel opaque and changes no colour.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillRect(event->rect(), QColor(0, 0, 0, 255));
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
