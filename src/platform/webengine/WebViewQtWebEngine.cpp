#include "platform/webengine/WebViewQtWebEngine.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/webengine/WebViewPage.h"

#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

WebViewQtWebEngine::WebViewQtWebEngine(QWebEngineProfile *profile, QWidget *container, const QSize &size)
{
    // A child of this object: deleted after the destructor's body took the page away.
    if (!profile)
        profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(container);
    m_view->setGeometry(0, 0, size.width(), size.height());
    // The page belongs to the view, so removing the view from the window takes the page along.
    m_page = new WebViewPage(profile, m_view);
    m_view->setPage(m_page);
    m_view->show();
    // Nobody sees these pages, so nobody can give the gesture Chromium wants before a page
    // may play sound; the page's play button is clicked by script.
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    QWebEngineScript frameLoadReporter;
    frameLoadReporter.setName(QStringLiteral("trovine-frame-load"));
    frameLoadReporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frameLoadReporter.setRunsOnSubFrames(true);
    frameLoadReporter.setWorldId(QWebEngineScript::ApplicationWorld);
    frameLoadReporter.setSourceCode(m_page->frameLoadScriptSource());
    m_page->scripts().insert(frameLoadReporter);

    connect(m_page, &WebViewPage::frameLoadFinished, this, &WebView::frameLoadFinished);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] {
        m_loading = false;
        m_loadTimeout.stop();
    });
}

WebViewQtWebEngine::~WebViewQtWebEngine()
{
    // Scripts still waiting get their "unreadable" answer from the event loop, never inside
    // this destructor, whose caller may be in the middle of replacing the view.
    for (const std::shared_ptr<PendingScript> &pending : m_pendingScripts) {
        if (pending->done)
            continue;
        pending->done = true;
        if (pending->completion)
            MainThread::post([completion = std::move(pending->completion)] { completion(QVariant()); });
    }
    delete m_view.data();
}

QWidget *WebViewQtWebEngine::widget() const
{
    return m_view;
}

void WebViewQtWebEngine::setNavigationFilter(std::function<bool(const QUrl &url)> allowNavigation)
{
    if (m_page)
        m_page->setNavigationFilter(std::move(allowNavigation));
}

void WebViewQtWebEngine::setCustomUserAgent(const QString &userAgent)
{
    // The agent is the profile's; every view of one window shares it, and the Pandora window
    // holds one view at a time.
    m_userAgent = userAgent;
    if (m_page)
        m_page->profile()->setHttpUserAgent(userAgent);
}

void WebViewQtWebEngine::load(const QUrl &url, CachePolicy cachePolicy, int timeoutMs)
{
    if (!m_page)
        return;
    QWebEngineHttpRequest request(url);
    if (cachePolicy == CachePolicy::ReloadIgnoringCache) {
        request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
        request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    }
    m_loading = true;
    m_page->load(request);
    if (timeoutMs > 0) {
        m_loadTimeout.start(timeoutMs, false, this, [this, url] {
            if (!m_loading || !m_page)
                return;
            qCInfo(lcPlatform).noquote() << "Stopping the load of" << url.toString(QUrl::RemoveQuery) << "- it took too long";
            m_page->triggerAction(QWebEnginePage::Stop);
        });
    } else {
        m_loadTimeout.stop();
    }
}

void WebViewQtWebEngine::evaluateScript(const QString &script, ScriptCompletion completion)
{
    m_pendingScripts.remove_if([](const std::shared_ptr<PendingScript> &pending) { return pending->done; });
    auto pending = std::make_shared<PendingScript>();
    pending->completion = std::move(completion);
    if (!m_page) {
        pending->done = true;
        if (pending->completion)
            MainThread::post([completion = std::move(pending->completion)] { completion(QVariant()); });
        return;
    }
    m_pendingScripts.push_back(pending);
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [pending](const QVariant &result) {
        if (pending->done)
            return;
        pending->done = true;
        if (ScriptCompletion completion = std::move(pending->completion))
            completion(result);
    });
}
