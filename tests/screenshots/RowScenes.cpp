// The song rows of the search results, the track list, the favourites and the panel.

#include "screenshots/Scene.h"

#include "model/Album.h"
#include "model/Track.h"
#include "views/cells/AlbumCollectionViewItem.h"
#include "views/cells/MainFavoriteSongCell.h"
#include "views/cells/MainSearchResultSongCell.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/cells/SearchResultAlbumCell.h"
#include "views/cells/SearchResultSongCell.h"
#include "views/cells/TrackListSongCell.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Playback as the pictures assume it: nothing playing, no request carried out.
class PicturedPlayback : public ResultPlayRequests
{
public:
    // The answer is the mask from the latest usePicturedPlayback call. All callers share one
    // object, so a later call changes the answer for widgets made earlier too.
    ItemSourceType availableSources() override { return available; }
    std::shared_ptr<Track> currentTrack() override { return nullptr; }
    void findAndPlayTrack(const std::shared_ptr<Track> &) override {}
    void playiTunesTrack(const std::shared_ptr<Track> &) override {}
    void playSpotifyTrack(const std::shared_ptr<Track> &) override {}
    void playRdioTrack(const std::shared_ptr<Track> &) override {}
    void findAndPlayAlbum(const std::shared_ptr<Album> &) override {}
    void playiTunesAlbum(const std::shared_ptr<Album> &) override {}
    void playSpotifyAlbum(const std::shared_ptr<Album> &) override {}
    void playRdioAlbum(const std::shared_ptr<Album> &) override {}
    void playPandoraItem(const std::shared_ptr<PandoraItem> &) override {}
    void playPandoraStation(const std::shared_ptr<PandoraItem> &) override {}

    // It has no initialiser of its own: usePicturedPlayback stores a value before it installs the
    // object.
    ItemSourceType available;
};

} // namespace

void usePicturedPlayback(ItemSourceType available)
{
    // A static, because install is given its address and the object has to outlive this call. Each
    // call reuses the same object and just replaces its mask.
    static PicturedPlayback playback;
    playback.available = available;
    ResultPlayRequests::install(&playback);
}

