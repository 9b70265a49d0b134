#include "players/SongHandOver.h"

#include "platform/Alerts.h"
#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Scheduler.h"
#include "players/LateStartGuard.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"
#include "players/SelfStartingPlayers.h"
#include "players/iTunesApp.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {

const QString kDesktopEntryProperty = QStringLiteral("DesktopEntry");
const QString kIdentityProperty = QStringLiteral("Identity");
const QString kGetAllMethod = QStringLiteral("GetAll");

QPointer<SongHandOver> &underWay()
{
    static QPointer<SongHandOver> handOver;
    return handOver;
}

} // namespace

void SongHandOver::drop()
{
    delete underWay().data();
}

bool SongHandOver::isUnderWay()
{
    return !underWay().isNull();
}

void SongHandOver::start(Request request)
{
    drop();
    LateStartGuard::end();
    auto *handOver = new SongHandOver(std::move(request));
    underWay() = handOver;
    handOver->ask(0);
}

SongHandOver::SongHandOver(Request request)
    : m_request(std::move(request))
{
    m_firstSong = FirstSongWatch::Song::of(m_request.songs.constFirst());
    for (const AlbumPlaylistFile::Song &song : std::as_const(m_request.songs))
        m_sentSongs.append(FirstSongWatch::Song::of(song));
    if (!m_request.playlistAddress.isEmpty())
        m_playlist = MusicLibraryItem::localFilePathBytes(m_request.playlistAddress);
    // Goes with the application object when still under way at the end.
    setParent(QCoreApplication::instance());
}

QStringList SongHandOver::addresses() const
{
    QStringList addresses;
    for (const AlbumPlaylistFile::Song &song : m_request.songs)
        addresses.append(song.address);
    return addresses;
}

bool SongHandOver::offersEditableTrackList(MprisPlayer &player)
{
    const QVariant editable = player.readProperty(Mpris::kTrackListInterface, Mpris::kCanEditTracksProperty);
    return editable.metaType().id() == QMetaType::Bool && editable.toBool();
}

bool SongHandOver::fillTrackList(MprisPlayer &player, const QStringList &addresses)
{
    if (!offersEditableTrackList(player))
        return false;
    const QStringList entries = Mpris::objectPaths(player.readProperty(Mpris::kTrackListInterface, Mpris::kTracksProperty));
    // From the last entry to the first: the list shrinks while we go, and going forward by
    // position would skip the entry that moves into each freed place.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        player.send(Mpris::kTrackListInterface, Mpris::kRemoveTrackMethod,
                    {QVariant::fromValue(QDBusObjectPath(entries.at(i)))});
    // Each song goes to the front, so inserting the last one first leaves the songs' order; the
    // first song, inserted last, becomes the current track.
    for (qsizetype i = addresses.size() - 1; i >= 0; --i)
        player.send(Mpris::kTrackListInterface, Mpris::kAddTrackMethod,
                    {addresses.at(i), QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath)), i == 0});
    return true;
}

void SongHandOver::whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> answered)
{
    auto *watcher = new QDBusPendingCallWatcher(call, m_step);
    connect(watcher, &QDBusPendingCallWatcher::finished, m_step,
            [this, step = m_steps, answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (step == m_steps)
                    answered(*finished);
            });
}

void SongHandOver::nextStep()
{
    // Later, not here: this may run in a call's answer, or a signal, of the step that ends.
    if (m_step)
        m_step->deleteLater();
    m_step = new QObject(this);
    ++m_steps;
}

