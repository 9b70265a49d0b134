#pragma once

#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QDBusError;
class QDBusMessage;
class QDBusPendingCall;

// Names and value helpers of the MPRIS 2 media-player interfaces, the way player
// applications are scripted on a Linux desktop (D-Bus session bus).
//
// Units on the wire: positions and lengths are microseconds (int64, though some players send
// other numbers: microseconds() reads them all), the volume is a real 0.0 to 1.0 (players
// may report more than 1.0 for amplification), the user rating (xesam:userRating) is a real
// 0.0 to 1.0.
namespace Mpris {

inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kServicePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
inline const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString kTrackListInterface = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
inline const QString kPlaylistsInterface = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The track id a player gives when it has no current track.
inline const QString kNoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Methods of the Properties interface, and its change signal.
inline const QString kGetMethod = QStringLiteral("Get");
inline const QString kSetMethod = QStringLiteral("Set");
inline const QString kPropertiesChangedSignal = QStringLiteral("PropertiesChanged");

// Properties of the Player interface the backends read or write.
inline const QString kPlaybackStatusProperty = QStringLiteral("PlaybackStatus");
inline const QString kMetadataProperty = QStringLiteral("Metadata");
inline const QString kVolumeProperty = QStringLiteral("Volume");
inline const QString kPositionProperty = QStringLiteral("Position");
inline const QString kLoopStatusProperty = QStringLiteral("LoopStatus");
inline const QString kShuffleProperty = QStringLiteral("Shuffle");

// Methods of the Player interface.
inline const QString kPlayMethod = QStringLiteral("Play");
inline const QString kPauseMethod = QStringLiteral("Pause");
inline const QString kPlayPauseMethod = QStringLiteral("PlayPause");
inline const QString kNextMethod = QStringLiteral("Next");
inline const QString kPreviousMethod = QStringLiteral("Previous");
inline const QString kOpenUriMethod = QStringLiteral("OpenUri");
inline const QString kSetPositionMethod = QStringLiteral("SetPosition");
inline const QString kSeekMethod = QStringLiteral("Seek");
// Signal of the Player interface: the position jumped (argument: the new position).
inline const QString kSeekedSignal = QStringLiteral("Seeked");

// Properties and methods of the TrackList interface.
inline const QString kCanEditTracksProperty = QStringLiteral("CanEditTracks");
inline const QString kTracksProperty = QStringLiteral("Tracks");
inline const QString kAddTrackMethod = QStringLiteral("AddTrack");
inline const QString kRemoveTrackMethod = QStringLiteral("RemoveTrack");

inline const QString kPlaybackStatusPlaying = QStringLiteral("Playing");
inline const QString kLoopStatusNone = QStringLiteral("None");

// Metadata keys the backends read.
inline const QString kTrackIdKey = QStringLiteral("mpris:trackid");
inline const QString kLengthKey = QStringLiteral("mpris:length");
inline const QString kArtUrlKey = QStringLiteral("mpris:artUrl");
inline const QString kTitleKey = QStringLiteral("xesam:title");
inline const QString kAlbumKey = QStringLiteral("xesam:album");
inline const QString kArtistKey = QStringLiteral("xesam:artist");
inline const QString kUrlKey = QStringLiteral("xesam:url");
inline const QString kUserRatingKey = QStringLiteral("xesam:userRating");

// A player started while another instance of it runs cannot own its bus name, and owns an
// instance name "<name>.instance<n>" instead; this is the one rule for such names: ".instance",
// then digits, each run of them maybe led by '_' or '-'. By convention the digits are the
// process id ("…vlc.instance7389"; mpv keeps that name even after the first instance quits);
// Firefox 115 names its players "…firefox.instance_1_84", Celluloid 0.20 "…Celluloid.instance-1".
// The name `busName` is an instance name of, else `busName` itself.
QString instanceOf(const QString &busName);
// True when `busName` is `serviceName` itself or an instance name of it.
bool isInstanceName(const QString &busName, const QString &serviceName);

// A call of Properties.Get for the Player property `property` of the player `service` (a bus
// name, unique or well-known), to be sent on any connection.
QDBusMessage playerPropertyGet(const QString &service, const QString &property);

// Turns what QtDBus hands over (QDBusArgument, QDBusVariant) into plain Qt values, all the
// way down: a{sv} becomes QVariantMap, "as" QStringList, other arrays and structures
// QVariantList, object paths stay QDBusObjectPath, numbers keep their D-Bus type.
QVariant demarshal(const QVariant &value);

// The value under `key` when it is a text, else nothing (a number is not a text).
std::optional<QString> text(const QVariantMap &metadata, const QString &key);
// xesam:artist is a list of texts; several artists are joined with ", ". A single text is
// accepted too (some players send one). Anything else, or an empty list, gives nothing.
std::optional<QString> artists(const QVariantMap &metadata, const QString &key = kArtistKey);
// The player's Volume when it gives one: a number (integers of any width, reals), 0 or more;
// more than 1.0 is a real volume too (VLC and mpv amplify). Nothing for anything else: a
// negative number, a real that is not finite, a value of another type, no value.
// Quirk: Totem 43 answers -1 until it knows its own volume, and never announces it after.
std::optional<double> volume(const QVariant &value);
// xesam:url as an address: an absolute path given bare is that local file's "file:///" address
// (MusicLibraryItem::fileAddress of the path's bytes: '%', '#' and '?' in the name are the
// name's own); any other text as the player gives it. Nothing when it is no text. Every reader
// of a player's xesam:url reads it through here.
// Quirk: SMPlayer 22.7 gives the file it plays as a bare path ("/home/…/01 Song.flac").
std::optional<QString> trackAddress(const QVariantMap &metadata);
// An integer value (any D-Bus integer type), else nothing.
std::optional<qint64> integer(const QVariantMap &metadata, const QString &key);
// A real or integer value, else nothing.
std::optional<double> real(const QVariantMap &metadata, const QString &key);
// A length or position in microseconds (mpris:length, Position, Seeked): a number of any
// D-Bus numeric type, integers of every width, signed or not, and reals alike, as a whole
// number (a real's fraction dropped) within what a qint64 holds. Nothing for any other type
// (a text, a Boolean) or a real that is not finite.
std::optional<qint64> microseconds(const QVariantMap &values, const QString &key);
// mpris:trackid as text: an object path, or a text some players send in its place. Nothing
// when absent or the no-track path.
std::optional<QString> trackId(const QVariantMap &metadata);
// The paths of an "ao" value (a track list), however QtDBus handed it over.
QStringList objectPaths(const QVariant &value);

// Whether a call failed for want of an answer in time (the player is busy or stopped), as
// against a refusal: the question may be asked again. The error alone tells it by its name;
// a reply tells it surely: one that came over the bus (the player's own error, whatever its
// name, or the bus's word that the player left without answering) was an answer, and only
// the one this process makes when the time-out passes has no sender.
bool isTimeout(const QDBusError &error);
bool isTimeout(const QDBusMessage &reply);
// Whether a call was refused for a method, object or interface the player does not serve (a
// player without the method, or one that owns its name before it serves its object).
bool isNotServed(const QDBusError &error);
// Whether a call failed because the player is not on the bus: no one owns the name asked (it
// quit, crashed, or never came), it left without answering (the bus says so: NoReply from the
// bus), or this program's own connection is gone.
bool isGone(const QDBusMessage &reply);
// Why a call of a player failed, in a few words for a sentence about the player that the user
// reads ("… did not play the selected track: it did not answer"): "it did not answer" for a
// time-out (isTimeout); for a player gone (isGone) "it quit" when it left while asked, else
// "it is not running"; else what it answered, the first sentence of the error's message (never
// the long text libdbus gives some errors), kept short at a word; neither cut falls inside a
// path ("Failed to open /home/u/Music/Mr. Big/…" stays whole). Empty for a reply that is no
// error. The words are plain text: whoever shows them shows markup in them as written.
QString failureInWords(const QDBusMessage &reply);
// A PropertiesChanged signal of a player (Properties interface, "sa{sv}as"): the interface
// whose properties changed, their new values demarshalled (Metadata, a{sv} inside a variant,
// becomes a QVariantMap), and the names of those that changed without their value given.
struct PropertiesChange {
    QString interface;
    QVariantMap changed;
    QStringList invalidated;
};
// The change a PropertiesChanged `message` announces; every listener to that signal reads it
// here. Nothing for a message of fewer than two arguments, or, when `interface` is given, for
// a change of another interface. A message of another shape is read as far as it goes: a
// second argument that is no a{sv} changes nothing, a third that is no "as" invalidates
// nothing, a missing third too.
std::optional<PropertiesChange> propertiesChange(const QDBusMessage &message, const QString &interface = QString());
// An error reply for the log: its name and its message.
QString describeError(const QDBusMessage &reply);
// The value a finished Get call answered, demarshalled; nothing for an error or an empty answer.
std::optional<QVariant> answer(const QDBusPendingCall &call);
std::optional<QVariant> answer(const QDBusMessage &reply);

} // namespace Mpris
