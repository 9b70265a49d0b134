#pragma once

#include "platform/DesktopApplications.h"
#include "players/MusicPlayerBundleID.h"
#include "players/MusicPlayerType.h"

#include <QList>
#include <QString>

#include <memory>

class ApplicationLauncher;
class MprisPlayer;

// Where the scripted players live on a Linux desktop. Each of iTunes, Spotify and Rdio is
// an MPRIS player on the session bus (its bus name) and an application the user can start
// (a desktop entry id or an executable). Both come from the user defaults below, with these
// defaults:
//
//   player    bus name                              application
//   iTunes    (whichever local player is in use:    (the desktop's default application for
//             LocalPlayerChoice)                     "audio/mpeg": DesktopApplications)
//   Spotify   org.mpris.MediaPlayer2.spotify        spotify       (Spotify's Linux client)
//   Rdio      (none)                                (none)        (no Linux client exists, so
//                                                                  never found unless set)
//
// For a player with a bus name, "running, and under which process id" is the owner of the
// bus name, or of one of its instance names (Mpris::instanceOf) that further instances of a
// player own, and that connection's process id. Where several run, the one
// chosen is the owner of the plain name, else one that plays, else the one with the lowest
// process id (MprisPlayer::instances). The local-library player without a bus name set is
// the player LocalPlayerChoice chooses, and only that one runs as the role. Main thread (the
// bus look-ups block briefly).
namespace PlayerApplications {

// User-default keys (texts). An empty or missing value means the default above.
inline const QString kITunesServiceKey = QStringLiteral("iTunes MPRIS Service");
inline const QString kITunesApplicationKey = QStringLiteral("iTunes Application");
inline const QString kSpotifyServiceKey = QStringLiteral("Spotify MPRIS Service");
inline const QString kSpotifyApplicationKey = QStringLiteral("Spotify Application");
inline const QString kRdioServiceKey = QStringLiteral("Rdio MPRIS Service");
inline const QString kRdioApplicationKey = QStringLiteral("Rdio Application");
// Time-out of each scripting call in milliseconds (an integer, 50 to 10000; default 500).
inline const QString kCallTimeoutKey = QStringLiteral("Player Scripting Timeout");

inline const QString kDefaultSpotifyService = QStringLiteral("org.mpris.MediaPlayer2.spotify");
inline const QString kDefaultSpotifyApplication = QStringLiteral("spotify");
constexpr int kDefaultCallTimeoutMs = 500;

// The MPRIS bus name of the player; empty when none is set (iTunes and Rdio by default).
QString serviceName(MusicPlayerBundleID identifier);
// True for the local-library player while no bus name is set for it: it is whichever local
// player LocalPlayerChoice chooses.
bool followsLocalPlayerChoice(MusicPlayerBundleID identifier);
// A proxy bound to the player's chosen instance; bound to nobody when none runs.
std::unique_ptr<MprisPlayer> bindPlayer(MusicPlayerBundleID identifier);
// The application the user set for the player; empty when none is set. A name is the desktop
// entry "<name>.desktop" when one is installed, else a program on PATH (or an absolute path).
QString applicationName(MusicPlayerType type);
// The desktop entry file started for the local-library player when no application is set for
// it: the desktop's default application for "audio/mpeg"; empty for the other players, or
// when an application is set, or when the desktop names none.
QString defaultApplicationEntry(MusicPlayerType type);
// The installed desktop entry launch() starts for the player: for the local player without a
// set application the desktop's default for kLocalPlayerMimeType, else the entry of the set
// name; none when there is no such entry (a set name may still be a program on PATH).
std::optional<DesktopApplications::Application> launchedApplication(MusicPlayerType type);
// The MIME type whose default application is the local player.
inline const QString kLocalPlayerMimeType = QStringLiteral("audio/mpeg");
int callTimeoutMs();

// The player's name as the user knows it, for the texts that name it (alerts, tool tips).
// Spotify and Rdio: their own names. The local-library player: the name the bound player
// gives itself (its MPRIS Identity); with none bound, the name of the desktop entry that
// would be started for it (the desktop's default music player, or the set application's
// entry), translated for the user's language; else kNeutralPlayerName. Asks no player (the
// names come from LocalPlayerChoice) and reads no file but after the desktop's applications
// changed (DesktopApplications keeps its answers), so it may be asked for every row drawn.
// Main thread.
QString displayName(MusicPlayerType type);
// The name of the application launch() starts, as displayName gives it when no player is
// bound (the local player followed may be another one: one that opens no files).
QString launchedName(MusicPlayerType type);
// The name the desktop shows (translated for the user's language) for the MPRIS player on
// `busName` (or an instance name of it), found by the bus name alone, never asking the player,
// which may not answer or may have gone: the entry PlayerOwnWays names for it, else the entry
// whose id is the bus name less "org.mpris.MediaPlayer2." and an instance's ending (as mpv,
// VLC, Audacious, SMPlayer and Celluloid name theirs). Empty when no such entry is installed.
QString desktopName(const QString &busName);
// The bus name `busName` as the user may read it: less "org.mpris.MediaPlayer2." and an
// instance's ending (Mpris::instanceOf: "vlc" for "org.mpris.MediaPlayer2.vlc.instance1234").
QString busNameShown(const QString &busName);
// What the user must switch on in the application launch() starts before it comes onto the
// bus, for a player known to need it (one sentence, for an alert saying it did not come);
// empty for any other. Main thread.
QString unseenPlayerHint(MusicPlayerType type);
// The name when nothing better is known, as it reads inside a sentence and at its start.
inline const QString kNeutralPlayerName = QStringLiteral("a music player");
inline const QString kNeutralPlayerNameAtStart = QStringLiteral("A music player");
// `name` at the start of a sentence: the neutral name capitalised, a player's own name as
// it gives it (some write theirs in lower case, as "mpv").
QString atSentenceStart(const QString &name);

// Process ids of the running instances, the chosen one first.
QList<qint32> runningProcessIDs(MusicPlayerBundleID identifier);
// Whether `processID` is one of the running instances (for the local player in use: the one
// chosen). Asks the bus only who owns which name, never a player itself, so a poll can call
// it often. No process (0, the id of a backend made while its player was absent) never runs.
bool runsAsProcess(MusicPlayerBundleID identifier, qint32 processID);
bool isRunning(MusicPlayerBundleID identifier);
// An installed desktop entry (see defaultApplicationEntry and applicationName) or an
// executable of the player's application exists.
bool isInstalled(MusicPlayerType type);
// Whether the application launch() starts runs already, its player on the bus or not yet: the
// id of its desktop entry (the entry's name without ".desktop", which a GApplication owns on
// the session bus from its start) has an owner. False for a set program without an entry.
// Asks the bus only, never the application.
bool applicationRuns(MusicPlayerType type);
// Starts the player's application, detached, opening no file: a desktop entry through the
// desktop (DesktopApplications::launch: in a terminal, or activated over D-Bus, when the entry
// says so); else a set program, directly with no arguments, never through a shell, by
// `launcher` (a DetachedProcessLauncher by default). False, with a console line saying why,
// when none is found or the start failed.
bool launch(MusicPlayerType type, ApplicationLauncher *launcher = nullptr);

} // namespace PlayerApplications
