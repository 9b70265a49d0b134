#pragma once

#include "players/PlayerOwnWay.h"

// The way of a player whose desktop entry, given the songs' files, plays them from the first,
// in order, once, where the album's playlist file opened over MPRIS does not: every song
// through the entry (the request's, which the table names), as a file manager's "Open With"
// hands them over; the hand-over then watches the player start the first.
//
// Quirk: Totem 43 opens an album's playlist file (MPRIS OpenUri) and plays its last song; given
// the files on its command line it plays the first, then the others in order, and stops.
//
// Main thread.
class DesktopEntrySongs : public PlayerOwnWay
{
    Q_OBJECT
public:
    // Totem's desktop entry and MPRIS bus name (Totem 43 on Debian 12): the player this way is for.
    static inline const QString kTotemDesktopEntry = QStringLiteral("org.gnome.Totem.desktop");
    static inline const QString kTotemBusName = QStringLiteral("org.mpris.MediaPlayer2.totem");
    // Totem started through its entry shows the first song within a few seconds.
    static constexpr int kReportWaitMs = 12000;

    using PlayerOwnWay::PlayerOwnWay;

    void start() override;
    int reportWaitMs() const override { return kReportWaitMs; }
};
