// The tray item's view and the drop-down panel.

#include "screenshots/Scene.h"

#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/DesktopColorScheme.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/SetTrackPlayer.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ColoredView.h"
#include "views/controls/ImageButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/MouseOverTableView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/VolumeSlider.h"
#include "views/controls/iTunesVoteView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QDBusConnection>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

// A desktop that prefers one scheme, whatever the session says.
class FixedColorScheme : public DesktopColorScheme
{
public:
    explicit FixedColorScheme(bool dark)
        : DesktopColorScheme(QDBusConnection(QString()))
        , m_dark(dark)
    {
    }
    // Fixed at construction, so the pictures come out the same on a light and on a dark desktop.
    bool isDark() const override { return m_dark; }

private:
    bool m_dark;
};

// Side of the square icon slot. The status item pictures are 22 + 142 = 164 wide and 22 high,
// which leaves the 142 for the text.
constexpr int kSlot = 22;
// Each bar colour serves both as the view's own background and as the scene's backdrop, so no edge
// shows between the two.
const QColor kLightBar(0xec, 0xec, 0xec);
const QColor kDarkBar(0x2b, 0x2b, 0x2b);

Scene statusItemScene(const QString &name, bool dark, const QString &text)
{
    return {name, QSize(kSlot + 142, kSlot), [dark, text] {
                // Both schemes are static because the view is handed a pointer to one of them and
                // outlives this call.
                static FixedColorScheme light(false);
                static FixedColorScheme darkScheme(true);
                UserDefaults::standard().registerDefaults({{QStringLiteral("Artist/Song Menu Bar"), true}});
                // Rendered at 44 pixels, twice the slot, because the renderer draws scenes at
                // twice their size and a 22-pixel icon would be blurred.
                const QImage icon = QIcon(QStringLiteral(":/icons/trovine.svg")).pixmap(kSlot * 2, kSlot * 2).toImage();
                auto *view = new StatusItemView(QRect(0, 0, kSlot, kSlot), icon, icon, dark ? &darkScheme : &light);
                // The view replaces what lies under it with its own colour: the bar's here.
                view->setBackgroundColor(dark ? kDarkBar : kLightBar);
                view->setScrollingString(text);
                QCoreApplication::processEvents(); // the queued scroll start sets the text
                // Comes after the events are processed, so that the frame is worked out with the
                // text already set.
                view->updateStatusItemFrame();
                return view;
            },
            dark ? kDarkBar : kLightBar};
}

// The panel over result lists of its own in place of a search's.
class PicturedPanel : public PanelViewController
{
public:
    // The counts are those of songs, albums and stations, in that order. None may exceed 3, since
    // each indexes a fixture array of three entries and no check is made.
    PicturedPanel(QWidget *parent, std::array<qsizetype, 3> counts)
        : PanelViewController(parent)
    {
        // Replaces the host discovery with one that does nothing, so that making a panel for a
        // picture does not go looking for servers.
        setHostDiscovery([] {});
        usePicturedPlayback();
        const ItemSourceType all = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;
        const struct {
            const char *name;
            ItemSourceType types;
        } songs[] = {{"Jóga", all},
                     {"Hunter", ItemSourceType::Spotify | ItemSourceType::Rdio},
                     {"Bachelorette", ItemSourceType::Spotify}};
        // The row gives both the second argument and the last one, a track number counted from
        // one: row 0 passes "0" and 1.
        for (qsizetype row = 0; row < counts[0]; ++row)
            m_tracks.append(Track::create(songs[row].types, QString::number(row), QString::fromUtf8(songs[row].name),
                                          QStringLiteral("Homogenic"), QStringLiteral("Björk"), 300, false, row + 1));
        const struct {
            const char *name;
            // The third album has an empty mask and an invalid colour, so it shows a row with
            // neither a service nor a cover.
            ItemSourceType types;
            quint64 disc;
            QColor art;
        } albums[] = {{"Homogenic", all, 1, QColor(0x2b, 0x4c, 0x7e)},
                      {"Vespertine", ItemSourceType::iTunes, 2, QColor(0x8a, 0x2b, 0x3c)},
                      {"Debut", ItemSourceType(), 1, QColor()}};
        for (qsizetype row = 0; row < counts[1]; ++row) {
            // The album names are plain ASCII, so Latin-1 will do. Songs and stations contain
            // accented letters and go through fromUtf8 instead.
            auto album = Album::create(albums[row].types, QString::number(row), QLatin1String(albums[row].name),
                                       QStringLiteral("Björk"), std::nullopt, false);
            album->setDiscNumber(albums[row].disc);
            if (albums[row].art.isValid()) {
                QImage art(88, 88, QImage::Format_RGB32);
                art.fill(albums[row].art);
                album->setImage(art);
            }
            m_albums.append(album);
        }
        const char *stations[] = {"Björk Radio", "Sigur Rós Radio", "Icelandic Pop Radio"};
        for (qsizetype row = 0; row < counts[2]; ++row)
            m_stations.append(std::make_shared<PandoraItem>(QString::number(row), QString::fromUtf8(stations[row])));
        // Must come last in this constructor. The lists are full by now, and the overrides below
        // take effect in this body, whereas during the base constructor virtual calls would not
        // reach them.
        reloadAllData();
    }

protected:
    // These three overrides put the fixture lists in the place of a search's results; each returns
    // its member as the constructor filled it.
    QList<std::shared_ptr<Track>> topSearchTracks() const override { return m_tracks; }
    QList<std::shared_ptr<Album>> topSearchAlbums() const override { return m_albums; }
    QList<std::shared_ptr<PandoraItem>> topSearchPandora() const override { return m_stations; }

private:
    QList<std::shared_ptr<Track>> m_tracks;
    QList<std::shared_ptr<Album>> m_albums;
    QList<std::shared_ptr<PandoraItem>> m_stations;
};

