#pragma once

// Every key that travels on the remote link, written once. A message is the dictionary
// {kAction: the action's raw value (RemoteAction.h), kPayload: a dictionary}; the payload
// keys of each action are listed with it in RemoteAction.h. The item dictionaries inside
// payloads (tracks, albums, Pandora items) keep their own keys beside the model classes that
// write them.
namespace RemoteKeys {

// The message.
inline constexpr char kAction[] = "action";
inline constexpr char kPayload[] = "payload";

// Payload keys.
inline constexpr char kTrackDictionary[] = "trackDictionary";       // a track dictionary
inline constexpr char kAlbumDictionary[] = "albumDictionary";       // an album dictionary
inline constexpr char kPandoraDictionary[] = "pandoraDictionary";   // a Pandora item dictionary
inline constexpr char kSource[] = "source";                         // text: a service's raw value
inline constexpr char kTrackDuration[] = "trackDuration";           // integer, seconds
inline constexpr char kPlayerPosition[] = "playerPosition";         // integer, seconds
inline constexpr char kState[] = "state";                           // integer: 0 playing, else not
inline constexpr char kVolume[] = "volume";                         // integer, 0 to 100
inline constexpr char kUseDefault[] = "useDefault";                 // Boolean, always true
inline constexpr char kImageData[] = "imageData";                   // data: the album art image
inline constexpr char kITunesAvailable[] = "iTunesAvailable";       // Boolean
inline constexpr char kSpotifyAvailable[] = "SpotifyAvailable";     // Boolean
inline constexpr char kRdioAvailable[] = "RdioAvailable";           // Boolean
inline constexpr char kPandoraAvailable[] = "PandoraAvailable";     // Boolean
inline constexpr char kITunesRating[] = "iTunesRating";             // integer, 0 to 100
inline constexpr char kPandoraStationName[] = "pandoraStationName"; // text
inline constexpr char kSearchTerm[] = "searchTerm";                 // text
inline constexpr char kTracks[] = "tracks";                         // array of track dictionaries
inline constexpr char kAlbums[] = "albums";                         // array of album dictionaries
inline constexpr char kAvailableSources[] = "AvailableSources";     // integer: an item source set
inline constexpr char kTitle[] = "title";                           // text: an alert's title
inline constexpr char kMessage[] = "message";                       // text: an alert's text
inline constexpr char kUserName[] = "userName";                     // text: a "Host Name"
inline constexpr char kStations[] = "stations";                     // array of {"id", "name"}
inline constexpr char kThumb[] = "thumb";                           // integer: 0 none, 1 down, 2 up
inline constexpr char kRating[] = "rating";                         // integer, 0 to 100
inline constexpr char kNeed[] = "Need";                             // text, always kNeedStations
inline constexpr char kNeedStations[] = "Stations";

// Keys the sending side adds.
inline constexpr char kClientAddress[] = "ClientAddress"; // the client's own address on the link
inline constexpr char kClientName[] = "ClientName";       // a "Host Name"

// The identification pair: a client's first "requestBroadcast" after connecting carries it,
// the same in every copy of the program. Nobody reads it; it tells which program sent it.
inline constexpr char kIam[] = "Iam";
inline constexpr char kIamValue[] = "trovinelk";

} // namespace RemoteKeys
