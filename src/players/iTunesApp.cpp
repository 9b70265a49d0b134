#include "players/iTunesApp.h"

#include "platform/Alerts.h"
#include "platform/DesktopApplications.h"
#include "platform/MainThread.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/AlbumPlaylistFile.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// Whether the file at `path` (the file system's bytes) is a regular file, following links. By
// the bytes: a name that is not UTF-8 has no QString spelling that finds it.
bool isFile(const QByteArray &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::string_view(path.constData(), size_t(path.size())), error);
}

// The songs to send, in their order, with their addresses. A song whose location names no
// local file, or a file that is not there (moved, deleted, on a disk not mounted), is left out:
// a player asked to open it fails (mpv logs "Cannot open file") and stays paused on what it
// played before, so the request would look taken while nothing plays. The address keeps the
// bytes of the file's name percent-encoded as they are, whatever their encoding: mpv decodes
// them back to those bytes.
QList<AlbumPlaylistFile::Song> playerSongs(const QList<MusicLibraryItem> &songs)
{
    QList<AlbumPlaylistFile::Song> sent;
    for (const MusicLibraryItem &song : songs) {
        const QByteArray path = song.localFilePathBytes();
        if (path.isNull())
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "names no local file; not sent";
        else if (!isFile(path))
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "has no file at its location; not sent";
        else
            sent.append({MusicLibraryItem::fileAddress(path), song.title, song.artistName,
                         song.totalTime > 0 ? qint64(song.totalTime / 1000) : qint64(-1)});
    }
    return sent;
}

// How long a player may take to answer OpenUri. Nothing waits for the answer, and a player may
// read the file before it answers.
constexpr int kOpenTimeoutMs = 10000;

const QString kDesktopEntryProperty = QStringLiteral("DesktopEntry");
const QString kIdentityProperty = QStringLiteral("Identity");
const QString kDesktopEntrySuffix = QStringLiteral(".desktop");

bool isTimeOutOrGone(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

// A song, or an album's playlist, the player was asked to open (OpenUri), until it answers:
// play is asked for only once it has taken it, since a player that did not would start again
// whatever it had (Audacious 4.2 restarts its own song on Play). It has its own proxy to the
// same player, as the wrapper that asked may be gone by then. One at a time: a later request
// takes the place of an earlier one still waiting, which then does nothing more. Main thread.
class PendingOpen : public QObject
{
public:
    // `opened` is sent to OpenUri; the player's desktop entry gets `addresses`, every song.
    PendingOpen(const MprisPlayer &player, const QString &opened, QStringList addresses)
        : m_player(MprisPlayer::Instance{player.busName(), player.ownerName(), player.processID()}, player.timeoutMs())
        , m_addresses(std::move(addresses))
    {
        // Goes with the application object when still waiting at the end.
        setParent(QCoreApplication::instance());
        auto *watcher = new QDBusPendingCallWatcher(
            m_player.asyncCall(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {opened}, kOpenTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            answered(call->error());
            deleteLater();
        });
    }

private:
    void answered(const QDBusError &error)
    {
        if (!error.isValid()) {
            // A paused player stays paused on what it opened (mpv does), so play is asked for too.
            m_player.writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
            m_player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
            return;
        }
        if (isTimeOutOrGone(error)) {
            qCWarning(lcPlayers) << "the player did not answer the request to open a song:" << error.name();
            return;
        }
        // Quirk: Audacious 4.2 names "file" among its SupportedUriSchemes but has no OpenUri
        // (UnknownMethod), nor a track list. Any player that refuses OpenUri gets the songs
        // (each one, in order: never the playlist) as a file manager's "Open With" hands them
        // over: through its own desktop entry.
        qCInfo(lcPlayers) << "the player refused to open a song" << error.name() << "; opening it through its desktop entry";
        QString reason;
        if (openThroughDesktopEntry(&reason))
            return;
        qCWarning(lcPlayers) << "the song could not be opened:" << reason;
        const QVariant identity = m_player.readProperty(Mpris::kRootInterface, kIdentityProperty);
        const QString name = identity.metaType() == QMetaType::fromType<QString>() && !identity.toString().isEmpty()
            ? identity.toString()
            : QStringLiteral("The player");
        Alert alert;
        alert.title = iTunesApp::kTrackNotOpenedTitle;
        alert.message = iTunesApp::trackNotOpenedMessage(name, reason);
        alert.style = Alert::Style::Warning;
        // Without a nested event loop, as the not-found alert: nothing waits for the answer.
        Alerts::showAsync(alert, nullptr, {});
    }

    bool openThroughDesktopEntry(QString *reason)
    {
        const QVariant entry = m_player.readProperty(Mpris::kRootInterface, kDesktopEntryProperty);
        QString id = entry.metaType() == QMetaType::fromType<QString>() ? entry.toString() : QString();
        if (id.isEmpty()) {
            *reason = QStringLiteral("it cannot be asked to open a file, and it names no desktop entry");
            return false;
        }
        // MPRIS gives the entry's name without ".desktop"; a player that adds it is taken too.
        if (!id.endsWith(kDesktopEntrySuffix))
            id += kDesktopEntrySuffix;
        return DesktopApplications::standard().open(id, m_addresses, reason);
    }

    MprisPlayer m_player;
    QStringList m_addresses;
};

QPointer<PendingOpen> &pendingOpen()
{
    static QPointer<PendingOpen> pending;
    return pending;
}

} // namespace

