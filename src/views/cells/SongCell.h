#pragma once

#include "model/MusicItemSourceType.h"
#include "model/ReportEventLocation.h"
#include "views/cells/FavoriteHeartButton.h"
#include "views/cells/SearchResultCell.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/cells/ServiceIconGroup.h"

#include <QPointer>

#include <memory>

class Track;

// What the song rows share (the search song row, the track-list row, the favourites row and
// the panel's song row): the three service icons and their rule, the icon click, the heart
// click, the guarded row click and updateUI. Each row acts only while its musicItem is a
// Track; for any other item the clicks and the icon rule do nothing (a row click still
// consumes the guard).
//
// - Icon click (no guard): plays the track in the icon's service (iTunes, Spotify or Rdio;
//   any other service does nothing), then reports the play (reportIconPlay). The click holds
//   the track from the play call to the report.
// - Heart click (no guard): toggles the favourite from the window, then sets the heart from
//   the store (a store that cannot be read leaves it off), then posts "NewTrackInfoAvailable"
//   when the track equals the playing one.
// - Row click: the guard, then findAndPlayTrack; no report.
// - updateUI: each icon's play button back to the logo.
//
// Main thread only.
class SongCell : public SearchResultCell
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultIconWidth = 32.0;
    static constexpr int kIconHeight = 32;
    static constexpr int kMargin = 12;
    static constexpr int kGap = 8;

    SearchResultServiceIcon *iTunesIcon() const { return m_icons.icon(0); }
    SearchResultServiceIcon *spotifyIcon() const { return m_icons.icon(1); }
    SearchResultServiceIcon *rdioIcon() const { return m_icons.icon(2); }
    const ServiceIconGroup &icons() const { return m_icons; }
    // The heart, or null for a row without one.
    FavoriteHeartButton *favoriteButton() const { return m_favoriteButton; }
    SearchResultCellLabel *trackName() const { return m_trackName; }

    // The track shown, or null when the item is not a track.
    std::shared_ptr<Track> track() const;

    // The gaps of the main window's table fills, which follow the track's types rather than
    // which icons show: `gap` before a shown Spotify icon when the track is of type iTunes, and
    // before a shown Rdio icon when it is of type iTunes or Spotify; else 0. Places the icons
    // again. Nothing when the item is not a track.
    void setGapsByTrackTypes(qreal gap);
    // The icon rule with `available` as the services that can play, for a table that reads
    // them once per fill; false when the item is not a track.
    bool showIcons(ItemSourceType available);

    void musicItemUpdated(MusicItem *item) override;
    void serviceIconPlayButtonSelected(MusicItemSourceType source) override;
    void updateUI() override;
    void rowSelected() override;
    void favoriteButtonSelected();

protected:
    SongCell(ServiceIconGroup::Spacing spacing, qreal iconSpacing, bool hasHeart, QWidget *parent);

    // The icon rule (and what a row adds to it); true when the item is a track.
    virtual bool applyIconRule();
    // The report of an icon click: "track_play" from the window unless a row says otherwise.
    virtual void reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source);
    // The heart as the tables fill it: on with "Unfavorite track", or off with "Favorite track".
    void setHeart(bool on);
    // Shows the row's item: musicItem, then the row as its delegate.
    void showItem(const std::shared_ptr<Track> &track);

    // Places the row's views for its width and the icons' widths and gaps.
    virtual void layoutRow() = 0;
    void resizeEvent(QResizeEvent *event) override;

    ServiceIconGroup m_icons;
    QPointer<FavoriteHeartButton> m_favoriteButton;
    QPointer<SearchResultCellLabel> m_trackName;
};
