/*
 * Runs one sign-in attempt per appearance of the view. showEvent turns the shortcuts off and calls
 * startAuthorization; the answer reaches authorizationURLArrived, which creates the web view and
 * starts the load, and the first finished frame swaps the spinner for the page. hideEvent undoes
 * all of it, so the next appearance starts from idle. The two flags, m_request and m_webView carry
 * the attempt's state and are reset together there.
 */
#include "settings/LastFMViewController.h"

#include "platform/Alerts.h"
#include "platform/EmbeddedWebView.h"
#include "platform/WebView.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/lastfm/LastFMController.h"
#include "settings/ProgressSpinner.h"

#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

LastFMViewController::LastFMViewController(QWidget *parent)
    : QWidget(parent)
    , m_waitingView(new QWidget(this))
    , m_webViewContainer(new QWidget(this))
    , m_connectionLabel(new QLabel(QStringLiteral("Connecting to Last.fm\u2026"), m_waitingView))
    , m_progressIndicator(new ProgressSpinner(m_waitingView))
{
    auto *waiting = new QVBoxLayout(m_waitingView);
    waiting->addStretch();
    waiting->addWidget(m_progressIndicator, 0, Qt::AlignHCenter);
    waiting->addWidget(m_connectionLabel, 0, Qt::AlignHCenter);
    waiting->addStretch();

    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_waitingView);
    m_stack->addWidget(m_webViewContainer);
    // Needs m_stack, so it can run only after the stack is filled.
    setWaiting(false);
}

LastFMViewController::~LastFMViewController()
{
    // The page goes before the container it sits in.
    m_webView.reset();
}

// The equality test lets the given address through whatever its scheme; any other target must be
// https. If the given address is plain http, it passes, but another http page is refused.
bool LastFMViewController::allowsNavigation(const QUrl &url, const QUrl &authorizationURL)
{
    return url == authorizationURL || url.scheme() == QLatin1String("https");
}

void LastFMViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Typing into the page must not trigger a shortcut.
    HotkeyManager::sharedManager().setHotkeysEnabled(false);
    startAuthorization();
}

void LastFMViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Taken from storage, not from a value remembered in showEvent, so a switch changed while the
    // window was up counts.
    if (const std::optional<bool> enabled = HotkeyManager::storedHotkeysEnabled())
        HotkeyManager::sharedManager().setHotkeysEnabled(*enabled);
    // Each appearance loads a fresh page with a fresh token: nothing of this one is kept.
    m_request.reset();
    // Must precede setWaiting(false), which would otherwise bring up the page's container instead
    // of the waiting view.
    m_webView.reset();
    m_loading = false;
    m_loaded = false;
    setWaiting(false);
}

void LastFMViewController::startAuthorization()
{
    // After a failed request m_loading is still true, so a further call does nothing until
    // hideEvent clears the flags.
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    setWaiting(true);
    m_request = std::make_unique<QObject>();
    LastFMController::sharedController().authorizationURL(
        m_request.get(), [this](const std::optional<QUrl> &url) { authorizationURLArrived(url); });
}

void LastFMViewController::authorizationURLArrived(const std::optional<QUrl> &url)
{
    if (!url) {
        // The waiting display stays: closing and reopening the window is the way to try again.
        Alert alert;
        alert.title = QStringLiteral("Connection Error");
        alert.message = QStringLiteral("Failed to connect to Last.fm. Please try again later.");
        alert.sheetWindow = window();
        Alerts::showAsync(alert, this, [](int) {});
        return;
    }
    // Copied because the navigation filter keeps it for the life of the web view, beyond this
    // call's reference.
    const QUrl authorizationURL = *url;
    m_webView = EmbeddedWebView::create(m_webViewContainer, [authorizationURL](const QUrl &target) {
        return allowsNavigation(target, authorizationURL);
    });
    if (!m_webView)
        return;
    // Connected before load, so that no finished frame is missed.
    connect(m_webView.get(), &WebView::frameLoadFinished, this, &LastFMViewController::frameLoadFinished);
    m_webView->load(authorizationURL, WebView::CachePolicy::UseProtocol, 0);
}

// Any frame that finishes, the main frame or a sub-frame, ends the waiting.
void LastFMViewController::frameLoadFinished()
{
    // Later frames and pages come through here too and set the same values again.
    m_loaded = true;
    m_loading = false;
    setWaiting(false);
}

void LastFMViewController::setWaiting(bool waiting)
{
    if (waiting)
        m_progressIndicator->startAnimation();
    else
        m_progressIndicator->stopAnimation();
    m_connectionLabel->setVisible(waiting);
    // The page shows only when waiting is over and a web view exists. With waiting false and no
    // web view, as after construction or hiding, the waiting view is current but its label is
    // hidden and its spinner stopped.
    m_stack->setCurrentWidget(waiting || !m_webView ? m_waitingView : m_webViewContainer);
}
