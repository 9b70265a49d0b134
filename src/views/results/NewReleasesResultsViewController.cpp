/*
 * Sets up the shared album-feed view for new releases by handing its base class a collection view,
 * two notification names, the texts and a feed of three calls to the shared SearchController.
 */
#include "views/results/NewReleasesResultsViewController.h"

#include "search/SearchController.h"
#include "views/cells/AlbumCollectionView.h"

namespace {

AlbumFeedResultsViewController::Feed newReleasesFeed()
{
    return {[] { return SearchController::sharedController().newReleaseAlbums(); },
            [] { SearchController::sharedController().refreshNewReleaseAlbums(true); },
            [] { SearchController::sharedController().checkForNewReleases(); }};
}

} // namespace

NewReleasesResultsViewController::NewReleasesResultsViewController(QWidget *parent)
    : AlbumFeedResultsViewController(new NewReleasesCollectionView,
                                     QLatin1String(SearchController::kUpdatedNewReleasesNotification),
                                     QLatin1String(SearchController::kNewReleasesFetchFailedNotification),
                                     QStringLiteral("New Releases"),
                                     QStringLiteral("No new releases you can play right now"), parent)
{
    setFeed(newReleasesFeed());
}

NewReleasesCollectionView *NewReleasesResultsViewController::newAlbumsCollectionView() const
{
    // The static cast holds because the constructor gave the base a NewReleasesCollectionView;
    // passing another type there would make this cast undefined behaviour.
    return static_cast<NewReleasesCollectionView *>(collectionView());
}
