#pragma once

#include "players/MusicPlayer.h"
#include "players/SpotifyApp.h"

#include <QString>

// The Spotify backend: plays albums and tracks by their Spotify URI and converts Spotify's
// units to the whole seconds of the player interface. Made without arguments; binds to the
// Spotify client running then (see ScriptedApplication).
class SpotifyPlayer : public MusicPlayer
{
public:
    SpotifyPlayer();

    void play() override;
    void playpause() override;
    void previousTrack() override;
    void nextTrack() override;
    void pause() override;
    // Both read the setting and write it back unchanged, whatever the argument.
    void toggleRepeating(bool repeating) override;
    void toggleShuffling(bool shuffling) override;
    // A Spotify track whose id and play key are the item's Spotify URI; null when Spotify has
    // no current track or it lacks its URI, title, album or artist.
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
    // Milliseconds / 1000, nearest whole second, halves away from zero, in single precision.
    std::optional<qint64> playerPosition() override;
    std::optional<qint64> trackDuration() override;
    void setPlayerPosition(qint64 seconds) override;
    // The item's Spotify play key handed to the client unchanged; nothing without one.
    void playAlbum(const std::shared_ptr<Album> &album) override;
    void playTrack(const std::shared_ptr<Track> &track) override;
    void getAlbumArt(const AlbumArtCompletion &completion) override;
    std::optional<QString> currentArtAddress() override;

    // The Spotify URI of what the client plays now; one starting "spotify:ad" is an ad.
    std::optional<QString> spotifyUrl();

    const SpotifyApp &app() const { return m_app; }

private:
    SpotifyApp m_app;
};
