#pragma once

#include "platform/WebViewWindow.h"

#include <QPointer>

class QWebEngineProfile;
class QWidget;

// WebViewWindow on Qt WebEngine: a plain top-level widget, hidden until showWindow(), whose
// views share one profile (cookies, cache, user agent).
class WebViewWindowQtWebEngine : public WebViewWindow
{
    Q_OBJECT

public:
    WebViewWindowQtWebEngine(const QString &title, const QString &storageName);
    ~WebViewWindowQtWebEngine() override;

    std::unique_ptr<WebView> addWebView(const QSize &size) override;
    void showWindow() override;
    bool isWindowVisible() const override;

private:
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWidget> m_window;
};
