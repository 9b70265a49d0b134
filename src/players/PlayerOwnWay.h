#pragma once

#include "platform/MprisPlayer.h"
#include "players/AlbumPlaylistFile.h"
#include "players/FirstSongWatch.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// One player's own way to be handed the songs of a play request: for a player that the MPRIS
// requests every player is sent (SongHandOver: an editable track list, OpenUri of a song or of
// the album's playlist file) do not make play the songs from the first, in order, once. Which
// player has which way is said in one place, PlayerOwnWays, with the player and version each
// way was found with.
//
// Who does what:
// - The hand-over (SongHandOver) makes a way for one player and one request and calls start(),
//   for a player on the bus only once it has answered the hand-over (a player that does not
//   answer is never handed to a way: its command would start a second copy of it).
//   The way sends what it sends (its player's own D-Bus interface, its command line, its
//   desktop entry, MPRIS requests), never waiting on the main thread, and may go on repeating a
//   step the player can miss (a player still starting) with timers of its own, until it is
//   destroyed.
// - Whether the player took the songs is not the way's to say: the hand-over watches the
//   player over MPRIS (its bus name, PlayerOwnWays::Way::busName, also while it starts) for the
//   first song reported as its current song and playing, for at most reportWaitMs() after
//   start(), and destroys the way when it sees that or when the time is up.
// - A way that finds it cannot hand these songs over (the player's own look-up knows no such
//   album, a command could not be run or failed) emits failed() once, with the reason for the
//   log and the user, and sends nothing after.
//
// Main thread.
class PlayerOwnWay : public QObject
{
    Q_OBJECT
public:
    // What a player should wait before it counts as not having taken the songs: the MPRIS
    // hand-over's wait (SongHandOver::kReportWaitMs) unless the way needs longer.
    static constexpr int kDefaultReportWaitMs = 4000;

    struct Request {
        // In play order, at least one: local files that exist, each with its address as
        // players are sent it ("file:///..." with the name's bytes percent-encoded as they are,
        // MusicLibraryItem::fileAddress) and its tags.
        QList<AlbumPlaylistFile::Song> songs;
        // An album's play button (the songs are the album's, in its order), else one song.
        bool isAlbum = false;
        // The album's title and artist as the library names the album (SongHandOver::Request),
        // and whether its songs are marked as a compilation; empty for one song.
        QString albumTitle;
        QString albumArtist;
        bool albumIsCompilation = false;
        // The player's MPRIS instance; no owner when it does not run yet (the desktop's music
        // player, started by the way).
        MprisPlayer::Instance player;
        // The player's desktop entry id, ".desktop" included; empty when not known.
        QString desktopEntry;
        QDBusConnection connection = QDBusConnection::sessionBus();
        int timeoutMs = MprisPlayer::kDefaultTimeoutMs;
    };

    explicit PlayerOwnWay(Request request, QObject *parent = nullptr)
        : QObject(parent)
        , m_request(std::move(request))
    {
    }

    // Sends the songs its way (see above). Called once.
    virtual void start() = 0;
    // How long after start() the player has to report the first song playing.
    virtual int reportWaitMs() const { return kDefaultReportWaitMs; }
    // Whether the hand-over asks for play (MPRIS Play) once the player reports the first song
    // and does not play it: false for a way that starts play itself, where a Play would pause.
    virtual bool asksForPlay() const { return true; }
    // `song`, one of the request's, as the player reports it: by the library's names unless the
    // player gives it others. The hand-over's watch knows the first song so (firstSong()), and
    // the hand-over every song once it gave the player up (SongHandOver::sentMatch).
    virtual FirstSongWatch::Song song(const AlbumPlaylistFile::Song &song) const { return FirstSongWatch::Song::of(song); }
    FirstSongWatch::Song firstSong() const { return song(m_request.songs.constFirst()); }

protected:
    // Calls `then` once `name` has an owner on the request's bus (a player that was started):
    // at once when it has one already (asked once), else when it takes the name (watched, not
    // asked again). Once; nothing after the way is gone.
    void whenOwned(const QString &name, std::function<void()> then);
    // Whether every song's file name is UTF-8: the names a player's command line, its queue or
    // its own library take (Rhythmbox, Quod Libet, Lollypop and Sayonara pass over others).
    bool namesAreUtf8() const;

Q_SIGNALS:
    // The player cannot be handed these songs this way: `why` says why, for the log and the
    // user ("its library holds no album ...").
    void failed(const QString &why);

protected:
    const Request m_request;
};
