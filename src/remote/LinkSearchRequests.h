#pragma once

#include "model/RemoteAction.h"
#include "platform/LinkClient.h"

#include <QVariantMap>

class RemoteActionTargets;

// The link's search actions, carried out for the dispatcher: a client's library search
// ("remoteSearch") and its answer ("processSearchResults"), and the iTunes key lookups of a
// track or album ("remoteSearchiTunesForTrack", "remoteSearchiTunesForAlbum") with their
// answers ("processRemoteiTunesSearchTrack", "processRemoteiTunesSearchAlbum"). They reach the
// local library and the online catalogues, so they sit apart from the dispatcher's other
// actions.
namespace LinkSearchRequests {

// True when `action` is one of the six (then it was handed on, or dropped).
bool handle(RemoteAction action, const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets);

} // namespace LinkSearchRequests
