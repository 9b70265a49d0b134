#pragma once

#include "model/MusicItem.h"
#include "model/MusicItemDelegate.h"
#include "model/MusicItemSourceType.h"
#include "views/cells/ClickGuard.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverButtonDelegate.h"
#include "views/controls/ImageView.h"
#include "views/controls/SearchResultServiceIcon.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class Album;

// One tile of an album grid (kTileSize, y down): the art with the quick-play button over it,
// the album row (bold) and the artist row, elided at the right, the service icons 4 below the
// artist row from x 19, 34 apart, and the list-tracks button.
//
//   art (17, 17, 176, 176)   album row (17, 193, 176, 17)   artist row (17, 210, 176, 17)
//   icons (19 | 53 | 87, 231, 32, 32)   list tracks (166, 234, 27, 19)
//
// The represented object is the album (owned). build() makes the content as the grid does: the
// art follows the album's imageChanged, the tile becomes the album's delegate and also follows
// its source writes (a tile that lost the delegate still shows them). The widgets are made at the
// first build only; the grid rebinds a tile to other albums (build again, or unbind while kept).
//
// - Quick play: a 2.0 s guard on the monotonic clock (the time stored before the album is looked
//   at), then findAndPlayAlbum; no report.
// - List tracks: posts "Show Track List View" with {"album": AlbumPtr}, then on a later turn
//   (dropped when the tile is gone) turns the button back to its off look; no report.
// - Service icons: plays the album in that service, then reportServicePlay (nothing here; each
//   of the five kinds reports its own way). An icon's play button reaches the tile only.
// - updateServiceIcons(): the icon of each shown service placed from the left; the icon of a
//   service not shown is hidden (never deleted) and its member cleared.
//
// Main thread only.
class AlbumCollectionViewItem : public QWidget, public MusicItemDelegate, public HoverButtonDelegate
{
    Q_OBJECT

public:
    static constexpr qreal kBorderWidth = 17.0;
    static constexpr qreal kServiceIconWidth = 32.0;
    static constexpr qreal kServiceIconHeight = 32.0;
    static constexpr qreal kServiceIconHorizontalSpacing = 2.0;
    static constexpr qreal kServiceIconVerticalSpacing = 4.0;
    static constexpr double kBackgroundButtonMinGap = 2.0;
    static constexpr QSize kTileSize{210, 284};
    static constexpr char kShowTrackListViewNotification[] = "Show Track List View";
    static constexpr char kAlbumKey[] = "album";

    explicit AlbumCollectionViewItem(QWidget *parent = nullptr);
    ~AlbumCollectionViewItem() override;

    MusicItemPtr representedObject() const { return m_representedObject; }
    std::shared_ptr<Album> album() const;
    // The grid's making of the tile's content for `album`. A tile is built once and then only
    // rebound: a later build shows another album as a new tile would (unbind() first).
    void build(const std::shared_ptr<Album> &album);
    // Drops the album: no represented object, delegate or connection to it; no art, texts or
    // icons; buttons out of their hover look; the quick-play guard as new. For a tile the grid
    // keeps for reuse.
    void unbind();
    // The album row's text: the name, with " Disc n" from disc 2 on.
    static QString albumTitle(const Album &album);

    double lastBackgroundClick() const { return m_guard.lastClick(); }
    SearchResultCellLabel *albumName() const { return m_albumName; }
    SearchResultCellLabel *artistName() const { return m_artistName; }
    ImageView *artwork() const { return m_artwork; }
    SearchResultServiceIcon *iTunesIcon() const { return m_icons[0]; }
    SearchResultServiceIcon *spotifyIcon() const { return m_icons[1]; }
    SearchResultServiceIcon *rdioIcon() const { return m_icons[2]; }
    HoverButton *quickPlayButton() const { return m_quickPlayButton; }
    HoverButton *listTrackButton() const { return m_listTrackButton; }

    void listTracksButtonSelected();
    void quickPlayButtonSelected();
    void iTunesPlayButtonSelected() { playButtonSelected(MusicItemSourceType::iTunes); }
    void spotifyPlayButtonSelected() { playButtonSelected(MusicItemSourceType::Spotify); }
    void rdioPlayButtonSelected() { playButtonSelected(MusicItemSourceType::Rdio); }
    void updateServiceIcons();
    void hoverButtonMouseOverStateChanged(HoverButton *) override {}
    void musicItemUpdated(MusicItem *) override { updateServiceIcons(); }

    // The shared logos and images of the tiles, drawn once.
    static QImage sharedServiceIconImage(MusicItemSourceType service);
    static QImage quickPlayImage();
    static QImage listTracksOnImage();
    static QImage listTracksOffImage();

protected:
    // The kinds' report of a play by service; the base reports nothing.
    virtual void reportServicePlay(const std::shared_ptr<Album> &, MusicItemSourceType) {}

private:
    void makeWidgets();
    // Lets go of the album and every hover look and guard state it left; the widgets keep what
    // they show.
    void dropAlbum();
    void playButtonSelected(MusicItemSourceType source);

    MusicItemPtr m_representedObject;
    ClickGuard m_guard{kBackgroundButtonMinGap};
    QPointer<SearchResultCellLabel> m_albumName;
    QPointer<SearchResultCellLabel> m_artistName;
    QPointer<ImageView> m_artwork;
    // The icons shown, by service (none where hidden), and the tile's three icon widgets.
    QPointer<SearchResultServiceIcon> m_icons[3];
    SearchResultServiceIcon *m_iconWidgets[3] = {};
    QPointer<HoverButton> m_quickPlayButton;
    QPointer<HoverButton> m_listTrackButton;
    QMetaObject::Connection m_imageConnection;
    QMetaObject::Connection m_sourcesConnection;
};

// The five kinds, each reporting a play by service its own way.
class SearchCollectionViewItem : public AlbumCollectionViewItem
{
    Q_OBJECT
public:
    using AlbumCollectionViewItem::AlbumCollectionViewItem;

protected:
    void reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source) override;
};

class NewReleasesCollectionViewItem : public AlbumCollectionViewItem
{
    Q_OBJECT
public:
    using AlbumCollectionViewItem::AlbumCollectionViewItem;

protected:
    void reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source) override;
};

class TopAlbumsCollectionViewItem : public AlbumCollectionViewItem
{
    Q_OBJECT
public:
    using AlbumCollectionViewItem::AlbumCollectionViewItem;

protected:
    void reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source) override;
};

class DiscoverCurrentCollectionViewItem : public AlbumCollectionViewItem
{
    Q_OBJECT
public:
    using AlbumCollectionViewItem::AlbumCollectionViewItem;

protected:
    void reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source) override;
};

class DiscoverFavoriteCollectionViewItem : public AlbumCollectionViewItem
{
    Q_OBJECT
public:
    using AlbumCollectionViewItem::AlbumCollectionViewItem;

protected:
    void reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source) override;
};
