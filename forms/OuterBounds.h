#pragma once

#include "state/WindowAttributes.h"

#include <QRect>
#include <Qt>

class QString;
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
// Outer bounds and then a window state (maximised, minimised), as the window attributes restore
// them. A window not yet framed is put in the state at its first exposure, after its bounds have
// been applied once more, so that the window returns from that state to exactly these bounds; a
// state of Qt::WindowNoState leaves the window's state as it is.
void setOuterBoundsAndState(QWidget& window, const QRect& bounds, Qt::WindowStates state);
// The state a window is in, or is to be put in once it is framed.
Qt::WindowStates outerWindowState(const QWidget& window);

// The outer bounds of a window in the normal state: outerBounds() while it is in that state;
// while it is maximised or minimised, the bounds it returns to, those it last had in the normal
// state or was last given by setOuterBounds().
QRect normalOuterBounds(const QWidget& window);

// A window's place as the window attributes file keeps it: its state (0 normal, 1 minimised,
// 2 maximised) and its normal outer bounds (normalOuterBounds), frame included.
state::WindowGeometry storedGeometry(const QWidget& window);
// And back: the bounds first, then the state (setOuterBoundsAndState), so that a maximised window
// keeps the stored bounds to return to. Bounds that lie partly or wholly off the screen (another
// screen's, or a file written elsewhere) are pulled back onto it (boundsWithin, screenAreaFor),
// so that the title bar can always be reached.
void applyStoredGeometry(QWidget& window, const state::WindowGeometry& geometry);

// The least outer width at which a window manager's title bar shows `caption` whole, at the
// desktop's font. A title bar draws its caption in a bold face of about the desktop's size,
// centred on the bar, between the window's icon on one side and up to three buttons on the other
// (openbox shows minimise, maximise and close for a tool window too, whatever the window asks
// for); a button is about a line of that face wide, and a centred caption needs the room of the
// fuller side at both sides of it.
int captionWidth(const QString& caption);

// Bounds moved the least distance, and first made no larger than `area`, so that they lie
// wholly within `area`. Bounds already within it are returned as they are.
QRect boundsWithin(const QRect& bounds, const QRect& area);
// The available area (the screen less its panels) of the screen that holds the largest part of
// `bounds`; the primary screen's when none holds any part. An empty rectangle without screens.
QRect screenAreaFor(const QRect& bounds);

// Moves a window of the program's own that is about to be shown for the first time so that it is
// centred on its parent's window and lies wholly on that window's screen (the screen less its
// panels). Without a parent it stays where it is.
void centreOnParentWindow(QWidget& window);

} // namespace tessellon::forms
