#pragma once

#include "views/cells/SongCell.h"

// The song rows of the main window (search results, track list, favourites): icons 32 wide,
// 4 apart, packed from the left, the heart at the right, and, for the search and favourite
// rows, artist and album columns beside the title.
class WindowSongCell : public SongCell
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultIconSpacing = 4.0;

    qreal iTunesIconWidthConstraint() const { return m_icons.slot(0).width; }
    qreal spotifyIconWidthConstraint() const { return m_icons.slot(1).width; }
    qreal rdioIconWidthConstraint() const { return m_icons.slot(2).width; }
    qreal spotifyIconSpacingConstraint() const { return m_icons.slot(1).spacing; }
    qreal rdioIconSpacingConstraint() const { return m_icons.slot(2).spacing; }
    // The text columns of a row `rowWidth` wide (title, artist, album: x and width each) and
    // the icons' left edge; the search header's sort buttons stand over the same columns.
    struct Columns {
        int titleX, titleWidth, artistX, artistWidth, albumX, albumWidth, iconsX;
    };
    static Columns columns(int rowWidth);

    // Null in the track-list row.
    SearchResultCellLabel *artistName() const { return m_artistName; }
    SearchResultCellLabel *albumName() const { return m_albumName; }

protected:
    WindowSongCell(bool hasArtistAndAlbum, QWidget *parent);

    // The title (and `alsoTinted`, if any) in the highlight colour or black; with
    // `heartFollows`, an off heart shown or hidden with it. An on heart is left alone.
    void highlightTitle(bool highlighted, SearchResultCellLabel *alsoTinted, bool heartFollows);
    // Title, artist and album share the width left of the icons (2 : 1.5 : 1.5); the icons and
    // then the heart stand at the right. Returns the icons' left edge.
    int layoutColumns();
    void placeHeart();

    QPointer<SearchResultCellLabel> m_artistName;
    QPointer<SearchResultCellLabel> m_albumName;
};
