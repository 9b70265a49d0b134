/*
 * Drives the Pandora web player: it loads the site in a web view, signs in by script and follows
 * the result through the addresses of the pages that finish loading. frameLoadFinished() turns
 * those addresses into login states, and setLoginState() passes each on to the delegate and the
 * notification centre. The window and its view are made on first need by ensureWebView(), or at
 * once when a window is given. During an attempt two timers run, one to read the page's errors and
 * one to give up; m_errorCheckGeneration makes readings overtaken by events void. Most work is
 * asynchronous, so callbacks check that the controller still lives.
 */
#include "players/PandoraController.h"

#include "model/ItemEngine.h"
#include "model/LinkNames.h"
#include "model/SettingsKeys.h"
#include "platform/Alerts.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "platform/WebView.h"
#include "platform/WebViewModule.h"
#include "platform/WebViewWindow.h"
#include "players/PandoraControllerDelegate.h"
#include "players/PandoraScripts.h"
#include "players/PlayersLogging.h"

#include <utility>

// Fully encoded, like the addresses frameLoadFinished() compares with it; another form of the same
// address could fail the prefix test.
QString PandoraController::siteAddress(const char *path)
{
    return ServiceHosts::url(ServiceHost::Pandora, QLatin1String(path)).toString(QUrl::FullyEncoded);
}

QString PandoraController::sitePrefix()
{
    return ServiceHosts::baseUrl(ServiceHost::Pandora).toString(QUrl::FullyEncoded);
}

QString PandoraController::kPandoraSignInURL()
{
    return siteAddress(PandoraScripts::kSignInPath);
}

namespace {
// Null until sharedController() has made the bridge.
PandoraController *g_sharedBridge = nullptr;

// Once per run, whichever need finds it first; the program goes on without Pandora.
void tellPandoraUnavailable()
{
    static bool told = false;
    // Without a bridge the alert has no owner; `told` then stays false, so a later need can still
    // show it.
    if (told || !g_sharedBridge)
        return;
    told = true;
    Alert alert;
    alert.title = QLatin1String(PandoraController::kUnavailableAlertTitle);
    alert.message = QStringLiteral("Pandora plays in a web page, and Trovine cannot show web pages in this "
                                   "session (%1). Your other players work as before.")
                        .arg(WebViewModule::sharedErrorString());
    Alerts::showAsync(alert, g_sharedBridge, [](int) {});
}
} // namespace

// The first call makes the bridge and must come from the main thread; later calls return the same
// one.
PandoraController &PandoraController::sharedController()
{
    static PandoraController *const instance = [] {
        Q_ASSERT(MainThread::isMainThread());
        WindowSource source;
        source.make = [] {
            std::unique_ptr<WebViewWindow> window = WebViewWindow::create(QStringLiteral("Pandora"), QStringLiteral("Pandora"));
            if (!window)
                tellPandoraUnavailable();
            return window;
        };
        source.mayMake = [] { return WebViewWindow::mayCreate(); };
        // Assigned before the check below, because tellPandoraUnavailable() returns without a word
        // while this pointer is null.
        g_sharedBridge = new PandoraController(std::move(source), Keychain::standard());
        // A user who wants Pandora hears at once that it cannot play here; a bridge made for
        // what a linked server sends waits until a page is really needed.
        if (UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kEnablePandoraKey))
            && !g_sharedBridge->webPlayerAvailable()) {
            tellPandoraUnavailable();
            // Views and panes already showing Disconnected learn that it is for good.
            g_sharedBridge->setLoginState(PandoraLoginState::Disconnected);
        }
        return g_sharedBridge;
    }();
    return *instance;
}

// Lets a caller reach the bridge without making one; null when nobody has needed it yet.
PandoraController *PandoraController::sharedControllerIfMade()
{
    return g_sharedBridge;
}

// The window source stays empty, so ensureWebView() cannot make another window in place of the one
// given.
PandoraController::PandoraController(std::unique_ptr<WebViewWindow> window, Keychain &keychain, QObject *parent)
    : PandoraController(WindowSource(), keychain, parent)
{
    // The window's engine is up already: its view costs nothing more worth putting off.
    m_window = std::move(window);
    addWebView();
}

// Only listens for now: no window or web view is made until something calls ensureWebView().
PandoraController::PandoraController(WindowSource source, Keychain &keychain, QObject *parent)
    : QObject(parent)
    , m_windowSource(std::move(source))
    , m_keychain(keychain)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(LinkNames::kServerConnectionChangedNotification),
                       [this](const Notification &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(kShowPandowWindowNotification),
                       [this](const Notification &) { showPandowWindow(); });
}

