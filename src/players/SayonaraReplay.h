#pragma once

#include "players/FirstSongWatch.h"
#include "players/PlayerOwnWay.h"

#include <QDBusPendingCall>
#include <functional>

// Sayonara's way: the files on its command line, then MPRIS Stop and Play until it plays the
// first of them.
//
// Quirk: Sayonara 1.8.0-beta1 puts a song it is asked to open over MPRIS (OpenUri) in a new
// playlist of its own and leaves it idle: nothing plays. Its command line with files lays them
// out, in order, in a new playlist, which it does not play: a running Sayonara plays on with
// the song it had (or stays stopped), one started by the command with several files shows no
// song; one started with one file plays it at once, over and over, though LoopStatus "None"
// was sent while it started. Only a Stop then a Play after that plays the new playlist, from
// its first song. It repeats the list by default (LoopStatus "Playlist"). So this sends, in
// order:
//   1. MPRIS LoopStatus "None" (stops after the last song);
//   2. when Sayonara does not run (the request's player has no owner): `sayonara` alone, which
//      runs on as the player, then every kCheckMs LoopStatus "None" and LoopStatus read back
//      (an async Get), until it answers "None";
//   3. `sayonara FILE...`, the songs' paths in play order, no shell: the running Sayonara is
//      handed them and the command ends (in half a second);
//   4. once it has ended, and at least kSettleMs after it started: LoopStatus "None" and read
//      back as in 2 (again kCheckMs later unless "None"), then MPRIS Stop, MPRIS Play;
//   5. kCheckMs later, its Metadata (an async Get): while it does not name the first song as
//      the hand-over tells it (FirstSongWatch::holds of firstSong(): Sayonara 1.8 gives no
//      xesam:url, so by its tags; not by a track id, of which Sayonara gives a new one on every
//      read), or it does not answer, step 4 again.
// The hand-over must not ask for Play itself (asksForPlay()): one sent while the new list is
// not laid out yet would play the old one.
//
// Left as it is: a running Sayonara given one file puts it in its current playlist, after the
// song it is on, so once that one song has played it goes on with the rest of that playlist
// (given a one-song playlist file instead, Stop and Play played the song after the one it was
// on, not the file's).
//
// A command that cannot be run or ends with a failure fails the way. A command is not stopped
// with the way: it may be the player itself, and it runs in a session of its own, so that it
// outlives Trovine and a Ctrl+C to Trovine's terminal.
//
// Main thread.
class SayonaraReplay : public PlayerOwnWay
{
    Q_OBJECT
public:
    static inline const QString kCommand = QStringLiteral("sayonara");
    static inline const QString kDesktopEntry = QStringLiteral("com.sayonara-player.Sayonara.desktop");
    static inline const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.sayonara");
    // The least time from the command to Stop and Play, whenever the command ends: the
    // running Sayonara 1.8 is given the files over its own channel, after the command has
    // ended (0.5 s after it started, here).
    static constexpr int kSettleMs = 300;
    static constexpr int kCheckMs = 500;

    explicit SayonaraReplay(Request request, QObject *parent = nullptr);

    void start() override;
    bool asksForPlay() const override { return false; }
    FirstSongWatch::Song song(const AlbumPlaylistFile::Song &song) const override
    {
        return named(FirstSongWatch::Song::of(song));
    }

    // `song` with the names Sayonara gives it besides the library's.
    // Quirk: Sayonara 1.8 names a song without tags after its file's name less the last four
    // characters ("01 Notitle." for "01 Notitle.flac"), and one without an artist or album
    // "Unknown artist" and "Unknown album"; the library names it after its file's name less
    // the extension and lists it under "Unknown Artist" and "Unknown Album" (none, in an iTunes
    // library file).
    static FirstSongWatch::Song named(FirstSongWatch::Song song);

private:
    QString busName() const;
    void waitForPlayer();
    void handOver();
    // Runs `sayonara arguments`; `ended` once it has ended well, unless the way is gone.
    void run(const QStringList &arguments, std::function<void()> ended);
    void fail(const QString &why);
    // Sets LoopStatus "None" and reads it back: `then` once it answers "None", else
    // `otherwise` kCheckMs later.
    void whenNotRepeating(std::function<void()> then, std::function<void()> otherwise);
    void replay();
    void check();
    // An async Get of the Player property `property`.
    QDBusPendingCall get(const QString &property) const;
    void setNoLoop();
    void send(const QString &method);

    FirstSongWatch::Song m_firstSong;
    qint64 m_startedMs = 0;
    bool m_failed = false;
};
