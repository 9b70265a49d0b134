#pragma once

#include "model/PandoraItem.h"
#include "model/SortDirection.h"
#include "model/SortType.h"
#include "platform/LinkClient.h"
#include "platform/Scheduler.h"
#include "players/MusicPlayer.h"
#include "players/PandoraLoginState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class Keychain;
class PandoraControllerDelegate;
class Track;
class WebView;
class WebViewWindow;

// The one object through which the system drives Pandora. Pandora plays only in its web
// player, so the bridge runs that player in a web view the user does not see, signs in by
// filling and submitting the page's form, and learns that a sign-in worked from the small
// counter pages the player loads once a listener is signed in. The page scripts it runs are
// written down in PandoraScripts.h.
//
// Sign-in states (PandoraLoginState), every write announced to the delegate and then as
// "PandoraLoginStateChanged", also when the value does not change:
//   any         sign-in page finished loading             -> Ready (automatic sign-in at most
//                                                              once per run, 3 s later)
//   Ready       attemptLogin                              -> Attempting (error check in 5 s,
//                                                              time-out in 30 s)
//   any         a signed-in counter page finished loading -> Connected (pause clicks for 5 s,
//                                                              then the stations are read)
//   Attempting  error check, page no longer loading       -> Ready, delegate told of the failure
//   other       error check, page no longer loading       -> Disconnected, delegate told
//   Attempting  time-out                                  -> Disconnected, sign-in page reloaded
//   any         disconnectPandora                         -> Disconnected, fresh view, reload
// A time-out and a disconnect also drop a pending error check: left running, it would later
// turn the Ready of the reloaded sign-in page into Disconnected, and sign-in would be
// impossible until the next reload.
//
// Page access is asynchronous (see WebView): every reading hands its value to a completion on
// the main thread, running the steps of an operation as a chain of completions in their
// order. Readings while not Connected answer at once with the neutral value, without a script.
// For the synchronous player interface the bridge also keeps the latest readings of the
// playing page (readings(), refreshed by refreshReadings() with one script per poll).
//
// The window and its web view (with them the web engine, some 120 MB and 30 threads that are
// never given back) are made on first need: loading the sign-in page (prepareForLogIn, a
// sign-out, a time-out) or showing the window. A bridge that only holds states or the
// stations of a linked server never makes them; scripts for a page never made answer at once
// with the neutral value, as the page would have nothing to read.
//
// The web player is reached over HTTPS (ServiceHost::Pandora); the password travels from that
// page. Credentials: the user default "Pandora User Name" and the keychain password under the
// service "Trovine-Pandora" and that name; written on each recognised sign-in, never deleted.
//
// Threads: main thread only.
class PandoraController : public QObject
{
    Q_OBJECT

public:
    static constexpr char kPandoraKeychainServiceName[] = "Trovine-Pandora";
    static constexpr char kUserNameDefaultsKey[] = "Pandora User Name";
    static constexpr int kVolumeMinPosition = 20;
    static constexpr int kVolumeMaxPosition = 102;
    static constexpr int kErrorTimeIntervalMs = 5000;
    static constexpr int kPauseTimeIntervalMs = 100;
    static constexpr int kTimeOutIntervalMs = 30000;
    static constexpr int kAutomaticSignInDelayMs = 3000;
    static constexpr int kPauseSequenceMs = 5000;
    static constexpr int kSignInLoadTimeoutMs = 100000;
    static constexpr int kPlayDelayMs = 1000;
    static constexpr int kStationReloadDelayMs = 5000;
    static constexpr int kAlbumArtTimeoutMs = 30000;
    static constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
    static constexpr char kDefaultLoginFailedMessage[] = "Error connecting to server, please try again";
    static constexpr char kNoAudioMessage[] =
        "In order to use Pandora internet radio, please install Adobe Flash (v.10 or later).";
    static constexpr char kLoginStateChangedNotification[] = "PandoraLoginStateChanged";
    static constexpr char kSavedStationsUpdatedNotification[] = "PandoraSavedStationsUpdated";
    static constexpr char kShowPandowWindowNotification[] = "ShowPandowWindow";

    // The site prefix (the Pandora host, nothing after it), the address of `path` on the site,
    // and the sign-in address.
    static QString sitePrefix();
    static QString siteAddress(const char *path);
    static QString kPandoraSignInURL();

