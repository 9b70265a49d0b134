#include "players/iTunesApp.h"

#include "platform/MainThread.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/AlbumPlaylistFile.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"
#include "players/SongHandOver.h"

#include <QFile>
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
                         song.totalTime > 0 ? qint64(song.totalTime / 1000) : qint64(-1), song.albumTitle});
    }
    return sent;
}

} // namespace

const QString iTunesApp::kTrackNotOpenedTitle = QStringLiteral("Track could not be played");

QString iTunesApp::trackNotOpenedMessage(const QString &playerName, const QString &reason)
{
    return QStringLiteral("%1 did not play the selected track: %2").arg(playerName, reason);
}

iTunesApp::iTunesApp()
    : ScriptedApplication(MusicPlayerBundleID::iTunes)
{
}

bool iTunesApp::libraryPlayerRuns() const
{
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
    if (const std::optional<QString> address = Mpris::trackAddress(metadata)) {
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
        album, request, std::move(finished));
}

void iTunesApp::createPlaylistForTrack(const LoadedLibrary::TrackQuery &track, QObject *request,
                                       PlayFinished finished) const
{
    playWhenFound(
        [track, request](const LoadedLibrary &library, LoadedLibrary::SongsAnswer answer) {
            library.trackSongs(track, request, std::move(answer));
        },
        std::nullopt, request, std::move(finished));
}

void iTunesApp::playWhenFound(const std::function<void(const LoadedLibrary &, LoadedLibrary::SongsAnswer)> &lookUp,
                              const std::optional<LoadedLibrary::AlbumQuery> &album, QObject *request,
                              PlayFinished finished) const
{
    if (!libraryPlayerRuns()) {
        MainThread::post(request, [finished = std::move(finished)] {
            if (finished)
                finished(false);
        });
        return;
    }
    auto play = [this, album, finished = std::move(finished)](const QList<MusicLibraryItem> &songs) {
        // The player may have quit while the library was being read.
        bool played = false;
        if (libraryPlayerRuns()) {
            const QList<AlbumPlaylistFile::Song> sent = playerSongs(songs);
            if (album || !sent.isEmpty())
                played = playOnce(sent, album, !songs.isEmpty() && songs.constFirst().isCompilation);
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

bool iTunesApp::playOnce(const QList<AlbumPlaylistFile::Song> &songs, const std::optional<LoadedLibrary::AlbumQuery> &album,
                         bool compilation) const
{
    if (songs.isEmpty()) {
        // An album without songs still empties the list, as the playlist it stands for would.
        SongHandOver::drop();
        SongHandOver::fillTrackList(mpris(), {});
        return false;
    }
    SongHandOver::Request request;
    request.players.append({mpris().busName(), mpris().ownerName(), mpris().processID()});
    request.following = PlayerApplications::followsLocalPlayerChoice(MusicPlayerBundleID::iTunes);
    if (request.following) {
        for (const MprisPlayer::Instance &other : LocalPlayerChoice::shared().fileOpeners()) {
            if (other.owner != mpris().ownerName())
                request.players.append(other);
        }
        request.connection = LocalPlayerChoice::shared().connection();
    }
    request.songs = songs;
    request.isAlbum = album.has_value();
    if (album) {
        // The album as the library names it, which its songs matched.
        request.albumTitle = album->name;
        request.albumArtist = album->artistName;
        request.albumIsCompilation = compilation;
    }
    request.timeoutMs = mpris().timeoutMs();
    if (songs.size() > 1) {
        // Written now, whichever player takes it: one that fills its track list never reads it.
        QString error;
        const QString playlist = AlbumPlaylistFile::write(songs, &error);
        if (playlist.isEmpty())
            qCWarning(lcPlayers).noquote() << "the album's playlist could not be written:" << error
                                           << "; a player without a track list opens its first song";
        else
            request.playlistAddress = MusicLibraryItem::fileAddress(QFile::encodeName(playlist));
    }
    SongHandOver::start(std::move(request));
    return true;
}
