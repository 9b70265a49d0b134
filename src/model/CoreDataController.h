#pragma once

#include "model/Favorite.h"
#include "model/ReportEventLocation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ManagedObjectContext;
class ObjectContextProvider;
class Track;

// The sort key of the favourites list.
enum class FavoriteTrackSortOptions { TrackName, ArtistName, AlbumName };

// The favourites store: the single controller of the "Favorite" records in the local store
// (the "My Likes" list). It lists them in the order the user chose, finds the favourite
// behind a track, toggles a track's favourite, writes play keys found later into a
// favourite and gives the discovery service the artists of the recent favourites.
//
// After every save it posts "FavoritesUpdate" (no user info) on the default centre, then
// asks the search controller to refresh the favourite artists.
//
// Threads: the store's context belongs to the main thread, and so does every operation here
// except fetchRecentArtistNames(), which may be called from any queue: its fetch is carried
// out on the main thread and the caller receives plain texts. The caller must not be
// something the main thread is waiting for.
//
// Without a store (it failed to open) the lists are empty, look-ups find nothing and
// changes are not kept; a toggle then adds nothing and so neither reports an addition nor
// tells the linked Mac.
class CoreDataController
{
public:
    static constexpr char kFavoritesUpdateNotification[] = "FavoritesUpdate";
    static constexpr int kFetchBatchSize = 50;

    // The single instance, created on first use (also when first reached from two threads)
    // and kept for the whole run, over the store of the application (ObjectContextProvider).
    static CoreDataController &sharedController();

    // A controller over the store of `appDelegate`, whose context is read anew at every
    // operation. Null: the provider the application installed (ObjectContextProvider).
    explicit CoreDataController(ObjectContextProvider *appDelegate);

    CoreDataController(const CoreDataController &) = delete;
    CoreDataController &operator=(const CoreDataController &) = delete;

    // Direction of the list and of fetchRecentArtistNames(); true (A to Z) at first. A plain
    // value: a loaded list stays as it is until the sort option is set.
    bool favoriteTrackSortAscending() const { return m_favoriteTrackSortAscending; }
    void setFavoriteTrackSortAscending(bool ascending) { m_favoriteTrackSortAscending = ascending; }
    // Sort key of the list, TrackName at first. Every assignment, also of the current value,
    // drops the loaded list.
    FavoriteTrackSortOptions favoriteTrackSortOption() const { return m_favoriteTrackSortOption; }
    void setFavoriteTrackSortOption(FavoriteTrackSortOptions option);

    // The favourites in the current order, loaded on the first read after the list was
    // dropped. They are copies of the stored records without their Rdio play key; the
    // stored key stays. Give one to updateFavoriteTrack() to write into its stored record.
    QList<FavoritePtr> favoriteTracks();
    // The loaded list, absent when the next read of favoriteTracks() loads it.
    const std::optional<QList<FavoritePtr>> &_favoriteTracks() const { return m_favoriteTracks; }
    void set_favoriteTracks(const std::optional<QList<FavoritePtr>> &favorites) { m_favoriteTracks = favorites; }

    // Every stored favourite (the records themselves), sorted by the current key and
    // direction in the user's locale: letter case and character width ignored, runs of digits
    // by value ("Track 2" before "Track 10"), accents counting, and texts equal under these
    // rules but not identical in a fixed order ("AAA" before "aaa"). A favourite without the
    // sorted attribute comes before every text in A to Z order. Empty on a failed fetch.
    QList<FavoritePtr> loadFavoriteTracks();

    // At most `count` distinct artist names among the first `count` favourites in creation
    // order (oldest first when the direction is A to Z, else newest first), in order of first
    // appearance. Names are equal when canonically equivalent; letter case counts. Empty for
    // a count of 0 or less, without a store and on a failed fetch. Any thread.
    QStringList fetchRecentArtistNames(qint64 count);

    // Deletes the track's favourite when it has one, else stores a new one; saves either way,
    // then reports the removal or addition with `location` to the usage reporter. A new
    // favourite of the track that is playing is announced to the linked server
    // ("reportAddedToFavorites" with {"userName": "Host Name"}) when "Show Remote Activity"
    // is on and "Host Name" is set.
    void toggleFavoriteTrack(const std::shared_ptr<Track> &track, ReportEventLocation location);

    // Copies the track's iTunes and Spotify play keys, those it has, into the favourite's
    // stored record (and into `favorite` when that is a copy), then saves.
    void updateFavoriteTrack(const FavoritePtr &favorite, const Track &track);

    // The newest stored favourite whose name, album and artist equal the track's exactly.
    FavoritePtr checkIfTrackExists(const Track &track);

private:
    std::shared_ptr<ManagedObjectContext> context() const;
    FavoritePtr createFavoriteTrack(const Track &track);
    void saveFavorites();
    QStringList recentArtistNames(qint64 count);

    bool m_favoriteTrackSortAscending = true;
    FavoriteTrackSortOptions m_favoriteTrackSortOption = FavoriteTrackSortOptions::TrackName;
    ObjectContextProvider *m_appDelegate;
    std::optional<QList<FavoritePtr>> m_favoriteTracks;
};
