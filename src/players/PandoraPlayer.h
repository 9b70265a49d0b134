#pragma once

#include "model/PandoraItem.h"
#include "players/MusicPlayer.h"

class PandoraController;

// The player interface over the Pandora web player. It holds nothing of its own: every
// operation goes to the bridge. While the bridge is not signed in, the answers are neutral
// (play state 1, volume 50, thumbs 0, no position, duration, track or station name) and
// commands do nothing.
//
// The interface is synchronous but the page answers only asynchronously (see WebView), so the
// readings answer from the bridge's latest readings of the page and ask it to read the page
// again; the caller's one-second poll therefore sees values at most one poll old. Commands go
// to the page at once. isPlaying() is false whatever the page shows.
class PandoraPlayer : public MusicPlayer
{
public:
    explicit PandoraPlayer(PandoraController &bridge);
    // On the run's single bridge.
    PandoraPlayer();

    void play() override;
    void pause() override;
    // Reads the play state from the page first: pause while it plays, else play.
    void playpause() override;
    void nextTrack() override;
    int getSoundVolume() override;
    void setSoundVolume(int volume) override;
    quint32 getPlayState() override;
    std::optional<qint64> playerPosition() override;
    std::optional<qint64> trackDuration() override;
    std::shared_ptr<Track> getCurrentTrack() override;
    void getAlbumArt(const AlbumArtCompletion &completion) override;
    bool isPlaying() override { return false; }

    virtual void playItem(const PandoraItem &item);
    virtual void playStation(const PandoraItem &item);
    virtual void thumbsUp();
    virtual void thumbsDown();
    // 2 thumb up, 1 thumb down, 0 neither.
    virtual int thumbType();
    virtual std::optional<QString> getStationName();

private:
    // Asks the bridge for fresh readings when it is signed in; true when it is.
    bool readingsAvailable();

    PandoraController &m_bridge;
};
