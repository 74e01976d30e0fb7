/*
 * Moves a window's rectangle into the screen area it overlaps most. AreaOf picks that area from
 * the list built by AvailableScreenAreas, KeptInside clamps each axis through KeptSpan, and
 * KeepOnScreen applies the result to a live window's frame. Because the primary screen comes
 * first, a rectangle on no screen goes there.
 */
#include "platform/screen_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace shx {

namespace {

// One side of place, as long as it may be and starting where it may, inside
// the span of area that starts at areaStart and is areaLength long.
std::pair<int, int> KeptSpan(int start, int length, int areaStart, int areaLength) {
    // Example: start 1800, length 400, area 0..1920 gives kept 400 and start clamped to 1520; a
    // length of 2500 shrinks to 1920 at start 0.
    const int kept = std::min(length, areaLength);
    return {std::clamp(start, areaStart, areaStart + areaLength - kept), kept};
}

qint64 OverlapOf(const QRect& a, const QRect& b) {
    const QRect overlap = a.intersected(b);
    // The product is taken in 64 bits so that two large sides cannot overflow int.
    return overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
}

} // namespace

QRect KeptInside(const QRect& place, const QRect& area) {
    if (area.isEmpty())
        return place;
    const auto [x, width] = KeptSpan(place.x(), place.width(), area.x(), area.width());
    const auto [y, height] = KeptSpan(place.y(), place.height(), area.y(), area.height());
    return {x, y, width, height};
}

QRect AreaOf(const QRect& place, const QList<QRect>& areas) {
    if (areas.isEmpty())
        return {};
    QRect best = areas.front();
    qint64 bestOverlap = OverlapOf(place, best);
    for (const QRect& area : areas) {
        const qint64 overlap = OverlapOf(place, area);
        // Strictly greater keeps the earlier area on ties, so the primary screen wins when
        // overlaps are equal or zero.
        if (overlap > bestOverlap) {
            best = area;
            bestOverlap = overlap;
        }
    }
    return best;
}

QRect KeptOnScreens(const QRect& place, const QList<QRect>& areas) {
    return KeptInside(place, AreaOf(place, areas));
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

void KeepOnScreen(QWidget& window) {
    if (window.isMaximized() || window.isFullScreen())
        return;
    const QRect frame = window.frameGeometry();
    const QRect kept = KeptOnScreens(frame, AvailableScreenAreas());
    if (kept == frame)
        return;
    // The frame's own room (title bar, borders) stays what it is.
    const QSize border = frame.size() - window.geometry().size();
    // The 1×1 floor keeps the size valid when the border is larger than the kept frame.
    window.resize((kept.size() - border).expandedTo(QSize(1, 1)));
    window.move(kept.topLeft());
}

} // namespace shx
