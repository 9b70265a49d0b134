#pragma once

#include <memory>

class Track;

// Where the playback shortcuts go: the playback controller, or whatever the application puts
// in its place. The application hands one to HotkeyManager::setPlaybackReceiver; until it
// does, the playback shortcuts are still consumed but do nothing, and the favourite shortcut
// finds nothing playing. Called on the main thread, from the key monitors.
class HotkeyPlaybackReceiver
{
public:
    virtual ~HotkeyPlaybackReceiver() = default;

    // Toggles play and pause; the real state is read again a second later.
    virtual void playPause() = 0;
    virtual void previousTrack() = 0;
    virtual void nextTrack() = 0;
    // The volume one step up or down, kept within 0 to 100.
    virtual void increaseVolume() = 0;
    virtual void decreaseVolume() = 0;
    // Mutes, or restores the volume from before muting.
    virtual void toggleMuteHotkey() = 0;
    // The playing track, or null when nothing plays.
    virtual std::shared_ptr<Track> currentTrack() const = 0;
};
