// The search controller's side of a search over the link.

#include "search/SearchController.h"

void SearchController::remoteSearchForTerm(const QString &term, const LinkClient &requester)
{
    Q_UNUSED(term);
    Q_UNUSED(requester);
}

bool SearchController::awaitsRemoteSearchResults(const QString &term) const
{
    return isRemote() && term.normalized(QString::NormalizationForm_C) == m_currentSearchTerm.normalized(QString::NormalizationForm_C);
}

void SearchController::processRemoteSearchResults(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums,
                                                  const QString &term, ItemSourceType remoteSources)
{
    Q_UNUSED(tracks);
    Q_UNUSED(albums);
    Q_UNUSED(remoteSources);
    if (!awaitsRemoteSearchResults(term))
        return;
}
