#pragma once

#include "views/results/AlbumFeedResultsViewController.h"

class NewReleasesCollectionView;

// The main window's New Releases view: the playable albums of the store's new-releases feed
// (SearchController::newReleaseAlbums) in a NewReleasesCollectionView. What it does is
// AlbumFeedResultsViewController's; this class names the feed, the grid and the texts.
class NewReleasesResultsViewController : public AlbumFeedResultsViewController
{
    Q_OBJECT
    Q_PROPERTY(QList<AlbumPtr> newAlbums READ newAlbums NOTIFY newAlbumsChanged)

public:
    explicit NewReleasesResultsViewController(QWidget *parent = nullptr);

    QList<AlbumPtr> newAlbums() const { return shownAlbums(); }
    const QList<AlbumPtr> &possibleNewAlbums() const { return possibleAlbums(); }
    const QList<AlbumPtr> &processingNewAlbums() const { return processingAlbums(); }
    NewReleasesCollectionView *newAlbumsCollectionView() const;
    bool newAlbumsLoading() const { return loading(); }
    void setNewAlbumsLoading(bool loading) { setLoading(loading); }

signals:
    void newAlbumsChanged();

protected:
    void shownAlbumsChanged() override { emit newAlbumsChanged(); }
};
