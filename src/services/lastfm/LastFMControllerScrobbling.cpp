// Now playing and scrobbling: the started track, the scrobble check and the two track
// requests.

#include "services/lastfm/LastFMController.h"

#include "model/LastFMConfig.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "services/lastfm/LastFMRequest.h"

#include <algorithm>

qint64 LastFMController::wallClockSeconds()
{
    // Whole seconds, the fraction dropped.
    return Scheduler::current().wallClockMs() / 1000;
}

bool LastFMController::scrobble() const
{
    return UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey));
}

void LastFMController::startedPlayingTrack(const TrackPtr &track)
{
    if (!track)
        return;
    // Until the keychain has answered nobody knows whether there is an account: the latest
    // start waits for the answer.
    if (!m_sessionKeyRead) {
        m_pendingStart = PendingStart{track, wallClockSeconds()};
        return;
    }
    handleStart(track, wallClockSeconds());
}

void LastFMController::handleStart(const TrackPtr &track, qint64 startTimestamp)
{
    if (m_sessionKey.isEmpty())
        return;
    // The linked server scrobbles what it plays itself. No active player counts as a local one.
    if (std::dynamic_pointer_cast<RemotePlayer>(playback().activePlayer()))
        return;
    sendTrackRequest(QStringLiteral("track.updateNowPlaying"), *track, std::nullopt);
    killScrobbleTimer();
    if (!scrobble())
        return;
    // Every track's length is in whole seconds (the Spotify backend converts its milliseconds).
    const qint64 duration = track->duration();
    if (duration < kMinimumScrobbleDuration)
        return;
    const qint64 threshold = std::min(duration / 2, kMaximumScrobbleThreshold);
    m_scrobbleCheck = ScrobbleCheck{track, threshold, startTimestamp};
    m_scrobbleTimer = std::make_unique<Timer>();
    m_scrobbleTimer->start(int((threshold + kScrobbleCheckDelay) * 1000), false, this, [this] { attemptToScrobble(); });
}

void LastFMController::killScrobbleTimer()
{
    if (m_scrobbleTimer)
        m_scrobbleTimer->stop();
    m_scrobbleTimer.reset();
    m_scrobbleCheck.reset();
}

void LastFMController::attemptToScrobble()
{
    if (!m_scrobbleCheck)
        return;
    const ScrobbleCheck check = *m_scrobbleCheck;
    PlayerController &controller = playback();

    // Still the started track: the very object, or an equal one (the controller takes a new
    // track object on every refresh, a pause and a resume included).
    const TrackPtr current = controller.currentTrack();
    if (!current || (current != check.track && !(*current == *check.track)))
        return;
    // The position is asked before the play state.
    const std::shared_ptr<MusicPlayer> player = controller.activePlayer();
    if (!player)
        return;
    const std::optional<qint64> position = player->playerPosition();
    if (!position)
        return;
    const std::shared_ptr<MusicPlayer> asked = controller.activePlayer();
    if (!asked)
        return;
    const bool playing = asked->isPlaying();
    // A position of 0 counts as past the threshold: a player without a position of its own
    // answers 0.
    if (*position < check.threshold && *position != 0)
        return;
    if (!playing)
        return;
    scrobbleTrack(check.track, check.startTimestamp);
}

void LastFMController::scrobbleTrack(const TrackPtr &track, qint64 startTimestamp)
{
    if (m_sessionKey.isEmpty() || !scrobble())
        return;
    // Last.fm wants the time the track started playing.
    sendTrackRequest(QStringLiteral("track.scrobble"), *track, startTimestamp);
}

void LastFMController::sendTrackRequest(const QString &method, const Track &track, std::optional<qint64> timestamp)
{
    LastFMRequest request(method);
    request.add(QStringLiteral("artist"), track.artistName())
        .add(QStringLiteral("album"), track.albumName())
        .add(QStringLiteral("track"), track.name());
    if (timestamp)
        request.add(QStringLiteral("timestamp"), QString::number(*timestamp));
    request.add(QStringLiteral("api_key"), QString::fromUtf8(kLastFMAPIKey))
        .add(QStringLiteral("sk"), m_sessionKey)
        .sign();
    if (const std::optional<HttpRequest> http = request.post(timeoutMs()))
        m_sender(*http);
}
