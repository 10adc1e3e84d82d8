#pragma once

#include <QRect>

class QWidget;

namespace tessellon::forms {

// A window's outer bounds: its place and size with the frame the window manager draws around it,
// the bounds the window attributes file keeps and the placements are made by.
//
// A window has no frame until the window manager has framed it after its first showing, so an
// outer size set before then can only be a guess (no frame at all). setOuterBounds() therefore
// applies the bounds at once and, for a window not yet framed, once more at its first exposure,
// when the frame is known; a window manager that draws no frame leaves nothing to correct. The
// second application also brings Qt's idea of the window's place in line with where the window
// manager put it, which a move made while the window was being framed leaves out of date. Until
// then, outerBounds() gives the bounds set, not the guess.
QRect outerBounds(const QWidget& window);
void setOuterBounds(QWidget& window, const QRect& bounds);

} // namespace tessellon::forms
