// The fuzz build's stand-in for the link's search actions: it takes the six and drops them.
// Carried out, they reach the local library and the online catalogues, which the fuzz target
// does not build; their handling of a peer's payloads is checked by tests/remote/.
#include "remote/LinkSearchRequests.h"

namespace LinkSearchRequests {

bool handle(RemoteAction action, const QVariantMap &, const LinkClient &, RemoteActionTargets &)
{
    switch (action) {
    case RemoteAction::remoteSearch:
    case RemoteAction::processSearchResults:
    case RemoteAction::remoteSearchiTunesForTrack:
    case RemoteAction::remoteSearchiTunesForAlbum:
    case RemoteAction::processRemoteiTunesSearchTrack:
    case RemoteAction::processRemoteiTunesSearchAlbum:
        return true;
    default:
        return false;
    }
}

} // namespace LinkSearchRequests