    // The single bridge of the run, made on first use on the main thread with the desktop's
    // keychain; its web view window comes from the desktop's web engine on first need. Where
    // the engine cannot start (see WebViewModule), the bridge stays Disconnected,
    // webPlayerAvailable() is false, and one alert says why: when the page is first needed, or
    // already as the bridge is made while "Enable Pandora" holds.
    static PandoraController &sharedController();
    // That bridge when it has been made, else null; never makes it. What only reads Pandora's
    // state takes no bridge for Disconnected, no stations and no order. Main thread.
    static PandoraController *sharedControllerIfMade();

    static constexpr char kUnavailableAlertTitle[] = "Pandora Is Unavailable";

    // Where the bridge's window comes from. `make` is called at most once, on the first need
    // of the page: the window, or null where the web engine cannot come up. `mayMake` says
    // beforehand, without making anything, whether `make` can answer a window; it may be asked
    // often. Both on the main thread.
    struct WindowSource {
        std::function<std::unique_ptr<WebViewWindow>()> make;
        std::function<bool()> mayMake;
    };

    // A bridge whose window (which makes its web views) comes from `source`, and `keychain`
    // (not owned). Creation makes no window, loads no page and writes no state.
    PandoraController(WindowSource source, Keychain &keychain, QObject *parent = nullptr);
    // The same over a window made already, with its web view made at once; null stands for an
    // engine that cannot come up.
    PandoraController(std::unique_ptr<WebViewWindow> window, Keychain &keychain, QObject *parent = nullptr);
    ~PandoraController() override;

    // State.
    PandoraLoginState loginState() const { return m_loginState; }
    bool pandoraReady() const { return m_loginState == PandoraLoginState::Connected; }
    // False when the bridge can have no window for the web player (the web engine cannot start
    // in this session): it then never leaves Disconnected. Answering makes no window.
    bool webPlayerAvailable() const;
    PandoraControllerDelegate *delegate() const;
    void setDelegate(PandoraControllerDelegate *delegate);
    // The stored user name: the string under "Pandora User Name", none when it holds no string.
    // Needs no bridge.
    static std::optional<QString> username();
    // The stored password of `username()` in `keychain`, none without a user name or a
    // keychain entry. Needs no bridge.
    static void storedPassword(Keychain &keychain, std::function<void(const std::optional<QString> &password)> completion);
    // storedPassword() in the bridge's keychain.
    void password(std::function<void(const std::optional<QString> &password)> completion) const;
    // The page's view; null until the page is first needed, and where it cannot be made.
    WebView *webView() const { return m_webView.get(); }
    bool isWindowVisible() const;

    bool isErrorCheckPending() const { return m_errorTimer.isActive(); }
    bool isTimeOutPending() const { return m_timeOutTimer.isActive(); }
    bool isPausing() const { return m_pauseTimer.isActive(); }

    // Sign-in.
    void prepareForLogIn();
    void attemptLogin(const QString &userName, const QString &password);
    void disconnectPandora();
    void serverConnectionChanged();
    void showPandowWindow();
    // A frame of the current view finished loading (the web view's per-frame signal).
    void frameLoadFinished(const QUrl &url);
    void loggedIn();
    void checkForLoginErrors();

    // Timers.
    void scheduleLoginErrorCheck();
    void killLoginErrorTimer();
    void schedulePauseTimer();
    void scheduleTimeOutTimer();
    void checkTimeout();
    void connectPauser();
    void killPauseTimer();
    void killTimeOutTimer();
    void killAllTimers();

    // Page scripts. Clicks and the volume change act only while Connected.
    void clickThumbUpButton();
    void clickThumbDownButton();
    void clickPlayButton();
    void clickPauseButton();
    void clickNextButton();
    // Answers the player's "are you still listening" prompt, whatever the sign-in state (the
    // page keeps no prompt where nobody listens, and the press then does nothing).
    void clickStillListening();
    void changeVolume(int volume);
    // 50 while not Connected; lastVolume() when the knob is unreadable.
    void currentVolume(std::function<void(int volume)> completion);
    void getPosition(std::function<void(std::optional<qint64> seconds)> completion);
    void getRemaining(std::function<void(std::optional<qint64> seconds)> completion);
    // Remaining first, then elapsed; their sum, none when either is.
    void getDuration(std::function<void(std::optional<qint64> seconds)> completion);
    // 0 playing, 1 otherwise.
    void getPlayState(std::function<void(int playState)> completion);
    // 2 thumb up, 1 thumb down, 0 neither.
    void thumbType(std::function<void(int thumbType)> completion);
    void getCurrentTrack(std::function<void(const std::shared_ptr<Track> &track)> completion);
    void getStationName(std::function<void(const std::optional<QString> &name)> completion);
    // Does not look at the login state. The completion runs exactly once on the main thread:
    // with nothing when the page shows no art, only the placeholder or the art last chosen;
    // else with the downloaded image (nothing when the download or decoding fails).
    void getAlbumArt(const MusicPlayer::AlbumArtCompletion &completion);
    void playItem(const PandoraItem &item);
    void playStation(const PandoraItem &item);

