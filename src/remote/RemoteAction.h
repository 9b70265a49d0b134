#pragma once

#include <QString>
#include <array>
#include <optional>

// The closed set of actions two linked Macs send each other. On the wire an action is its
// case name, spelled exactly as below ("itunesRatingUpdated" with a lower-case i); the case
// number is its position.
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