const QString iTunesApp::kTrackNotOpenedTitle = QStringLiteral("Track could not be played");

QString iTunesApp::trackNotOpenedMessage(const QString &playerName, const QString &reason)
{
    return QStringLiteral("%1 could not open the selected track: %2").arg(playerName, reason);
}

iTunesApp::iTunesApp()
    : ScriptedApplication(MusicPlayerBundleID::iTunes)
{
}

iTunesApp::iTunesApp(const MprisPlayer::Instance &instance)
    : ScriptedApplication(std::make_unique<MprisPlayer>(instance, PlayerApplications::callTimeoutMs(),
                                                        LocalPlayerChoice::shared().connection()))
{
}

std::optional<MprisPlayer::Instance> iTunesApp::otherFileOpener() const
{
    if (!PlayerApplications::followsLocalPlayerChoice(MusicPlayerBundleID::iTunes))
        return std::nullopt;
    const std::optional<MprisPlayer::Instance> opener = LocalPlayerChoice::shared().fileOpener();
    if (!opener || opener->owner == mpris().ownerName())
        return std::nullopt;
    return opener;
}

bool iTunesApp::libraryPlayerRuns() const
{
    if (const std::optional<MprisPlayer::Instance> opener = otherFileOpener())
        return MprisPlayer::ownerOf(opener->busName, LocalPlayerChoice::shared().connection()) == opener->owner;
    // Following the choice, the bound player takes the songs only when it is the one that
    // opens files.
    if (PlayerApplications::followsLocalPlayerChoice(MusicPlayerBundleID::iTunes)
        && !LocalPlayerChoice::shared().fileOpener())
        return false;
    return isRunning();
}

int iTunesApp::rating() const
{
    const std::optional<QVariantMap> track = currentTrack();
    if (!track)
        return 0;
    const std::optional<double> rating = Mpris::real(*track, Mpris::kUserRatingKey);
    if (!rating || !std::isfinite(*rating))
        return 0;
    return int(std::lround(std::clamp(*rating, 0.0, 1.0) * 100.0));
}

void iTunesApp::setRating(int rating) const
{
    qCDebug(lcPlayers) << "the player offers no way to set a rating; rating" << std::clamp(rating, 0, 100)
                       << "not sent";
}

std::optional<QString> iTunesApp::persistentID(const QVariantMap &metadata) const
{
    if (const std::optional<QString> address = Mpris::text(metadata, Mpris::kUrlKey)) {
        if (const std::shared_ptr<const LoadedLibrary> library = LoadedLibrary::installed()) {
            if (std::optional<QString> id = library->persistentIDOfFile(*address))
                return id;
        }
    }
    return Mpris::trackId(metadata);
}

