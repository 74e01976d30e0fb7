// Where a window's remembered place lands on the screens of today: a place
// kept from another screen setup (a screen unplugged, another resolution or
// scale) is moved, and shrunk where it is larger, into the screen it lands on,
// so that no window comes back out of reach.
#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace shx {

// place moved, and shrunk where it is larger, so that it lies wholly inside
// area; place itself for an empty area.
QRect KeptInside(const QRect& place, const QRect& area);

// The area (of areas, the primary screen's first) that place lands on: the
// one it overlaps most, the first for a place that overlaps none; an empty
// rectangle without areas.
QRect AreaOf(const QRect& place, const QList<QRect>& areas);

// place kept inside the area of areas that it lands on.
QRect KeptOnScreens(const QRect& place, const QList<QRect>& areas);

// The available areas of today's screens, the primary screen's first.
QList<QRect> AvailableScreenAreas();

// Moves and shrinks window, frame and all, into the available area of the
// screen it lands on; a maximised or full-screen window is left to the
// window system.
void KeepOnScreen(QWidget& window);

} // namespace shx
