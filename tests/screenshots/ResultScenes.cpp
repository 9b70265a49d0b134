// The header rows, the Pandora rows and the search results page in its states.

#include "screenshots/Scene.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "search/SearchController.h"
#include "views/cells/FavoriteHeartButton.h"
#include "views/cells/MainSearchResultSongCell.h"
#include "views/cells/PandoraItemMainCell.h"
#include "views/cells/PandoraItemMainHeaderCell.h"
#include "views/cells/SearchHeaderCell.h"
#include "views/cells/SearchResultPandoraCell.h"
#include "views/cells/TrackListHeaderCell.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MolloLoadingView.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/results/SearchResultsViewController.h"
#include "views/results/TrackListViewController.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// All three sources together, for tracks and albums that every service offers.
const ItemSourceType kAll = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;

// Names are read as Latin-1, so this suits plain ASCII only; pageScene() builds its own stations
// from UTF-8 because "Björk Radio" would come out garbled here. All stations share one id and
// differ by name alone.
PandoraItemPtr station(const char *name)
{
    return std::make_shared<PandoraItem>(QStringLiteral("id"), QLatin1String(name));
}

// Returns a light grey widget and hands its column layout back through the argument; the widget
// owns the layout. Margins and gaps add to the rows' own heights: three rows take 2 + 2 * 2 = 6
// pixels more, four rows 2 + 3 * 2 = 8.
QWidget *whiteColumn(QVBoxLayout *&layout)
{
    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    root->setPalette(QPalette(QColor(0xec, 0xec, 0xec)));
    layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(2);
    return root;
}

// One header of each kind in a column. The two sortable ones point their arrows in opposite
// directions, so both drawings are seen in one picture.
Scene headersScene()
{
    return {QStringLiteral("row-headers"), QSize(900, 3 * 32), [] {
                QVBoxLayout *layout = nullptr;
                QWidget *root = whiteColumn(layout);
                auto *songs = new SearchHeaderCell(root);
                songs->artistButton()->setArrowType(HoverTextButtonArrowType::Down);
                // A fixed height keeps the column from stretching the header to fill the picture.
                songs->setFixedHeight(SearchHeaderCell::kHeight);
                layout->addWidget(songs);
                auto *pandora = new PandoraItemMainHeaderCell(root);
                pandora->nameButton()->setArrowType(HoverTextButtonArrowType::Up);
                pandora->setFixedHeight(PandoraItemMainHeaderCell::kHeight);
                layout->addWidget(pandora);
                auto *trackList = new TrackListHeaderCell(root);
                trackList->setNameLabelLeadingConstraint(120);
                trackList->setFixedHeight(TrackListHeaderCell::kHeight);
                layout->addWidget(trackList);
                return root;
            }};
}

// The Pandora row kinds under each other: a plain one, a highlighted saved station, a name too
// long for its row and the narrower panel cell.
Scene pandoraRowsScene()
{
    return {QStringLiteral("row-pandora"), QSize(460, 4 * 42), [] {
                usePicturedPlayback();
                QVBoxLayout *layout = nullptr;
                QWidget *root = whiteColumn(layout);
                // The layout pointer is captured by value, so this must come after whiteColumn()
                // has filled it in; captured earlier it would still be null.
                const auto add = [layout](PandoraPlayCell *row, const char *name, bool highlighted) {
                    row->fill(station(name));
                    row->setHighlighted(highlighted);
                    row->setFixedHeight(SearchResultCell::kRowHeight);
                    layout->addWidget(row);
                };
                add(new PandoraItemMainCell(root), "Radiohead Radio", false);
                add(new PandorSavedStationCell(root), "Today's Hits (Holiday)", true);
                add(new PandoraItemMainCell(root),
                    "A station named after an artist whose name goes on and on past the row", false);
                // Kept in a variable because its width is narrowed after it is added: 340 of the
                // picture's 460 pixels.
                auto *panel = new SearchResultPandoraCell(root);
                add(panel, "Panel: Arcade Fire Radio with a long name", false);
                panel->setFixedWidth(340);
                return root;
            }};
}

