#pragma once

#include "services/hotkeys/HotkeyPlaybackReceiver.h"

// The playback shortcuts carried out by the playback controller (PlayerController's single
// instance, made on first use): the play shortcut is a toggle made on this computer, checked
// against the player a second later; the volume shortcuts step by one within 0 to 100; the
// mute shortcut is the controller's own. Main thread.
class ControllerHotkeyReceiver : public HotkeyPlaybackReceiver
{
public:
    void playPause() override;
    void previousTrack() override;
    void nextTrack() override;
    void increaseVolume() override;
    void decreaseVolume() override;
    void toggleMuteHotkey() override;
    std::shared_ptr<Track> currentTrack() const override;
};
