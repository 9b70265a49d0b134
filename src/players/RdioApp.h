#pragma once

#include "players/ScriptedApplication.h"

#include <QString>
#include <optional>

// Scripting wrapper of an Rdio player. Rdio has no Linux client, so its MPRIS bus name is
// empty unless the user sets one (PlayerApplications); until then the wrapper is bound to
// nothing. Positions and lengths are whole seconds (the fraction dropped).
class RdioApp : public ScriptedApplication
{
public:
    RdioApp();

    // OpenUri with the Rdio key as given: the player's "play this source" request.
    void playKey(const QString &key) const;
    std::optional<qint64> playerPositionSeconds() const;
    std::optional<qint64> trackDurationSeconds() const;
    void setPlayerPositionSeconds(qint64 seconds) const;
};
