// The main window: the toolbar's remote-client button and host menu, the now-playing bar in
// each player's state and in a scheme taken from album art, and the results area on each of
// its seven views.
#include "screenshots/Scene.h"

#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/NavigationTableView.h"
#include "app/RemoteClientLink.h"
#include "model/Album.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/TestPlayerController.h"
#include "remote/RemotePlayer.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "views/controls/SearchField.h"
#include "support/SetTrackPlayer.h"
#include "views/controls/iTunesVoteView.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

namespace {

const QSize kWindowSize(1100, 640);

// A link with a fixed state.
class FixedLink : public RemoteClientLink
{
public:
    FixedLink(QString server, QStringList hosts)
        : m_server(std::move(server))
        , m_hosts(std::move(hosts))
    {
    }
    QString clientHostName() const override { return m_server; }
    QStringList hostList() const override { return m_hosts; }
    void connectToHostName(const QString &) override {}
    void connectToSelf() override {}

private:
    QString m_server;
    QStringList m_hosts;
};

// A local player that has not answered yet (stopped, or busy opening a file): nothing of what
// it plays is known.
class SilentPlayer : public MusicPlayer
{
public:
    SilentPlayer()
        : MusicPlayer(MusicPlayerType::iTunes)
    {
    }
    TrackPtr getCurrentTrack() override { return nullptr; }
    std::optional<qint64> playerPosition() override { return std::nullopt; }
    std::optional<qint64> trackDuration() override { return std::nullopt; }
    bool stateKnown() override { return false; }
};

// A local player that plays a song and gives no volume (Totem 43 answers -1 at first).
class NoVolumePlayer : public SetTrackPlayer
{
public:
    using SetTrackPlayer::SetTrackPlayer;
    std::optional<int> answeredSoundVolume() override { return std::nullopt; }
};

struct BarState {
    std::optional<MusicPlayerType> player;
    // The player has not answered yet (a local player).
    bool silent = false;
    // The player answered, with no volume (a local player).
    bool noVolume = false;
    MusicItemSourceType remoteSource = MusicItemSourceType::iTunes;
    QString station;
    iTunesVoteCount stars = iTunesVoteCount::None;
    QString server;
    QStringList hosts;
    QImage art;
    MainWindowNavigationItemType view = MainWindowNavigationItemType::Search;
    // Typed into the search field and searched for as the user's Return does.
    QString searchTerm;
};

TrackPtr heroes()
{
    return Track::create(ItemSourceType::iTunes, QStringLiteral("1"), QStringLiteral("Heroes"),
                         QStringLiteral("\"Heroes\" (2017 Remaster)"), QStringLiteral("David Bowie"), 371, false, 3);
}

// The shipped views, but the Discover and Pandora views with the fixtures of their own
// pictures: neither asks a service for anything.
const MainStoryboard &picturedStoryboard()
{
    static const MainStoryboard storyboard = [] {
        MainStoryboard pictured = MainStoryboard::standard();
        pictured.registerViewController(QLatin1String(MainViewController::kDiscoverResultsIdentifier),
                                        picturedDiscoverView);
        pictured.registerViewController(QLatin1String(MainViewController::kPandoraResultsIdentifier),
                                        picturedPandoraView);
        return pictured;
    }();
    return storyboard;
}

// An album page: an album of the store whose songs are known.
void showAlbumPage()
{
    auto album = Album::create(ItemSourceType::iTunes | ItemSourceType::Spotify, QStringLiteral("low"),
                               QStringLiteral("Low"), QStringLiteral("David Bowie"), std::nullopt, false);
    album->setImage(picturedCover(QColor(0xb0, 0x5a, 0x2b)));
    QList<TrackPtr> tracks;
    const char *const names[] = {"Speed of Life", "Breaking Glass", "What in the World", "Sound and Vision",
                                 "Always Crashing in the Same Car", "Be My Wife", "A New Career in a New Town"};
    int number = 0;
    for (const char *name : names) {
        ++number;
        tracks << Track::create(ItemSourceType::iTunes | ItemSourceType::Spotify, QString::number(number),
                                QString::fromUtf8(name), QStringLiteral("Low"), QStringLiteral("David Bowie"),
                                150 + 11 * number, false, number);
    }
    album->setTracks(tracks);
    NotificationCenter::defaultCenter().post(QLatin1String(MainViewController::kShowTrackListViewNotification),
                                             {{QStringLiteral("album"), QVariant::fromValue(album)}});
}

// The local library the pictured search reads: a few albums of one artist.
std::shared_ptr<const LibrarySongList> picturedLibrary()
{
    const struct {
        const char *title;
        const char *album;
        int number;
    } songs[] = {
        {"Heroes", "\"Heroes\"", 3},       {"Sons of the Silent Age", "\"Heroes\"", 4},
        {"Sound and Vision", "Low", 4},     {"Be My Wife", "Low", 6},
        {"Life on Mars?", "Hunky Dory", 4}, {"Changes", "Hunky Dory", 1},
        {"Starman", "The Rise and Fall of Ziggy Stardust", 4},
    };
    QList<MusicLibraryItem> items;
    quint64 id = 0x1000;
    for (const auto &song : songs) {
        MusicLibraryItem item;
        item.title = QString::fromUtf8(song.title);
        item.artistName = item.albumArtist = QStringLiteral("David Bowie");
        item.albumTitle = QString::fromUtf8(song.album);
        item.kind = QStringLiteral("MPEG audio file");
        item.location = QStringLiteral("file:///music/David%20Bowie/") + QString::number(id) + QStringLiteral(".mp3");
        item.persistentID = ++id;
        item.hasPersistentID = true;
        item.totalTime = 240000;
        item.trackNumber = song.number;
        items << item;
    }
    return std::make_shared<const LibrarySongList>(items);
}

// The search the user starts: the term typed into the toolbar's field and Return pressed, the
// search controller reading the pictured library (the catalogues are on a closed local port
// and answer nothing). Waits, bounded, for the search's end.
void runSearch(MainWindow *window, const QString &term)
{
    UserDefaults::standard().registerDefaults({{QStringLiteral("Enable iTunes"), true}});
    SearchController &search = SearchController::sharedController();
    search.setLibraryLoader(&picturedLibrary);
    bool finished = false;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const quint64 token = center.addObserver(window, QLatin1String(SearchController::kFinishedNotification),
                                             [&finished](const Notification &) { finished = true; });
    window->toolbarSearchField()->setText(term);
    emit window->toolbarSearchField()->returnPressed();
    QElapsedTimer waited;
    waited.start();
    while (!finished && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    center.removeObserver(token);
    QCoreApplication::processEvents();
}

MainWindow *mainWindow(const BarState &state)
{
    auto *window = new MainWindow(std::make_unique<FixedLink>(state.server, state.hosts));
    MainViewController *controller = window->mainViewController();
    auto *playback = new TestPlayerController(false);
    playback->setParent(window);
    playback->killAllTimers();
    controller->setPlayerController(playback);

    const TrackPtr track = state.player && !state.silent ? heroes() : nullptr;
    if (state.player == MusicPlayerType::Remote) {
        auto remote = std::make_shared<RemotePlayer>();
        remote->setRemoteSource(state.remoteSource);
        playback->setRemotePlayer(remote);
        playback->switchToPlayer(remote);
    } else if (state.silent) {
        playback->switchToPlayer(std::make_shared<SilentPlayer>());
        playback->setPositionShown(window, true);
    } else if (state.noVolume) {
        playback->switchToPlayer(std::make_shared<NoVolumePlayer>(*state.player, track));
    } else if (state.player) {
        playback->switchToPlayer(std::make_shared<SetTrackPlayer>(*state.player, track));
    }
    playback->setCurrentTrack(track);
    playback->setCurrentVolume(64);
    if (track) {
        playback->setCurrentTrackDuration(371);
        playback->setCurrentPlayerPosition(83);
        playback->setCurrentPlayState(0);
    }
    if (!state.station.isNull())
        playback->setPandoraStationName(state.station);
    if (!state.art.isNull()) {
        auto *scheme = new BackgroundSchemeController([image = state.art] { return image; },
                                                      [](std::function<void()> run) { run(); }, window);
        scheme->getNewScheme();
        QCoreApplication::sendPostedEvents();
        controller->setSchemeController(scheme);
        // The program's list follows the shared scheme, which is this window's; here the
        // window's scheme is one of the picture's own, so the list is pointed at it.
        controller->navigationTableView()->setControlColorSource([scheme] { return scheme->controlColor(); });
        controller->navigationTableView()->updateBackgroundScheme();
        playback->setCurrentAlbumArt(state.art);
        controller->updateBackgroundScheme();
        controller->updateAlbumArt();
    }
    controller->updateTrackInfo();
    controller->updatePlayState();
    controller->updateVolumeUI();
    controller->updateTrackButton();
    if (state.stars != iTunesVoteCount::None)
        controller->itunesVoteView()->setCurrentVote(state.stars);
    window->updateServerStateItems();
    MainStoryboard::install(&picturedStoryboard());
    if (state.view == MainWindowNavigationItemType::MyLikes)
        usePicturedFavorites();
    if (!state.searchTerm.isEmpty())
        runSearch(window, state.searchTerm);
    if (state.view == MainWindowNavigationItemType::TrackList)
        showAlbumPage();
    else if (state.view != MainWindowNavigationItemType::Search)
        controller->selectedNavigationItem(state.view);
    MainStoryboard::install(nullptr);
    return window;
}

Scene windowScene(const QString &name, BarState state)
{
    return {name, kWindowSize, [state] { return mainWindow(state); }};
}

// The window with its host menu open, drawn where the window asks for it.
QWidget *hostMenuPicture()
{
    BarState state;
    state.player = MusicPlayerType::Remote;
    state.server = QStringLiteral("Study iMac");
    state.hosts = {QStringLiteral("Living Room"), QStringLiteral("Study iMac"), QStringLiteral("Tom & Jerry's Laptop")};
    std::unique_ptr<MainWindow> window(mainWindow(state));
    window->resize(kWindowSize);
    window->show();
    QCoreApplication::processEvents();
    window->triangleButtonSelected();
    QCoreApplication::processEvents();
    QImage picture = window->grab().toImage();
    if (QMenu *menu = window->remoteClientMenu()) {
        const QImage menuImage = menu->grab().toImage();
        QPainter painter(&picture);
        const QPoint at = window->mapFromGlobal(window->remoteClientMenuOrigin());
        painter.drawImage(QRect(at, menu->size()), menuImage);
        menu->close();
    }
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    return label;
}

BarState onView(MainWindowNavigationItemType view)
{
    BarState state;
    state.view = view;
    return state;
}

} // namespace

QList<Scene> mainWindowScenes()
{
    using P = MusicPlayerType;
    BarState none;
    BarState itunes;
    itunes.player = P::iTunes;
    itunes.stars = iTunesVoteCount::Four;
    itunes.hosts = {QStringLiteral("Living Room")};
    BarState pandora;
    pandora.player = P::Pandora;
    pandora.station = QStringLiteral("Bowie Radio");
    BarState linked;
    linked.player = P::Remote;
    linked.server = QStringLiteral("Study iMac");
    linked.hosts = {QStringLiteral("Study iMac")};
    BarState artScheme;
    artScheme.player = P::Spotify;
    artScheme.art = pictureArt(QColor(0x1d, 0x3b, 0x5a), QColor(0x0b, 0x15, 0x24), QColor(0xe8, 0xb4, 0x4a));
    BarState silent;
    silent.player = P::iTunes;
    silent.silent = true;
    BarState noVolume;
    noVolume.player = P::iTunes;
    noVolume.noVolume = true;
    BarState searched = onView(MainWindowNavigationItemType::Search);
    searched.searchTerm = QStringLiteral("Bowie");
    // A dark cover with a pale figure: the scheme's control colour is near white, and the
    // navigation titles, on the list's light backdrop, are darkened until they read there.
    BarState darkArt;
    darkArt.player = P::Spotify;
    darkArt.art = pictureArt(QColor(0x14, 0x12, 0x18), QColor(0x05, 0x05, 0x08), QColor(0xe6, 0xe0, 0xd2));
    return {
        windowScene(QStringLiteral("main-window-no-player"), none),
        windowScene(QStringLiteral("main-window-itunes-four-stars"), itunes),
        windowScene(QStringLiteral("main-window-player-not-answered"), silent),
        windowScene(QStringLiteral("main-window-volume-not-known"), noVolume),
        windowScene(QStringLiteral("main-window-pandora-station"), pandora),
        windowScene(QStringLiteral("main-window-linked"), linked),
        windowScene(QStringLiteral("main-window-album-art-scheme"), artScheme),
        windowScene(QStringLiteral("main-window-dark-art-scheme"), darkArt),
        {QStringLiteral("main-window-host-menu"), kWindowSize, hostMenuPicture},
        windowScene(QStringLiteral("main-window-search"), searched),
        windowScene(QStringLiteral("main-window-discover"), onView(MainWindowNavigationItemType::Discover)),
        windowScene(QStringLiteral("main-window-new-releases"), onView(MainWindowNavigationItemType::NewReleases)),
        windowScene(QStringLiteral("main-window-top-albums"), onView(MainWindowNavigationItemType::TopAlbums)),
        windowScene(QStringLiteral("main-window-my-likes"), onView(MainWindowNavigationItemType::MyLikes)),
        windowScene(QStringLiteral("main-window-pandora"), onView(MainWindowNavigationItemType::Pandora)),
        windowScene(QStringLiteral("main-window-track-list"), onView(MainWindowNavigationItemType::TrackList)),
    };
}
