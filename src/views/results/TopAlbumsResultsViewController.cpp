/*
 * Plugs the search controller's top-albums list into the shared album-feed page. The three
 * closures handed to the base read the list, refresh it and check for it, so the base can drive
 * the page without naming this feed. The overrides below only decide when the loading view
 * animates and when the content is fitted again.
 */
#include "views/results/TopAlbumsResultsViewController.h"

#include "search/SearchController.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/controls/MolloLoadingView.h"

namespace {

AlbumFeedResultsViewController::Feed topAlbumsFeed()
{
    return {[] { return SearchController::sharedController().topAlbums(); },
            [] { SearchController::sharedController().refreshTopAlbums(true); },
            [] { SearchController::sharedController().checkForTopAlbums(); }};
}

} // namespace

TopAlbumsResultsViewController::TopAlbumsResultsViewController(QWidget *parent)
    : AlbumFeedResultsViewController(new TopAlbumsCollectionView,
                                     QLatin1String(SearchController::kUpdatedTopAlbumsNotification),
                                     QLatin1String(SearchController::kTopAlbumsFetchFailedNotification),
                                     QStringLiteral("Top Albums"),
                                     QStringLiteral("No top albums you can play right now"), parent)
{
    setFeed(topAlbumsFeed());
}

TopAlbumsCollectionView *TopAlbumsResultsViewController::topAlbumsCollectionView() const
{
    // The cast is unchecked: it relies on the constructor passing a TopAlbumsCollectionView to the
    // base, so the two must change together.
    return static_cast<TopAlbumsCollectionView *>(collectionView());
}

void TopAlbumsResultsViewController::willAskForAlbums()
{
    if (!loadingView()->isHidden())
        loadingView()->startAnimating();
}

void TopAlbumsResultsViewController::showLoadingView()
{
    // A repeated call returns here, so it neither restarts the animation nor fits the content
    // again.
    if (!loadingView()->isHidden())
        return;
    splashView()->hide();
    loadingView()->show();
    loadingView()->startAnimating();
    resizeContentView();
}

void TopAlbumsResultsViewController::hideLoadingView()
{
    if (loadingView()->isHidden())
        return;
    loadingView()->stopAnimating();
    // The fit runs before hide(), so isHidden() still reads false during it.
    resizeContentView();
    loadingView()->hide();
}