void SongHandOver::ask(qsizetype index)
{
    nextStep();
    m_player.reset();
    if (index >= m_request.players.size()) {
        openWithMusicPlayer();
        return;
    }
    m_index = index;
    const MprisPlayer::Instance &instance = m_request.players.at(index);
    if (const std::optional<PlayerOwnWays::Way> way = PlayerOwnWays::of(instance.busName, QString())) {
        goOwnWay(*way, instance, [this](const QString &why) { nextPlayer(why); });
        return;
    }
    m_player = std::make_unique<MprisPlayer>(instance, m_request.timeoutMs, m_request.connection);
    const bool editable = offersEditableTrackList(*m_player);
    // Watched from before it is sent anything. Looping is switched off once it plays the songs
    // it opened; a player that fills its track list has it switched off with the list.
    // Only a player sent the playlist file may report it.
    FirstSongWatch::Song sent = m_firstSong;
    sent.playlist = m_playlist;
    FirstSongWatch *watching = watch(
        instance.owner, sent, editable ? kReportWaitMs : -1,
        !editable && !SelfStartingPlayers::startsWhatItOpens(instance.busName),
        [this, editable](const QString &owner) {
            if (!editable)
                m_player->writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
            took(owner);
        },
        [this](const QString &why) {
            // Quirk: cmus 2.10 and mpDris2 answer OpenUri and open nothing.
            qCInfo(lcPlayers).noquote() << "the player was sent the songs and did not play them:" << why;
            notTaken(why);
        });
    if (editable && fillTrackList(*m_player, addresses())) {
        // A player that fills its list makes the first song current; play once, from it.
        m_player->writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
        m_player->send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
        return;
    }
    m_openTries = 0;
    open(watching);
}

void SongHandOver::open(FirstSongWatch *watching)
{
    ++m_openTries;
    const QString opened = m_request.playlistAddress.isEmpty() ? m_request.songs.constFirst().address : m_request.playlistAddress;
    // Asked just before, on the same connection: the player takes it in before OpenUri, so its
    // answer tells whether it served its Player interface when OpenUri reached it.
    const QDBusPendingCall served = m_player->asyncCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                                        {Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty},
                                                        m_request.timeoutMs);
    whenAnswered(m_player->asyncCall(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {opened}, m_request.openTimeoutMs),
                 [this, served, watching](const QDBusPendingCall &call) { this->opened(call, served, watching); });
}

void SongHandOver::goOwnWay(const PlayerOwnWays::Way &way, const MprisPlayer::Instance &instance, Verdict failed)
{
    // Its entry would only hand the songs over the way that failed again, or to a player that
    // does not answer.
    m_entriesTried.append(way.desktopEntry);
    // Most ways run the player's command or open its entry: a player on the bus whose main loop
    // hangs cannot take what that hands it, and the command becomes a second copy of the player.
    // Quirk: Sayonara 1.8.0-beta1 stopped (SIGSTOP) and handed a file by `sayonara FILE`: the
    // command became a second Sayonara, which played the file with no MPRIS name, looped it once
    // the first was let go, and outlived Trovine. So a player on the bus (its instance, else
    // whoever owns its bus name: the desktop's music player may run) first answers a read of its
    // PlaybackStatus, which only its main loop serves: a Peer.Ping is answered by the D-Bus
    // library's own thread, GDBus's and QtDBus's alike, while that loop hangs. One not on the bus
    // is started by its way.
    const bool running = !instance.owner.isEmpty();
    QDBusMessage status = Mpris::playerPropertyGet(running ? instance.owner : way.busName, Mpris::kPlaybackStatusProperty);
    status.setAutoStartService(false);
    whenAnswered(m_request.connection.asyncCall(status, m_request.timeoutMs),
                 [this, way, instance, running, failed](const QDBusPendingCall &call) {
                     const QDBusMessage reply = call.reply();
                     // Any answer, a refusal included, comes from a loop that runs.
                     if (Mpris::isTimeout(reply) || (running && Mpris::isGone(reply))) {
                         qCInfo(lcPlayers).noquote() << "the songs do not go to" << (running ? instance.busName : way.busName)
                                                     << "its own way:" << Mpris::failureInWords(reply);
                         failed(Mpris::failureInWords(reply));
                         return;
                     }
                     sendOwnWay(way, instance, failed);
                 });
}

void SongHandOver::sendOwnWay(const PlayerOwnWays::Way &way, const MprisPlayer::Instance &instance, Verdict failed)
{
    PlayerOwnWay::Request request;
    request.songs = m_request.songs;
    request.isAlbum = m_request.isAlbum;
    request.albumTitle = m_request.albumTitle;
    request.albumArtist = m_request.albumArtist;
    request.albumIsCompilation = m_request.albumIsCompilation;
    request.player = instance;
    request.desktopEntry = way.desktopEntry;
    request.connection = m_request.connection;
    request.timeoutMs = m_request.timeoutMs;
    std::unique_ptr<PlayerOwnWay> own = way.make(std::move(request));
    PlayerOwnWay *sent = own.release();
    sent->setParent(m_step);
    // Known by the player's names too, should it play one once given up.
    for (qsizetype i = 0; i < m_sentSongs.size(); ++i)
        m_sentSongs[i].alsoNamedAs(sent->song(m_request.songs.at(i)));
    const QString busName = instance.owner.isEmpty() ? way.busName : instance.busName;
    qCInfo(lcPlayers).noquote() << "the songs go to" << busName << "its own way";
    connect(sent, &PlayerOwnWay::failed, m_step, [this, step = m_steps, failed](const QString &why) {
        if (step == m_steps && !m_took)
            failed(why);
    });
    watch(busName, sent->firstSong(), sent->reportWaitMs(), sent->asksForPlay(), [this](const QString &owner) { took(owner); },
          failed);
    sent->start();
}

