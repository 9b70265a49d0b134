#include "search/SearchController.h"

#include "model/CoreDataController.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "playback/PlayerController.h"

#include <QLocale>
#include <QTextBoundaryFinder>

SearchController &SearchController::sharedController()
{
    // A function-local static: made once, concurrent first callers wait for it.
    static SearchController *const instance = new SearchController;
    return *instance;
}

SearchController::SearchController()
    : kUserLocale(QLocale::system().name())
    , kCountryCode(countryCode(kUserLocale))
{
}

QString SearchController::countryCode(const QString &localeIdentifier)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, localeIdentifier);
    int skipped = 0;
    while (skipped < 3 && graphemes.toNextBoundary() != -1)
        ++skipped;
    const QString country = skipped < 3 ? QString() : localeIdentifier.mid(graphemes.position());
    return country.isEmpty() ? QStringLiteral("US") : country;
}

bool SearchController::isRemote() const
{
    return PlayerController::sharedController().remotePlayer() != nullptr;
}

void SearchController::refreshFavoriteArtists(bool force)
{
    // The Discover check joins here once the main window can show that view; until then the
    // view never shows and every refresh fetches.
    Q_UNUSED(force);
    SerialQueue::named(QLatin1String(kFavoriteRelatedAlbumDispatchQueue)).async([this] {
        // On the queue: the favourites store carries the fetch out on the main thread.
        const QStringList names = CoreDataController::sharedController().fetchRecentArtistNames(
            kMaxFavoriteRelatedArtists);
        MainThread::post([this, names] { m_favoriteRelatedArtistNames = names; });
    });
}

void SearchController::refreshRelatedArtists(bool) {}
