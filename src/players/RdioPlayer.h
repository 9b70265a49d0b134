#pragma once

#include "players/MusicPlayer.h"
#include "players/RdioApp.h"

// The Rdio backend: plays albums and tracks by their Rdio key. Made without arguments;
// binds to the Rdio player running then (see RdioApp: none unless configured). Keeps the
// base behaviour of play, toggleRepeating and toggleShuffling.
class RdioPlayer : public MusicPlayer
{
public:
    RdioPlayer();

    void playpause() override;
    void previousTrack() override;
    void nextTrack() override;
    void pause() override;
    // An Rdio track whose id and play key are the player's track id; null when there is no
    // current track or it lacks its id, title, album or artist.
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
    std::optional<qint64> playerPosition() override;
    std::optional<qint64> trackDuration() override;
    void setPlayerPosition(qint64 seconds) override;
    // The item's Rdio play key handed to the player; nothing without one.
    void playAlbum(const std::shared_ptr<Album> &album) override;
    void playTrack(const std::shared_ptr<Track> &track) override;
    void getAlbumArt(const AlbumArtCompletion &completion) override;
    std::optional<QString> currentArtAddress() override;

    const RdioApp &app() const { return m_app; }

private:
    RdioApp m_app;
};