PandoraController::~PandoraController()
{
    killAllTimers();
    // Cleared before the view and window are torn down, so nothing that happens meanwhile reaches
    // the delegate.
    m_delegate = nullptr;
    // The view goes before the window that made it.
    m_webView.reset();
    m_window.reset();
}

// ---- State and credentials ---------------------------------------------------------------

PandoraControllerDelegate *PandoraController::delegate() const
{
    // A delegate that is a QObject and has been destroyed reads as none instead of a dangling
    // pointer. One that is not a QObject cannot be followed this way and has to be unset before it
    // goes.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void PandoraController::setDelegate(PandoraControllerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

std::optional<QString> PandoraController::username()
{
    const QVariant value = UserDefaults::standard().object(QLatin1String(kUserNameDefaultsKey));
    // A setting of another type counts as no user name. An empty string is still a name here.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void PandoraController::password(std::function<void(const std::optional<QString> &)> completion) const
{
    storedPassword(m_keychain, std::move(completion));
}

void PandoraController::storedPassword(Keychain &keychain,
                                       std::function<void(const std::optional<QString> &password)> completion)
{
    const std::optional<QString> account = username();
    // Without an account there is nothing to look up: the completion runs before the call returns
    // and the keychain is not asked.
    if (!account) {
        completion(std::nullopt);
        return;
    }
    // The status is dropped, so the completion cannot tell a password that was never saved from
    // one that could not be read.
    keychain.readPassword(QLatin1String(kPandoraKeychainServiceName), *account,
                            [completion = std::move(completion)](const std::optional<QString> &password,
                                                                 Keychain::Status) { completion(password); });
}

bool PandoraController::webPlayerAvailable() const
{
    if (m_window)
        return true;
    // A source without mayMake counts as allowed. After ensureWebView() has used up the source and
    // got no window, make is empty and this answers false from then on.
    return m_windowSource.make && (!m_windowSource.mayMake || m_windowSource.mayMake());
}

bool PandoraController::isWindowVisible() const
{
    return m_window && m_window->isWindowVisible();
}

// Tells the delegate first, then everyone else, even when the state is the same as before; some
// callers rely on that to have views look again. The state is stored first, so those told read the
// new one.
void PandoraController::setLoginState(PandoraLoginState state)
{
    m_loginState = state;
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginStateChanged();
    NotificationCenter::defaultCenter().post(QLatin1String(kLoginStateChangedNotification));
}

// ---- The web view --------------------------------------------------------------------------

void PandoraController::addWebView()
{
    if (!m_window)
        return;
    m_webView = m_window->addWebView(QSize(1000, 1000));
    ++m_webViewGeneration;
    if (!m_webView)
        return;
    m_webView->setCustomUserAgent(QLatin1String(kUserAgent));
    connect(m_webView.get(), &WebView::frameLoadFinished, this, &PandoraController::frameLoadFinished);
}

// Returns true only with a view ready to use, making the window and the view if needed. Callers
// must stop on false, since m_webView is then null.
bool PandoraController::ensureWebView()
{
    if (m_webView)
        return true;
    if (!m_window && m_windowSource.make) {
        // The source is emptied before it is called, so a window is tried for once only: after a
        // failure later calls skip this block and return false without another attempt.
        const WindowSource source = std::exchange(m_windowSource, WindowSource());
        m_window = source.make();
        if (!m_window) {
            // Views and panes that offered a sign-in learn that it is for good.
            setLoginState(PandoraLoginState::Disconnected);
            return false;
        }
    }
    addWebView();
    return m_webView != nullptr;
}

// Without a view the completion gets a null value before the call returns; with one it runs when
// the script has answered, and is dropped if the controller has gone by then.
void PandoraController::evaluate(const QString &script, std::function<void(const QVariant &)> completion)
{
    if (!m_webView) {
        if (completion)
            completion(QVariant());
        return;
    }
    if (!completion) {
        m_webView->evaluateScript(script);
        return;
    }
    QPointer<PandoraController> guard(this);
    m_webView->evaluateScript(script, [guard, completion = std::move(completion)](const QVariant &result) {
        if (guard)
            completion(result);
    });
}

// The address is checked first, so a bad one does not cause a window to be made. When the page
// arrives, frameLoadFinished() sets the state to Ready.
void PandoraController::prepareForLogIn()
{
    const QUrl url(kPandoraSignInURL(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !ensureWebView())
        return;
    m_webView->load(url, WebView::CachePolicy::ReloadIgnoringCache, kSignInLoadTimeoutMs);
}

void PandoraController::showPandowWindow()
{
    if (ensureWebView())
        m_window->showWindow();
}

// Pages outside the site are ignored. The order of the tests is that of what they mean: signed in,
// signed out, then the sign-in form itself.
void PandoraController::frameLoadFinished(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!address.startsWith(sitePrefix()))
        return;
    if (address.startsWith(siteAddress(PandoraScripts::kRetargetActiveCounterPath))
        || address.startsWith(siteAddress(PandoraScripts::kExistingListenerCounterPath))) {
        // Stops the error check at once, also voiding a reading under way, so that it cannot
        // report a failure after the success.
        killLoginErrorTimer();
        loggedIn();
        return;
    }
    if (address.startsWith(siteAddress(PandoraScripts::kSignedOutCounterPath))) {
        killLoginErrorTimer();
        return;
    }
    // The form is there, so an attempt may begin. With a saved user name and password the first
    // one is made automatically, once in the life of the controller.
    if (address.startsWith(kPandoraSignInURL())) {
        setLoginState(PandoraLoginState::Ready);
        if (!m_firstConnect || !username())
            return;
        QPointer<PandoraController> guard(this);
        password([guard](const std::optional<QString> &password) {
            // The password may come late, so the conditions are tested again. m_firstConnect is
            // cleared only when a password is there: without one, a later load of the form tries
            // again, and of two loads waiting for an answer only the first goes on.
            if (!guard || !password || !guard->m_firstConnect || !guard->username())
                return;
            guard->m_firstConnect = false;
            MainThread::after(kAutomaticSignInDelayMs, guard, [guard] {
                if (guard)
                    guard->automaticSignIn();
            });
        });
    }
}

// Reads the credentials afresh, since they may have changed during the delay. The name is compared
// once more after the password arrives, so that a password is not sent with another account's
// name.
void PandoraController::automaticSignIn()
{
    const std::optional<QString> userName = username();
    if (!userName)
        return;
    QPointer<PandoraController> guard(this);
    password([guard, userName](const std::optional<QString> &password) {
        if (guard && password && guard->username() == userName)
            guard->attemptLogin(*userName, *password);
    });
}

void PandoraController::attemptLogin(const QString &userName, const QString &password)
{
    // The form must be loaded and no attempt under way; since the next step leaves Ready, a second
    // call does nothing.
    if (m_loginState != PandoraLoginState::Ready)
        return;
    setLoginState(PandoraLoginState::Attempting);
    // Kept until loggedIn() stores them, so credentials are saved only once the site has accepted
    // a sign-in.
    m_attemptUserName = userName;
    m_attemptPassword = password;
    // The engine runs scripts of one page in the order sent.
    evaluate(PandoraScripts::fillEmailScript(userName));
    evaluate(PandoraScripts::fillPasswordScript(password));
    evaluate(QLatin1String(PandoraScripts::kSubmitSignIn));
    scheduleLoginErrorCheck();
    scheduleTimeOutTimer();
}

void PandoraController::checkForLoginErrors()
{
    // Taken before the page is asked; finishErrorCheck() compares it with the current number when
    // the answer is in.
    const quint64 generation = m_errorCheckGeneration;
    QPointer<PandoraController> guard(this);
    evaluate(QLatin1String(PandoraScripts::kErrorDialogTexts), [guard, generation](const QVariant &result) {
        if (!guard)
            return;
        if (const std::optional<QStringList> texts = PandoraScripts::textsOfList(result)) {
            guard->finishErrorCheck(generation, *texts);
            return;
        }
        // Only when the dialog could not be read at all: is the no-audio notice showing?
        guard->evaluate(QLatin1String(PandoraScripts::kNoAudioShowing), [guard, generation](const QVariant &showing) {
            if (!guard)
                return;
            QStringList texts;
            // An unreadable answer counts as "not showing", and the default message is used.
            if (PandoraScripts::truthResult(showing) == true)
                texts.append(QLatin1String(kNoAudioMessage));
            guard->finishErrorCheck(generation, texts);
        });
    });
}

void PandoraController::finishErrorCheck(quint64 generation, const QStringList &texts)
{
    // A counter page, a time-out or a disconnect came while the page was being read.
    if (generation != m_errorCheckGeneration)
        return;
    // A page still loading may yet turn out to be a success, so the check is put off instead of
    // reporting a failure.
    if (m_webView && m_webView->isLoading()) {
        scheduleLoginErrorCheck();
        return;
    }
    // Several texts become one message: "A" and "B" give "A, B".
    const QString message = texts.isEmpty() ? QLatin1String(kDefaultLoginFailedMessage) : texts.join(QStringLiteral(", "));
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginFailed(message);
    // A failed attempt goes back to Ready so that the user can try again; in another state there
    // is no attempt to return to.
    setLoginState(m_loginState == PandoraLoginState::Attempting ? PandoraLoginState::Ready
                                                                 : PandoraLoginState::Disconnected);
}

void PandoraController::checkTimeout()
{
    // A failure reported by finishErrorCheck() leaves this timer running, so it can fire when no
    // attempt is under way and must then change nothing.
    if (m_loginState != PandoraLoginState::Attempting)
        return;
    killLoginErrorTimer();
    setLoginState(PandoraLoginState::Disconnected);
    // Loading the form again is what leads from Disconnected back to Ready.
    prepareForLogIn();
}

void PandoraController::loggedIn()
{
    // More than one counter page can arrive for one sign-in. Only the first clears the readings
    // and starts the pause sequence, so the test must come before the state is set to Connected.
    if (m_loginState != PandoraLoginState::Connected) {
        m_readings = Readings();
        schedulePauseTimer();
    }
    killTimeOutTimer();
    setLoginState(PandoraLoginState::Connected);
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginSucceeded();
    storeCredentials();
}

void PandoraController::storeCredentials()
{
    // A player signed in by cookies kept from an earlier run had no attempt in this run: its
    // empty name must not replace the credentials saved then.
    if (m_attemptUserName.isEmpty())
        return;
    QPointer<PandoraController> guard(this);
    m_keychain.writePassword(QLatin1String(kPandoraKeychainServiceName), m_attemptUserName, m_attemptPassword,
                             [guard](Keychain::Status status) {
                                 // Only a missing keyring is told to the user, and once for this
                                 // controller.
                                 if (!guard || status != Keychain::Status::Unavailable
                                     || guard->m_toldKeychainUnavailable)
                                     return;
                                 guard->m_toldKeychainUnavailable = true;
                                 Alerts::show(QStringLiteral("Pandora Password Not Saved"),
                                              QStringLiteral("No keyring is available on this desktop, so Trovine did not "
                                                             "save your Pandora password. You will have to sign in again "
                                                             "the next time you start Trovine."));
                             });
    // Written whatever becomes of the password; username() reads it back and the keychain look-up
    // uses it as the account.
    UserDefaults::standard().setString(QLatin1String(kUserNameDefaultsKey), m_attemptUserName);
}

// Replaces the view, dropping the page that was playing, then loads the sign-in form in the new
// one. The timers are stopped before that load, so a check left from the old page cannot judge the
// new one.
void PandoraController::disconnectPandora()
{
    m_webView.reset();
    addWebView();
    m_savedStations.clear();
    setLoginState(PandoraLoginState::Disconnected);
    killLoginErrorTimer();
    killTimeOutTimer();
    prepareForLogIn();
    if (ItemEngine::engine().isRemote())
        fetchStations();
}

void PandoraController::serverConnectionChanged()
{
    fetchStations();
}

// ---- Timers --------------------------------------------------------------------------------

void PandoraController::scheduleLoginErrorCheck()
{
    killLoginErrorTimer();
    m_errorTimer.start(kErrorTimeIntervalMs, false, this, [this] { checkForLoginErrors(); });
}

void PandoraController::killLoginErrorTimer()
{
    // Stopping the timer cannot call back a script already sent, so the number moves on: a check
    // begun at 4 finds 5 when its answer comes and is dropped.
    ++m_errorCheckGeneration;
    m_errorTimer.stop();
}

// Keeps the page paused after a sign-in: connectPauser() clicks pause until kPauseSequenceMs has
// passed, and only then are the stations fetched.
void PandoraController::schedulePauseTimer()
{
    killPauseTimer();
    MainThread::after(kPauseSequenceMs, this, [this] {
        killPauseTimer();
        fetchStations();
    });
    m_pauseTimer.start(kPauseTimeIntervalMs, true, this, [this] { connectPauser(); });
}

void PandoraController::scheduleTimeOutTimer()
{
    killTimeOutTimer();
    m_timeOutTimer.start(kTimeOutIntervalMs, false, this, [this] { checkTimeout(); });
}

void PandoraController::connectPauser()
{
    // disconnectPandora() does not stop the pause timer, so a tick may come after the sign-in has
    // ended; it must not click in the form then.
    if (m_loginState == PandoraLoginState::Connected)
        evaluate(QLatin1String(PandoraScripts::kClickPause));
}

void PandoraController::killPauseTimer()
{
    m_pauseTimer.stop();
}

void PandoraController::killTimeOutTimer()
{
    m_timeOutTimer.stop();
}

void PandoraController::killAllTimers()
{
    killLoginErrorTimer();
    killPauseTimer();
    killTimeOutTimer();
}
