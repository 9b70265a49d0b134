#pragma once

#include "players/MusicPlayer.h"
#include "players/iTunesApp.h"

#include <memory>

struct Notification;

// The backend of the local-library player (called iTunes throughout the system). Made
// without arguments; binds to the player running then (see ScriptedApplication). Besides
// the common operations it keeps the track the player last announced, reads the current
// track's rating and plays albums and tracks of the local library.
class iTunesPlayer : public MusicPlayer
{
public:
    // The alert shown when a track to play is not in the local library.
    static const QString kTrackNotFoundTitle;
    static const QString kTrackNotFoundMessage;

    iTunesPlayer();

    void playpause() override;
    void previousTrack() override;
    void nextTrack() override;
    void pause() override;
    // An iTunes track whose id and play key are the song's persistent id (iTunesApp), with
    // the empty text for an album or artist the player does not give (as a text); a song the
    // player gives without such an id (no track id, and no address the library knows) has an
    // empty id and no play key. When the player gives no track, or one without a title, the
    // last announced track (which may be null).
    std::shared_ptr<Track> getCurrentTrack() override;
    int getSoundVolume() override;
    std::optional<int> answeredSoundVolume() override;
    void askSoundVolume() override;
    int volumeAnnouncements() override;
    bool volumeChangedUnannounced() override;
    void setSoundVolume(int volume) override;
    quint32 getPlayState() override;
    bool isPlaying() override;
    bool stateKnown() override;
    // The bound player's own announcements (ScriptedApplication::announceChanges).
    bool announceChanges(const Announcements &handlers) override;
    // Whole seconds, the fraction dropped.
    std::optional<qint64> playerPosition() override;
    std::optional<qint64> trackDuration() override;
    void setPlayerPosition(qint64 seconds) override;
    // Both return at once and play once the library has answered (iTunesApp), which may be
    // after the library's first read. One request waits at a time, whichever backend made it:
    // a later one drops the one still waiting, which then neither plays nor alerts.
    void playAlbum(const std::shared_ptr<Album> &album) override;
    // Shows the not-found alert when, once the library has answered, a player that takes the
    // library's songs runs (iTunesApp::libraryPlayerRuns) and no library song matches (or
    // the matching song's file is not there), without waiting for it to be answered;
    // without such a player nothing is sent and the user gets no alert (the song is not
    // missing).
    void playTrack(const std::shared_ptr<Track> &track) override;
    // Drops the play request still waiting for the library, if any. For whatever the user did
    // to playback since (another play request, a transport command, another player taking
    // control): the user wants that, not the local song when the library comes. Main thread.
    static void dropWaitingPlay();
    void getAlbumArt(const AlbumArtCompletion &completion) override;
    std::optional<QString> currentArtAddress() override;
    std::optional<QString> currentTrackAddress() override;

    // The track the player last announced ("com.apple.iTunes.playerInfo").
    std::shared_ptr<Track> currentTrack() const { return m_currentTrack; }
    void setCurrentTrack(const std::shared_ptr<Track> &track) { m_currentTrack = track; }

    // Takes the announced song from the notification's "Name", "Album" and "Artist": when
    // all three are texts, stores a new Apple Music track of them (empty id, duration 1,
    // track number 1) as the current track, also when it equals the one kept. A missing
    // field, or one that is not a text, changes nothing.
    void trackChanged(const Notification &notification);

    // The current track's rating 0..100, 0 without one.
    int currentRating();
    // Clamped to 0..100 before it goes to the wrapper.
    void updateRating(int rating);
    // Whether updateRating() is kept by the player (it is not for an MPRIS player), so that
    // the stars take no click that would look stored and be lost.
    bool canStoreRating() const { return iTunesApp::kStoresRatings; }

    const iTunesApp &app() const { return *m_app; }

private:
    // Shared with a play request waiting for the library, which plays through it after this
    // backend may have gone.
    std::shared_ptr<iTunesApp> m_app;
    std::shared_ptr<Track> m_currentTrack;
};
