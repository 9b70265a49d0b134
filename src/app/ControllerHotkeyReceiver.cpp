/*
 * Hands each playback shortcut straight to the shared PlayerController and keeps no state of its
 * own, so what a key press does is decided there.
 */
#include "app/ControllerHotkeyReceiver.h"

#include "playback/PlayerController.h"

void ControllerHotkeyReceiver::playPause()
{
    PlayerController::sharedController().playPause(false);
}

void ControllerHotkeyReceiver::previousTrack()
{
    PlayerController::sharedController().previousTrack();
}

void ControllerHotkeyReceiver::nextTrack()
{
    PlayerController::sharedController().nextTrack();
}

void ControllerHotkeyReceiver::increaseVolume()
{
    PlayerController::sharedController().increaseVolume();
}

void ControllerHotkeyReceiver::decreaseVolume()
{
    PlayerController::sharedController().decreaseVolume();
}

void ControllerHotkeyReceiver::toggleMuteHotkey()
{
    PlayerController::sharedController().toggleMuteHotkey();
}

std::shared_ptr<Track> ControllerHotkeyReceiver::currentTrack() const
{
    // Asked afresh on each call, so two calls may give different tracks; the shared pointer keeps
    // a returned track alive while the caller holds it.
    return PlayerController::sharedController().currentTrack();
}
