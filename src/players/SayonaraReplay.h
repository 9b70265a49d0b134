#pragma once

#include "players/PlayerOwnWay.h"

// Sayonara's way: the files on its command line, then MPRIS Stop and Play until it plays the
// first of them.
//
// Quirk: Sayonara 1.8.0-beta1 puts a song it is asked to open over MPRIS (OpenUri) in a new
// playlist of its own and leaves it idle: nothing plays. Its command line with files lays them
// out, in order, in a new playlist, which it does not play either: a running Sayonara plays on
// with the song it had, one started by the command shows no song. Only a Stop then a Play
// after that plays the new playlist, from its first song. It repeats the list by default
// (LoopStatus "Playlist"). So this sends, in order:
//   1. MPRIS LoopStatus "None" (stops after the last song);
//   2. `sayonara FILE...`, the songs' paths in play order, no shell: a running Sayonara is
//      handed them and the command ends (in half a second); else the command is Sayonara;
//   3. once the command has ended, or at once when Sayonara did not run, and at least
//      kSettleMs after it started: LoopStatus "None", MPRIS Stop, MPRIS Play;
//   4. kCheckMs later, its Metadata (an async Get): while its title is not the first song's
//      (or it does not answer yet: a Sayonara still starting), step 3 again.
// The title is compared, not mpris:trackid: Sayonara gives a new track id on every read. The
// hand-over must not ask for Play itself (asksForPlay()): a Play to a Sayonara that plays
// pauses nothing, but one sent while the new list is not laid out yet would play the old one.
//
// A command that cannot be run or ends with a failure fails the way. The command is not
// stopped with the way: it may be the player itself.
//
// Main thread.
class SayonaraReplay : public PlayerOwnWay
{
    Q_OBJECT
public:
    static inline const QString kCommand = QStringLiteral("sayonara");
    static inline const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.sayonara");
    // Sayonara 1.8 took the files 0.3 s after its command had ended; asked to play earlier, it
    // played its old list.
    static constexpr int kSettleMs = 300;
    static constexpr int kCheckMs = 500;

    using PlayerOwnWay::PlayerOwnWay;

    void start() override;
    bool asksForPlay() const override { return false; }

private:
    QString busName() const;
    void commandEnded();
    void replay();
    void check();
    void setNoLoop();
    void send(const QString &method);

    qint64 m_startedMs = 0;
    bool m_replaying = false;
    bool m_failed = false;
};