void SongHandOver::opened(const QDBusPendingCall &call, const QDBusPendingCall &served, FirstSongWatch *watching)
{
    if (m_took)
        return;
    const QDBusError error = call.error();
    if (!error.isValid()) {
        watching->startWait(kReportWaitMs);
        return;
    }
    if (Mpris::isGone(call.reply())) {
        qCInfo(lcPlayers) << "the player is gone:" << error.name();
        nextPlayer(Mpris::failureInWords(call.reply()));
        return;
    }
    if (Mpris::isTimeout(error)) {
        qCWarning(lcPlayers) << "the player did not answer the request to open a song:" << error.name();
        // One look at what it plays now.
        watching->startWait(0);
        return;
    }
    if (Mpris::isNotServed(error)) {
        openRefused(error, served, watching);
        return;
    }
    qCInfo(lcPlayers) << "the player refused to open a song:" << error.name();
    notTaken(QStringLiteral("it cannot be asked to open a file"));
}

void SongHandOver::openRefused(const QDBusError &error, const QDBusPendingCall &served, FirstSongWatch *watching)
{
    // A player that lacks OpenUri answered the read sent before it; one that is still starting
    // refused that too, and is sent OpenUri again. Read after the refusal, its state would say
    // nothing: it may serve its object by then. A player started for the songs is asked as soon
    // as its name appears. Quirk: Celluloid 0.20 started through its desktop entry owns its MPRIS
    // name some 30 to 150 ms (seen on a loaded machine) before it serves /org/mpris/MediaPlayer2,
    // and answers every call meanwhile with UnknownMethod ("Object does not exist at path").
    whenAnswered(served, [this, error, watching](const QDBusPendingCall &status) {
        if (Mpris::isNotServed(status.error()) && m_openTries < kNotServingWaitMs / kNotServingRetryMs) {
            qCInfo(lcPlayers) << "the player serves no Player interface yet:" << error.name() << "- it is asked again";
            Scheduler::current().schedule(kNotServingRetryMs, m_step, [this, step = m_steps, watching] {
                if (step == m_steps && !m_took)
                    open(watching);
            });
            return;
        }
        // Quirk: Audacious 4.2 names "file" among its SupportedUriSchemes but has no OpenUri
        // (UnknownMethod), nor a track list; Quod Libet 4.5 names no scheme and has none either.
        qCInfo(lcPlayers) << "the player refused to open a song:" << error.name();
        notTaken(QStringLiteral("it cannot be asked to open a file"));
    });
}

FirstSongWatch *SongHandOver::watch(const QString &busName, FirstSongWatch::Song song, int waitMs, bool asksForPlay,
                                    Verdict took, Verdict failed)
{
    auto *watch = new FirstSongWatch(m_request.connection, busName, std::move(song), waitMs, asksForPlay, m_request.timeoutMs, m_step);
    connect(watch, &FirstSongWatch::playing, m_step, [this, step = m_steps, took](const QString &owner) {
        if (step == m_steps && !m_took)
            took(owner);
    });
    connect(watch, &FirstSongWatch::notPlaying, m_step, [this, step = m_steps, failed](const QString &why) {
        if (step == m_steps && !m_took)
            failed(why);
    });
    watch->start();
    return watch;
}

void SongHandOver::took(const QString &owner)
{
    if (m_took)
        return;
    m_took = true;
    qCInfo(lcPlayers).noquote() << "the player" << owner << "plays the songs from the first";
    nextStep();
    handedToAnother(owner);
    guardGivenUp(owner);
    deleteLater();
}

