#pragma once

// Services: the global and local shortcuts (hotkeys/), scrobbling to Last.fm (lastfm/) and the
// usage reports (reporting/). Last.fm: this controller and its signed requests.

#include "model/Track.h"
#include "platform/Keychain.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class PlayerController;
struct HttpRequest;

// Links Trovine to the user's Last.fm account, tells Last.fm which track the user has just
// started and scrobbles the track once it has played long enough.
//
// Connecting. authorizationURL() asks Last.fm for a request token and answers with the page on
// which the user approves Trovine for it; getSessionKey(), called when that page's window
// closes, trades the approved token for a session key and the account's name. The session key
// is the connection: `connected` while it is not empty. The account's name goes to the user
// default "LastFMUserName" (the settings pane shows it; nothing clears it).
//
// The session key lives in one keychain item (service "Trovine-LastFM", account "Session
// Key"); the empty key is the absent item. After every assignment of the key (getSessionKey,
// disconnect; an equal value too) the item is written or removed and "LastFMConnectionChanged"
// is posted (no user info). The item is read when the controller is made and answers later:
// until then the key counts as empty, a track started meanwhile is kept (the latest one) and
// handled when the answer comes, and a key that arrives is taken without being written again
// and announced once, so that a pane already shown redraws. A text under the user default
// "LastFMSessionKey" (a key once kept there in the clear) is taken over at that moment when
// the item held none, and the default is removed in every case. Without a secret store the
// key lasts for the run and the user is told so, once per run; it is never kept in the clear.
//
// Now playing and scrobbling. startedPlayingTrack() (from the usage reporter, for each track
// that starts on a local player) sends "track.updateNowPlaying" and, while the user default
// "LastFMScrobbleEnabled" holds a Boolean true, arms one scrobble check for the track: for a
// track longer than 30 s, after T + 5 s where T is half its length, at most 240 s. When the
// check fires, the track is scrobbled ("track.scrobble", stamped with the time it started) if
// the playback controller still plays it (the same object or an equal track), the active
// player reports a position that is 0 or at least T, and the player plays.
//
// Requests: see LastFMRequest for the wire form and the signature. The two connection requests
// and the two track requests wait at most authorizationURLTimeout() each; the track requests
// are sent and forgotten. Failures are silent. Nothing this controller does logs the token,
// the session key, a signature, or a request's query or body.
//
// One controller for the run (sharedController()), on the main thread. getSessionKey() waits
// for its answer in a nested event loop (Http::sendSync); everything else answers later, on
// the main thread.
class LastFMController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected)

