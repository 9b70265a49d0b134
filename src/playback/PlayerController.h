#pragma once

#include <QObject>
#include <memory>
#include <mutex>

class MusicPlayer;
class Track;

// The single playback controller. Created on first use (from any thread; it then lives on
// the main thread) and kept for the whole run.
class PlayerController : public QObject
{
    Q_OBJECT

public:
    static PlayerController &sharedController();

    // The remote player, present exactly while this Mac controls another Mac as a client of
    // the remote link. Readable from any thread (the play-key queues read it); written on the
    // main thread when the link client reports a server name or none.
    std::shared_ptr<MusicPlayer> remotePlayer() const;
    void setRemotePlayer(std::shared_ptr<MusicPlayer> player);

    // The now-playing track, absent when nothing plays. Main thread only.
    std::shared_ptr<Track> currentTrack() const { return m_currentTrack; }
    void setCurrentTrack(std::shared_ptr<Track> track);

private:
    explicit PlayerController(QObject *parent = nullptr);

    mutable std::mutex m_remotePlayerMutex;
    std::shared_ptr<MusicPlayer> m_remotePlayer;
    std::shared_ptr<Track> m_currentTrack;
};