// Makes any number of tracks by going round the tables below. Names repeat after 12 and sources
// after 4, while track numbers run on from 1: the 14th track (i = 13) has the name and source of
// the second but number 14. A count of zero gives an empty list. Each name row is title, artist,
// album.
QList<TrackPtr> pictureTracks(int count)
{
    static const char *const names[][3] = {
        {"Midnight City", "M83", "Hurry Up, We're Dreaming"},
        {"A song title far too long for its column to hold in full", "An artist with a long name as well",
         "And an album name that goes on"},
        {"Reckoner", "Radiohead", "In Rainbows"},
        {"Wake Up", "Arcade Fire", "Funeral"},
        {"Teardrop", "Massive Attack", "Mezzanine"},
        {"Bloodbuzz Ohio", "The National", "High Violet"},
        {"Holocene", "Bon Iver", "Bon Iver"},
        {"Archangel", "Burial", "Untrue"},
        {"Two Weeks", "Grizzly Bear", "Veckatimest"},
        {"Lua", "Bright Eyes", "I'm Wide Awake, It's Morning"},
        {"Cellophane", "FKA twigs", "Magdalene"},
        {"Hyperballad", "Björk", "Post"},
    };
    // Neighbouring rows differ in their sources, so a few tracks are enough to show each mix. The
    // fourth track, for one, is on Rdio alone.
    const ItemSourceType types[] = {kAll, ItemSourceType::Spotify, ItemSourceType::iTunes | ItemSourceType::Spotify,
                                    ItemSourceType::Rdio};
    QList<TrackPtr> tracks;
    for (int i = 0; i < count; ++i) {
        // The 12 is the number of rows in the table and the 4 below the number of source mixes.
        // Both have to follow their tables: too large reads past the end, too small leaves entries
        // out.
        const auto &name = names[i % 12];
        // Album comes before artist in this call, the reverse of the table's order. The title
        // doubles as the second argument, so tracks repeated beyond 12 share it too.
        tracks << Track::create(types[i % 4], QLatin1String(name[0]), QString::fromUtf8(name[0]),
                                QString::fromUtf8(name[2]), QString::fromUtf8(name[1]), 200, false, i + 1);
    }
    return tracks;
}

// Makes any number of albums from six names and four cover colours. Names come round again from
// the seventh album on, but the running number passed as a string still tells the copies apart:
// the first is "0", the seventh "6".
QList<AlbumPtr> pictureAlbums(int count)
{
    static const char *const names[][2] = {
        {"Hurry Up, We're Dreaming", "M83"}, {"In Rainbows", "Radiohead"}, {"Funeral", "Arcade Fire"},
        {"An album name far longer than a tile", "Someone"}, {"Mezzanine", "Massive Attack"},
        {"High Violet", "The National"},
    };
    const QColor colors[] = {QColor(0x2b, 0x4c, 0x7e), QColor(0x8a, 0x2b, 0x3c), QColor(0x6b, 0x4a, 0x2b),
                             QColor(0x3c, 0x6e, 0x47)};
    QList<AlbumPtr> albums;
    for (int i = 0; i < count; ++i) {
        const auto &name = names[i % 6];
        auto album = Album::create(kAll, QString::number(i), QLatin1String(name[0]), QLatin1String(name[1]),
                                   std::nullopt, false);
        // Every fifth album shows the shared artwork image instead of a coloured cover. Of six
        // albums that is only i = 4, "Mezzanine"; of twelve also i = 9, the one with the long
        // name. The album after a gap simply goes on with its own colour: i = 5 takes colors[1].
        album->setImage(i % 5 == 4 ? MusicItem::sharedAlbumArtworkImage() : picturedCover(colors[i % 4]));
        albums << album;
    }
    return albums;
}

// The states of the search page. Empty has had no search at all, while NoResults has had one
// finish with nothing found.
enum class Page { Empty, Loading, NoResults, OnlyAlbums, Full };