namespace {

// Pandora is not part of this mask; fixtures that need it name it themselves.
const ItemSourceType kAll = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;

// The scene lists fill this by position, so the order of the fields matters. An entry ending in
// kAll, false, true is not highlighted, is a favourite and keeps number 1.
struct RowFixture {
    QString title;
    QString artist;
    QString album;
    ItemSourceType types;
    bool highlighted = false;
    bool favorite = false;
    // The track list sets this itself, with 1, 2, 12 and 22, so that numbers of one and two digits
    // appear under each other.
    qint64 number = 1;
};

std::shared_ptr<Track> trackOf(const RowFixture &fixture)
{
    // The title goes in twice, as the second and the third argument. Two fixtures with one title
    // would share both, so titles differ within a scene.
    return Track::create(fixture.types, fixture.title, fixture.title, fixture.album, fixture.artist, 200, false,
                         fixture.number);
}

// Works for any row type that has favoriteButton, setHighlighted and setFixedHeight. It runs after
// fill, so the look set here is laid over the filled row.
template <typename Row>
void finish(Row *row, const RowFixture &fixture)
{
    // The button may be null for a kind of row without a heart. For a row that is no favourite the
    // heart is left as fill made it, neither unchecked nor hidden.
    if (FavoriteHeartButton *heart = row->favoriteButton(); heart && fixture.favorite) {
        heart->setChecked(true);
        heart->setVisible(true);
    }
    row->setHighlighted(fixture.highlighted);
    // The fixed height keeps the layout from stretching or squeezing rows; rowsScene counts on it
    // when it works out the height of the picture.
    row->setFixedHeight(SearchResultCell::kRowHeight);
}

// Rows of one kind stacked 2 px apart, as their tables show them.
template <typename Row>
Scene rowsScene(const QString &name, int width, const QList<RowFixture> &fixtures)
{
    // Two extra pixels per row cover gaps and margins together: four rows have three gaps of 2 and
    // margins of 1 above and below, which makes 8, or 4 times 2.
    const int height = int(fixtures.size()) * (SearchResultCell::kRowHeight + 2);
    // The fixtures are captured by value, since the widget is made after this function has
    // returned and its parameters are gone.
    return {name, QSize(width, height), [fixtures] {
                // Installed anew for each picture, because the playback is shared by the whole
                // process and another scene may have chosen other services.
                usePicturedPlayback();
                // The root has no parent, as a scene's widget must be top-level. The rows are its
                // children and are deleted with it.
                auto *root = new QWidget;
                auto *layout = new QVBoxLayout(root);
                layout->setContentsMargins(0, 1, 0, 1);
                layout->setSpacing(2);
                for (const RowFixture &fixture : fixtures) {
                    auto *row = new Row(root);
                    row->fill(trackOf(fixture));
                    finish(row, fixture);
                    layout->addWidget(row);
                }
                return root;
            }};
}

// Art of one colour with a lighter disc, standing in for a cover.
QImage cover(const QColor &color)
{
    QImage image(176, 176, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A factor of 160 makes the colour's HSV value 1.6 times as high: for the blue 2b4c7e it rises
    // from 126 to about 201.
    painter.setBrush(color.lighter(160));
    // The disc is centred: 44 pixels of ground, 88 of disc and 44 of ground make up the 176.
    painter.drawEllipse(QRectF(44, 44, 88, 88));
    return image;
}

Scene albumRowsScene()
{
    // The 3 is the number of entries in the array inside the lambda, which cannot be counted from
    // here. An added album needs a larger number, or the rows no longer fit.
    return {QStringLiteral("row-panel-albums"), QSize(340, 3 * (SearchResultAlbumCell::kRowHeight + 2)), [] {
                usePicturedPlayback();
                auto *root = new QWidget;
                auto *layout = new QVBoxLayout(root);
                layout->setContentsMargins(0, 1, 0, 1);
                layout->setSpacing(2);
                const struct {
                    // Names are read as Latin-1 further down, so they have to stay plain ASCII in
                    // this UTF-8 source; an accented letter would come out as two wrong
                    // characters.
                    const char *name;
                    const char *artist;
                    ItemSourceType types;
                    quint64 disc;
                    QColor art;
                    bool highlighted;
                } albums[] = {
                    {"Hurry Up, We're Dreaming", "M83", kAll, 2, QColor(0x2b, 0x4c, 0x7e), false},
                    {"In Rainbows", "Radiohead", ItemSourceType::Spotify, 1, QColor(), true},
                    {"A very long album name that the panel cannot show in full", "Arcade Fire",
                     ItemSourceType::iTunes | ItemSourceType::Rdio, 1, QColor(0x8a, 0x2b, 0x3c), false},
                };
                for (const auto &fixture : albums) {
                    auto album = Album::create(fixture.types, QLatin1String(fixture.name), QLatin1String(fixture.name),
                                               QLatin1String(fixture.artist), std::nullopt, false);
                    album->setDiscNumber(fixture.disc);
                    // A default QColor is invalid and marks an album without art: no image is set
                    // on it at all, unlike in tilesScene, which sets the placeholder.
                    if (fixture.art.isValid())
                        album->setImage(cover(fixture.art));
                    auto *row = new SearchResultAlbumCell(root);
                    row->fill(album);
                    row->setHighlighted(fixture.highlighted);
                    row->setFixedHeight(SearchResultAlbumCell::kRowHeight);
                    layout->addWidget(row);
                    // The row owns its album from here on.
                }
                return root;
            }};
}

// Album tiles side by side, as a grid shows them: art, placeholder, no icons, long names with
// disc 2, and quick play and list tracks in their hover look.
Scene tilesScene()
{
    const QSize tile = AlbumCollectionViewItem::kTileSize;
    // The width allows for five tiles, one for each entry of the array below; both have to change
    // together.
    return {QStringLiteral("album-tiles"), QSize(tile.width() * 5, tile.height()), [tile] {
                usePicturedPlayback();
                auto *root = new QWidget;
                // A plain widget does not paint its background unless told to. With the white
                // palette this puts white behind the tiles in place of the scene's default grey
                // backdrop.
                root->setAutoFillBackground(true);
                root->setPalette(QPalette(Qt::white));
                const struct {
                    const char *name;
                    const char *artist;
                    ItemSourceType types;
                    quint64 disc;
                    QColor art;
                    bool hoverLook;
                } albums[] = {
                    {"Hurry Up, We're Dreaming", "M83", kAll, 1, QColor(0x2b, 0x4c, 0x7e), false},
                    {"In Rainbows", "Radiohead", ItemSourceType::Spotify, 1, QColor(), false},
                    {"Nowhere To Be Played", "Nobody", ItemSourceType::Pandora, 1, QColor(0x3c, 0x6e, 0x47), false},
                    {"A very long album name that no tile can hold", "An artist with a very long name indeed",
                     ItemSourceType::iTunes | ItemSourceType::Rdio, 2, QColor(0x8a, 0x2b, 0x3c), false},
                    {"Funeral", "Arcade Fire", kAll, 1, QColor(0x6b, 0x4a, 0x2b), true},
                };
                int x = 0;
                for (const auto &fixture : albums) {
                    auto album = Album::create(fixture.types, QLatin1String(fixture.name), QLatin1String(fixture.name),
                                               QLatin1String(fixture.artist), std::nullopt, false);
                    album->setDiscNumber(fixture.disc);
                    // The placeholder is set explicitly when the fixture has no colour, so each
                    // tile's album has an image before build is called.
                    album->setImage(fixture.art.isValid() ? cover(fixture.art) : MusicItem::sharedAlbumArtworkImage());
                    auto *item = new SearchCollectionViewItem(root);
                    // There is no layout here: tiles are placed by hand, each one tile width
                    // further right, so the fifth starts at four widths.
                    item->move(x, 0);
                    item->build(album);
                    if (fixture.hoverLook) {
                        // No pointer hovers over a picture, so the hover image is set as the
                        // button's ordinary one.
                        item->quickPlayButton()->setImage(item->quickPlayButton()->onImage());
                        item->listTrackButton()->setImage(item->listTrackButton()->onImage());
                    }
                    // The tile owns its album from here on.
                    x += tile.width();
                }
                return root;
            }};
}

} // namespace

QList<Scene> rowScenes()
{
    // Three of the scenes below use this title to show how a row copes with text wider than its
    // column.
    const QString longTitle = QStringLiteral("Everything Now (Continued) — Extended Version Recorded Live at the Hollywood Bowl");
    // Building the list settles names and sizes; the widgets themselves are made when a scene's
    // make is called.
    return {
        rowsScene<MainSearchResultSongCell>(
            QStringLiteral("row-search-songs"), 760,
            {{QStringLiteral("Midnight City"), QStringLiteral("M83"), QStringLiteral("Hurry Up, We're Dreaming"), kAll},
             {QStringLiteral("Reckoner"), QStringLiteral("Radiohead"), QStringLiteral("In Rainbows"),
              ItemSourceType::Spotify | ItemSourceType::Rdio, true},
             {QStringLiteral("Hyperballad"), QStringLiteral("Björk"), QStringLiteral("Post"), ItemSourceType::iTunes, false,
              true},
             {longTitle, QStringLiteral("Arcade Fire and a very long list of guest musicians"),
              QStringLiteral("Everything Now (Deluxe Edition)"), ItemSourceType::iTunes | ItemSourceType::Rdio, true, true}}),
        rowsScene<TrackListSongCell>(
            QStringLiteral("row-track-list"), 620,
            {{QStringLiteral("Intro"), {}, {}, kAll, false, false, 1},
             {QStringLiteral("Midnight City"), {}, {}, ItemSourceType::Spotify, true, false, 2},
             {QStringLiteral("Reunion"), {}, {}, ItemSourceType::iTunes | ItemSourceType::Spotify, false, true, 12},
             {longTitle, {}, {}, kAll, true, true, 22}}),
        rowsScene<MainFavoriteSongCell>(
            QStringLiteral("row-favorites"), 760,
            {{QStringLiteral("Midnight City"), QStringLiteral("M83"), QStringLiteral("Hurry Up, We're Dreaming"), kAll, false,
              true},
             {QStringLiteral("Unplayable"), QStringLiteral("Nobody"), QStringLiteral("Nowhere"), ItemSourceType::Pandora,
              true, true}}),
        rowsScene<SearchResultSongCell>(
            QStringLiteral("row-panel-songs"), 340,
            {{QStringLiteral("Midnight City"), QStringLiteral("M83"), {}, kAll},
             {QStringLiteral("Reckoner"), QStringLiteral("Radiohead"), {}, ItemSourceType::Spotify, true},
             {longTitle, QStringLiteral("Arcade Fire"), {}, ItemSourceType::iTunes | ItemSourceType::Rdio}}),
        albumRowsScene(),
        tilesScene(),
    };
}

QImage picturedCover(const QColor &color)
{
    // The drawing function is local to this file, so this wrapper is how the other scenes reach
    // the same cover.
    return cover(color);
}
