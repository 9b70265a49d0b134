#pragma once

// Playback: following the volume of the player in control as the player itself changes it.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class MusicPlayer;
class QObject;
class Timer;

// How the volume changes that the player in control makes of its own accord reach the
// controller. Those it announces (an MPRIS player's PropertiesChanged) are adopted as they come;
// a player that may change its volume without a word is asked for it on a clock: by the poll's
// own timer every 2.0 s, or at every other tick of the local clock while that runs (one wake-up
// for both). A player at rest followed through its announcements wakes nothing here. A change
// made here stops the poll, which comes back kRestartDelayMs later.
//
// Owned by the PlayerController, which tells it each event (another player in control, a volume
// written, an announcement, a view or the local clock coming or going, a change of song or play
// state) and reads back whether the volume is followed. An answer to a question asked here
// comes as the player's announced change (MusicPlayer::askSoundVolume); the owner's
// `readVolume` adopts the volume. Main thread only. After quit() no timer or delayed block of
// the follower starts again.
class VolumeFollower
{
public:
    // The poll's rhythm, and how long after a volume change made here it comes back.
    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kRestartDelayMs = 3000;

    // What the follower reads of its owner at each step, and the read it has the owner make.
    struct Owner {
        // The timers and delayed blocks end with it.
        QObject *context = nullptr;
        // The player in control, or null.
        std::function<std::shared_ptr<MusicPlayer>()> player;
        // A view on screen shows the volume.
        std::function<bool()> volumeInSight;
        // The local clock runs: clockTicked() comes at its ticks.
        std::function<bool()> clockRuns;
        // The volume of the player in control read and adopted as the player gives it.
        std::function<void()> readVolume;
    };

    // How the changes a player makes itself are followed, with no change made here waiting
    // for the poll's return.
    enum class Way {
        Announcements, // its announcements alone: nothing runs on a clock for it
        Poll,          // the poll's own timer
        ClockTicks,    // every other tick of the local clock
    };
    struct Situation {
        bool announces = false;   // it is followed through MusicPlayer::announceChanges()
        bool foundSilent = false; // see foundSilent()
        bool heard = false;       // it announced a volume of its own at least once
        bool inSight = false;     // a view on screen shows the volume
        bool clockRuns = false;   // the local clock runs
    };
    // A backend that announces nothing is polled, and so is a player found silent. A player
    // never heard announcing its volume may be one that never does (Totem 43): while a view
    // shows the volume it is polled, by the poll's timer, or at the local clock's ticks while
    // that runs. Out of sight it is read at each change of its song or play state
    // (songOrStateChanged()), and a player at rest is left asleep.
    static Way wayOf(const Situation &situation);

    explicit VolumeFollower(Owner owner);
    ~VolumeFollower();
    VolumeFollower(const VolumeFollower &) = delete;
    VolumeFollower &operator=(const VolumeFollower &) = delete;

    // The poll's timer, null while it does not run.
    const Timer *timer() const { return m_timer.get(); }
    // The player's own volume changes are adopted: announced by it, or polled.
    bool follows() const { return m_following || m_timer; }
    // Its announcements are adopted as they come: it is followed, and not by the poll's timer
    // (the poll without a timer).
    bool followsAnnouncements() const { return m_following; }
    // The MPRIS player in control was found to change its volume without announcing it, and so
    // has its volume polled while it is in control: it did not announce a volume written here
    // by the time the poll came back (kRestartDelayMs), or a volume asked of it (when a view
    // comes on screen, at a change of its song or play state) was one it never announced. A
    // player not found so is followed by its announcements alone: one at rest wakes nothing
    // here; one never heard announcing a volume is polled while a view shows its volume
    // (wayOf()). Quirk: Totem 43 announces no change of its Volume at all.
    bool foundSilent() const { return m_foundSilent; }

    // Another player took control, or none: `announces` whether it is followed through its
    // announcements. What was seen of it before counts (its backend's kept state outlives a
    // change of control). Following itself starts with start().
    void playerChanged(bool announces);
    // While a player is in control, its own volume changes are adopted: each one it announces,
    // or by the repeating poll, unless one runs, for a backend that announces nothing and for
    // a player found silent (or one never heard while a view shows the volume and the clock
    // does not run). The poll's tick asks an MPRIS player followed through its announcements
    // (its answer comes as its announced change) and has the owner read any other backend.
    void start();
    void stop();
    // The application quits: the poll stops, and nothing of the follower starts again.
    void quit();
    // `volume` is about to be written to the player in control. Whether the player announces
    // it is seen when the poll comes back; a volume it has already is no change, and no player
    // announces it.
    void aboutToWrite(int volume);
    // A change made here: the poll comes back kRestartDelayMs later (start()), unless it is
    // running by then. A later change does not put off the restart of an earlier one.
    void restartLater();
    // The player in control announced its volume (`volumeKnown`: the owner's volume is one
    // the player gave or the user chose).
    void announced(bool volumeKnown);
    // A view that shows the volume came on screen: the player in control may have changed its
    // volume without a word, and is asked again (any other backend is polled already).
    void viewCame();
    // A view came or went, the local clock started or stopped, or the player announced its
    // first volume: the poll's timer runs as wayOf() says now, unless the player was found
    // silent, or the poll waits for its restart after a change made here.
    void reconsider();
    // A tick of the local clock: a volume followed at the clock's ticks is asked at every
    // other one.
    void clockTicked();
    // The player in control changed its song or its play state: a volume it gave none of
    // (`volumeKnown` false) is asked again (it may give one now, and tells no change of it by
    // itself: Mpris::volume). So is a volume known of a player never heard announcing one and
    // not polled: it may have changed it without a word. Either comes, when the player gives
    // one, as its announced change. A player that has not answered yet brings its volume with
    // its answer, and is not asked.
    void songOrStateChanged(bool volumeKnown);

private:
    Way way() const;
    // At the poll's return after a change made here: a player that announced no volume since
    // the first volume written then that differed from its own never announces one.
    void noteUnannouncedWrite();
    void startTimer();
    void stopTimer();
    void pollTick();

    Owner m_owner;
    std::unique_ptr<Timer> m_timer;
    // The player in control announces its changes (playerChanged()).
    bool m_announces = false;
    // Its announced volume changes are adopted (the poll without a timer).
    bool m_following = false;
    // See foundSilent().
    bool m_foundSilent = false;
    // The local clock's ticks that came while they stand for the poll (Way::ClockTicks): every
    // other one asks.
    quint64 m_clockTicks = 0;
    // The player's count of its own volume announcements when a volume that differed from its
    // own was first written to it since the poll last came back.
    std::optional<int> m_announcementsAtWrite;
    // Set by quit().
    bool m_quit = false;
};
