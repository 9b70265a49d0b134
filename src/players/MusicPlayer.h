#pragma once

// The players: one backend per player the system controls, the applications behind them, the
// bus watchers that announce their changes, and the Pandora web player.

#include "players/MusicPlayerType.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Album;
class Track;

// The one interface through which the playback controller drives a player: transport,
// volume, play state, position, the current track, album art and playing an album or a
// track. Every backend derives from it; an operation a backend does not replace keeps the
// base behaviour documented below.
//
// Units: volume 0 to 100; position and duration in whole seconds; play state 0 while the
// player plays, 1 for anything else (paused, stopped, seeking, no answer).
//
// Ownership: a player is a shared reference object (std::shared_ptr), held by the controller
// and the views that ask it for the active player. Thread: main thread only. No operation
// throws or reports an error; a player that cannot answer gives neutral values.
class MusicPlayer
{
public:
    static constexpr quint32 kPlayStatePlaying = 0;
    static constexpr quint32 kPlayStateNotPlaying = 1;

    // Receives the album art, or nothing, exactly once on the main thread.
    using AlbumArtCompletion = std::function<void(const std::optional<QImage> &image)>;

    explicit MusicPlayer(MusicPlayerType type);
    virtual ~MusicPlayer();
    MusicPlayer(const MusicPlayer &) = delete;
    MusicPlayer &operator=(const MusicPlayer &) = delete;

    MusicPlayerType type() const { return m_type; }

    // The process of the application instance the backend is bound to: set by the scripted
    // backends when they are made (0 when their application was not running), absent for
    // the others.
    virtual std::optional<qint32> processID() const { return m_processID; }
    virtual void setProcessID(std::optional<qint32> processID) { m_processID = processID; }

    // Base: nothing happens.
    virtual void play();
    virtual void playpause();
    virtual void previousTrack();
    virtual void nextTrack();
    virtual void toggleRepeating(bool repeating);
    virtual void toggleShuffling(bool shuffling);
    // Base: a new iTunes track with empty texts, duration 1, track number 1, not explicit.
    // Backends: the track playing now, or null when there is none.
    virtual std::shared_ptr<Track> getCurrentTrack();
    // Base: 50.
    virtual int getSoundVolume();
    // The volume the player itself gives now, for a player taking control: none when it
    // gives none (no answer, no such property), so that nothing is shown or later written
    // that the player never said. Base: none.
    virtual std::optional<int> answeredSoundVolume();
    // Asks the player once more for its volume, without waiting, when it gave none: a volume it
    // gives then comes as Announcements::volumeChanged. Base: nothing.
    virtual void askSoundVolume();
    // Of a player followed through announceChanges(): how many times it announced its volume
    // itself (answers to askSoundVolume() not counted), and whether such an answer showed a
    // volume it had changed without a word. Base: 0 and false.
    virtual int volumeAnnouncements();
    virtual bool volumeChangedUnannounced();
    // Base: nothing. Backends clamp the volume to 0..100 before it reaches the player.
    virtual void setSoundVolume(int volume);
    // Base: kPlayStateNotPlaying.
    virtual quint32 getPlayState();
    // Base: 0 (present). Absent when the player cannot tell.
    virtual std::optional<qint64> playerPosition();
    virtual std::optional<qint64> trackDuration();
    virtual void pause();
    virtual void setPlayerPosition(qint64 seconds);
    // Start the item in this player. Base: nothing. A null item does nothing.
    virtual void playAlbum(const std::shared_ptr<Album> &album);
    virtual void playTrack(const std::shared_ptr<Track> &track);
    // Base: the completion receives nothing before the call returns.
    virtual void getAlbumArt(const AlbumArtCompletion &completion);
    // The address the player gives for its current song's picture (MPRIS mpris:artUrl),
    // which may change from song to song within one album; none when it gives none. Base:
    // none.
    virtual std::optional<QString> currentArtAddress();
    // The address of the current song as the player gives it (MPRIS xesam:url: "file:" for a
    // local file, whose own picture is shown when the player gives none; a bare path is that
    // file's address, Mpris::trackAddress); none when it gives none. Base: none.
    virtual std::optional<QString> currentTrackAddress();
    // Base: false.
    virtual bool isPlaying();
    // Whether the backend knows what its player plays (track, play state, volume): false while
    // a player followed through announceChanges() has not answered yet, when the readings
    // above are the neutral ones of "not known". Base: true.
    virtual bool stateKnown();

    // What a player tells of its own accord, so that it can be followed without asking it
    // again and again. An empty handler is not called. Handlers run on the main thread, from
    // the event loop, never inside a call to the backend.
    struct Announcements {
        std::function<void()> volumeChanged; // its volume changed
        // Its position jumped (the user moved it), to the whole seconds given: the position the
        // announcement carries, which is the one to take (a player may still answer the old
        // one when asked right after).
        std::function<void(qint64 seconds)> seeked;
        std::function<void()> quit; // the process the backend was made for left
        // The player answered what it had not answered in time (it was stopped or busy): what
        // it plays, its state and its volume may all be news, and known now.
        std::function<void()> answered;
    };
    // Base: nothing is ever announced; false. A backend that announces keeps the handlers for
    // as long as it lives (a later call replaces them) and answers true.
    virtual bool announceChanges(const Announcements &handlers);

private:
    const MusicPlayerType m_type;
    std::optional<qint32> m_processID;
};

using MusicPlayerPtr = std::shared_ptr<MusicPlayer>;
