#pragma once

#include "views/results/AlbumFeedResultsViewController.h"

class TopAlbumsCollectionView;

// The main window's Top Albums view: the playable albums of the store's top-albums feed
// (SearchController::topAlbums) in a TopAlbumsCollectionView, as the New Releases view does,
// with two differences: an appearance starts the loading view's animation (only while the
// loading view shows: a hidden one would tick unseen for the rest of the run), and showing or
// hiding the loading view fits only the content height, the splash view hidden first.
class TopAlbumsResultsViewController : public AlbumFeedResultsViewController
{
    Q_OBJECT
    Q_PROPERTY(QList<AlbumPtr> topAlbums READ topAlbums NOTIFY topAlbumsChanged)

public:
    explicit TopAlbumsResultsViewController(QWidget *parent = nullptr);

    QList<AlbumPtr> topAlbums() const { return shownAlbums(); }
    const QList<AlbumPtr> &possibleTopAlbums() const { return possibleAlbums(); }
    const QList<AlbumPtr> &processingTopAlbums() const { return processingAlbums(); }
    TopAlbumsCollectionView *topAlbumsCollectionView() const;
    bool topAlbumsLoading() const { return loading(); }
    void setTopAlbumsLoading(bool loading) { setLoading(loading); }

    void showLoadingView() override;
    void hideLoadingView() override;

signals:
    void topAlbumsChanged();

protected:
    void shownAlbumsChanged() override { emit topAlbumsChanged(); }
    void willAskForAlbums() override;
};