public:
    static constexpr double kAuthorizationURLTimeout = 10.0;
    static constexpr char kLastFMConnectionChangedNotification[] = "LastFMConnectionChanged";
    static constexpr char kLastFMUserNameKey[] = "LastFMUserName";
    static constexpr char kLastFMSessionKeyDefaultsKey[] = "LastFMSessionKey";
    static constexpr char kKeychainServiceName[] = "Trovine-LastFM";
    static constexpr char kKeychainAccountName[] = "Session Key";
    // The scrobble check, in whole seconds: tracks longer than 30 s; T = half the length, at
    // most 240; the check fires 5 s after T.
    static constexpr qint64 kMinimumScrobbleDuration = 31;
    static constexpr qint64 kMaximumScrobbleThreshold = 240;
    static constexpr qint64 kScrobbleCheckDelay = 5;

    // Sends a track request and forgets it.
    using RequestSender = std::function<void(const HttpRequest &request)>;
    using AuthorizationURLCompletion = std::function<void(const std::optional<QUrl> &url)>;

    // The scrobble check armed for a started track: the track, its threshold T in seconds and
    // the time it started (seconds since 1970 UTC).
    struct ScrobbleCheck {
        TrackPtr track;
        qint64 threshold = 0;
        qint64 startTimestamp = 0;
    };

    // The single controller of the run, made on first use with the desktop's keychain and the
    // single playback controller; or the one a test installed.
    static LastFMController &sharedController();
    // Makes `controller` (not owned) the one sharedController() answers with; nullptr goes
    // back to the run's own. For tests, so that started tracks reach a controller of theirs.
    static void setSharedController(LastFMController *controller);

    // A controller over `keychain` (not owned), asking `playback` (not owned; null: the single
    // playback controller, reached when first needed) for the active player and the current
    // track, and sending the track requests through `sender` (empty: Http::send, answers
    // ignored). Starts reading the stored session key.
    explicit LastFMController(Keychain &keychain, PlayerController *playback = nullptr, RequestSender sender = {},
                              QObject *parent = nullptr);
    ~LastFMController() override;

    bool connected() const { return !m_sessionKey.isEmpty(); }
    QString sessionKey() const { return m_sessionKey; }
    // Whether the keychain has answered the read of the stored key.
    bool sessionKeyRead() const { return m_sessionKeyRead; }
    // The token of the latest successful token request; never cleared.
    std::optional<QString> lastFMToken() const { return m_lastFMToken; }

    // The time limit of every request, in seconds: kAuthorizationURLTimeout unless a test that
    // waits one out shortened it.
    double authorizationURLTimeout() const { return m_authorizationURLTimeout; }
    void setAuthorizationURLTimeout(double seconds) { m_authorizationURLTimeout = seconds; }

    // Asks for a fresh token and answers with the authorisation page for it ("/api/auth/" of
    // ServiceHost::LastFMAuth, query "api_key", "token"), or nothing when the request failed,
    // timed out, or its body is not a JSON object with a text "token". A token that came is
    // kept, replacing the earlier one, also when no page address can be formed. The answer
    // comes later, on the main thread; when `context` (if given) has gone by then, it is
    // dropped, token included: nobody showed that token to the user.
    void authorizationURL(QObject *context, AuthorizationURLCompletion completion);
    // Trades the kept token for a session key, waiting for the answer (see the class comment).
    // Without a token, and while an earlier call waits, it does nothing. No reply, a body that
    // is not a JSON object, or an error Last.fm names as temporary (8, 11, 16, 29) change
    // nothing; any other answer writes "LastFMUserName" and assigns the session key it holds,
    // the empty text when it holds none (the user did not approve the token).
    Q_INVOKABLE void getSessionKey();
    // Assigns the empty key: the keychain item goes, the change is announced. The user name,
    // the token and a pending scrobble check stay (the check later finds no key and sends
    // nothing).
    Q_INVOKABLE void disconnect();

    // A track started on a local player (the usage reporter's hand-over; see the class comment).
    void startedPlayingTrack(const TrackPtr &track);
    // Stops and forgets the pending scrobble check.
    Q_INVOKABLE void killScrobbleTimer();
    // The scrobble check: none while idle; active while armed; inactive once it has fired,
    // until the next killScrobbleTimer().
    const Timer *scrobbleTimer() const { return m_scrobbleTimer.get(); }
    const std::optional<ScrobbleCheck> &scrobbleCheck() const { return m_scrobbleCheck; }

private:
    struct PendingStart {
        TrackPtr track;
        qint64 startTimestamp = 0;
    };

    PlayerController &playback() const;
    int timeoutMs() const { return int(m_authorizationURLTimeout * 1000); }

    // Session key.
    void readStoredSessionKey();
    void storedSessionKeyRead(const std::optional<QString> &key);
    void setSessionKey(const QString &key);
    void storeSessionKey(const QString &key);
    // The keychain finished a read or a change: the next waiting change goes.
    void keychainDone();

    // Now playing and scrobbling.
    static qint64 wallClockSeconds();
    void handleStart(const TrackPtr &track, qint64 startTimestamp);
    void attemptToScrobble();
    void scrobbleTrack(const TrackPtr &track, qint64 startTimestamp);
    bool scrobble() const;
    void sendTrackRequest(const QString &method, const Track &track, std::optional<qint64> timestamp);

    Keychain &m_keychain;
    PlayerController *m_playback;
    RequestSender m_sender;
    double m_authorizationURLTimeout = kAuthorizationURLTimeout;
    std::optional<QString> m_lastFMToken;
    QString m_sessionKey;
    std::unique_ptr<Timer> m_scrobbleTimer;
    std::optional<ScrobbleCheck> m_scrobbleCheck;

    bool m_sessionKeyRead = false;
    // The key was assigned before the stored one arrived; the stored one then gives way.
    bool m_sessionKeyAssigned = false;
    std::optional<PendingStart> m_pendingStart;
    bool m_sessionRequestWaiting = false;
    // Keychain changes go one at a time, in order; only the latest waiting one is kept.
    bool m_keychainBusy = false;
    std::optional<QString> m_waitingKeychainChange;
    bool m_toldKeychainUnavailable = false;
};
