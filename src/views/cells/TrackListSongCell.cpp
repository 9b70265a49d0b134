#include "views/cells/TrackListSongCell.h"

#include "model/Track.h"

#include <algorithm>

TrackListSongCell::TrackListSongCell(QWidget *parent)
    : WindowSongCell(false, parent)
{
    m_trackNumber = SearchResultCellLabel::make(this, 13, false, kTitleColor);
    m_favoriteButton->setVisible(false);
    resize(600, kRowHeight);
}

void TrackListSongCell::setIconsWrapperWidthConstraint(qreal width)
{
    m_iconsWrapperWidth = width;
    layoutRow();
}

void TrackListSongCell::fill(const std::shared_ptr<Track> &track)
{
    showItem(track);
    m_trackName->setText(track->name());
    m_trackNumber->setText(QStringLiteral("%1.").arg(track->number()));
    applyIconRule();
    const bool favorite = track->isFavoriteTrack();
    setHeart(favorite);
    if (favorite)
        m_favoriteButton->setVisible(true);
}

// Number, title, then the icon holder and the heart at the right.
void TrackListSongCell::layoutRow()
{
    const int heart = FavoriteHeartButton::kHeartSize.width() + 8;
    const int holder = int(m_iconsWrapperWidth);
    m_trackNumber->setGeometry(kMargin, 0, kNumberWidth, kRowHeight);
    const int titleLeft = kMargin + kNumberWidth;
    const int titleWidth = std::max(0, width() - titleLeft - holder - heart - kMargin - 2 * kGap);
    m_trackName->setGeometry(titleLeft, 0, titleWidth, kRowHeight);
    m_icons.layout(titleLeft + titleWidth + kGap, kRowHeight, kIconHeight);
    placeHeart();
}
