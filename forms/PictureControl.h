#pragma once

#include "platform/io/Picture.h"

#include <QWidget>

namespace tessellon::forms {

// An image control: shows one picture unscaled from its top-left corner and owns it.
//
// A bitmap is painted straight from its own memory (platform::imageView), so pixels written
// through bitmap() show at the next paint without any copy. Pictures of the other kinds are
// decoded once, when they are set.
//
// One picture pixel is one unit of the control's coordinates, whatever the screen's scale: on a
// scaled or high-density screen every picture pixel becomes a block of screen pixels of its exact
// colour (nearest neighbour, never smoothed, or a stereogram could not be viewed), scroll areas
// scroll by picture pixels, and pixelAt() names the picture pixel under the mouse.
class PictureControl : public QWidget {
    Q_OBJECT
  public:
    explicit PictureControl(QWidget* parent = nullptr);

    const platform::Picture& picture() const { return m_picture; }

    // Pixel access as platform::Picture::bitmap(): a control without a picture gets an empty
    // bitmap; any other kind than a bitmap throws Error("Can only modify an image if it contains a
    // bitmap"). Writes through the reference are not repainted until updateVisible() or a paint.
    engine::Bitmap& bitmap();

    // Replaces the picture. With auto-size on the control takes the picture's size.
    void setPicture(platform::Picture picture);
    // Clears the picture (kind None), as a cleared image control.
    void clear();

    // Auto-size: whether setPicture() resizes the control to the picture.
    void setAutoSize(bool on) { m_autoSize = on; }
    bool autoSize() const { return m_autoSize; }

    // Schedules a repaint of the part of the control that is visible on screen, nothing more.
    void updateVisible();

    // The picture pixel under a mouse position given in the control's coordinates. On a scaled
    // screen a position can fall inside a pixel (x.5 at scale 2); it names the pixel it lies in.
    static QPoint pixelAt(const QPointF& position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    platform::Picture m_picture;
    QImage m_decoded; // the pixels of a picture that is not a bitmap
    bool m_autoSize = false;
};

// Panel1: a frame whose border is 2 pixels wide, a 1-pixel lowered outer bevel around a 1-pixel
// raised inner one.
class BevelPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBorder = 2;
    explicit BevelPanel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace tessellon::forms