enum class PanelScheme { Default, AlbumArt };
// What plays, as the redraws would show it.
enum class NowPlaying { Music, NoTrack, ITunesStars, ITunesLongNames, PandoraStation, RemoteServer };
// The link button's state.
enum class LinkState { None, Local, Connected };

// Filled by position or by field name, so the order of the fields matters in both cases: named
// ones must follow the declaration. The entry Loading, zero counts, Default, true, 40 describes a
// panel that opens upward with an offset of 40.
struct PanelPicture {
    PanelDisplayState state = PanelDisplayState::None;
    std::array<qsizetype, 3> counts{0, 0, 0};
    PanelScheme scheme = PanelScheme::Default;
    bool opensUpward = false;
    qreal offset = 0;
    NowPlaying playing = NowPlaying::Music;
    LinkState link = LinkState::None;
};

void showNowPlaying(PanelViewController *panel, NowPlaying playing)
{
    // Leaves the panel exactly as it was constructed, which is what it shows with no track.
    if (playing == NowPlaying::NoTrack)
        return;
    panel->trackLabel()->setText(QStringLiteral("Jóga"));
    panel->artistLabel()->setText(QStringLiteral("Björk"));
    panel->albumLabel()->setText(QStringLiteral("Homogenic"));
    // Set whatever plays, but the label is shown explicitly just in the station case below.
    panel->pandoraArtistLabel()->setText(QStringLiteral("Björk"));
    panel->trackPositionButton()->setText(QStringLiteral("1:42"));
    panel->favoriteButton()->setChecked(true);
    panel->playButton()->setChecked(false);
    QImage art(160, 160, QImage::Format_RGB32);
    art.fill(QColor(0x2b, 0x4c, 0x7e));
    panel->albumArtView()->setImage(art);
    // The texts, art and buttons above are common to all that play; the cases add or replace what
    // differs. Music needs nothing more and ends in the default.
    switch (playing) {
    case NowPlaying::ITunesStars:
        panel->itunesVoteView()->show();
        panel->itunesVoteView()->setCurrentVote(iTunesVoteCount::Four);
        break;
    case NowPlaying::ITunesLongNames:
        // The artist and album lines end, shortened, before the stars.
        panel->artistLabel()->setText(QStringLiteral("Björk, the Brodsky Quartet and the Icelandic Choir"));
        panel->albumLabel()->setText(QStringLiteral("Homogenic (Deluxe Edition, Remastered and Expanded)"));
        panel->itunesVoteView()->show();
        panel->itunesVoteView()->setCurrentVote(iTunesVoteCount::Three);
        break;
    case NowPlaying::PandoraStation:
        // A station swaps labels: its own name and artist labels are shown, and the ordinary
        // artist and album labels are hidden so that both sets do not appear together.
        panel->pandoraStationLabel()->setText(QStringLiteral("Björk Radio"));
        panel->pandoraStationLabel()->show();
        panel->pandoraArtistLabel()->show();
        panel->artistLabel()->hide();
        panel->albumLabel()->hide();
        panel->pandoraVoteView()->show();
        panel->pandoraVoteView()->setCurrentVote(PandoraVoteView::PandoraVoteType::Up);
        break;
    case NowPlaying::RemoteServer:
        panel->itunesVoteView()->show();
        // The vote view is shown with no stars given, unlike the two iTunes cases with four and
        // three.
        panel->itunesVoteView()->setCurrentVote(iTunesVoteCount::None);
        break;
    default:
        break;
    }
}

