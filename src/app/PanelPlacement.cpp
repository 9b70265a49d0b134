/*
 * Computes the panel's place from plain rectangles and points, without touching a window. The
 * anchor comes first, since it decides the screen; the screen's half decides the direction, and
 * the clamp into the screen yields the shift that the triangle has to make up for.
 */
#include "app/PanelPlacement.h"

#include <cmath>
#include <limits>

namespace {

QRect screenHolding(const QPoint &point, const QList<QRect> &screens)
{
    QRect nearest;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        if (screen.contains(point))
            return screen;
        const qint64 dx = point.x() < screen.left() ? screen.left() - point.x()
                          : point.x() > screen.right() ? point.x() - screen.right() : 0;
        const qint64 dy = point.y() < screen.top() ? screen.top() - point.y()
                          : point.y() > screen.bottom() ? point.y() - screen.bottom() : 0;
        // Squared distances are enough to compare. The strict comparison keeps the first of
        // several equally near screens; an empty list leaves `nearest` invalid, which place takes
        // as "no clamping".
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

} // namespace

PanelPlacement PanelPlacement::place(const QRect &iconRect, const QPoint &pointer, const QSize &panelSize,
                                     const QList<QRect> &availableGeometries)
{
    PanelPlacement placement;
    placement.atIcon = iconRect.isValid() && !iconRect.isEmpty();
    const QPoint anchor = placement.atIcon ? iconRect.center() : pointer;
    const QRect screen = screenHolding(anchor, availableGeometries);

    // The middle line itself counts as the lower half: on a screen from 0 with height 1080, y =
    // 540 opens upward and 539 drops down.
    placement.opensUpward = screen.isValid() && anchor.y() >= screen.top() + screen.height() / 2;
    // The icon's centre in x; its edge facing the panel in y.
    const qreal tipX = placement.atIcon ? iconRect.left() + iconRect.width() / 2.0 : pointer.x();
    int tipY = anchor.y();
    if (placement.atIcon)
        tipY = placement.opensUpward ? iconRect.top() : iconRect.bottom() + 1;

    const int x = int(std::lround(tipX - kPanelTriangleOffset));
    int y = placement.opensUpward ? tipY - panelSize.height() : tipY;
    int newX = x;
    if (screen.isValid()) {
        // QRect::right() is the last column inside, hence the + 1. On a screen 1920 wide from 0,
        // with a panel 320 wide and the tip at 1812, x is 1736 and limit 1600, so newX is 1600 and
        // offset 136: 1600 + 76 + 136 is 1812 again.
        const int limit = screen.right() + 1 - panelSize.width();
        // The outer max comes last, so a panel larger than the screen keeps its left and top edges
        // visible and runs over at the right and bottom.
        newX = std::max(screen.left(), std::min(x, limit));
        y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - panelSize.height()));
    }
    placement.topLeft = QPoint(newX, y);
    placement.offset = qreal(x - newX);
    return placement;
}
