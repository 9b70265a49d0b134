/*
 * Shows one album as a result row and starts its playback. fill() sets the labels and the item,
 * then musicItemUpdated() refreshes art and icons; the base class calls it again when the item's
 * image or sources change. Each refresh ends in layoutRow(), because the icons shown decide how
 * much width is left for the text. Row clicks and icon clicks take separate paths, but both hand
 * the album to ResultPlayRequests::current().
 */
#include "views/cells/SearchResultAlbumCell.h"

#include "model/Album.h"
#include "services/reporting/DataReporter.h"
#include "views/cells/AlbumCollectionViewItem.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/cells/SongCell.h"
#include "views/controls/ImageView.h"

#include <algorithm>

namespace {

constexpr int kMargin = 10;

} // namespace

SearchResultAlbumCell::SearchResultAlbumCell(QWidget *parent)
    : SearchResultCell(parent)
    , m_artworkImageView(new ImageView(this))
    , m_titleLabel(SearchResultCellLabel::make(this, 13, false, kTitleColor))
    , m_artistLabel(SearchResultCellLabel::make(this, 11, false, QColor(0x6e, 0x6e, 0x73)))
    , m_icons(this, ServiceIconGroup::Spacing::BeforeEvery, kDefaultIconWidth, kDefaultIconSpacing)
{
    // Lets a click on the art fall through to the row, which treats it as a click on its
    // background.
    m_artworkImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(320, kRowHeight);
}

QString SearchResultAlbumCell::titleOf(const Album &album)
{
    return AlbumCollectionViewItem::albumTitle(album);
}

// The album must not be null: it is dereferenced at once.
void SearchResultAlbumCell::fill(const std::shared_ptr<Album> &album)
{
    m_titleLabel->setText(titleOf(*album));
    m_artistLabel->setText(album->artistName());
    setMusicItem(album);
    album->setDelegate(this);
    // setMusicItem() only connects signals, and returns early for the item already held, so the
    // first refresh is asked for here. It must come after setMusicItem(), since musicItemUpdated()
    // ignores its argument and reads album().
    musicItemUpdated(album.get());
}

std::shared_ptr<Album> SearchResultAlbumCell::album() const
{
    // Gives null both when no item is set and when the item is not an Album; the callers test for
    // it.
    return std::dynamic_pointer_cast<Album>(musicItem());
}

void SearchResultAlbumCell::rowSelected()
{
    if (!acceptRowClick())
        return;
    if (const std::shared_ptr<Album> shown = album())
        ResultPlayRequests::current().findAndPlayAlbum(shown);
}

void SearchResultAlbumCell::serviceIconPlayButtonSelected(MusicItemSourceType source)
{
    const std::shared_ptr<Album> chosen = album();
    if (!chosen)
        return;
    // A play request that returns false ends here, so only accepted plays are reported.
    if (!ResultPlayRequests::current().playAlbum(chosen, source))
        return;
    DataReporter::sharedReporter().reportAlbumPlay(chosen, source, ReportEventLocation::Panel);
}

void SearchResultAlbumCell::musicItemUpdated(MusicItem *)
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    const QImage image = shown->image();
    m_artworkImageView->setImage(image.isNull() ? MusicItem::sharedAlbumArtworkImage() : image);
    m_icons.apply(shown->sourceType(), [this] { return availableSources(); }, this);
    // The icon rule may have changed the group's width, so the labels and icons need new places.
    layoutRow();
}

void SearchResultAlbumCell::resizeEvent(QResizeEvent *event)
{
    SearchResultCell::resizeEvent(event);
    layoutRow();
}

// Art at the left, title over artist beside it, the shown icons ending at the song rows' right
// margin: the panel lists songs over albums, and each service's icon stands in one column.
void SearchResultAlbumCell::layoutRow()
{
    // Centres the art in the row: (56 - 44) / 2 = 6 above and below. The text then starts at 10 +
    // 44 + 10 = 64.
    m_artworkImageView->setGeometry(kMargin, (kRowHeight - kArtSize) / 2, kArtSize, kArtSize);
    const int textLeft = kMargin + kArtSize + kMargin;
    const int iconsLeft = width() - SongCell::kMargin - int(m_icons.width());
    // In a row too narrow for art and icons the labels shrink to width 0 instead of going
    // negative.
    const int textWidth = std::max(0, iconsLeft - textLeft);
    m_titleLabel->setGeometry(textLeft, 10, textWidth, 18);
    m_artistLabel->setGeometry(textLeft, 29, textWidth, 16);
    m_icons.layout(iconsLeft, kRowHeight, 32);
}
