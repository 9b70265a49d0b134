#pragma once

#include <QtGlobal>

// Size of the album grids' artwork view. Every image stored in a music item, except the
// placeholder art, is normalised to this size, so the grids draw it without scaling.
inline constexpr qreal kArtworkImageViewWidth = 176.0;
inline constexpr qreal kArtworkImageViewHeight = 176.0;
