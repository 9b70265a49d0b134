#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;
class WebView;
class WebViewWindow;

// What the web-view module offers: the one object its plugin root implements. The module
// (trovine-webengine.so, Qt WebEngine behind the WebView interfaces) is loaded by WebViewModule
// when the first web view is needed, so a run that never shows a web page never loads the web
// engine nor the OpenGL driver it draws with.
//
// Threads: main thread only.
class WebViewWindowFactory
{
public:
    virtual ~WebViewWindowFactory() = default;

    // A new hidden window, as WebViewWindow::create() describes it.
    virtual std::unique_ptr<WebViewWindow> createWindow(const QString &title, const QString &storageName) = 0;
    // A new view, as EmbeddedWebView::create() describes it.
    virtual std::unique_ptr<WebView> createEmbeddedView(QWidget *container,
                                                        std::function<bool(const QUrl &url)> allowNavigation) = 0;
};

#define TrovineWebViewWindowFactory_iid "co.ferrow.Trovine.WebViewWindowFactory/2"
Q_DECLARE_INTERFACE(WebViewWindowFactory, TrovineWebViewWindowFactory_iid)
