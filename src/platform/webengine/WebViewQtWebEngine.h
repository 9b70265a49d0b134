#pragma once

// The web-view module: everything that needs Qt WebEngine, built as a module of its own and
// loaded only when the first web page is needed (see WebViewModule).

#include "platform/Scheduler.h"
#include "platform/WebView.h"

#include <QPointer>
#include <QSize>
#include <functional>
#include <list>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class WebViewPage;

// WebView on Qt WebEngine: a QWebEngineView placed in a container widget of the window.
//
// How the engine meets the interface:
// - Finished loads of every frame come from a script injected into each frame (WebViewPage).
// - The cache policy ReloadIgnoringCache sends "Cache-Control: no-cache" and
//   "Pragma: no-cache" with the request, so the server and every cache on the way answer
//   afresh (the engine has no per-request cache switch).
// - The load time-out runs on the scheduler's clock and stops the page when it fires.
// - The loading flag follows the main frame's loadStarted/loadFinished.
class WebViewQtWebEngine : public WebView
{
    Q_OBJECT

public:
    // `profile` null: a private one, in memory only, that lives as long as this view.
    WebViewQtWebEngine(QWebEngineProfile *profile, QWidget *container, const QSize &size);
    ~WebViewQtWebEngine() override;

    // The engine's widget, a child of the container.
    QWidget *widget() const;
    // Asked before every navigation of every frame; empty: all are allowed.
    void setNavigationFilter(std::function<bool(const QUrl &url)> allowNavigation);

    void setCustomUserAgent(const QString &userAgent) override;
    QString customUserAgent() const override { return m_userAgent; }
    void load(const QUrl &url, CachePolicy cachePolicy, int timeoutMs) override;
    void evaluateScript(const QString &script, ScriptCompletion completion = {}) override;
    bool isLoading() const override { return m_loading; }

private:
    struct PendingScript {
        ScriptCompletion completion;
        bool done = false;
    };

    QPointer<QWebEngineView> m_view;
    QPointer<WebViewPage> m_page;
    QString m_userAgent;
    bool m_loading = false;
    Timer m_loadTimeout;
    std::list<std::shared_ptr<PendingScript>> m_pendingScripts;
};
