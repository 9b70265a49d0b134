/*
 * Lays out and tints the song rows of the main window. The static columns() does the arithmetic
 * from the row width alone, and layoutColumns() applies it to the labels, icons and heart.
 */
#include "views/cells/WindowSongCell.h"

#include <algorithm>

namespace {
const QColor kDetailColor(0x6e, 0x6e, 0x73);
constexpr int kHeartSlot = FavoriteHeartButton::kHeartSize.width() + 8;
} // namespace

WindowSongCell::WindowSongCell(bool hasArtistAndAlbum, QWidget *parent)
    : SongCell(ServiceIconGroup::Spacing::AfterVisible, kDefaultIconSpacing, true, parent)
{
    if (hasArtistAndAlbum) {
        m_artistName = SearchResultCellLabel::make(this, 13, false, kDetailColor);
        m_albumName = SearchResultCellLabel::make(this, 13, false, kDetailColor);
    }
}

void WindowSongCell::highlightTitle(bool highlighted, SearchResultCellLabel *alsoTinted, bool heartFollows)
{
    const QColor color = highlighted ? kHighlightedTitleColor : kTitleColor;
    m_trackName->setTextColor(color);
    if (alsoTinted)
        alsoTinted->setTextColor(color);
    // Tests the checked state, so a row being filled must set its heart before relying on this.
    if (heartFollows && !m_favoriteButton->isChecked())
        m_favoriteButton->setVisible(highlighted);
}

WindowSongCell::Columns WindowSongCell::columns(int rowWidth)
{
    // Room for three icons (3 * 32 + 2 * 4 = 104) is reserved whichever are shown, so columns line
    // up between rows of equal width.
    const int iconsWidth = int(3 * kDefaultIconWidth + 2 * kDefaultIconSpacing);
    const int textWidth = std::max(0, rowWidth - 2 * kMargin - iconsWidth - kHeartSlot - 2 * kGap);
    // A textWidth of 500 gives title 200 and detail 150: artistX 212, albumX 362, iconsX 520, with
    // label widths 192, 142 and 142 after the gap.
    const int title = textWidth * 2 / 5;
    const int detail = (textWidth - title) / 2;
    const int artistX = kMargin + title;
    const int albumX = artistX + detail;
    return {kMargin, title - kGap, artistX, detail - kGap, albumX, detail - kGap, albumX + detail + kGap};
}

int WindowSongCell::layoutColumns()
{
    // Only for rows built with hasArtistAndAlbum, since both extra labels are dereferenced below.
    const Columns at = columns(width());
    m_trackName->setGeometry(at.titleX, 0, at.titleWidth, kRowHeight);
    m_artistName->setGeometry(at.artistX, 0, at.artistWidth, kRowHeight);
    m_albumName->setGeometry(at.albumX, 0, at.albumWidth, kRowHeight);
    m_icons.layout(at.iconsX, kRowHeight, kIconHeight);
    placeHeart();
    return at.iconsX;
}

void WindowSongCell::placeHeart()
{
    m_favoriteButton->setGeometry(width() - kMargin - kHeartSlot, 0, kHeartSlot, kRowHeight);
}
