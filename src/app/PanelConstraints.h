#pragma once

#include <QtGlobal>

// The named heights and places the panel is laid out from, in points. Every change of the
// panel's layout writes these first; the widgets are then placed from them in one pass, so
// the values are what the panel shows.
struct PanelSectionConstraints {
    qreal verticalSpace = 0; // the section's top, from the top of the result area
    qreal viewHeight = 0;    // header + table
    qreal headerHeight = 0;
    qreal tableHeight = 0;
};

struct PanelConstraints {
    // The three regions, top to bottom; the window is always their sum.
    qreal panelTopHeight = 0;
    qreal loadingViewHeight = 0;
    qreal panelBottomHeight = 0;
    // The strip under the sections, inside the result area.
    qreal panelBottomPaddingHeight = 0;
    PanelSectionConstraints track;
    PanelSectionConstraints album;
    PanelSectionConstraints pandora;
    // The arrow: its tip's distance from the panel's left edge, and its width.
    qreal triangleCenter = 0;
    qreal triangleWidth = 0;
    // The remote-client button's width.
    qreal remoteClientButtonWidth = 0;

    qreal windowHeight() const { return panelTopHeight + loadingViewHeight + panelBottomHeight; }
};
