#pragma once

#include "model/Track.h"
#include "players/MusicPlayer.h"

// A player of a given kind that plays the track it is given and nothing else; for views that
// show what the active player plays.
class SetTrackPlayer : public MusicPlayer
{
public:
    SetTrackPlayer(MusicPlayerType kind, TrackPtr track)
        : MusicPlayer(kind)
        , m_track(std::move(track))
    {
    }
    TrackPtr getCurrentTrack() override { return m_track; }
    // It has answered, as a player shown does: its volume is the neutral one.
    std::optional<int> answeredSoundVolume() override { return getSoundVolume(); }

private:
    TrackPtr m_track;
};
