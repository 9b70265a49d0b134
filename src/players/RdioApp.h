#pragma once

#include "players/ScriptedApplication.h"

#include <QString>

// Scripting wrapper of an Rdio player. Rdio has no Linux client, so its MPRIS bus name is
// empty unless the user sets one (PlayerApplications); until then the wrapper is bound to
// nothing. Positions and lengths are whole seconds (ScriptedApplication::positionSeconds and
// trackLengthSeconds).
class RdioApp : public ScriptedApplication
{
public:
    RdioApp();

    // OpenUri with the Rdio key as given: the player's "play this source" request.
    void playKey(const QString &key) const;
};
