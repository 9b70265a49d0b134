#pragma once

#include "platform/WebView.h"
#include "platform/WebViewWindow.h"

#include <QTimer>

// A web-view window whose views load nothing and answer every script with nothing (an invalid
// value, on a later turn of the main queue, as the engine answers for a destroyed page). For
// pictures and tests of what shows a page's state without a page: the state is then driven by
// calling the owner's handlers directly.
class BlankWebView : public WebView
{
public:
    void setCustomUserAgent(const QString &userAgent) override { m_userAgent = userAgent; }
    QString customUserAgent() const override { return m_userAgent; }
    void load(const QUrl &, CachePolicy, int) override {}
    void evaluateScript(const QString &, ScriptCompletion completion = {}) override
    {
        if (completion)
            QTimer::singleShot(0, [completion] { completion(QVariant()); });
    }
    bool isLoading() const override { return false; }

private:
    QString m_userAgent;
};

class BlankWebViewWindow : public WebViewWindow
{
public:
    std::unique_ptr<WebView> addWebView(const QSize &) override { return std::make_unique<BlankWebView>(); }
    void showWindow() override {}
    bool isWindowVisible() const override { return false; }
};
