#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

// The Qt WebEngine page behind a WebViewQtWebEngine. Qt WebEngine reports a finished load for
// the main frame only; to learn of every frame, the view injects a small script into every
// frame, main and sub-frames alike, in an isolated script world the page's own scripts cannot
// see. When its frame's "load" event fires, that script writes one console line: a token
// drawn for this page, a blank and the frame's document address. This page picks those lines
// out of the console and reports them as finished frame loads; the page cannot forge one
// without knowing the token. Every other console line goes to the debug log.
class WebViewPage : public QWebEnginePage
{
    Q_OBJECT

public:
    WebViewPage(QWebEngineProfile *profile, QObject *parent);

    // The script that reports its frame's finished load; injected by the view.
    QString frameLoadScriptSource() const;

    // Asked before every navigation of every frame; false refuses it. Empty: all allowed.
    void setNavigationFilter(std::function<bool(const QUrl &url)> allowNavigation)
    {
        m_allowNavigation = std::move(allowNavigation);
    }

signals:
    void frameLoadFinished(const QUrl &url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    const QString m_token;
    std::function<bool(const QUrl &url)> m_allowNavigation;
};
