/*
 * Sorts the remote actions by who may send them, in one switch that keeps no state and has no
 * failure result. Client commands and requests are listed by name, volume may go either way, and
 * what remains belongs to the server.
 */
#pragma once

#include "model/RemoteAction.h"

namespace RemoteActions {

// Who may send an action: the server to its clients, a client to its server, or both.
enum class Direction { ServerToClient, ClientToServer, Both };

inline Direction direction(RemoteAction action)
{
    switch (action) {
    case RemoteAction::setVolume:
        return Direction::Both;
    case RemoteAction::playPause:
    case RemoteAction::previousTrack:
    case RemoteAction::nextTrack:
    case RemoteAction::playTrack:
    case RemoteAction::playAlbum:
    case RemoteAction::remoteSearch:
    case RemoteAction::requestBroadcast:
    case RemoteAction::reportAddedToFavorites:
    case RemoteAction::findAndPlayTrack:
    case RemoteAction::findAndPlayAlbum:
    case RemoteAction::remoteSearchiTunesForAlbum:
    case RemoteAction::remoteSearchiTunesForTrack:
    case RemoteAction::playPandoraItem:
    case RemoteAction::playPandoraStation:
    case RemoteAction::remoteThumbsPandora:
    case RemoteAction::remoteiTunesRating:
        return Direction::ClientToServer;
    // An action not listed above lands here, so a new client command must be added to the list or
    // it is classed as the server's.
    default:
        return Direction::ServerToClient;
    }
}

} // namespace RemoteActions
