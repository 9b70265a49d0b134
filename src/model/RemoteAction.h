#pragma once

#include <QString>
#include <array>
#include <optional>

// The closed set of actions two linked Macs send each other. On the wire an action is its
// case name, spelled exactly as below ("itunesRatingUpdated" with a lower-case i); the case
// number is its position. Two actions are equal when they are the same case; the hash is the
// case number.
//
// Who sends each (S the Mac whose players are controlled, C a Mac controlling it; "one" is
// the client whose "ClientAddress" asked) and the payload keys (RemoteMessageKeys.h). "+ C"
// marks the keys the client adds: "ClientAddress", and "ClientName" (always for remoteSearch,
// requestBroadcast and the two iTunes key requests, else only while "Show Remote Activity"
// is on).
//   trackChanged                    S>C all/one  trackDictionary, source?, trackDuration and
//                                                playerPosition (both or neither), the four
//                                                *Available, iTunesRating?, pandoraStationName?,
//                                                ClientName? (added by the server)
//   albumArtChanged                 S>C all/one  useDefault or imageData
//   playBackStateChanged            S>C all/one  state, trackDuration and playerPosition?
//   setVolume                       both         volume
//   playPause, previousTrack,
//   nextTrack                       C>S          (empty payload)
//   playTrack                       C>S          trackDictionary, source + C
//   playAlbum                       C>S          albumDictionary (no tracks), source + C
//   remoteSearch                    C>S          searchTerm + C
//   processSearchResults            S>C one      tracks, albums, searchTerm, AvailableSources
//   showAlert                       S>C one      title, message
//   requestBroadcast                C>S          Iam (right after connecting) or Need + C
//   notifyAddedToFavorites          S>C all      userName
//   reportAddedToFavorites          C>S          userName
//   findAndPlayTrack                C>S          trackDictionary + C
//   findAndPlayAlbum                C>S          albumDictionary + C
//   playerPosition                  S>C all      trackDuration, playerPosition
//   remoteSourceChanged             S>C all      the four *Available
//   remoteSearchiTunesForAlbum      C>S          albumDictionary + C
//   remoteSearchiTunesForTrack      C>S          trackDictionary + C
//   processRemoteiTunesSearchAlbum  S>C one      albumDictionary (with tracks)
//   processRemoteiTunesSearchTrack  S>C one      trackDictionary (with iTunesPlayKey)
//   playPandoraItem,
//   playPandoraStation              C>S          pandoraDictionary, source ("Pandora") + C
//   pandoraStationsChanged          S>C all/one  stations
//   remoteThumbsPandora             C>S          thumb (2 up, 1 down)
//   remoteiTunesRating              C>S          rating
//   pandoraThumbsUpdated            S>C all      thumb (0 none, 1 down, 2 up)
//   itunesRatingUpdated             S>C all      rating
//   pandoraStationNameUpdated       S>C all      pandoraStationName
enum class RemoteAction {
    trackChanged,
    albumArtChanged,
    playBackStateChanged,
    setVolume,
    playPause,
    previousTrack,
    nextTrack,
    playTrack,
    playAlbum,
    remoteSearch,
    processSearchResults,
    showAlert,
    requestBroadcast,
    notifyAddedToFavorites,
    reportAddedToFavorites,
    findAndPlayTrack,
    findAndPlayAlbum,
    playerPosition,
    remoteSourceChanged,
    remoteSearchiTunesForAlbum,
    remoteSearchiTunesForTrack,
    processRemoteiTunesSearchAlbum,
    processRemoteiTunesSearchTrack,
    playPandoraItem,
    playPandoraStation,
    pandoraStationsChanged,
    remoteThumbsPandora,
    remoteiTunesRating,
    pandoraThumbsUpdated,
    itunesRatingUpdated,
    pandoraStationNameUpdated,
};

// The case number, as the hash of an action.
inline size_t qHash(RemoteAction action, size_t = 0) noexcept
{
    return static_cast<size_t>(action);
}

namespace RemoteActions {

inline constexpr std::array<const char *, 31> kRawValues = {
    "trackChanged", "albumArtChanged", "playBackStateChanged", "setVolume", "playPause",
    "previousTrack", "nextTrack", "playTrack", "playAlbum", "remoteSearch",
    "processSearchResults", "showAlert", "requestBroadcast", "notifyAddedToFavorites",
    "reportAddedToFavorites", "findAndPlayTrack", "findAndPlayAlbum", "playerPosition",
    "remoteSourceChanged", "remoteSearchiTunesForAlbum", "remoteSearchiTunesForTrack",
    "processRemoteiTunesSearchAlbum", "processRemoteiTunesSearchTrack", "playPandoraItem",
    "playPandoraStation", "pandoraStationsChanged", "remoteThumbsPandora", "remoteiTunesRating",
    "pandoraThumbsUpdated", "itunesRatingUpdated", "pandoraStationNameUpdated",
};

inline QString rawValue(RemoteAction action)
{
    return QString::fromLatin1(kRawValues[static_cast<size_t>(action)]);
}

// The action whose raw value is exactly `name` (case-sensitive, whole text), else none.
inline std::optional<RemoteAction> fromRawValue(const QString &name)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (name == QLatin1String(kRawValues[i]))
            return static_cast<RemoteAction>(i);
    }
    return std::nullopt;
}

} // namespace RemoteActions
