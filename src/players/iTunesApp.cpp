#include "players/iTunesApp.h"

#include "platform/MainThread.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"

#include <QDBusObjectPath>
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

// The addresses to send for the songs, in their order. A song whose location names no local
// file, or a file that is not there (moved, deleted, on a disk not mounted), is left out: a
// player asked to open it fails (mpv logs "Cannot open file") and stays paused on what it
// played before, so the request would look taken while nothing plays. The address keeps the
// bytes of the file's name percent-encoded as they are, whatever their encoding: mpv decodes
// them back to those bytes.
QStringList playerAddresses(const QList<MusicLibraryItem> &songs)
{
    QStringList addresses;
    for (const MusicLibraryItem &song : songs) {
        const QByteArray path = song.localFilePathBytes();
        if (path.isNull())
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "names no local file; not sent";
        else if (!isFile(path))
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "has no file at its location; not sent";
        else
            addresses.append(MusicLibraryItem::fileAddress(path));
    }
    return addresses;
}

} // namespace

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
            const QStringList addresses = playerAddresses(songs);
            if (!isTrack || !addresses.isEmpty()) {
                if (const std::optional<MprisPlayer::Instance> opener = otherFileOpener()) {
                    played = iTunesApp(*opener).playOnce(addresses);
                    if (played)
                        command(Mpris::kPauseMethod);
                } else {
                    played = playOnce(addresses);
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

bool iTunesApp::playOnce(const QStringList &addresses) const
{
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
        player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {addresses.constFirst()});
    }
    if (addresses.isEmpty())
        return false;
    // A paused player stays paused on what it opened (mpv does), so play is asked for too.
    player.writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
    return true;
}
