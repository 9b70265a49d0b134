// The panel's three result tables: rows by table, cells by column, the icon rule over the
// playable services, disc numbers, art, the reuse of cells across reloads and the hover.

#include "PanelFixture.h"

#include "app/PanelRowCells.h"
#include "model/Album.h"
#include "model/MusicItem.h"
#include "model/PandoraItem.h"
#include "views/cells/RowFixtures.h"
#include "views/cells/SearchResultAlbumCell.h"
#include "views/cells/SearchResultCell.h"
#include "views/cells/SearchResultPandoraCell.h"
#include "views/cells/SearchResultSongCell.h"
#include "views/controls/ImageView.h"
#include "views/controls/MouseOverTableView.h"

namespace {

// A panel whose top lists are the test's.
class ListedPanel : public PanelViewController
{
public:
    using PanelViewController::PanelViewController;
    // The overrides below hand these lists to the panel, so a row count follows an assignment at
    // once. The tests that look at cells call reloadAllData() after assigning, because cells are
    // filled during a reload.
    QList<std::shared_ptr<Track>> tracks;
    QList<std::shared_ptr<Album>> albums;
    QList<std::shared_ptr<PandoraItem>> stations;

protected:
    QList<std::shared_ptr<Track>> topSearchTracks() const override { return tracks; }
    QList<std::shared_ptr<Album>> topSearchAlbums() const override { return albums; }
    QList<std::shared_ptr<PandoraItem>> topSearchPandora() const override { return stations; }
};

// Width and gap are compared as a pair: an icon that gave up its width but kept its spacing would
// still push the icons after it to the right.
struct Icon {
    qreal width;
    qreal spacing;
    bool operator==(const Icon &) const = default;
};
const Icon kShown{32, 8};
const Icon kNone{0, 0};

// A template because song and album cells offer the same six getters. The order iTunes, Spotify,
// Rdio must stay the same as in the expected arrays of the tests, since the entries carry no
// names.
template <typename Cell>
std::array<Icon, 3> iconsOf(const Cell *cell)
{
    return {Icon{cell->iTunesServiceWidthConstraint(), cell->iTunesServiceSpacingConstraint()},
            Icon{cell->spotifyServiceWidthConstraint(), cell->spotifyServiceSpacingConstraint()},
            Icon{cell->rdioServiceWidthConstraint(), cell->rdioServiceSpacingConstraint()}};
}

class PanelTables : public PanelFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first: the window handed to the panel's constructor has to exist by
        // then.
        PanelFixture::SetUp();
        listed = new ListedPanel(window.get());
        listed->resize(PanelWindow::kWidth, 400);
    }
    MouseOverTableView *songs() const { return listed->searchResultTrackTable(); }
    MouseOverTableView *albumTable() const { return listed->searchResultAlbumTable(); }
    // Null both when the table has no cell at that row and when the cell is of another class, so
    // tests assert on the result before they use it.
    SearchResultSongCell *songRow(int row) const
    {
        return qobject_cast<SearchResultSongCell *>(listed->viewAtRow(songs(), row));
    }
    SearchResultAlbumCell *albumRow(int row) const
    {
        return qobject_cast<SearchResultAlbumCell *>(listed->viewAtRow(albumTable(), row));
    }
    // The disc defaults to 1, which adds nothing to the title, so only the tests about discs need
    // to pass a number.
    static std::shared_ptr<Album> album(const QString &name, ItemSourceType types, quint64 disc = 1)
    {
        auto made = Album::create(types, name, name, QStringLiteral("Björk"), std::nullopt, false);
        made->setDiscNumber(disc);
        return made;
    }

    TemporaryXdgFolders xdg;
    TemporaryStore store;
    RecordingPlayRequests playback;
    ListedPanel *listed = nullptr;
};

TEST_F(PanelTables, RowsAreCountedByTableIdentifier)
{
    EXPECT_EQ(listed->numberOfRowsInTableView(songs()), 0);
    listed->tracks = {makeTrack(QStringLiteral("A"), kAll), makeTrack(QStringLiteral("B"), kAll),
                      makeTrack(QStringLiteral("C"), kAll)};
    listed->stations = {std::make_shared<PandoraItem>(QStringLiteral("1"), QStringLiteral("Radio"))};
    EXPECT_EQ(listed->numberOfRowsInTableView(songs()), 3);
    EXPECT_EQ(listed->numberOfRowsInTableView(albumTable()), 0);
    EXPECT_EQ(listed->numberOfRowsInTableView(listed->searchResultPandoraTable()), 1);

    MouseOverTableView other;
    // Tables are told apart by their object name, and the whole name has to match. Three tracks
    // are listed at this point, so a looser match would return 3 instead of 0.
    other.setObjectName(QStringLiteral("SearchTableSong")); // a near miss
    EXPECT_EQ(listed->numberOfRowsInTableView(&other), 0);
    EXPECT_EQ(listed->numberOfRowsInTableView(nullptr), 0);
}

