/*
 * Connects the item model to the running program by answering the ItemEngine calls from the shared
 * controllers. Each override looks up its singleton at the moment of the call and passes arguments
 * and results straight through, so answers follow the controllers' present state and nothing is
 * cached here.
 */
#include "playback/SharedItemEngine.h"

#include "playback/PlayerController.h"
#include "remote/RemoteiTunesKeyFetcher.h"
#include "remote/SocketController.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"

namespace {

// Installed while the library loads: static objects of a shared library are made before the
// program's main() runs, so no item ever meets the stand-in in a running program. Never
// destroyed, so that a call made while the program exits still finds it.
[[maybe_unused]] const bool s_installed = (ItemEngine::setEngine(new SharedItemEngine), true);

} // namespace

bool SharedItemEngine::isRemote() const
{
    return SearchController::sharedController().isRemote();
}

QString SharedItemEngine::countryCode() const
{
    return SearchController::sharedController().kCountryCode;
}

bool SharedItemEngine::libraryContainsAlbum(const QString &albumTitle, const QString &artistName) const
{
    return SearchController::sharedController().iTunesSongList()->containsAlbum(albumTitle, artistName);
}

std::optional<MusicLibraryItem> SharedItemEngine::libraryFirstTrackMatch(const QString &title,
                                                                         const QString &artistName,
                                                                         const QString &albumTitle) const
{
    // The artist is second here and in containsAlbum, but the album moves from first to last; all
    // are QStrings, so a swapped pair would still compile.
    return SearchController::sharedController().iTunesSongList()->firstTrackMatch(title, artistName, albumTitle);
}

void SharedItemEngine::refreshFavoriteArtists()
{
    SearchController::sharedController().refreshFavoriteArtists(false);
}

bool SharedItemEngine::remotePlayerPresent() const
{
    // Tests only that a remote player object exists, not that it is the active player.
    return PlayerController::sharedRemotePlayer() != nullptr;
}

std::shared_ptr<Track> SharedItemEngine::currentTrack() const
{
    // May be a song that has ended: a refresh that finds no track leaves the controller's current
    // track in place.
    return PlayerController::sharedController().currentTrack();
}

void SharedItemEngine::sendMessageToHost(const QString &action, const QVariantMap &data)
{
    SocketController::sharedController().sendMessageToHost(action, data);
}

void SharedItemEngine::broadcastMessage(const QString &action, const QVariantMap &data,
                                        const std::optional<LinkClient> &client)
{
    SocketController::sharedController().broadcastMessage(action, data, client);
}

void SharedItemEngine::searchRemoteLibraryForTrack(Track &track)
{
    // The track goes by reference without shared ownership, so the caller must keep it alive while
    // the fetcher uses it.
    RemoteiTunesKeyFetcher::sharedFetcher().searchForTrack(track);
}

void SharedItemEngine::reportAddFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    DataReporter::sharedReporter().reportAddFavorites(track, location);
}

void SharedItemEngine::reportRemoveFavorites(const std::shared_ptr<Track> &track, ReportEventLocation location)
{
    DataReporter::sharedReporter().reportRemoveFavorites(track, location);
}
