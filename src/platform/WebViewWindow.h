#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

class WebView;

// A top-level window that holds web views the user normally does not see: it stays hidden
// from creation until showWindow(). The platform's implementation is chosen by create();
// callers see only this interface, so core code needs no widget header.
//
// Threads: main thread only. The window outlives the views it made; destroy them first.
class WebViewWindow : public QObject
{
    Q_OBJECT

public:
    ~WebViewWindow() override = default;

    // The platform's window (Qt WebEngine), hidden, titled `title`. `storageName` names the
    // persistent browsing storage (cookies, cache) the window's views share across runs; an
    // empty name gives them a private storage that lives only as long as the window.
    // The first call loads the web engine (see WebViewModule); null when it cannot be loaded,
    // the reason logged once: callers then go on without web pages.
    static std::unique_ptr<WebViewWindow> create(const QString &title, const QString &storageName);
    // Whether create() can answer a window in this session, found without loading the web
    // engine (see WebViewModule::sharedMayLoad).
    static bool mayCreate();

    // Makes a new web view of `size` and places it in the window's content.
    virtual std::unique_ptr<WebView> addWebView(const QSize &size) = 0;

    // Shows the window, brings it to the front and gives it the keyboard.
    virtual void showWindow() = 0;
    virtual bool isWindowVisible() const = 0;

protected:
    explicit WebViewWindow(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