TEST_F(PanelTables, ServiceIconsShowWhereTheItemAndThePlayableServicesMeet)
{
    const ItemSourceType libraryAndSpotify = kITunes | kSpotify;
    // The expected icons are the intersection of the two sets. In the first case the item has
    // iTunes and Spotify while Spotify and Rdio can play: only Spotify is in both, which gives
    // none, shown, none.
    const struct {
        const char *name;
        ItemSourceType item;
        ItemSourceType available;
        std::array<Icon, 3> icons;
    } cases[] = {
        {"library and Spotify, iTunes off", libraryAndSpotify, kSpotify | kRdio, {kNone, kShown, kNone}},
        {"all three, all on", kAll, kAll, {kShown, kShown, kShown}},
        {"all three, none on", kAll, ItemSourceType(), {kNone, kNone, kNone}},
        {"found nowhere playable", ItemSourceType(), kAll, {kNone, kNone, kNone}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the reload, since the cells work out their icons while they are being filled.
        playback.available = c.available;
        listed->tracks = {makeTrack(QStringLiteral("Song"), c.item)};
        listed->albums = {album(QStringLiteral("Record"), c.item)};
        listed->reloadAllData();
        ASSERT_NE(songRow(0), nullptr);
        ASSERT_NE(albumRow(0), nullptr);
        EXPECT_EQ(iconsOf(songRow(0)), c.icons);
        EXPECT_EQ(iconsOf(albumRow(0)), c.icons);
    }
    // The one icon left sits where the first would have been.
    playback.available = kAll;
    // Two ways to end with Spotify alone: first the item has nothing else though every service
    // plays, then the item also has iTunes but only Spotify plays. Both must give the same x. An
    // iTunes icon that was merely made invisible would leave its 32 + 8 behind and put Spotify 40
    // further right.
    listed->tracks = {makeTrack(QStringLiteral("Song"), kSpotify)};
    listed->reloadAllData();
    const int onlyIcon = songRow(0)->spotifyIcon()->x();
    playback.available = kSpotify;
    listed->tracks = {makeTrack(QStringLiteral("Song"), libraryAndSpotify)};
    listed->reloadAllData();
    EXPECT_EQ(songRow(0)->spotifyIcon()->x(), onlyIcon);
}

TEST_F(PanelTables, AlbumRowsNameTheDiscFromTwoOnAndShowTheArtWhenItArrives)
{
    // Discs 0 and 1 are the edge below which no suffix appears, 2 is the first with one, and 10
    // checks that a number of two digits is written out whole.
    listed->albums = {album(QStringLiteral("Post"), kAll, 0), album(QStringLiteral("Post"), kAll, 1),
                      album(QStringLiteral("Post"), kAll, 2), album(QStringLiteral("Post"), kAll, 10)};
    listed->reloadAllData();
    const char *titles[] = {"Post", "Post", "Post Disc 2", "Post Disc 10"};
    for (int row = 0; row < 4; ++row) {
        ASSERT_NE(albumRow(row), nullptr);
        EXPECT_EQ(albumRow(row)->titleLabel()->text(), QLatin1String(titles[row])) << row;
        EXPECT_EQ(albumRow(row)->artistLabel()->text(), QStringLiteral("Björk"));
    }

    EXPECT_TRUE(MusicItem::isPlaceholderImage(albumRow(0)->artworkImageView()->image()));
    QImage art(40, 40, QImage::Format_RGB32);
    art.fill(Qt::red);
    // No reload follows on purpose: the cell has to hear of the new image from the album it shows
    // and replace the placeholder by itself.
    listed->albums[0]->setImage(art);
    const QImage shown = albumRow(0)->artworkImageView()->image();
    EXPECT_FALSE(MusicItem::isPlaceholderImage(shown)) << "shown without a reload";
    // The solid red makes one pixel enough to tell that the album's own art is shown, and not just
    // some other image that isn't the placeholder.
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(PanelTables, AStationRowAlwaysOffersItsPandoraIcon)
{
    // A station's icon does not go through the intersection rule that song and album rows follow.
    // With no Pandora among the playable services, that rule would have hidden it.
    playback.available = kAll; // Pandora off
    const auto station = std::make_shared<PandoraItem>(QStringLiteral("7"), QStringLiteral("Björk Radio"));
    listed->stations = {station};
    listed->reloadAllData();
    auto *row = qobject_cast<SearchResultPandoraCell *>(listed->viewAtRow(listed->searchResultPandoraTable(), 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Björk Radio"));
    // Shared pointers compare by address, so the cell must hold this very station and not an equal
    // copy.
    EXPECT_EQ(row->pandoraItem(), station);
    EXPECT_FALSE(row->pandoraIcon()->isHidden());
    EXPECT_EQ(row->pandoraIcon()->serviceType(), MusicItemSourceType::Pandora);
}

TEST_F(PanelTables, ReloadsReuseTheCellsAndARefilledCellKeepsNothingOfItsFormerItem)
{
    // Kept in a variable of its own so that the track outlives its place in the list and can still
    // be changed after the reload has dropped it.
    const auto first = makeTrack(QStringLiteral("First"), kAll);
    listed->tracks = {first, makeTrack(QStringLiteral("Second"), kAll), makeTrack(QStringLiteral("Third"), kAll)};
    listed->reloadAllData();
    // Kept only to compare addresses. Nothing is called through these pointers later, so it does
    // not matter what became of the cells that the shorter list no longer needs.
    QList<QWidget *> made;
    for (int row = 0; row < 3; ++row)
        made << listed->viewAtRow(songs(), row);

    const auto next = makeTrack(QStringLiteral("Next"), kSpotify);
    listed->tracks = {next};
    listed->reloadAllData();
    SearchResultSongCell *cell = songRow(0);
    ASSERT_NE(cell, nullptr);
    // Any of the three earlier cells will do; which of them is handed out for row 0 is left open.
    EXPECT_TRUE(made.contains(cell)) << "a freed cell is used again";
    // The list shrank from three rows to one, so row 1 must have lost its cell and not go on
    // showing the second track.
    EXPECT_EQ(listed->viewAtRow(songs(), 1), nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), QStringLiteral("Next"));
    EXPECT_EQ(cell->musicItem(), next);
    EXPECT_EQ(iconsOf(cell), (std::array<Icon, 3>{kNone, kShown, kNone}));

    // The former item's changes no longer reach it.
    for (QWidget *former : made) {
        if (former != cell)
            continue;
        // The track dropped from the list becomes iTunes only. A cell still following it would
        // switch to shown, none, none, whereas the new track's icons are none, shown, none.
        first->setSourceType(kITunes);
        EXPECT_EQ(iconsOf(cell), (std::array<Icon, 3>{kNone, kShown, kNone}));
    }
    // Growing back from one row to three and then reloading twice more must not add cells beyond
    // the three rows. findChildren() also returns hidden children, so spare cells piling up out of
    // sight would be counted too.
    for (int reload = 0; reload < 3; ++reload) {
        listed->tracks = {makeTrack(QStringLiteral("A"), kAll), makeTrack(QStringLiteral("B"), kAll),
                          makeTrack(QStringLiteral("C"), kAll)};
        listed->reloadAllData();
    }
    EXPECT_EQ(songs()->findChildren<SearchResultSongCell *>().size(), 3);
}

TEST_F(PanelTables, TheRowUnderThePointerIsTheOnlyOneLitInItsTable)
{
    listed->tracks = {makeTrack(QStringLiteral("A"), kAll), makeTrack(QStringLiteral("B"), kAll)};
    listed->albums = {album(QStringLiteral("Post"), kAll)};
    listed->reloadAllData();

    listed->mouseOverRow(0, songs());
    EXPECT_TRUE(songRow(0)->highlighted());
    // No call clears row 0 in between: lighting a row has to put out the one lit before it in the
    // same table.
    listed->mouseOverRow(1, songs());
    EXPECT_FALSE(songRow(0)->highlighted());
    EXPECT_TRUE(songRow(1)->highlighted());
    listed->mouseOverRow(-1, songs()); // below the last row
    EXPECT_FALSE(songRow(0)->highlighted());
    EXPECT_FALSE(songRow(1)->highlighted());

    // Out of the songs into the albums: the songs clear on leaving, the album lights on the
    // first move over it.
    listed->mouseOverRow(1, songs());
    listed->mouseOverNothing(songs());
    EXPECT_FALSE(songRow(1)->highlighted());
    listed->mouseOverRow(0, albumTable());
    EXPECT_TRUE(albumRow(0)->highlighted());
    listed->mouseOverRow(0, songs());
    EXPECT_TRUE(albumRow(0)->highlighted()) << "another table is left alone";

    // A table that is not one of the panel's must be ignored by both calls. Song row 0, lit just
    // above, shows whether either of them touched the panel's own rows.
    MouseOverTableView other;
    listed->mouseOverRow(0, &other);
    listed->mouseOverNothing(&other);
    EXPECT_TRUE(songRow(0)->highlighted());
}

TEST_F(PanelTables, ARowBeyondItsListGetsAnEmptyCellAndAnUnknownColumnNone)
{
    listed->tracks = {makeTrack(QStringLiteral("A"), kAll)};
    listed->reloadAllData();
    // The column is known but row 3 lies past the single track. This can happen when a list
    // shrinks before its table is reloaded, so the answer is a blank cell rather than a read past
    // the end.
    QWidget *beyond = listed->viewForTableColumn(songs(), QStringLiteral("SearchColumnSong"), 3);
    ASSERT_NE(beyond, nullptr);
    // Comparing the meta-objects asks for exactly the base class; a qobject_cast would also accept
    // a class derived from it.
    EXPECT_EQ(beyond->metaObject(), &SearchResultCell::staticMetaObject);
    EXPECT_EQ(static_cast<SearchResultCell *>(beyond)->musicItem(), nullptr);
    // One letter more than the real column name. Row 0 does exist, so the null comes from the
    // column alone.
    EXPECT_EQ(listed->viewForTableColumn(songs(), QStringLiteral("SearchColumnSongs"), 0), nullptr);
    EXPECT_EQ(listed->viewForTableColumn(songs(), QString(), 0), nullptr);
}

} // namespace
