/*
 * Routes each search action to the object that runs it, and tells the dispatcher by the result
 * whether it must look further.
 */
#include "remote/LinkSearchRequests.h"

#include "remote/RemoteSearchResults.h"
#include "remote/RemoteiTunesKeyFetcher.h"

namespace LinkSearchRequests {

bool handle(RemoteAction action, const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets)
{
    switch (action) {
    case RemoteAction::remoteSearch:
        RemoteSearchResults::remoteSearch(payload, from, targets);
        return true;
    // The three answer actions are handed on without the client they came from; the three requests
    // take it along.
    case RemoteAction::processSearchResults:
        RemoteSearchResults::processSearchResults(payload, targets);
        return true;
    case RemoteAction::remoteSearchiTunesForTrack:
        RemoteiTunesKeyFetcher::sharedFetcher().remoteSearchiTunesForTrack(payload, from);
        return true;
    case RemoteAction::remoteSearchiTunesForAlbum:
        RemoteiTunesKeyFetcher::sharedFetcher().remoteSearchiTunesForAlbum(payload, from);
        return true;
    case RemoteAction::processRemoteiTunesSearchTrack:
        RemoteiTunesKeyFetcher::sharedFetcher().processRemoteiTunesSearchTrack(payload);
        return true;
    case RemoteAction::processRemoteiTunesSearchAlbum:
        RemoteiTunesKeyFetcher::sharedFetcher().processRemoteiTunesSearchAlbum(payload);
        return true;
    // False sends the caller on to its own switch. A search action added to the enum but not here
    // would end in that switch's default and be dropped.
    default:
        return false;
    }
}

} // namespace LinkSearchRequests
