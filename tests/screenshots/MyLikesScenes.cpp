// The favourites list, empty and filled; its favourites live in a store of their own under
// temporary folders, made for these pictures and kept until the renderer ends.

#include "screenshots/Scene.h"

#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/Track.h"
#include "platform/ManagedObjectContext.h"
#include "platform/ObjectContextProvider.h"
#include "support/TemporaryXdgFolders.h"
#include "views/results/MyLikesResultsViewController.h"

#include <QCoreApplication>

namespace {

// The callers run picturedStore() before they reach for this shared controller, so the temporary
// folders and the application's store are in place by then.
CoreDataController &store()
{
    return CoreDataController::sharedController();
}

// The pictures' own store, installed on first use. A Spotify search a row may start is aimed
// at a closed local port, so the pictures never reach the network.
LocalStoreStack &picturedStore()
{
    // The lambda runs on the first call only. Neither the folders nor the stack is ever deleted,
    // so views left over from earlier pictures can still use them.
    static LocalStoreStack *stack = [] {
        new TemporaryXdgFolders;
        qputenv("TROVINE_HOST_SPOTIFY", "http://127.0.0.1:9");
        auto *made = new LocalStoreStack;
        ObjectContextProvider::setApplication(made);
        return made;
    }();
    return *stack;
}

// Each row holds title, artist, album, Spotify key, Rdio key, and a null key means none. Removing
// and adding are the same toggle call, so the old favourites have to go before the new rows come
// in.
void setFavourites(const QList<std::array<const char *, 5>> &rows)
{
    for (const FavoritePtr &favorite : store().favoriteTracks())
        store().toggleFavoriteTrack(Track::UnknownTrack(*favorite->trackName(), *favorite->trackName(),
                                                        *favorite->trackAlbum(), *favorite->trackArtist(), 0,
                                                        false, 0),
                                    ReportEventLocation::Window);
    for (const auto &row : rows) {
        const std::shared_ptr<Track> track = Track::UnknownTrack(row[0], row[0], row[2], row[1], 0, false, 0);
        store().toggleFavoriteTrack(track, ReportEventLocation::Window);
        // The keys are not part of the track, so the new favourite is looked up again to receive
        // them. "Reckoner" gets both, "Holocene" neither.
        const FavoritePtr favorite = store().checkIfTrackExists(*track);
        if (!favorite)
            continue;
        if (row[3])
            favorite->setSpotifyPlayKey(QLatin1String(row[3]));
        if (row[4])
            favorite->setRdioPlayKey(QLatin1String(row[4]));
    }
    // Saved after the loops, because the keys are set after the toggle that adds the favourite.
    // With no rows this still saves the removals.
    picturedStore().managedObjectContext()->save();
}

const QList<std::array<const char *, 5>> kFavourites = {
    {"Midnight City", "M83", "Hurry Up, We're Dreaming", "spotify:track:1", nullptr},
    {"Reckoner", "Radiohead", "In Rainbows", "spotify:track:2", "t2"},
    {"Teardrop", "Massive Attack", "Mezzanine", nullptr, "t3"},
    {"Holocene", "Bon Iver", "Bon Iver", nullptr, nullptr},
    {"A song title far too long for its column to hold in full", "An artist with a long name as well",
     "And an album to match it", "spotify:track:5", nullptr},
};

Scene myLikesScene(const QString &name, QSize size, bool filled)
{
    return {name, size, [filled] {
                usePicturedPlayback();
                // Needed before setFavourites(), which uses the controller first and asks for this
                // store only in its last line.
                picturedStore();
                if (filled) {
                    setFavourites(kFavourites);
                } else {
                    // The store outlives each picture, so the empty list has to be made by
                    // clearing whatever an earlier one left.
                    setFavourites({});
                }
                // Set before the view is built, so the starting order does not depend on earlier
                // pictures.
                store().setFavoriteTrackSortAscending(true);
                store().setFavoriteTrackSortOption(FavoriteTrackSortOptions::TrackName);
                auto *view = new MyLikesResultsViewController;
                if (filled) {
                    view->resize(900, 500);
                    view->show();
                    QCoreApplication::processEvents();
                    // Artist, then artist again: Z to A.
                    view->searchHeaderArtistSelected();
                    view->searchHeaderArtistSelected();
                    view->mouseOverRow(1, view->favoriteTrackTable());
                }
                return view;
            }};
}

} // namespace

// Gives the same five favourites, by track name from A to Z, to callers that build their own view.
void usePicturedFavorites()
{
    picturedStore();
    setFavourites(kFavourites);
    store().setFavoriteTrackSortAscending(true);
    store().setFavoriteTrackSortOption(FavoriteTrackSortOptions::TrackName);
}

QList<Scene> myLikesScenes()
{
    return {
        myLikesScene(QStringLiteral("my-likes-empty"), QSize(900, 500), false),
        myLikesScene(QStringLiteral("my-likes-artist-z-a"), QSize(900, 500), true),
    };
}
