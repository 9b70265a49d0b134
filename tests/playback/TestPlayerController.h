#pragma once

#include "playback/PlayerController.h"

// A playback controller of the test's own, made and set up as sharedController() makes the
// one of the run (which exists once per process, so a table of start-ups needs its own).
// Made with `setUp` false, it waits for init(), so that a test can hand it a Pandora bridge
// first.
class TestPlayerController : public PlayerController
{
public:
    explicit TestPlayerController(bool setUp = true)
    {
        if (setUp)
            init();
    }
    using PlayerController::init;
};
