#pragma once

#include "platform/MprisPlayer.h"
#include "players/AlbumPlaylistFile.h"
#include "players/FirstSongWatch.h"
#include "players/LateStartGuard.h"
#include "players/PlayerOwnWays.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QDBusPendingCall;

// The songs of one play request (iTunesApp) on their way to a player that plays them.
//
// A player took the songs only once it reports the first of them as its current song and
// plays it (FirstSongWatch): an answered request, an opened desktop entry or a new track id
// prove nothing (Sayonara 1.8 answers OpenUri and plays nothing; Rhythmbox 3.4.6 starts an
// opened playlist at its last song). Until then the player followed before is not paused.
//
// The players are asked in turn, the followed one first, each the same way:
// 1. A player with an editable track list (TrackList.CanEditTracks) has it replaced by the
//    songs (fillTrackList), looping switched off and play asked for.
// 2. Any other is asked to open (OpenUri) the song, or for an album the album's playlist
//    (AlbumPlaylistFile), whatever it lists among its SupportedUriSchemes; once it has answered
//    it is given kReportWaitMs to report the song, asked to play when it does not play by
//    itself, and its looping is switched off.
//    A player that refuses OpenUri while it serves no Player interface yet (it has its bus
//    name and is still starting: a read sent just before OpenUri is refused too) is sent it
//    again, for a bounded time (kNotServingWaitMs), even when it serves it by the time of the
//    refusal.
//    A player that refuses OpenUri, or answers and does not play the song, is asked to play
//    nothing: it would start its own song again. A player that plays the album's playlist file
//    as one item has not taken the songs either (FirstSongWatch::decide).
//    Such a player gets the songs (each one, in order; never the playlist) through its own desktop
//    entry (its MPRIS DesktopEntry), as a file manager's "Open With" hands them over, when that
//    entry opens audio files (DesktopApplications::Application::opensAudioFiles), and is given
//    kEntryWaitMs to play the first.
// The few players that these requests do not make play the songs from the first, in order,
// once, are named in PlayerOwnWays (Rhythmbox, Quod Libet, Lollypop, Elisa, Sayonara): such a
// player goes its own way in place of 1 and 2, and its desktop entry is not tried after. Every
// way runs the player's command or opens its entry, or starts it when it does not run, so a
// player on the bus goes its own way only once it answered a read of its PlaybackStatus within
// the request's timeoutMs; one that does not, or has gone, is given up as for any other failure.
// When no player took them: the application started for the local player (the desktop's
// default music player, PlayerApplications::launchedApplication), its own way or through its
// desktop entry, unless it was tried already, and given kLaunchWaitMs; failing that, the user is
// told why the first player could not play them (iTunesApp::kTrackNotOpenedTitle) and the log
// says why each player did not. The player is named as the desktop names it
// (PlayerApplications::desktopName), else as it names itself; a player that did not answer or
// has gone is said to have done so in a few words (Mpris::failureInWords).
//
// A player given up (before its desktop entry gets the songs, before the next player is asked,
// before the user is told) is stopped when it plays what it was sent, one of the songs or the
// playlist file: two players never sound together, nor does one while the user is told it did
// not play. One that plays a song of its own is left to play it. Once another took the songs,
// the players given up are kept from starting them late for a while (LateStartGuard).
//
// Following the local player in use (Request::following), the players after the first are
// the others that open local files, and when one of them took the songs it becomes the player
// followed (LocalPlayerChoice::tookLibrarySongs) and the one followed before is paused then,
// never before, and never when it is the one that plays them.
//
// One at a time for the whole program: start() deletes the hand-over still under way, which
// then sends nothing more. Each goes when it is done, or with the application object. Main
// thread.
class SongHandOver : public QObject
{
public:
    // How long a player may take to answer OpenUri (Request::openTimeoutMs).
    static constexpr int kOpenTimeoutMs = 10000;

    struct Request {
        // In the order asked; the first is the followed player (or the set one).
        QList<MprisPlayer::Instance> players;
        // The first player is the local player in use: another that takes the songs becomes
        // it, and the first is paused.
        bool following = false;
        // The songs, in play order (see iTunesApp): their file addresses and tags.
        QList<AlbumPlaylistFile::Song> songs;
        // An album's play button, else one song.
        bool isAlbum = false;
        // For an album, the album as the library names it (the one clicked,
        // LoadedLibrary::AlbumQuery): its title and its artist (its songs' album artist, else
        // the name given to a compilation's artist, else their artist), and whether its songs
        // are marked as a compilation. Empty for one song.
        QString albumTitle;
        QString albumArtist;
        bool albumIsCompilation = false;
        // The address of the album's playlist file, opened in place of a single song; empty
        // for a single song.
        QString playlistAddress;
        QDBusConnection connection = QDBusConnection::sessionBus();
        int timeoutMs = MprisPlayer::kDefaultTimeoutMs;
        // How long a player may take to answer OpenUri, and to tell its name and entry.
        int openTimeoutMs = kOpenTimeoutMs;
    };
    // A player that owns its bus name but serves no Player interface yet (it answers OpenUri, and
    // a read of its PlaybackStatus sent just before, as a method, object or interface it does
    // not have) is sent OpenUri again this often, until it serves it or kNotServingWaitMs have
    // passed.
    static constexpr int kNotServingRetryMs = 250;
    static constexpr int kNotServingWaitMs = 5000;
    // How long a player has, after its answer to OpenUri, to report the song it opened: mpv
    // reports a local file within a few hundred milliseconds; a player that answers and opens
    // nothing never does.
    static constexpr int kReportWaitMs = PlayerOwnWay::kDefaultReportWaitMs;
    // How long a running player has to play the first song it was given through its desktop
    // entry: the entry starts a process that hands the files to the running one (Audacious 4.2
    // takes about a second).
    static constexpr int kEntryWaitMs = 8000;
    // How long the desktop's music player, started through its entry, has to play it.
    static constexpr int kLaunchWaitMs = 20000;