    int lastVolume() const { return m_lastVolume; }
    std::optional<QString> lastAlbumArtURL() const { return m_lastAlbumArtURL; }
    void setLastAlbumArtURL(const std::optional<QString> &url) { m_lastAlbumArtURL = url; }

    // The latest readings of the playing page, for the synchronous player interface.
    struct Readings {
        int playState = 1;
        int thumbType = 0;
        std::optional<qint64> elapsed;
        std::optional<qint64> remaining;
        std::optional<QString> songTitle;  // decoded
        std::optional<QString> artistName; // decoded
        std::optional<QString> albumTitle; // decoded
        std::optional<QString> stationName;
    };
    const Readings &readings() const { return m_readings; }
    // Reads every value of Readings (and the knob, into lastVolume()) in one script; one
    // refresh at a time, a request during one is dropped. Nothing while not Connected.
    void refreshReadings();

    // Stations.
    QList<PandoraItemPtr> savedStations() const { return m_savedStations; }
    std::optional<SortType> stationSortType() const { return m_stationSortType; }
    std::optional<SortDirection> stationSortDirection() const { return m_stationSortDirection; }
    // Name: A to Z, then Z to A, then A to Z again; other types are only recorded.
    void sortStations(SortType type);
    void fetchStations();
    // "pandoraStationsChanged" with the list, to `client` or to every client of the server.
    void broadcastPandoraStations(const std::optional<LinkClient> &client = std::nullopt);
    // The same message with `stations`: what a run without a bridge reports is the empty list.
    static void broadcastStations(const QList<PandoraItemPtr> &stations,
                                  const std::optional<LinkClient> &client = std::nullopt);
    // The "stations" of a "pandoraStationsChanged" payload.
    void updateRemoteStations(const QVariantList &stations);

    // Station order by name: plain ASCII names compare byte by byte (every upper-case letter
    // before every lower-case one); others by their letters without accents first, then code
    // point by code point. A strict weak order on all names.
    static bool stationNameLess(const QString &a, const QString &b);
    // The name of a station read from the page: its title without leading and trailing
    // blanks (spaces of every kind and tabs); line breaks stay.
    static QString trimmedStationName(const QString &title);

signals:
    // refreshReadings() finished; readings() and lastVolume() hold what it read.
    void readingsRefreshed();

private:
    void addWebView();
    // Makes the window (once) and a web view in it unless there is one; true when there is.
    bool ensureWebView();
    void setLoginState(PandoraLoginState state);
    void evaluate(const QString &script, std::function<void(const QVariant &)> completion = {});
    void automaticSignIn();
    void finishErrorCheck(quint64 generation, const QStringList &texts);
    void storeCredentials();
    void setSavedStations(QList<PandoraItemPtr> stations);
    void walkArtImages(const QVariantList &sources, int index, const MusicPlayer::AlbumArtCompletion &completion);

    WindowSource m_windowSource; // emptied once asked for the window
    std::unique_ptr<WebViewWindow> m_window;
    std::unique_ptr<WebView> m_webView;
    quint64 m_webViewGeneration = 0;
    Keychain &m_keychain;

    PandoraLoginState m_loginState = PandoraLoginState::Disconnected;
    PandoraControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_firstConnect = true;
    QString m_attemptUserName;
    QString m_attemptPassword;
    bool m_toldKeychainUnavailable = false;

    Timer m_errorTimer;
    Timer m_pauseTimer;
    Timer m_timeOutTimer;
    // Bumped whenever the error timer is killed or rescheduled, so an error check whose page
    // reading is still on its way drops its report.
    quint64 m_errorCheckGeneration = 0;

    QList<PandoraItemPtr> m_savedStations;
    std::optional<SortType> m_stationSortType;
    std::optional<SortDirection> m_stationSortDirection;

    std::optional<QString> m_lastAlbumArtURL;
    int m_lastVolume = 50;
    // Counts the volume changes sent. A knob reading sent before the latest change answers
    // after it, with the knob as it was: it must not take lastVolume back to that.
    quint64 m_volumeChanges = 0;
    Readings m_readings;
    bool m_refreshingReadings = false;
};