// The size is captured as well as stored in the scene, so that the view is laid out at the size of
// its picture.
Scene pageScene(const QString &name, QSize size, Page page)
{
    return {name, size, [page, size] {
                usePicturedPlayback();
                SearchController &search = SearchController::sharedController();
                // The search controller is shared by all pictures, so results and sort order left
                // by the one before are cleared before the new view is built.
                search.setSearchResults({}, {}, {});
                search.setTrackSort(std::nullopt, std::nullopt);
                auto *view = new SearchResultsViewController;
                view->resize(size);
                view->show();
                // The view is up before the switch posts anything, so that it is there to receive
                // the notifications.
                QCoreApplication::processEvents();
                NotificationCenter &center = NotificationCenter::defaultCenter();
                switch (page) {
                case Page::Empty:
                    break;
                case Page::Loading:
                    search.clearSearchResults(true);
                    view->loadingView()->updateFrames();
                    break;
                // The results are still the empty lists set above; the notification alone makes
                // the difference from Empty.
                case Page::NoResults:
                    center.post(QLatin1String(SearchController::kFinishedNotification));
                    break;
                case Page::OnlyAlbums:
                    // The results go in before the finished notification, so that whoever answers
                    // it finds them. Six albums show each name once.
                    search.setSearchResults({}, pictureAlbums(6), {});
                    center.post(QLatin1String(SearchController::kFinishedNotification));
                    break;
                // Twelve tracks use every name once, twelve albums every name twice, and eleven
                // stations go beside them. The sort by artist comes after the notification, once
                // there are rows to sort.
                case Page::Full: {
                    QList<PandoraItemPtr> stations;
                    for (const char *name : {"M83 Radio", "Radiohead Radio", "Arcade Fire Radio",
                                             "A station whose name is far too long to show in its row at all",
                                             "Massive Attack Radio", "The National Radio", "Bon Iver Radio",
                                             "Burial Radio", "Grizzly Bear Radio", "Björk Radio", "FKA twigs Radio"})
                        stations << std::make_shared<PandoraItem>(QStringLiteral("id"), QString::fromUtf8(name));
                    search.setSearchResults(pictureTracks(12), pictureAlbums(12), stations);
                    center.post(QLatin1String(SearchController::kFinishedNotification));
                    view->searchHeaderArtistSelected();
                    break;
                }
                }
                // Lets the changes made in the switch reach the tables before their rows are
                // looked up.
                QCoreApplication::processEvents();
                if (page == Page::Full) {
                    // The cast gives null if the row holds no such cell, and the heart is then
                    // left alone.
                    if (auto *row = qobject_cast<MainSearchResultSongCell *>(
                            view->searchResultTrackTable()->viewAtRow(1))) {
                        row->favoriteButton()->setChecked(true);
                        row->favoriteButton()->setVisible(true);
                    }
                    // The pointer is put on last, over the sorted rows. The two tables are marked
                    // separately, and the track row chosen is not the one with the heart, so both
                    // can be told apart.
                    view->mouseOverRow(3, view->searchResultTrackTable());
                    view->mouseOverRow(1, view->searchResultPandoraTable());
                }
                return view;
            }};
}

// The variations of the album page. Each changes one thing about the same album, except
// Unnumbered, which brings an album and tracks of its own.
enum class AlbumPage { TwoDiscs, MissingArt, LongTitles, NoService, SpotifyOnly, Unnumbered };

