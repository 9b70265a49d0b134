// The track position with its text, and the iTunes rating.
//
// Link messages (server to clients):
//   "playerPosition"       {"trackDuration", "playerPosition": whole seconds}
//   "itunesRatingUpdated"  {"rating": the rating the local-library player holds, 0..100}

#include "playback/PlayerController.h"

#include "platform/Scheduler.h"
#include "players/iTunesPlayer.h"
#include "remote/RemotePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Whole seconds of a kept position or duration, the fraction dropped. Whatever a peer or a
// player sent, the result is a number the text and the drift rule can work with: nothing
// negative, a non-finite value counts as 0, and no value beyond what a qint64 holds with room
// for the arithmetic below.
qint64 wholeSeconds(double seconds)
{
    constexpr double kLargest = 1e15; // some 31 million years
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qint64(std::min(seconds, kLargest));
}

// The clock's timer and its reading of the time are rounded to milliseconds apart: a tick
// this close before the second it was set for counts as having reached it, so it is not
// followed by another a moment later.
constexpr double kClockToleranceSeconds = 0.02;

// Milliseconds from `position` to the next whole second, or to the track's length when that
// comes first; none once the length is reached (or no length is known).
std::optional<int> msToNextSecond(double position, double duration)
{
    if (!(position < duration))
        return std::nullopt;
    const double next = std::min(std::floor(position) + 1.0, duration);
    return int(std::ceil((next - position) * 1000.0));
}

// Two digits at least.
QString twoDigits(qint64 value)
{
    return value <= 9 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

} // namespace

// ---- Track position -------------------------------------------------------------------------

void PlayerController::killPlayerPositionTimer()
{
    if (!m_playerPositionTimer)
        return;
    stopTimer(m_playerPositionTimer);
    // A volume read at the clock's ticks has its own timer again.
    m_volumeFollower.reconsider();
}

void PlayerController::killPlayerPositionBroadcastTimer()
{
    stopTimer(m_playerPositionBroadcastTimer);
}

void PlayerController::setPositionShown(QObject *view, bool shown)
{
    if (!view)
        return;
    const bool wasShown = positionShown();
    if (shown && !m_positionViews.contains(view)) {
        m_positionViews.insert(view);
        connect(view, &QObject::destroyed, this, [this, view] { setPositionShown(view, false); });
        // The volume the view shows may be one the player changed without a word.
        m_volumeFollower.viewCame();
    } else if (!shown && m_positionViews.remove(view)) {
        disconnect(view, &QObject::destroyed, this, nullptr);
    }
    if (positionShown() != wasShown) {
        followLocalPosition(positionShown());
        m_volumeFollower.reconsider();
    }
}

void PlayerController::followLocalPosition(bool read)
{
    const bool local = m_activePlayer && m_activePlayer->type() != MusicPlayerType::Remote;
    if (!local || !positionShown()) {
        // A linked server's position is stepped only when its messages come.
        killPlayerPositionTimer();
        return;
    }
    if (read) {
        const bool known = m_activePlayer->stateKnown();
        const std::optional<qint64> duration = known ? m_activePlayer->trackDuration() : std::nullopt;
        const std::optional<qint64> position = duration ? m_activePlayer->playerPosition() : std::nullopt;
        // No track, or no length (a stream): 00:00, as the step would make it anyway. A player
        // that has not answered, or whose position read got none: not known, and not stepped.
        m_currentTrackDuration = duration ? double(*duration) : 0;
        m_positionKnown = known && (!duration || position);
        setCurrentPlayerPosition(position ? std::min(double(*position), m_currentTrackDuration) : 0);
    }
    if (m_currentPlayState != 0 || !m_positionKnown)
        killPlayerPositionTimer();
    else if (read || !m_playerPositionTimer)
        startPlayerPositionTimer(); // the clock counts from the reading
}

void PlayerController::positionJumped(qint64 seconds)
{
    const bool local = m_activePlayer && m_activePlayer->type() != MusicPlayerType::Remote;
    if (!local || !positionShown()) {
        killPlayerPositionTimer();
        return;
    }
    // Within the track's length as last read: a seek moves within the song. Not known yet
    // (the track's length has not come): read as for a refresh, and the jump taken after.
    if (!m_positionKnown) {
        followLocalPosition(true);
        if (!m_positionKnown)
            return;
    }
    setCurrentPlayerPosition(std::clamp(double(seconds), 0.0, std::max(0.0, m_currentTrackDuration)));
    if (m_currentPlayState != 0)
        killPlayerPositionTimer();
    else
        startPlayerPositionTimer(); // the clock counts from the jump
}

// The position timer runs the local clock (followLocalPosition()); nothing starts the
// broadcast timer: clients follow their server's own messages.
void PlayerController::startPlayerPositionTimer()
{
    m_clockStartPosition = m_currentPlayerPosition;
    m_clockStartMs = Scheduler::current().nowMs();
    const std::optional<int> due = msToNextSecond(m_currentPlayerPosition, m_currentTrackDuration);
    if (!due) {
        killPlayerPositionTimer();
        return;
    }
    const bool wasRunning = m_playerPositionTimer != nullptr;
    armTimer(m_playerPositionTimer, *due, false, [this] { localClockTick(); });
    if (!wasRunning)
        m_volumeFollower.reconsider();
}

