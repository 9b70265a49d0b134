#pragma once

#include "search/LibrarySongListCache.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The request time-out of the catalogue look-ups (seconds).
inline constexpr double kSearchTimeoutInterval = 15.0;

// The single search controller: searches the enabled catalogues and keeps the discovery
// lists. Created on first use, from whatever thread asks first (later callers wait and get
// the same instance), and kept for the whole run.
class SearchController
{
public:
    static SearchController &sharedController();

    // The playable songs of the local library, read on first use (on the caller's thread;
    // concurrent first callers wait for that one load) and then kept unchanged for the run.
    // Empty when the library cannot be read. Any thread.
    QList<MusicLibraryItem> iTunesSongs() const { return iTunesSongList()->songs(); }
    // The same list with its look-up indexes.
    std::shared_ptr<const LibrarySongList> iTunesSongList() const { return m_iTunesSongs.songList(); }

    // Fixed at creation, read from any thread: the identifier of the user's locale ("en_US")
    // and the country sent as "market" to the catalogue (see countryCode()).
    const QString kUserLocale;
    const QString kCountryCode;

    // The identifier without its first three user-perceived characters ("en_US" gives "US",
    // "en_US_POSIX" "US_POSIX"). An identifier with no country part ("C", "de", "haw": nothing
    // is left after the first three characters) still needs one for the catalogue: "US".
    static QString countryCode(const QString &localeIdentifier);

    // True while this Mac controls another Mac as a client of the remote link (the playback
    // controller holds a remote player). No side effects. Any thread.
    bool isRemote() const;

    // Artists of the recent favourites consulted by the favourite discovery list, and the
    // serial queue its refetches run on.
    static constexpr int kMaxFavoriteRelatedArtists = 5;
    static constexpr char kFavoriteRelatedAlbumDispatchQueue[] =
        "co.ferrow.Trovine.FavoriteRelatedAlbumsFetchQueue";

    // Queues on the favourite-related queue a refetch of what the discovery shows for the
    // favourite artists; the refetch reads the artists of the recent favourites from the
    // favourites store (CoreDataController::fetchRecentArtistNames) and hands them to the
    // main thread. Not forced, it does nothing while the main window shows the Discover view.
    // Returns at once. Main thread.
    void refreshFavoriteArtists(bool force = false);
    // The favourite artists the last finished refetch read. Main thread.
    QStringList favoriteRelatedArtistNames() const { return m_favoriteRelatedArtistNames; }

    // Refreshes the albums of artists related to the playing artist. Not built yet: does
    // nothing. Main thread.
    void refreshRelatedArtists(bool force = false);

    SearchController(const SearchController &) = delete;
    SearchController &operator=(const SearchController &) = delete;

private:
    SearchController();

    LibrarySongListCache m_iTunesSongs;
    QStringList m_favoriteRelatedArtistNames;
};