// The link as the pictures assume it: two servers found on a network of the renderer's own,
// this machine linked to one of them or to none.
void showLink(PanelViewController *panel, LinkState state)
{
    // Static because the shared controller is given its address and keeps being used from scene to
    // scene.
    static FakeBonjourRegistry network;
    // Tells whether the registry is attached at the moment, not whether it ever was: a picture
    // without a link detaches it and resets this.
    static bool announced = false;
    SocketController &link = SocketController::sharedController();
    if (state != LinkState::None && !announced) {
        announced = true;
        const QString type = QLatin1String(SocketConnection::kServiceType);
        link.setBonjour(&network);
        network.announce({{QStringLiteral("Attic"), type, 1}, {QStringLiteral("Studio"), type, 2}});
        link.discoverHosts();
        // The discovery does not deliver its hosts at once, so this waits until both servers are
        // listed before the panel reads them.
        EventWait::until([&link] { return link.hostList().size() == 2; });
    }
    // The controller is shared by all scenes, so a picture without a link has to undo what an
    // earlier one set up. The next linked picture then goes through the block above again.
    if (state == LinkState::None && announced) {
        announced = false;
        link.setBonjour(nullptr);
    }
    // Local and Connected both have the two servers to choose from; what sets them apart is this
    // name, which is cleared again for a panel that is not linked.
    link.setClientHostName(state == LinkState::Connected ? QStringLiteral("Studio") : QString());
    panel->updateServerStateItems();
}

// The run's controller, which the panel reads, with a local player in control whose volume is
// known (no player has no volume to show); its timers stopped, so that nothing changes while
// the pictures are drawn.
void usePanelPlayback()
{
    PlayerController &playback = PlayerController::sharedController();
    // The first panel picture installs the player and later ones find it active, so the set-up is
    // done once per run.
    if (playback.activePlayer())
        return;
    playback.killAllTimers();
    playback.switchToPlayer(std::make_shared<SetTrackPlayer>(MusicPlayerType::iTunes, nullptr));
}

Scene panelScene(const QString &name, const PanelPicture &picture)
{
    // The height follows the state: the scene is sized from a panel laid out the same way.
    PanelWindow measure;
    // The measuring panel is built with the same counts as the pictured one and belongs to the
    // window on the stack, which deletes it when this function returns.
    auto *measured = new PicturedPanel(&measure, picture.counts);
    measure.setContentView(measured);
    measured->updatePanelDisplayState(picture.state);
    // Read after the display state is applied, as the state decides the height.
    const int height = int(measured->constraints().windowHeight());
    // Everything is captured by value: the picture description is often a temporary, and the panel
    // is made long after it is gone.
    return {name, QSize(PanelWindow::kWidth, height), [=] {
                usePanelPlayback();
                auto *window = new PanelWindow;
                auto *panel = new PicturedPanel(window, picture.counts);
                window->setContentView(panel);
                // The triangle's place reaches the panel as a notification, so it is posted after
                // the panel exists; one made later would not hear it.
                NotificationCenter::defaultCenter().post(
                    QStringLiteral("Update Triangle Constraint"),
                    {{QStringLiteral("offset"), picture.offset}, {QStringLiteral("opensUpward"), picture.opensUpward},
                     {QStringLiteral("atIcon"), true}});
                showNowPlaying(panel, picture.playing);
                panel->volumeSlider()->setValue(60);
                // The colours are given directly instead of being derived from art by a scheme
                // controller, so these pictures depend on no colour analysis.
                if (picture.scheme == PanelScheme::AlbumArt) {
                    // The colours an album-art scheme gives: a dark background, light text.
                    panel->controlsBackgroundView()->setBackgroundColor(QColor(0x2d, 0x3e, 0x50));
                    panel->applyControlColor(QColor(0xf4, 0xe3, 0xc1));
                }
                showLink(panel, picture.link);
                // The same call as on the measuring panel, made once the content is in place, so
                // that the layout matches the height worked out above.
                panel->updatePanelDisplayState(picture.state);
                return window;
            },
            QColor(0x5a, 0x6b, 0x7d)};
}