void PlayerController::localClockTick()
{
    // A volume polled while the clock runs is asked at every other tick: one wake-up for both.
    m_volumeFollower.clockTicked();
    const double startPosition = m_clockStartPosition;
    const qint64 startMs = m_clockStartMs;
    double position = startPosition + double(Scheduler::current().nowMs() - startMs) / 1000.0;
    position = std::min(std::max(position, std::floor(position + kClockToleranceSeconds)), m_currentTrackDuration);
    setCurrentPlayerPosition(position);
    // An observer of the announcement may have stopped the clock or set it anew.
    if (!m_playerPositionTimer || m_clockStartPosition != startPosition || m_clockStartMs != startMs)
        return;
    const std::optional<int> due = msToNextSecond(position, m_currentTrackDuration);
    if (!due) {
        killPlayerPositionTimer();
        return;
    }
    armTimer(m_playerPositionTimer, *due, false, [this] { localClockTick(); });
}

void PlayerController::startPlayerPositionBroadcastTimer()
{
    armTimer(m_playerPositionBroadcastTimer, int(kPlayerPositionBroadcastInterval * 1000), true,
             [this] { checkPlayerPosition(); });
}

void PlayerController::localUpdatePlayerPosition()
{
    setCurrentPlayerPosition(std::min(m_currentPlayerPosition + kPlayerPositionUpdateInterval, m_currentTrackDuration));
}

void PlayerController::togglePlayerPositionType()
{
    m_trackPositionDisplayType = m_trackPositionDisplayType == TrackPositionDisplayType::Ellapsed
        ? TrackPositionDisplayType::Remaining
        : TrackPositionDisplayType::Ellapsed;
}

QString PlayerController::currentPlayerPositionString() const
{
    if (!m_positionKnown)
        return QLatin1String(kUnknownPositionText);
    const bool remaining = m_trackPositionDisplayType == TrackPositionDisplayType::Remaining;
    const qint64 seconds = remaining
        ? std::max<qint64>(0, wholeSeconds(m_currentTrackDuration) - wholeSeconds(m_currentPlayerPosition))
        : wholeSeconds(m_currentPlayerPosition);
    // Under ten minutes the minutes get a leading zero; above, as many digits as they need.
    const qint64 minutes = seconds / 60;
    const QString minutesText = seconds <= 599 ? twoDigits(minutes) : QString::number(minutes);
    return (remaining ? QStringLiteral("-") : QString()) + minutesText + QLatin1Char(':') + twoDigits(seconds % 60);
}

void PlayerController::checkPlayerPosition()
{
    if (!m_activePlayer)
        return;
    const std::optional<qint64> duration = m_activePlayer->trackDuration();
    if (!duration)
        return;
    const std::optional<qint64> position = m_activePlayer->playerPosition();
    if (!position)
        return;
    if (double(*duration) != m_currentTrackDuration) {
        m_currentTrackDuration = double(*duration);
        setCurrentPlayerPosition(double(*position));
    } else if (std::llabs(wholeSeconds(m_currentPlayerPosition) - wholeSeconds(double(*position))) > kMinPositionOverlay) {
        setCurrentPlayerPosition(double(*position));
    }
    broadcast(RemoteAction::playerPosition, {{QStringLiteral("trackDuration"), wholeSeconds(m_currentTrackDuration)},
                                             {QStringLiteral("playerPosition"), wholeSeconds(m_currentPlayerPosition)}});
}

// ---- iTunes rating --------------------------------------------------------------------------

// The rating is the song's of the local player in control, not of whichever local player the
// accessor would bind now: the stars belong to the song shown.

std::optional<int> PlayerController::getiTunesRating()
{
    const auto itunes = std::dynamic_pointer_cast<iTunesPlayer>(m_activePlayer);
    if (!itunes || !itunes->app().isRunning())
        return std::nullopt;
    return itunes->currentRating();
}

void PlayerController::setiTunesRating(int rating)
{
    rating = std::clamp(rating, 0, 100);
    if (activeIs(MusicPlayerType::iTunes)) {
        const auto itunes = std::dynamic_pointer_cast<iTunesPlayer>(m_activePlayer);
        if (!itunes || !itunes->app().isRunning())
            return;
        itunes->updateRating(rating);
        // What the player holds now, so a client's stars go back to the truth when the
        // player kept its rating (MPRIS has no request to set one).
        broadcast(RemoteAction::itunesRatingUpdated, {{QStringLiteral("rating"), qint64(itunes->currentRating())}});
        return;
    }
    if (activeIs(MusicPlayerType::Remote)) {
        if (const std::shared_ptr<RemotePlayer> remote = remotePlayer())
            remote->updateiTunesRating(rating);
    }
}

bool PlayerController::canSetiTunesRating()
{
    if (activeIs(MusicPlayerType::Remote))
        return true;
    const auto itunes = std::dynamic_pointer_cast<iTunesPlayer>(m_activePlayer);
    return itunes && itunes->canStoreRating();
}
