/*
 * Fills a search result row from its track and matches the heart to the track's favourite state.
 */
#include "views/cells/MainSearchResultSongCell.h"

#include "model/Track.h"

MainSearchResultSongCell::MainSearchResultSongCell(QWidget *parent)
    : WindowSongCell(true, parent)
{
    resize(600, kRowHeight);
}

void MainSearchResultSongCell::fill(const std::shared_ptr<Track> &track)
{
    m_trackName->setText(track->name());
    m_artistName->setText(track->artistName());
    m_albumName->setText(track->albumName());
    showItem(track);
    applyIconRule();
    const bool favorite = track->isFavoriteTrack();
    setHeart(favorite);
    // Refilling a highlighted row must keep its off heart in view, so the highlight counts here
    // too.
    m_favoriteButton->setVisible(favorite || highlighted());
}
