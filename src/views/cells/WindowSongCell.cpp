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
    if (heartFollows && !m_favoriteButton->isChecked())
        m_favoriteButton->setVisible(highlighted);
}

int WindowSongCell::layoutColumns()
{
    const int iconsWidth = int(3 * kDefaultIconWidth + 2 * kDefaultIconSpacing);
    const int textWidth = std::max(0, width() - 2 * kMargin - iconsWidth - kHeartSlot - 2 * kGap);
    const int title = textWidth * 2 / 5;
    const int detail = (textWidth - title) / 2;
    int x = kMargin;
    m_trackName->setGeometry(x, 0, title - kGap, kRowHeight);
    x += title;
    m_artistName->setGeometry(x, 0, detail - kGap, kRowHeight);
    x += detail;
    m_albumName->setGeometry(x, 0, detail - kGap, kRowHeight);
    x += detail + kGap;
    m_icons.layout(x, kRowHeight, kIconHeight);
    placeHeart();
    return x;
}

void WindowSongCell::placeHeart()
{
    m_favoriteButton->setGeometry(width() - kMargin - kHeartSlot, 0, kHeartSlot, kRowHeight);
}
