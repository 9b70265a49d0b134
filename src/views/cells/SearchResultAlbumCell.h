#pragma once

#include "views/cells/SearchResultCell.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/cells/ServiceIconGroup.h"

#include <QPointer>

#include <memory>

class Album;
class ImageView;

// The album row of the drop-down panel's search results: the art (the placeholder until the
// album has an image), name and artist, and the service icons at the right, each 32 wide with
// 8 before it, the first included. Acts only while its musicItem is an Album.
//
// - Row click: the guard (an accepted click stores its time before the item is looked at),
//   then findAndPlayAlbum; no report.
// - Icon play (no guard): plays the album in the icon's service (iTunes, Spotify or Rdio; any
//   other service does nothing), then reports "album_play" from the panel. The press holds the
//   album from the play call to the report.
// - musicItemUpdated: the art and the icons afresh; the labels are not touched.
// - The highlight changes only the fill. Main thread only.
class SearchResultAlbumCell : public SearchResultCell
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultIconWidth = 32.0;
    static constexpr qreal kDefaultIconSpacing = 8.0;
    static constexpr int kRowHeight = 56;
    static constexpr int kArtSize = 44;

    explicit SearchResultAlbumCell(QWidget *parent = nullptr);

    ImageView *artworkImageView() const { return m_artworkImageView; }
    SearchResultCellLabel *titleLabel() const { return m_titleLabel; }
    SearchResultCellLabel *artistLabel() const { return m_artistLabel; }
    SearchResultServiceIcon *iTunesIcon() const { return m_icons.icon(0); }
    SearchResultServiceIcon *spotifyIcon() const { return m_icons.icon(1); }
    SearchResultServiceIcon *rdioIcon() const { return m_icons.icon(2); }
    const ServiceIconGroup &icons() const { return m_icons; }
    qreal iTunesServiceWidthConstraint() const { return m_icons.slot(0).width; }
    qreal spotifyServiceWidthConstraint() const { return m_icons.slot(1).width; }
    qreal rdioServiceWidthConstraint() const { return m_icons.slot(2).width; }
    qreal iTunesServiceSpacingConstraint() const { return m_icons.slot(0).spacing; }
    qreal spotifyServiceSpacingConstraint() const { return m_icons.slot(1).spacing; }
    qreal rdioServiceSpacingConstraint() const { return m_icons.slot(2).spacing; }

    // The album's name as the panel shows it: " Disc <n>" added from disc 2 on.
    static QString titleOf(const Album &album);
    // The panel's fill: labels, musicItem, the row as the album's delegate, then the refresh.
    void fill(const std::shared_ptr<Album> &album);

    std::shared_ptr<Album> album() const;
    void rowSelected() override;
    void serviceIconPlayButtonSelected(MusicItemSourceType source) override;
    void musicItemUpdated(MusicItem *item) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();

    QPointer<ImageView> m_artworkImageView;
    QPointer<SearchResultCellLabel> m_titleLabel;
    QPointer<SearchResultCellLabel> m_artistLabel;
    ServiceIconGroup m_icons;
};