void SongHandOver::notTaken(const QString &why)
{
    // Its name and desktop entry, asked only now: most players take the song.
    whenAnswered(m_player->asyncCall(Mpris::kPropertiesInterface, kGetAllMethod, {Mpris::kRootInterface}, m_request.openTimeoutMs),
                 [this, why](const QDBusPendingCall &call) {
                     const QDBusMessage reply = call.reply();
                     // Not a word of its entry: it does not answer, or has gone, and says why
                     // it did not play the songs better than what it did not do.
                     if (Mpris::isTimeout(reply) || Mpris::isGone(reply)) {
                         nextPlayer(Mpris::failureInWords(reply));
                         return;
                     }
                     const std::optional<QVariant> root = Mpris::answer(reply);
                     openWithDesktopEntry(root ? root->toMap() : QVariantMap(), why);
                 });
}

void SongHandOver::openWithDesktopEntry(const QVariantMap &root, const QString &why)
{
    if (m_index == 0)
        m_name = Mpris::text(root, kIdentityProperty).value_or(QString()).trimmed();
    QString id = Mpris::text(root, kDesktopEntryProperty).value_or(QString()).trimmed();
    QString reason;
    if (id.isEmpty()) {
        reason = why + QStringLiteral(", and it names no desktop entry");
    } else {
        // MPRIS gives the entry's name without ".desktop"; a player that adds it is taken too.
        id = DesktopApplications::entryId(id);
        const std::optional<DesktopApplications::Application> application = DesktopApplications::standard().application(id);
        if (!application)
            reason = QStringLiteral("no application of the desktop entry \"%1\" is installed").arg(id);
        else if (!application->opensAudioFiles)
            reason = QStringLiteral("its desktop entry \"%1\" opens no audio files").arg(id);
        else if (!m_entriesTried.contains(id)) {
            m_entriesTried.append(id);
            // Before the entry and its watch: the first song is not heard on, then again.
            silence({askedPlayer()}, [this, id] { giveToDesktopEntry(id); });
            return;
        } else {
            reason = why;
        }
    }
    nextPlayer(reason);
}

void SongHandOver::giveToDesktopEntry(const QString &id)
{
    watch(m_request.players.at(m_index).busName, m_firstSong, kEntryWaitMs, true, [this](const QString &owner) { took(owner); },
          [this, id](const QString &why) {
              nextPlayer(QStringLiteral("given the songs through its desktop entry \"%1\", %2").arg(id, why));
          });
    QString reason;
    if (DesktopApplications::standard().open(id, addresses(), &reason)) {
        qCInfo(lcPlayers) << "the songs went to the desktop entry" << id;
        return;
    }
    nextPlayer(reason);
}

void SongHandOver::nextPlayer(const QString &reason)
{
    qCInfo(lcPlayers).noquote() << "the player" << m_request.players.at(m_index).busName
                                << "could not be handed the songs:" << reason;
    if (m_index == 0)
        m_reason = reason;
    silence({askedPlayer()}, [this] { ask(m_index + 1); });
}

QString SongHandOver::askedPlayer() const
{
    const MprisPlayer::Instance &instance = m_request.players.at(m_index);
    return instance.owner.isEmpty() ? instance.busName : instance.owner;
}

void SongHandOver::openWithMusicPlayer()
{
    m_index = m_request.players.size();
    const std::optional<DesktopApplications::Application> music =
        PlayerApplications::launchedApplication(MusicPlayerType::iTunes);
    if (!music || m_entriesTried.contains(music->id)) {
        tellUser();
        return;
    }
    // `started`: the players that play what they were sent are stopped first, as any player
    // given up.
    const auto failed = [this, id = music->id](const QString &why, const QStringList &started) {
        qCInfo(lcPlayers).noquote() << "the music player" << id << "could not be handed the songs:" << why;
        silence(started, [this] { tellUser(); });
    };
    if (const std::optional<PlayerOwnWays::Way> way = PlayerOwnWays::of(QString(), music->id)) {
        goOwnWay(*way, {way->busName, QString(), 0}, [failed, busName = way->busName](const QString &why) { failed(why, {busName}); });
        return;
    }
    m_entriesTried.append(music->id);
    // Its MPRIS name is not known: whichever player starts playing the first song, the player
    // followed included (it may start the song late); those started since are the music player.
    auto watching = std::make_shared<QPointer<FirstSongWatch>>();
    *watching = watch(QString(), m_firstSong, kLaunchWaitMs, true, [this](const QString &owner) { took(owner); },
                      [failed, watching](const QString &why) {
                          failed(why, *watching ? (*watching)->playersStartedSince() : QStringList());
                      });
    QString reason;
    if (!DesktopApplications::standard().open(music->id, addresses(), &reason)) {
        failed(reason, {});
        return;
    }
    qCInfo(lcPlayers) << "the songs went to the music player" << music->id;
}

