/*
 * Lays out a song row as title over artist with the service icons at the right. fill() loads a
 * track into it, and the overrides give SongCell this row's layout and report location.
 */
#include "views/cells/SearchResultSongCell.h"

#include "model/Track.h"
#include "services/reporting/DataReporter.h"

#include <algorithm>

SearchResultSongCell::SearchResultSongCell(QWidget *parent)
    : SongCell(ServiceIconGroup::Spacing::BeforeEvery, kDefaultIconSpacing, false, parent)
{
    m_artistLabel = SearchResultCellLabel::make(this, 11, false, QColor(0x6e, 0x6e, 0x73));
    resize(320, kRowHeight);
}

// The track must not be null. The labels are set only here, so a renamed track needs another fill.
void SearchResultSongCell::fill(const std::shared_ptr<Track> &track)
{
    m_trackName->setText(track->name());
    m_artistLabel->setText(track->artistName());
    showItem(track);
    applyIconRule();
}

void SearchResultSongCell::reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportTrackPlay(track, source, ReportEventLocation::Panel);
}

// The labels take what the shown icons leave, at the left; the icons end at the margin.
void SearchResultSongCell::layoutRow()
{
    // The group's width counts only shown icons: two of them take 2 * (32 + 8) = 80.
    const int iconsLeft = width() - kMargin - int(m_icons.width());
    const int textWidth = std::max(0, iconsLeft - kMargin);
    // The title spans 3 to 21 and the artist 21 to 37, within the row's height of 40.
    m_trackName->setGeometry(kMargin, 3, textWidth, 18);
    m_artistLabel->setGeometry(kMargin, 21, textWidth, 16);
    m_icons.layout(iconsLeft, kRowHeight, kIconHeight);
}
