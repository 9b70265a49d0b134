#pragma once

#include "platform/MprisPlayer.h"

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
// The players are asked in turn, the followed one first, each the same way:
// 1. A player with an editable track list (TrackList.CanEditTracks) has it replaced by the
//    songs (fillTrackList), looping switched off and play asked for: it took them.
// 2. Any other is asked to open (OpenUri) the song, or for an album the album's playlist
//    (AlbumPlaylistFile), whatever it lists among its SupportedUriSchemes. Nothing waits for
//    its answer here. Once it has answered, it is given kReportWaitMs to report the song as
//    its current one (Metadata: an xesam:url naming the song's file, for an album its first
//    song's, compared by the file's bytes; from a player that gives no xesam:url, a track id
//    other than the one it had before), and at the end of that wait it is asked once more. It
//    took the song when it reports it: looping is switched off, and play is asked for only when
//    it does not play by itself.
//    A player that refuses OpenUri, or answers and does not take the song, is asked to play
//    nothing: it would start its own song again. It gets the songs (each one, in order; never
//    the playlist) through its own desktop entry (its MPRIS DesktopEntry), as a file manager's
//    "Open With" hands them over, when that entry opens audio files
//    (DesktopApplications::Application::opensAudioFiles); then it is sent nothing more.
// When no player took them: the application started for the local player (the desktop's
// default music player, PlayerApplications::launchedApplication) through its desktop entry,
// unless its entry was handed them already; failing that, the user is told why the first
// player could not open them (iTunesApp::kTrackNotOpenedTitle).
//
// Following the local player in use (Request::following), the players after the first are
// the others that open local files, and when one of them took the songs (or its desktop entry
// did, or the default music player's) it becomes the player followed
// (LocalPlayerChoice::tookLibrarySongs) and the one followed before is paused then, never
// before.
//
// One at a time for the whole program: start() deletes the hand-over still under way, which
// then sends nothing more. Each goes when it is done, or with the application object. Main
// thread.
class SongHandOver : public QObject
{
public:
    struct Request {
        // In the order asked; the first is the followed player (or the set one).
        QList<MprisPlayer::Instance> players;
        // The first player is the local player in use: another that takes the songs becomes
        // it, and the first is paused.
        bool following = false;
        // The songs' file addresses, in play order (see iTunesApp).
        QStringList addresses;
        // The address of the album's playlist file, opened in place of a single song; empty
        // for a single song.
        QString playlistAddress;
        QDBusConnection connection = QDBusConnection::sessionBus();
        int timeoutMs = MprisPlayer::kDefaultTimeoutMs;
    };

    // How long a player may take to answer OpenUri.
    static constexpr int kOpenTimeoutMs = 10000;
    // How long a player has, after its answer to OpenUri, to report the song it opened: mpv
    // reports a local file within a few hundred milliseconds; a player that answers and opens
    // nothing never does.
    static constexpr int kReportWaitMs = 4000;

    // Starts handing the songs over, in place of any hand-over under way. `request` holds at
    // least one player and one address.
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

private:
    explicit SongHandOver(Request request);

    // Ends what the player asked now still waits for: its calls' answers and its wait.
    void nextStep();
    void ask(qsizetype index);
    void opened(const QDBusPendingCall &call);
    void check();
    bool holdsSong(const QVariantMap &metadata) const;
    void took();
    void notTaken(const QString &why);
    void openWithDesktopEntry(const QVariantMap &root, const QString &why);
    void openWithMusicPlayer();
    void handedToAnother(const QString &owner);
    // Sends a call of the player asked now and hands its answer (an error included) to
    // `answered`, unless the hand-over has moved on.
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusPendingCall &)> answered);

    Request m_request;
    QByteArray m_firstSong;   // the file bytes of the first song
    QByteArray m_playlist;    // the playlist file's bytes; null without one
    qsizetype m_index = -1;   // the player asked now
    std::unique_ptr<MprisPlayer> m_player;
    // Holds everything of the player asked now (calls, signals, the wait): gone when the next
    // is asked.
    QObject *m_step = nullptr;
    quint64 m_steps = 0;
    std::optional<QVariantMap> m_before; // its Metadata before it was asked to open
    bool m_took = false;
    QStringList m_entriesTried;
    // Why the first player could not take the songs, and its name, for the user.
    QString m_reason;
    QString m_name;
};