// The album page, the album kept alive by the picture for as long as it is shown.
Scene trackListScene(const QString &name, AlbumPage kind)
{
    return {name, QSize(900, 640), [kind] {
                // The playable services are chosen before any track, album or view is made, so the
                // page is built under them from the start.
                if (kind == AlbumPage::NoService)
                    usePicturedPlayback(ItemSourceType::None);
                else if (kind == AlbumPage::SpotifyOnly)
                    usePicturedPlayback(ItemSourceType::Spotify);
                else
                    usePicturedPlayback();
                const bool longNames = kind == AlbumPage::LongTitles;
                QList<TrackPtr> tracks = pictureTracks(9);
                // Replaces the nine tracks by nine with long titles, all on every source, so only
                // the length of the text is on trial.
                if (longNames) {
                    tracks.clear();
                    for (int i = 0; i < 9; ++i)
                        tracks << Track::create(kAll, QString::number(i),
                                                QStringLiteral("A track title that runs on and on well beyond the "
                                                               "width of any album page row, part %1")
                                                    .arg(i + 1),
                                                QStringLiteral("Album"), QStringLiteral("Artist"), 200, false, i + 1);
                }
                if (kind == AlbumPage::Unnumbered) {
                    // A library album whose skits carry no track number: they come first, unnumbered.
                    tracks.clear();
                    // Zero stands for no track number. Three such songs come ahead of numbers 1 to
                    // 3, and two of them share a title.
                    const std::pair<const char *, int> songs[] = {{"Skit", 0},       {"Skit", 0},       {"Interlude", 0},
                                                                  {"Intro", 1},      {"First Half", 2}, {"Second Half", 3}};
                    // The list's size is read before the new track is appended, so the second
                    // arguments run from "0" to "5" and keep the two skits distinct.
                    for (const auto &[title, number] : songs)
                        tracks << Track::create(ItemSourceType::iTunes, QString::number(tracks.size()),
                                                QString::fromUtf8(title), QStringLiteral("Skit Tape"),
                                                QStringLiteral("Skit Crew"), 200, false, number);
                }
                const bool unnumbered = kind == AlbumPage::Unnumbered;
                // The album's source, name and artist follow the tracks chosen above: iTunes only
                // for the skit tape, all three sources otherwise.
                auto album = Album::create(
                    unnumbered ? ItemSourceType::iTunes : kAll, QStringLiteral("album"),
                    longNames    ? QStringLiteral("An album name so long that the page header has to cut it short "
                                                  "somewhere near the end")
                    : unnumbered ? QStringLiteral("Skit Tape")
                                 : QStringLiteral("Hurry Up, We're Dreaming"),
                    longNames    ? QStringLiteral("An artist whose name is long as well, with a band after it and more")
                    : unnumbered ? QStringLiteral("Skit Crew")
                                 : QStringLiteral("M83"),
                    std::nullopt, false);
                // Only the album's disc number changes for TwoDiscs; its tracks are the same nine
                // as on the plain page.
                album->setDiscNumber(kind == AlbumPage::TwoDiscs ? 2 : 1);
                // MissingArt sets no image at all, unlike pictureAlbums(), which sets the shared
                // one.
                if (kind != AlbumPage::MissingArt)
                    album->setImage(picturedCover(QColor(0x2b, 0x4c, 0x7e)));
                // The album is complete before the view gets it, so the page is filled in one go.
                album->setTracks(tracks);
                auto *view = new TrackListViewController;
                // The connection holds the album until the view goes.
                QObject::connect(view, &QObject::destroyed, [album] {});
                view->setAlbum(album);
                view->resize(900, 640);
                view->show();
                QCoreApplication::processEvents();
                view->mouseOverRow(2, view->trackListTable());
                // Playback is shared by all pictures, so the default services are put back for
                // whatever is built next. This has to stay behind the show and the event run
                // above, which lay the page out under the chosen services.
                usePicturedPlayback();
                return view;
            }};
}

} // namespace

// Every Page and AlbumPage value appears once. The full results page is much taller than the
// others, to make room for twelve tracks, twelve albums and eleven stations.
QList<Scene> resultScenes()
{
    return {
        headersScene(),
        pandoraRowsScene(),
        pageScene(QStringLiteral("search-results-empty"), QSize(900, 500), Page::Empty),
        pageScene(QStringLiteral("search-results-loading"), QSize(900, 500), Page::Loading),
        pageScene(QStringLiteral("search-results-none"), QSize(900, 500), Page::NoResults),
        pageScene(QStringLiteral("search-results-albums"), QSize(1000, 700), Page::OnlyAlbums),
        pageScene(QStringLiteral("search-results-full"), QSize(1100, 1720), Page::Full),
        trackListScene(QStringLiteral("track-list-two-discs"), AlbumPage::TwoDiscs),
        trackListScene(QStringLiteral("track-list-missing-art"), AlbumPage::MissingArt),
        trackListScene(QStringLiteral("track-list-long-titles"), AlbumPage::LongTitles),
        trackListScene(QStringLiteral("track-list-no-service"), AlbumPage::NoService),
        // Only Spotify plays: iTunes and Spotify tracks keep a gap before their Spotify icon by
        // their types, and their titles still keep the icons' gap after it.
        trackListScene(QStringLiteral("track-list-spotify-only"), AlbumPage::SpotifyOnly),
        trackListScene(QStringLiteral("track-list-unnumbered-songs"), AlbumPage::Unnumbered),
    };
}