    // Starts handing the songs over, in place of any hand-over under way. `request` holds at
    // least one player and one song.
    static void start(Request request);
    // Deletes the hand-over under way, if any: a later request means something else.
    static void drop();
    // Whether one is under way: started, and neither done nor dropped.
    static bool isUnderWay();

    // Replaces the track list of `player` by `addresses` when it offers an editable one (asks
    // CanEditTracks, bounded by the player's time-out): the entries are removed from the last
    // to the first, the songs inserted in order, the first one current. False, and nothing
    // sent, when it offers none.
    static bool fillTrackList(MprisPlayer &player, const QStringList &addresses);
    // Whether `player` offers an editable track list (asks CanEditTracks, bounded by its
    // time-out).
    static bool offersEditableTrackList(MprisPlayer &player);

private:
    using Verdict = std::function<void(const QString &)>;

    explicit SongHandOver(Request request);

    // Ends what the player asked now still waits for: its calls' answers and its wait.
    void nextStep();
    void ask(qsizetype index);
    // Hands the songs to `instance` (no owner: not known to run) its own way, once a player on
    // the bus answered; `failed` when it does not answer in the hand-over's time-out, or has
    // gone, or when its way fails.
    void goOwnWay(const PlayerOwnWays::Way &way, const MprisPlayer::Instance &instance, Verdict failed);
    void sendOwnWay(const PlayerOwnWays::Way &way, const MprisPlayer::Instance &instance, Verdict failed);
    // Sends OpenUri with the song, or the album's playlist file, to the player asked now.
    void open(FirstSongWatch *watching);
    // `served`: the read of its PlaybackStatus sent just before OpenUri.
    void opened(const QDBusPendingCall &call, const QDBusPendingCall &served, FirstSongWatch *watching);
    // OpenUri was refused as a method, object or interface the player does not have (`error`):
    // sent again later when the player served no Player interface as OpenUri reached it (it
    // refused `served` too), else not taken.
    void openRefused(const QDBusError &error, const QDBusPendingCall &served, FirstSongWatch *watching);
    // Watches `busName` (every MPRIS player when empty) for `song` playing, for the step under
    // way, from now on (before the player is sent anything): `took` gets the unique name of the
    // player that plays it, `failed` why none did. A negative `waitMs`: the wait starts with
    // FirstSongWatch::startWait().
    FirstSongWatch *watch(const QString &busName, FirstSongWatch::Song song, int waitMs, bool asksForPlay, Verdict took,
                          Verdict failed);
    void took(const QString &owner);
    void notTaken(const QString &why);
    void openWithDesktopEntry(const QVariantMap &root, const QString &why);
    void giveToDesktopEntry(const QString &id);
    void openWithMusicPlayer();
    void nextPlayer(const QString &reason);
    // The name the player asked now is called by: its unique name, else its bus name.
    QString askedPlayer() const;
    // Ends the step under way, stops each of `players` (bus names) that plays what it was sent,
    // and then calls `then`, once each was answered or its time was up.
    void silence(const QStringList &players, std::function<void()> then);
    // Whether a player's Metadata names one of the songs, by any of their names (m_sentSongs,
    // FirstSongWatch::holds, as the watches judge it), or the album's playlist file.
    LateStartGuard::SentMatch sentMatch() const;
    // The players given up are kept from starting the songs late beside `owner`, which took them.
    void guardGivenUp(const QString &owner);
    void tellUser();
    void showAlert();
    void handedToAnother(const QString &owner);
    QStringList addresses() const;
    // Sends a call of the player asked now and hands its answer (an error included) to
    // `answered`, unless the hand-over has moved on.
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> answered);

    Request m_request;
    FirstSongWatch::Song m_firstSong;
    // The songs, in order, each by every name a player asked was watched for it by (the
    // library's, and those of a player's own way).
    QList<FirstSongWatch::Song> m_sentSongs;
    // The bytes of the album's playlist file's path; null for one song.
    QByteArray m_playlist;
    qsizetype m_index = -1;   // the player asked now
    int m_openTries = 0;      // OpenUri sent to the player asked now
    std::unique_ptr<MprisPlayer> m_player;
    // Holds everything of the player asked now (calls, signals, the wait, its own way): gone
    // when the next is asked.
    QObject *m_step = nullptr;
    quint64 m_steps = 0;
    bool m_took = false;
    QStringList m_entriesTried;
    // The players given up (silence()), by the names they were asked by.
    QStringList m_givenUp;
    // Why the first player could not take the songs, and its name, for the user.
    QString m_reason;
    QString m_name;
};