// The link button's menu as it opens from the panel, on its own.
Scene linkMenuScene(const QString &name, LinkState state)
{
    // A linked menu gets 24 pixels more in height. The numbers are fixed and not measured, so a
    // change to the menu's entries calls for new ones.
    return {name, QSize(150, state == LinkState::Connected ? 74 : 50), [state] {
                auto *window = new PanelWindow;
                auto *panel = new PicturedPanel(window, {0, 0, 0});
                window->setContentView(panel);
                // The link is set before the menu is opened, so that the menu is opened on a panel
                // already in that state.
                showLink(panel, state);
                panel->triangleButtonSelected();
                QMenu *menu = panel->remoteClientMenu();
                // Hidden again at once, because the renderer shows the returned widget itself.
                menu->hide();
                // The menu leaves the panel, which then goes with the picture.
                menu->setAttribute(Qt::WA_DeleteOnClose, false);
                // Detaches the menu and makes it an ordinary frameless window instead of a pop-up,
                // since a scene's widget has to be top-level.
                menu->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
                // Turns the ownership round: deleting the menu now deletes the window and its
                // panel. The menu must be detached first, or each would be the other's ancestor.
                window->setParent(menu, Qt::Window);
                return static_cast<QWidget *>(menu);
            }};
}

// Sets just the state and the counts and leaves the rest at their defaults. With 3, 0 and 2 the
// panel has three songs, no albums and two stations.
PanelPicture results(std::array<qsizetype, 3> counts)
{
    PanelPicture picture;
    picture.state = PanelDisplayState::Results;
    picture.counts = counts;
    return picture;
}

} // namespace

QList<Scene> shellScenes()
{
    const QString shortText = QStringLiteral("Björk - Jóga");
    const QString longText = QStringLiteral("Godspeed You! Black Emperor - Storm (Lift Your Skinny Fists)");
    // Each panelScene call lays out a measuring panel while this list is being built, so the
    // application object must exist before shellScenes is called.
    return {
        statusItemScene(QStringLiteral("status-item-light-short"), false, shortText),
        statusItemScene(QStringLiteral("status-item-light-long"), false, longText),
        statusItemScene(QStringLiteral("status-item-dark-short"), true, shortText),
        statusItemScene(QStringLiteral("status-item-dark-long"), true, longText),
        statusItemScene(QStringLiteral("status-item-icon-only"), false, QString()),
        panelScene(QStringLiteral("panel-none"), {}),
        panelScene(QStringLiteral("panel-loading"), {PanelDisplayState::Loading}),
        panelScene(QStringLiteral("panel-no-results"), {PanelDisplayState::NoResults}),
        panelScene(QStringLiteral("panel-results"), results({3, 3, 3})),
        panelScene(QStringLiteral("panel-results-songs-and-stations"), results({3, 0, 2})),
        panelScene(QStringLiteral("panel-results-album-art"),
                   {PanelDisplayState::Results, {3, 3, 3}, PanelScheme::AlbumArt}),
        panelScene(QStringLiteral("panel-none-album-art"), {PanelDisplayState::None, {0, 0, 0}, PanelScheme::AlbumArt}),
        panelScene(QStringLiteral("panel-pushed-left"),
                   {PanelDisplayState::None, {0, 0, 0}, PanelScheme::Default, false, 180}),
        panelScene(QStringLiteral("panel-bottom-tray"),
                   {PanelDisplayState::Loading, {0, 0, 0}, PanelScheme::Default, true, 40}),
        panelScene(QStringLiteral("panel-no-track"), {.playing = NowPlaying::NoTrack}),
        panelScene(QStringLiteral("panel-itunes-four-stars"), {.playing = NowPlaying::ITunesStars}),
        panelScene(QStringLiteral("panel-itunes-long-names"), {.playing = NowPlaying::ITunesLongNames}),
        panelScene(QStringLiteral("panel-pandora-station"), {.playing = NowPlaying::PandoraStation}),
        panelScene(QStringLiteral("panel-remote-server"),
                   {.playing = NowPlaying::RemoteServer, .link = LinkState::Connected}),
        panelScene(QStringLiteral("panel-link-local"), {.link = LinkState::Local}),
        linkMenuScene(QStringLiteral("panel-link-menu-local"), LinkState::Local),
        linkMenuScene(QStringLiteral("panel-link-menu-connected"), LinkState::Connected),
    };
}
