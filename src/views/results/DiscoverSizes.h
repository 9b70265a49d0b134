#pragma once

#include <QSizeF>

#include <algorithm>
#include <cmath>

// The Discover view's grid arithmetic: how many albums a row holds, how tall a grid of a given
// number of albums is, how wide the grids are laid out, and where a grid's refresh button
// stands (its trailing edge 20 points inside the right end of the grid's last whole column,
// its leading offset computed from `minimumLeading` before the button's width is taken off).
namespace DiscoverSizes {

inline constexpr qreal kButtonInset = 20;

// At least one item per row, however narrow the grid.
inline int itemsPerRow(qreal gridWidth, const QSizeF &item)
{
    return std::max(1, int(std::floor(gridWidth / item.width())));
}

inline qreal gridHeight(int albums, qreal gridWidth, const QSizeF &item)
{
    const int perRow = itemsPerRow(gridWidth, item);
    const int rows = albums / perRow + (albums % perRow ? 1 : 0);
    return rows * item.height();
}

inline qreal gridWidth(qreal viewWidth, qreal maxWidth)
{
    return std::min(maxWidth, viewWidth);
}

inline qreal refreshButtonLeading(qreal gridWidth, const QSizeF &item, qreal minimumLeading, qreal buttonWidth)
{
    const qreal columnsEnd = std::floor(gridWidth / item.width()) * item.width() - kButtonInset;
    return std::max(minimumLeading, columnsEnd) - buttonWidth;
}

} // namespace DiscoverSizes
