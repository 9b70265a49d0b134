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
    // A song without a track number (0: an untagged file, a skit) shows none rather than "0.".
    m_trackNumber->setText(track->number() > 0 ? QStringLiteral("%1.").arg(track->number()) : QString());
    applyIconRule();
    const bool favorite = track->isFavoriteTrack();
    setHeart(favorite);
    // A reused row may hold a heart shown for its previous track: an off heart shows only
    // while the row is highlighted.
    m_favoriteButton->setVisible(favorite || highlighted());
}

// Number, the icon holder (its width set by the table, so that every row's title and the
// header's label line up), the title, and the heart at the right.
void TrackListSongCell::layoutRow()
{
    const int heart = FavoriteHeartButton::kHeartSize.width() + 8;
    const int holder = int(m_iconsWrapperWidth);
    m_trackNumber->setGeometry(kMargin, 0, kNumberWidth, kRowHeight);
    // The table's gaps follow the track's types: a Spotify icon beside a hidden iTunes one keeps
    // a gap before it, which would push it into the gap the holder leaves before the title. The
    // first shown icon stands at the holder's edge; a gap before it falls outside the holder.
    qreal leadingGap = 0;
    for (int i = 0; i < ServiceIconGroup::kServiceCount; ++i) {
        if (m_icons.slot(i).width > 0) {
            leadingGap = m_icons.slot(i).spacing;
            break;
        }
    }
    m_icons.layout(kIconsLeft - leadingGap, kRowHeight, kIconHeight);
    const int titleLeft = kIconsLeft + holder;
    m_trackName->setGeometry(titleLeft, 0, std::max(0, width() - titleLeft - heart - kMargin - kGap), kRowHeight);
    placeHeart();
}