void iTunesApp::createPlaylistForAlbum(const LoadedLibrary::AlbumQuery &album, QObject *request,
                                       PlayFinished finished) const
{
    playWhenFound(
        [album, request](const LoadedLibrary &library, LoadedLibrary::SongsAnswer answer) {
            library.albumSongs(album, request, std::move(answer));
        },
        false, request, std::move(finished));
}

void iTunesApp::createPlaylistForTrack(const LoadedLibrary::TrackQuery &track, QObject *request,
                                       PlayFinished finished) const
{
    playWhenFound(
        [track, request](const LoadedLibrary &library, LoadedLibrary::SongsAnswer answer) {
            library.trackSongs(track, request, std::move(answer));
        },
        true, request, std::move(finished));
}

void iTunesApp::playWhenFound(const std::function<void(const LoadedLibrary &, LoadedLibrary::SongsAnswer)> &lookUp,
                              bool isTrack, QObject *request, PlayFinished finished) const
{
    if (!libraryPlayerRuns()) {
        MainThread::post(request, [finished = std::move(finished)] {
            if (finished)
                finished(false);
        });
        return;
    }
    auto play = [this, isTrack, finished = std::move(finished)](const QList<MusicLibraryItem> &songs) {
        // The player may have quit while the library was being read, or another may take the
        // songs now.
        bool played = false;
        if (libraryPlayerRuns()) {
            const QList<AlbumPlaylistFile::Song> sent = playerSongs(songs);
            if (!isTrack || !sent.isEmpty()) {
                if (const std::optional<MprisPlayer::Instance> opener = otherFileOpener()) {
                    played = iTunesApp(*opener).playOnce(sent);
                    if (played)
                        command(Mpris::kPauseMethod);
                } else {
                    played = playOnce(sent);
                }
            }
        }
        if (finished)
            finished(played);
    };
    const std::shared_ptr<const LoadedLibrary> library = LoadedLibrary::installed();
    if (!library) {
        // No library: no song, answered as a look-up would be, in a later turn.
        MainThread::post(request, [play = std::move(play)] { play({}); });
        return;
    }
    lookUp(*library, std::move(play));
}

bool iTunesApp::playOnce(const QList<AlbumPlaylistFile::Song> &songs) const
{
    QStringList addresses;
    for (const AlbumPlaylistFile::Song &song : songs)
        addresses.append(song.address);
    // This request is the one the user means now.
    delete pendingOpen().data();
    MprisPlayer &player = mpris();
    const QVariant editable = player.readProperty(Mpris::kTrackListInterface, Mpris::kCanEditTracksProperty);
    if (editable.metaType().id() == QMetaType::Bool && editable.toBool()) {
        const QStringList entries =
            Mpris::objectPaths(player.readProperty(Mpris::kTrackListInterface, Mpris::kTracksProperty));
        // From the last entry to the first: the list shrinks while we go, and going forward
        // by position would skip the entry that moves into each freed place.
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            player.send(Mpris::kTrackListInterface, Mpris::kRemoveTrackMethod,
                        {QVariant::fromValue(QDBusObjectPath(entries.at(i)))});
        // Each song goes to the front, so inserting the last one first leaves library order;
        // the first song, inserted last, becomes the current track.
        for (qsizetype i = addresses.size() - 1; i >= 0; --i)
            player.send(Mpris::kTrackListInterface, Mpris::kAddTrackMethod,
                        {addresses.at(i), QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath)), i == 0});
    } else if (!addresses.isEmpty()) {
        // An album goes as its playlist, which the player lays out in its own; played once the
        // player has answered, or opened another way when it cannot take it.
        QString opened = addresses.constFirst();
        if (addresses.size() > 1) {
            QString error;
            const QString playlist = AlbumPlaylistFile::write(songs, &error);
            if (!playlist.isEmpty())
                opened = MusicLibraryItem::fileAddress(QFile::encodeName(playlist));
            else
                qCWarning(lcPlayers).noquote() << "the album's playlist could not be written:" << error
                                               << "; its first song is opened";
        }
        pendingOpen() = new PendingOpen(player, opened, addresses);
        return true;
    }
    if (addresses.isEmpty())
        return false;
    // A paused player stays paused on what it opened (mpv does), so play is asked for too.
    player.writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
    return true;
}
