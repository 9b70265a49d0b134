#pragma once

// What the result-view tests share: the search controller's lists filled through its seam,
// the search's notifications posted on the real centre, and the search results view shown
// offscreen at a size.

#include "views/cells/RowFixtures.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "platform/NotificationCenter.h"
#include "search/SearchController.h"
#include "views/results/SearchResultsViewController.h"

#include <QCoreApplication>

inline QList<TrackPtr> someTracks(int count, ItemSourceType types = kAll)
{
    QList<TrackPtr> tracks;
    for (int i = 0; i < count; ++i)
        tracks << makeTrack(QStringLiteral("Song %1").arg(i, 4, 10, QLatin1Char('0')), types, i + 1);
    return tracks;
}

inline QList<AlbumPtr> someAlbums(int count)
{
    QList<AlbumPtr> albums;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Album %1").arg(i);
        albums << Album::create(kAll, name, name, QStringLiteral("Artist %1").arg(i), std::nullopt, false);
    }
    return albums;
}

inline QList<PandoraItemPtr> someStations(int count)
{
    QList<PandoraItemPtr> items;
    for (int i = 0; i < count; ++i)
        items << std::make_shared<PandoraItem>(QStringLiteral("s%1").arg(i), QStringLiteral("Station %1").arg(i));
    return items;
}

// The search controller as a search drives it, with the lists the test gives; emptied again
// when the test ends.
class SearchDriver
{
public:
    ~SearchDriver()
    {
        controller().setSearchResults({}, {}, {});
        controller().setTrackSort(std::nullopt, std::nullopt);
        controller().setPandoraSort(std::nullopt, std::nullopt);
    }
    static SearchController &controller() { return SearchController::sharedController(); }

    // A search starts: the controller empties its lists and posts "SearchControllerSearchAction".
    void start() { controller().clearSearchResults(true); }
    // The results are cleared: "SearchControllerClearResults".
    void clear() { controller().clearSearchResults(false); }
    // A search finishes with these lists: "SearchControllerFinished".
    void finish(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums, const QList<PandoraItemPtr> &pandora)
    {
        controller().setSearchResults(tracks, albums, pandora);
        NotificationCenter::defaultCenter().post(QLatin1String(SearchController::kFinishedNotification));
    }
    void post(const char *name) { NotificationCenter::defaultCenter().post(QLatin1String(name)); }
};

// Runs the main queue's pending turns (the view's deferred work).
inline void runQueuedTurns()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The view, shown offscreen at `size`, with its first deferred fit run.
inline std::unique_ptr<SearchResultsViewController> shownPage(QSize size)
{
    auto view = std::make_unique<SearchResultsViewController>();
    view->resize(size);
    view->show();
    runQueuedTurns();
    return view;
}
