#pragma once

#include "players/AlbumPlaylistFile.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;

// Watches a player that was just handed songs until it reports the first of them as its current
// song and plays it: what tells a hand-over that the player took the songs. A player that
// answers a request and plays nothing (Sayonara 1.8 puts an opened song in an idle playlist tab),
// or plays another song of the album (Rhythmbox 3.4.6 starts an opened playlist at its last
// song), never gets that far.
//
// The player is watched by its bus name, a player that does not run yet included (it is watched
// once its name appears), or, with no bus name, every MPRIS player on the bus (for a player
// started through its desktop entry, whose name is not known). It is looked at (its Metadata,
// PlaybackStatus and Position, each with Get: GetAll fails for some players) as the watch
// starts, when it announces a change of them, once a second, and once more when the wait is
// over. Each answer is judged on its own by decide(), from what the answer says and what is
// known of that player (Known): the rule is there, whole.
//
// The unique names on the bus as the watch starts are noted first: a player among them is
// judged by its first answer, whichever look brings it (a busy player answers the first look
// after its time-out), as what it played before it was sent anything; one that came onto the
// bus since was started for the songs.
//
// Emits playing() or notPlaying() once, then nothing more. Main thread.
class FirstSongWatch : public QObject
{
    Q_OBJECT
public:
    // Names a player may give a song: its title, artist and album.
    struct Names {
        QString title;
        QString artist;
        QString album;
    };

    // The first song as the player may report it.
    struct Song {
        QByteArray file;      // its file's path bytes
        QByteArray playlist;  // the bytes of the album's playlist file it was sent; null without one
        QString title;
        QString artist;
        QString album;
        // Other names a player gives the song, each whole, besides the library's above (a
        // player's own way knows them: SayonaraReplay::firstSong).
        QList<Names> otherNames;

        // The song `song` of a hand-over, with no playlist.
        static Song of(const AlbumPlaylistFile::Song &song);
        // Adds the names `same`, the same song as another player reports it, to the other names.
        void alsoNamedAs(const Song &same);
    };

    // How often the player is asked, besides its own announcements.
    static constexpr int kPollMs = 1000;
    // How long a player asked to play has to report it playing.
    static constexpr int kPlayWaitMs = 2000;
    // How long a player may report the playlist file as its song before it counts as playing
    // it as one item: mpv 0.35 (mpv-mpris 0.7) reports it for about 0.1 s while it reads it,
    // then its first song.
    static constexpr int kPlaylistMs = 1000;

    // One answer of one player to a look.
    struct Answer {
        enum class Reports {
            Other,    // another song, or nothing
            Song,     // the first song (holds())
            Playlist, // the album's playlist file itself (reportsPlaylist())
        };
        Reports reports = Reports::Other;
        bool saysPlaying = false;            // PlaybackStatus "Playing"
        std::optional<qint64> position;      // Position, in microseconds, when it gave one
        qint64 askedMs = 0;                  // when the look was sent (Scheduler time)
        bool waitIsOver = false;             // it came once the wait was over: the last look
        // The look was sent after the player announced a change of its song or play state
        // (PropertiesChanged) since the watch began.
        bool afterAnnouncement = false;
        // The look was sent before the watch asked this player to play: it shows the player as
        // it was before the Play reached it.
        bool beforeAskedToPlay = false;
    };

    // What the watch knows of one player (by its unique name) before an answer of it.
    struct Known {
        // Its name was on the bus when the watch began (or the bus did not say which were).
        bool onBusAtStart = true;
        // An answer of it was taken in before: this one is not its first.
        bool answered = false;
        // Its first answer had the song playing, and it has neither stopped nor started it
        // again since.
        bool playedSongBefore = false;
        // The position it gave last with the song.
        std::optional<qint64> position;
        // While it reports the playlist file: when the first look of that run was sent.
        std::optional<qint64> playlistSinceMs;
        // It may be asked to play: the watch asks for play, it is none of SelfStartingPlayers,
        // and it was not asked yet.
        bool mayAskToPlay = true;
    };

    enum class Verdict {
        NotYet,        // nothing decided by this answer
        Took,          // it reports the song and plays it
        PlaysPlaylist, // it plays the album's playlist file as one item: it has not taken the songs
        AskToPlay,     // it reports the song and does not play it: asked once (MPRIS Play)
    };

    struct Decision {
        Verdict verdict;
        Known known; // what is known of the player after the answer
    };

    FirstSongWatch(QDBusConnection connection, QString busName, Song song, int waitMs, bool asksForPlay, int timeoutMs,
                   QObject *parent = nullptr);

    // Starts watching, before the player is sent anything (what it plays then is told apart
    // from what it was sent); called once. With a `waitMs` given, the wait starts too.
    void start();
    // Starts the wait of a watch made with a negative `waitMs` (a request the player has to
    // answer first); called once.
    void startWait(int waitMs);

