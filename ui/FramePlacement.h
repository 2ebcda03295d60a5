#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Placing top-level windows by their outer frame (frame and caption
// included). A window manager frames a window only after it is mapped and
// reports the frame's extents then (_NET_FRAME_EXTENTS on X11), so what
// depends on the frame is done again once it is known.
namespace frame_placement {

// Where a window whose outer frame is designed at `designed` goes in a
// screen's `available` area (the screen less its panels): the designed place
// when the window fits there; otherwise moved just far enough to fit, and
// to the area's top-left corner on the sides where it is larger than the area.
QRect placeWithin(const QRect& designed, const QRect& available);

// Calls `framed` once with the frame's margins, as soon as the window
// manager has reported a frame for `window` (a top-level widget). Without a
// window manager, or with one that draws no frame, it is never called.
// The margins given are the ones to place by: at that moment the widget's
// frameGeometry(), pos() and even size() may still be those from before the
// window was framed, so `framed` sets the client area's geometry from them.
void whenFramed(QWidget* window, std::function<void(const QMargins&)> framed);

} // namespace frame_placement
