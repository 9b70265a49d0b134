/*
 * Turns clicks on a song row into plays, favourite changes and reports, and keeps its icons and
 * heart in step with the track shown. The click handlers and the icon rule call track() afresh, so
 * a reused row acts on the item it holds at that moment. Icon changes go to m_icons first and then
 * to layoutRow(), which each subclass supplies and which may read the new widths and gaps.
 */
#include "views/cells/SongCell.h"

#include "model/CoreDataController.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "services/reporting/DataReporter.h"
#include "views/cells/ResultPlayRequests.h"

// layoutRow() is still pure virtual while this constructor runs, so nothing is placed here;
// placing starts with the subclass. Without a heart m_favoriteButton stays null.
SongCell::SongCell(ServiceIconGroup::Spacing spacing, qreal iconSpacing, bool hasHeart, QWidget *parent)
    : SearchResultCell(parent)
    , m_icons(this, spacing, kDefaultIconWidth, iconSpacing)
{
    m_trackName = SearchResultCellLabel::make(this, 13, false, kTitleColor);
    if (hasHeart) {
        m_favoriteButton = new FavoriteHeartButton(this);
        connect(m_favoriteButton, &QAbstractButton::clicked, this, &SongCell::favoriteButtonSelected);
    }
}

void SongCell::resizeEvent(QResizeEvent *event)
{
    SearchResultCell::resizeEvent(event);
    layoutRow();
}

std::shared_ptr<Track> SongCell::track() const
{
    // The cast shares ownership with the row's item, so a handler's local pointer keeps the track
    // alive even if the row is given another item meanwhile.
    return std::dynamic_pointer_cast<Track>(musicItem());
}

bool SongCell::applyIconRule()
{
    const std::shared_ptr<Track> shown = track();
    if (!shown)
        return false;
    m_icons.apply(shown->sourceType(), [this] { return availableSources(); }, this);
    layoutRow();
    return true;
}

void SongCell::setGapsByTrackTypes(qreal gap)
{
    const std::shared_ptr<Track> shown = track();
    if (!shown)
        return;
    const bool iTunes = shown->isTrackType(ItemSourceType::iTunes);
    const bool spotify = shown->isTrackType(ItemSourceType::Spotify);
    ServiceIconGroup::Slot &spotifySlot = m_icons.slot(1);
    ServiceIconGroup::Slot &rdioSlot = m_icons.slot(2);
    // Reads the slot widths, so the icon rule must have run for this track first. With a gap of 4,
    // all icons shown and a track of type Spotify only, Spotify gets 0 and Rdio 4.
    spotifySlot.spacing = spotifySlot.width > 0 && iTunes ? gap : 0;
    rdioSlot.spacing = rdioSlot.width > 0 && (iTunes || spotify) ? gap : 0;
    layoutRow();
}

bool SongCell::showIcons(ItemSourceType available)
{
    const std::shared_ptr<Track> shown = track();
    if (!shown)
        return false;
    // Not virtual, so additions a row makes in its applyIconRule() override do not run on this
    // path.
    m_icons.apply(shown->sourceType(), [available] { return available; }, this);
    layoutRow();
    return true;
}

void SongCell::musicItemUpdated(MusicItem *)
{
    // The argument is ignored; the rule reads the row's current item again.
    applyIconRule();
}

void SongCell::serviceIconPlayButtonSelected(MusicItemSourceType source)
{
    const std::shared_ptr<Track> chosen = track();
    if (!chosen)
        return;
    // A play that returns false ends here, so it is not reported.
    if (!ResultPlayRequests::current().playTrack(chosen, source))
        return;
    reportIconPlay(chosen, source);
}

void SongCell::reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportTrackPlay(track, source, ReportEventLocation::Window);
}

void SongCell::updateUI()
{
    m_icons.forceToggleOff();
}

void SongCell::rowSelected()
{
    if (!acceptRowClick())
        return;
    if (const std::shared_ptr<Track> chosen = track())
        ResultPlayRequests::current().findAndPlayTrack(chosen);
}

void SongCell::favoriteButtonSelected()
{
    const std::shared_ptr<Track> chosen = track();
    if (!chosen)
        return;
    CoreDataController::sharedController().toggleFavoriteTrack(chosen, ReportEventLocation::Window);
    // The button flipped itself; the store says what is true (nothing stored: off).
    if (m_favoriteButton)
        m_favoriteButton->setChecked(chosen->isFavoriteTrack());
    // Compared by value, so a separate Track object equal to the playing one also triggers the
    // notification. It is posted after the toggle, so observers that read the favourite state find
    // the new one.
    const std::shared_ptr<Track> playing = ResultPlayRequests::current().currentTrack();
    if (playing && *playing == *chosen)
        NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification));
}

void SongCell::setHeart(bool on)
{
    if (!m_favoriteButton)
        return;
    // setChecked() does not emit clicked(), so filling a row never runs favoriteButtonSelected()
    // and toggles nothing in the store.
    m_favoriteButton->setChecked(on);
    m_favoriteButton->setToolTip(QLatin1String(on ? FavoriteHeartButton::kUnfavoriteToolTip
                                                  : FavoriteHeartButton::kFavoriteToolTip));
}

void SongCell::showItem(const std::shared_ptr<Track> &track)
{
    // A null track still replaces the item; only the delegate step is skipped.
    setMusicItem(track);
    if (track)
        track->setDelegate(this);
}
