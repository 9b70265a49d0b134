#include "playback/VolumeFollower.h"

#include "platform/MainThread.h"
#include "platform/Scheduler.h"
#include "players/MusicPlayer.h"

#include <utility>

VolumeFollower::Way VolumeFollower::wayOf(const Situation &situation)
{
    if (!situation.announces || situation.foundSilent)
        return Way::Poll;
    if (!situation.inSight || situation.heard)
        return Way::Announcements;
    // While the local clock runs, its ticks ask in the poll's place.
    return situation.clockRuns ? Way::ClockTicks : Way::Poll;
}

VolumeFollower::VolumeFollower(Owner owner)
    : m_owner(std::move(owner))
{
}

VolumeFollower::~VolumeFollower() = default;

VolumeFollower::Way VolumeFollower::way() const
{
    const std::shared_ptr<MusicPlayer> player = m_owner.player();
    return wayOf({.announces = m_announces,
                  .foundSilent = m_foundSilent,
                  .heard = !player || player->volumeAnnouncements() != 0,
                  .inSight = m_owner.volumeInSight(),
                  .clockRuns = m_owner.clockRuns()});
}

void VolumeFollower::playerChanged(bool announces)
{
    m_announces = announces;
    const std::shared_ptr<MusicPlayer> player = m_owner.player();
    m_foundSilent = announces && player && player->volumeChangedUnannounced();
    m_announcementsAtWrite.reset();
}

void VolumeFollower::start()
{
    if (m_quit || !m_owner.player() || m_timer)
        return;
    // A player that announces its volume changes is asked only as wayOf() says: a player at
    // rest wakes nothing here.
    if (m_announces) {
        noteUnannouncedWrite();
        if (way() != Way::Poll) {
            m_following = true;
            return;
        }
    }
    m_following = false;
    startTimer();
}

void VolumeFollower::stop()
{
    m_following = false;
    stopTimer();
}

void VolumeFollower::quit()
{
    m_quit = true;
    stop();
}

void VolumeFollower::aboutToWrite(int volume)
{
    const std::shared_ptr<MusicPlayer> player = m_owner.player();
    if (m_announces && player && !m_announcementsAtWrite && player->answeredSoundVolume() != volume)
        m_announcementsAtWrite = player->volumeAnnouncements();
}

void VolumeFollower::restartLater()
{
    if (m_quit)
        return;
    MainThread::after(kRestartDelayMs, m_owner.context, [this] {
        if (!m_quit)
            start();
    });
}

void VolumeFollower::announced(bool volumeKnown)
{
    // A volume it was asked for and had not announced: from now on it is polled.
    if (const std::shared_ptr<MusicPlayer> player = m_owner.player();
        !m_foundSilent && player && player->volumeChangedUnannounced())
        m_foundSilent = true;
    // Between a change made here and the poll's return its announcements are not adopted,
    // as the poll's ticks were not. A volume not known has had no change made here.
    if (follows() || !volumeKnown)
        m_owner.readVolume();
    if (m_foundSilent && m_following) {
        m_following = false;
        start();
    }
    // Its first word of a volume: its announcements are enough from now on.
    reconsider();
}

void VolumeFollower::viewCame()
{
    if (const std::shared_ptr<MusicPlayer> player = m_owner.player(); m_announces && player)
        player->askSoundVolume();
}

void VolumeFollower::reconsider()
{
    // Only between the poll and the announcements alone: a poll that waits for its restart
    // after a change made here keeps waiting.
    if (!m_announces || m_foundSilent)
        return;
    const bool poll = way() == Way::Poll;
    if (poll && m_following) {
        m_following = false;
        startTimer();
    } else if (!poll && m_timer) {
        stopTimer();
        m_following = true;
    }
}

void VolumeFollower::clockTicked()
{
    if (m_following && way() == Way::ClockTicks && ++m_clockTicks % 2 == 0)
        m_owner.player()->askSoundVolume();
}

void VolumeFollower::songOrStateChanged(bool volumeKnown)
{
    const std::shared_ptr<MusicPlayer> player = m_owner.player();
    if (!player || !player->stateKnown())
        return;
    if (!volumeKnown || (m_announces && !m_timer && player->volumeAnnouncements() == 0))
        player->askSoundVolume();
}

void VolumeFollower::noteUnannouncedWrite()
{
    const std::optional<int> before = std::exchange(m_announcementsAtWrite, std::nullopt);
    if (const std::shared_ptr<MusicPlayer> player = m_owner.player();
        before && player && player->volumeAnnouncements() == *before)
        m_foundSilent = true;
}

void VolumeFollower::startTimer()
{
    // A running poll keeps its rhythm; without a player there is nothing to poll.
    if (m_quit || m_timer || !m_owner.player())
        return;
    m_timer = std::make_unique<Timer>();
    m_timer->start(kPollIntervalMs, true, m_owner.context, [this] {
        if (!m_quit)
            pollTick();
    });
}

void VolumeFollower::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    m_timer.reset();
}

void VolumeFollower::pollTick()
{
    // The volume kept of a player that says nothing of its changes is the one it last gave,
    // not the one it has: only its answer counts.
    if (const std::shared_ptr<MusicPlayer> player = m_owner.player(); m_announces && player)
        player->askSoundVolume();
    else
        m_owner.readVolume();
}
