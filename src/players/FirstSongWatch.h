#pragma once

#include "players/AlbumPlaylistFile.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Watches a player that was just handed songs until it reports the first of them as its current
// song and plays it: what tells a hand-over that the player took the songs. A player that
// answers a request and plays nothing (Sayonara 1.8 puts an opened song in an idle playlist tab),
// or plays another song of the album (Rhythmbox 3.4.6 starts an opened playlist at its last
// song), never gets that far.
//
// The player is asked for its Metadata, PlaybackStatus and Position (each with Get: GetAll fails
// for some players) when it announces a change of them, once a second, and once more when the
// wait is over. It plays the song when it says "Playing" or its position moves on. Only the
// answers to the first look, taken as the watch starts, tell what a player played before it
// was sent anything: one that played the song then counts once it stopped or started it
// again, or at the end of the wait; any other (a player that came onto the bus since, one
// that played something else then) counts the moment it reports the song playing. A player
// that reports the song and does not play it is asked to play once (unless the caller says it
// starts play itself) and given kPlayWaitMs more. The player is watched by its bus name, a
// player that does not run yet included (it is watched once its name appears), or, with no
// bus name, every MPRIS player on the bus (for a player started through its desktop entry,
// whose name is not known).
//
// A player that reports the album's playlist file itself as its current song has not taken the
// songs, and is never asked to play it: one that still reports it kPlaylistMs after it first
// did, or in the last look, plays the album as one item (playsPlaylist()).
//
// Emits playing(), playsPlaylist() or notPlaying() once, then nothing more. Main thread.
class FirstSongWatch : public QObject
{
    Q_OBJECT
public:
    // The first song as the player may report it.
    struct Song {
        QByteArray file;      // its file's path bytes
        QByteArray playlist;  // the bytes of the album's playlist file it was sent; null without one
        QString title;
        QString artist;
        QString album;

        // The song `song` of a hand-over, with no playlist.
        static Song of(const AlbumPlaylistFile::Song &song);
    };

    // How often the player is asked, besides its own announcements.
    static constexpr int kPollMs = 1000;
    // How long a player asked to play has to report it playing.
    static constexpr int kPlayWaitMs = 2000;
    // How long a player may report the playlist file as its song before it counts as playing
    // it as one item: mpv 0.35 (mpv-mpris 0.7) reports it for about 0.1 s while it reads it,
    // then its first song.
    static constexpr int kPlaylistMs = 1000;

    FirstSongWatch(QDBusConnection connection, QString busName, Song song, int waitMs, bool asksForPlay, int timeoutMs,
                   QObject *parent = nullptr);

    // Starts watching, before the player is sent anything (what it plays then is told apart
    // from what it was sent); called once. With a `waitMs` given, the wait starts too.
    void start();
    // Starts the wait of a watch made with a negative `waitMs` (a request the player has to
    // answer first); called once.
    void startWait(int waitMs);

    // Whether `metadata` names `song`: by its xesam:url, compared by the file's bytes (players
    // spell one file in other ways: GLib's escapes, SMPlayer 22.7's bare path); from a player
    // that gives no address, by the title, album and artist it gives (all it gives must be the
    // song's, and it must give one; a song without tags also by the names Sayonara 1.8 makes for
    // it). A track id alone says nothing: Sayonara 1.8 gives a new one on every read. The
    // playlist file is not the song (reportsPlaylist).
    static bool holds(const Song &song, const QVariantMap &metadata);
    // Whether `metadata` names the playlist file of `song` by its xesam:url, compared by the
    // file's bytes; never without a playlist.
    static bool reportsPlaylist(const Song &song, const QVariantMap &metadata);

Q_SIGNALS:
    // The player named by the unique bus name `owner` reports the song and plays it.
    void playing(const QString &owner);
    // The player named by the unique bus name `owner` reports the playlist file as its one
    // current song, kPlaylistMs after it first did or at the end of the wait.
    void playsPlaylist(const QString &owner);
    // The wait is over: `why` says what the player did, for the log and the user.
    void notPlaying(const QString &why);

private Q_SLOTS:
    void changed(const QDBusMessage &message);

private:
    void poll();
    // `firstLook`: the look taken as the watch starts, whose answers tell what was played before.
    void ask(bool firstLook = false);
    void askPlayer(const QString &name, bool firstLook = false);
    // `asked`: the number of the asking (m_asks) this answers.
    void answered(const QString &name, const QDBusMessage &metadata, const QDBusMessage &status,
                  const QDBusMessage &position, bool firstLook, quint64 asked);
    // Whether `owner`, which reports the playlist file in the answer to asking `asked`, has done
    // so long enough.
    bool playsPlaylistNow(const QString &owner, quint64 asked);
    void waitIsOver();
    void end();

    QDBusConnection m_connection;
    const QString m_busName;
    const Song m_song;
    const int m_waitMs;
    const bool m_asksForPlay;
    const int m_timeoutMs;
    bool m_waiting = false;        // the wait has started
    bool m_overtime = false;       // the wait is over: the answers of one last asking decide
    int m_waitingAnswers = 0;      // players asked and not answered yet, in the last asking
    bool m_reported = false;       // some player reported the song
    bool m_playAskedLate = false;  // asked to play in the last asking: the wait goes on
    QSet<QString> m_askedToPlay;   // unique names
    QHash<QString, qint64> m_positions; // by unique name: the position each gave last with the song
    QSet<QString> m_wasPlayingIt;  // unique names that played the song in the first look, not restarted since
    quint64 m_asks = 0;            // askings of a player so far
    // By unique name, the players that report the playlist file now: 0 until kPlaylistMs has
    // passed since they first did, then the first asking whose answer decides.
    QHash<QString, quint64> m_playlistReports;
    bool m_ended = false;
};
