#include "players/iTunesPlayer.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/Mpris.h"
#include "platform/NotificationCenter.h"
#include "players/PlayerStateNotifier.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <algorithm>

namespace {

// A play request waiting for the library's answer. It holds the wrapper that plays the songs:
// the playback controller makes a backend per request, and that backend may be gone by then.
class WaitingPlay : public QObject
{
public:
    explicit WaitingPlay(std::shared_ptr<const iTunesApp> app)
        : m_app(std::move(app))
    {
        // Goes with the application object, on the main thread, when still waiting at the end.
        setParent(QCoreApplication::instance());
    }
    const iTunesApp &app() const { return *m_app; }

private:
    std::shared_ptr<const iTunesApp> m_app;
};

// The one request still waiting, for the whole process: there is one local player, and the
// user means the item asked for last. Main thread only.
QPointer<WaitingPlay> &waitingPlay()
{
    static QPointer<WaitingPlay> waiting;
    return waiting;
}

// A new waiting request, in place of the one waiting before (dropped).
WaitingPlay *replaceWaitingPlay(std::shared_ptr<const iTunesApp> app)
{
    iTunesPlayer::dropWaitingPlay();
    waitingPlay() = new WaitingPlay(std::move(app));
    return waitingPlay();
}

} // namespace

const QString iTunesPlayer::kTrackNotFoundTitle = QStringLiteral("Track not found");
const QString iTunesPlayer::kTrackNotFoundMessage =
    QStringLiteral("The selected track doesn't appear to be in your local music library.");

iTunesPlayer::iTunesPlayer()
    : MusicPlayer(MusicPlayerType::iTunes)
    , m_app(std::make_shared<iTunesApp>())
{
    setProcessID(m_app->processID());
}

void iTunesPlayer::playpause() { m_app->command(Mpris::kPlayPauseMethod); }
void iTunesPlayer::previousTrack() { m_app->command(Mpris::kPreviousMethod); }
void iTunesPlayer::nextTrack() { m_app->command(Mpris::kNextMethod); }
void iTunesPlayer::pause() { m_app->command(Mpris::kPauseMethod); }

std::shared_ptr<Track> iTunesPlayer::getCurrentTrack()
{
    const std::optional<QVariantMap> track = m_app->currentTrack();
    if (!track)
        return nullptr;
    const std::optional<QString> name = Mpris::text(*track, Mpris::kTitleKey);
    if (!name)
        return m_currentTrack;
    // An untagged file has no album or artist (mpv sends the file name as its title and
    // nothing else), where the scripting interface of the Mac answered empty texts; the song
    // is still the one playing.
    const QString album = Mpris::text(*track, Mpris::kAlbumKey).value_or(QStringLiteral(""));
    const QString artist = Mpris::artists(*track).value_or(QStringLiteral(""));
    // A song the player gives no id of, and the library does not know by its address, is still
    // the song it plays: shown, with no id and no play key (a play of it goes by its texts).
    // Quirk: Totem 43 gives neither mpris:trackid nor xesam:url.
    const std::optional<QString> persistentID = m_app->persistentID(*track);
    std::shared_ptr<Track> song = Track::create(ItemSourceType::iTunes, persistentID.value_or(QString()), *name, album,
                                                artist, ScriptedApplication::lengthSeconds(*track), false, 1);
    if (persistentID)
        song->setITunesPlayKey(*persistentID);
    return song;
}

int iTunesPlayer::getSoundVolume() { return m_app->soundVolume(); }
std::optional<int> iTunesPlayer::answeredSoundVolume() { return m_app->answeredSoundVolume(); }
void iTunesPlayer::askSoundVolume() { m_app->askSoundVolume(); }
int iTunesPlayer::volumeAnnouncements() { return m_app->volumeAnnouncements(); }
bool iTunesPlayer::volumeChangedUnannounced() { return m_app->volumeChangedUnannounced(); }
void iTunesPlayer::setSoundVolume(int volume) { m_app->setSoundVolume(volume); }

quint32 iTunesPlayer::getPlayState()
{
    return m_app->isPlaying() ? kPlayStatePlaying : kPlayStateNotPlaying;
}

bool iTunesPlayer::isPlaying()
{
    return getPlayState() == kPlayStatePlaying;
}

std::optional<qint64> iTunesPlayer::playerPosition() { return m_app->positionSeconds(); }
std::optional<qint64> iTunesPlayer::trackDuration() { return m_app->trackLengthSeconds(); }
void iTunesPlayer::setPlayerPosition(qint64 seconds) { m_app->setPositionSeconds(seconds); }

void iTunesPlayer::playAlbum(const std::shared_ptr<Album> &album)
{
    if (!album)
        return;
    WaitingPlay *request = replaceWaitingPlay(m_app);
    request->app().createPlaylistForAlbum({album->name(), album->artistName(), album->discNumber()}, request,
                                          [request](bool) { request->deleteLater(); });
}

void iTunesPlayer::playTrack(const std::shared_ptr<Track> &track)
{
    if (!track)
        return;
    WaitingPlay *request = replaceWaitingPlay(m_app);
    const LoadedLibrary::TrackQuery song{track->name(), track->albumName(), track->artistName(), track->discNumber(),
                                         track->iTunesPlayKey()};
    request->app().createPlaylistForTrack(song, request, [request](bool played) {
        // Later, not here: the wrapper that calls this belongs to the request.
        request->deleteLater();
        if (played || !request->app().libraryPlayerRuns())
            return;
        Alert alert;
        alert.title = kTrackNotFoundTitle;
        alert.message = kTrackNotFoundMessage;
        alert.style = Alert::Style::Warning;
        // Without a nested event loop: the request may be a linked client's, and the link
        // reads that client's next message only once this one is handled, so a modal alert
        // here would hold up every client until someone clicks OK at this computer. Nothing
        // waits for the answer.
        Alerts::showAsync(alert, nullptr, {});
    });
}

void iTunesPlayer::dropWaitingPlay()
{
    delete waitingPlay().data();
}

void iTunesPlayer::getAlbumArt(const AlbumArtCompletion &completion)
{
    const std::optional<QImage> art = m_app->albumArt();
    if (completion)
        completion(art);
}

std::optional<QString> iTunesPlayer::currentArtAddress()
{
    return m_app->artAddress();
}

std::optional<QString> iTunesPlayer::currentTrackAddress()
{
    return m_app->trackAddress();
}

void iTunesPlayer::trackChanged(const Notification &notification)
{
    const QVariant album = notification.userInfo.value(PlayerStateNotifier::kAlbumKey);
    const QVariant name = notification.userInfo.value(PlayerStateNotifier::kNameKey);
    const QVariant artist = notification.userInfo.value(PlayerStateNotifier::kArtistKey);
    const QMetaType text = QMetaType::fromType<QString>();
    if (album.metaType() != text || name.metaType() != text || artist.metaType() != text)
        return;
    m_currentTrack = Track::create(ItemSourceType::AppleMusic, QString(), name.toString(), album.toString(),
                                   artist.toString(), 1, false, 1);
}

int iTunesPlayer::currentRating()
{
    return m_app->rating();
}

void iTunesPlayer::updateRating(int rating)
{
    m_app->setRating(std::clamp(rating, 0, 100));
}

bool iTunesPlayer::stateKnown()
{
    return m_app->stateKnown();
}

bool iTunesPlayer::announceChanges(const Announcements &handlers)
{
    return m_app->announceChanges(handlers);
}