    // The unique names of the players that answered and were not on the bus when the watch
    // began: those started for the songs.
    QStringList playersStartedSince() const;

    // The rule: what `answer` of a player, of which `known` was known, tells.
    // - The playlist file as its song: it has not taken the songs. One that still reports it in
    //   a look sent kPlaylistMs after the look that first saw it, or in the last look, plays the
    //   album as one item (SMPlayer 22.7: it reports the file, with the first song's tags, and
    //   its Next stops); it is never asked to play that.
    // - Another song: not yet.
    // - The song: it plays when it says "Playing" or its position moved on since its last
    //   answer (Quirk: mpv-mpris 0.7 says "Stopped" while it plays a file opened from idle).
    //   A player's first answer, when it was on the bus as the watch began, says what it played
    //   before it was sent anything: playing the song then, it has not shown it took it until it
    //   stops or starts the song again (Elisa 22.12 given the album it plays reports its first
    //   song playing, then loads the list and stops), or the wait is over. Any other answer of
    //   the song playing took it: a player that came onto the bus since was started for the
    //   songs (mpv 0.35 as the desktop's music player plays the first at once). Not playing, it
    //   is asked to play once, where it may be; a player that was on the bus as the watch began
    //   only in a look sent after it announced a change, or once the wait is over: until then
    //   the song it shows may be what it had before it was sent anything (Elisa 22.12 stopped on
    //   the album's first song and asked to play before it loads the list plays its old list,
    //   or stays stopped once it loaded it, or crashes when asked while it loads it).
    // - Once it was asked to play, only what it says after the Play counts: an answer to a look
    //   sent before tells nothing, and a move of its position counts only from a position given
    //   after. A player whose Play paused the song may have played it in between (Celluloid 0.20
    //   says "Paused", then "Playing" by itself, and its Play toggles).
    static Decision decide(const Answer &answer, Known known);

    // Whether `metadata` names `song`: by its xesam:url, compared by the file's bytes (players
    // spell one file in other ways: GLib's escapes, SMPlayer 22.7's bare path); from a player
    // that gives no address, by the title, album and artist it gives (all it gives must be the
    // song's, by the library's names or by one of its other names, and it must give one). A
    // track id alone says nothing: Sayonara 1.8 gives a new one on every read. The playlist
    // file is not the song (reportsPlaylist).
    static bool holds(const Song &song, const QVariantMap &metadata);
    // Whether `metadata` names the playlist file of `song` by its xesam:url, compared by the
    // file's bytes; never without a playlist.
    static bool reportsPlaylist(const Song &song, const QVariantMap &metadata);

Q_SIGNALS:
    // The player named by the unique bus name `owner` reports the song and plays it.
    void playing(const QString &owner);
    // The wait is over, or a player plays the playlist file as one item: `why` says what the
    // player did, for the log and the user (for a watched player whose last look got no answer,
    // why: Mpris::failureInWords).
    void notPlaying(const QString &why);

private Q_SLOTS:
    void changed(const QDBusMessage &message);

private:
    // The look once the wait is over, while its answers come in.
    struct LastLook {
        int unanswered = 0;       // askings (the bus's list included) not answered yet
        bool askedToPlay = false; // a player was asked to play in it: the wait goes on
    };

    void poll();
    // A look at the watched player, or at every MPRIS player on the bus.
    void ask();
    void askPlayer(const QString &name);
    // The bus's names (ListNames) to `then`; none when it did not answer.
    void listNames(std::function<void(const QStringList &)> then);
    // `look`: the look's number, in the order sent.
    void answered(const QString &name, const QDBusMessage &metadata, const QDBusMessage &status,
                  const QDBusMessage &position, qint64 askedMs, quint64 look, const QSet<QString> &announcedBefore);
    void lastLookAnswered();
    void waitIsOver();
    void end(const QString &why);

    QDBusConnection m_connection;
    const QString m_busName;
    const Song m_song;
    const int m_waitMs;
    const bool m_asksForPlay;
    const int m_timeoutMs;
    bool m_waiting = false;
    // The unique names on the bus as the watch began; unknown until the bus answered.
    std::optional<QSet<QString>> m_onBusAtStart;
    // By unique name, what is known of each player that answered.
    QHash<QString, Known> m_players;
    // The unique names of the players that announced a change of their song or play state.
    QSet<QString> m_announced;
    // How many looks at a player were sent, and, by unique name, how many had been when the
    // player was asked to play.
    quint64 m_looks = 0;
    QHash<QString, quint64> m_looksBeforePlay;
    bool m_reported = false; // some player reported the song, for the reason given
    // The watched bus name had an owner as the watch began.
    bool m_busNameOwnedAtStart = false;
    // Why the watched player's last look told nothing (Mpris::failureInWords), when it did not
    // answer or has gone; empty once it answers.
    QString m_untold;
    std::optional<LastLook> m_lastLook;
    bool m_ended = false;
};
