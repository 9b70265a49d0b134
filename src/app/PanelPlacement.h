#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the drop-down panel goes. Its pointer triangle's tip sits kPanelTriangleOffset from
// the panel's left edge when nothing pushes the panel aside; the tip goes under the anchor:
//   - the tray icon's rectangle, when the tray host gives one: its centre, at its lower edge
//     when the panel drops down, at its upper edge when it opens upward;
//   - else the pointer's position.
// The panel opens below the anchor when the anchor lies in the upper half of the screen that
// holds it, upward otherwise, and is clamped into that screen's available geometry (without
// panels and docks). A screen that holds no anchor: the nearest one.
//
// `offset` is the signed horizontal shift from the ideal place: x − newX, positive when the
// panel was pushed left by the right edge (the triangle then moves right by as much),
// negative when pushed right by the left edge.
struct PanelPlacement {
    static constexpr qreal kPanelTriangleOffset = 76.0;
    // Posted with each placement: "offset", "opensUpward", "atIcon"; the panel's triangle
    // follows it.
    static constexpr char kUpdateTriangleConstraintNotification[] = "Update Triangle Constraint";

    QPoint topLeft;
    qreal offset = 0;
    bool opensUpward = false;
    bool atIcon = false;

    // `availableGeometries`: each screen's available geometry; none gives the anchor as the
    // tip with no clamping.
    static PanelPlacement place(const QRect &iconRect, const QPoint &pointer, const QSize &panelSize,
                                const QList<QRect> &availableGeometries);
};