void SongHandOver::silence(const QStringList &players, std::function<void()> then)
{
    // The step given up ends here: nothing of it may take the songs meanwhile.
    nextStep();
    for (const QString &player : players) {
        if (!m_givenUp.contains(player))
            m_givenUp.append(player);
    }
    const auto remaining = std::make_shared<qsizetype>(players.size() + 1);
    const auto done = [remaining, then = std::move(then)] {
        if (--*remaining == 0)
            then();
    };
    const LateStartGuard::SentMatch sent = sentMatch();
    for (const QString &player : players)
        LateStartGuard::stopIfPlaysWhatWasSent(m_request.connection, player, sent, false, m_request.timeoutMs, m_step,
                                               [done](LateStartGuard::Look) { done(); });
    done();
}

LateStartGuard::SentMatch SongHandOver::sentMatch() const
{
    // Copies: a guard asks it after the hand-over went.
    FirstSongWatch::Song playlist = m_firstSong;
    playlist.playlist = m_playlist;
    return [playlist, songs = m_sentSongs](const QVariantMap &metadata) {
        if (FirstSongWatch::reportsPlaylist(playlist, metadata))
            return true;
        return std::any_of(songs.cbegin(), songs.cend(),
                           [&](const FirstSongWatch::Song &song) { return FirstSongWatch::holds(song, metadata); });
    };
}

void SongHandOver::tellUser()
{
    qCWarning(lcPlayers).noquote() << "the songs could not be played:" << m_reason;
    if (m_request.players.isEmpty()) {
        showAlert();
        return;
    }
    // As the desktop names it, else as it named itself, asking it nothing: it may not answer.
    const QString busName = m_request.players.constFirst().busName;
    for (const QString &name : {PlayerApplications::desktopName(busName), m_name,
                                LocalPlayerChoice::shared().identityOfService(busName)}) {
        if (!name.trimmed().isEmpty()) {
            m_name = name.trimmed();
            showAlert();
            return;
        }
    }
    // A player that went its own way was not asked its name yet.
    MprisPlayer first(m_request.players.constFirst(), m_request.timeoutMs, m_request.connection);
    auto *name = new QDBusPendingCallWatcher(
        first.asyncCall(Mpris::kPropertiesInterface, Mpris::kGetMethod, {Mpris::kRootInterface, kIdentityProperty},
                        m_request.openTimeoutMs),
        this);
    connect(name, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        if (const std::optional<QVariant> identity = Mpris::answer(*answered))
            m_name = identity->toString().trimmed();
        if (m_name.isEmpty())
            m_name = PlayerApplications::busNameShown(busName);
        showAlert();
    });
}

void SongHandOver::showAlert()
{
    Alert alert;
    alert.title = iTunesApp::kTrackNotOpenedTitle;
    alert.message = iTunesApp::trackNotOpenedMessage(m_name.isEmpty() ? QStringLiteral("The player") : m_name, m_reason);
    alert.style = Alert::Style::Warning;
    // Without a nested event loop, as the not-found alert: nothing waits for the answer.
    Alerts::showAsync(alert, nullptr, {});
    deleteLater();
}

void SongHandOver::handedToAnother(const QString &owner)
{
    if (!m_request.following)
        return;
    const MprisPlayer::Instance &followed = m_request.players.constFirst();
    // The followed player that plays them (a late start, seen by the music player's watch)
    // goes on: it is never paused for itself.
    if (owner == followed.owner)
        return;
    // The player that took them is followed from now on: the play button must not start the
    // other again.
    LocalPlayerChoice::shared().tookLibrarySongs(owner);
    // Paused only now that another plays the songs: had nobody taken them, the user would be
    // left with silence.
    MprisPlayer(followed, m_request.timeoutMs, m_request.connection).send(Mpris::kPlayerInterface, Mpris::kPauseMethod);
}

void SongHandOver::guardGivenUp(const QString &owner)
{
    LateStartGuard::guard(m_request.connection, m_givenUp, owner, m_request.following, sentMatch());
}
