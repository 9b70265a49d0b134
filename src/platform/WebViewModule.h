#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <optional>

class WebViewWindowFactory;

// The web-view module: the platform's web engine (Qt WebEngine) behind the WebView
// interfaces, in a library of its own that no program links. It sits beside the core library,
// installed as in the build tree:
//     <prefix>/lib/trovine/libtrovine_core.so
//     <prefix>/lib/trovine/trovine-webengine.so
// and is loaded when the first web view is needed (WebViewWindow::create), so a run that never
// shows a web page maps neither the engine nor the OpenGL driver it draws with.
//
// Loading readies OpenGL for the engine first. Qt WebEngine draws with contexts shared with one
// global context, which Qt makes while the application object is constructed, and only when
// Qt::AA_ShareOpenGLContexts was set before (too early for us: that loads the driver, with
// Mesa's software driver some 60 MB, at every start). An engine loaded after that finds no
// global context, warns, and crashes when its first profile starts. So load() makes the global
// context just as Qt would have, then loads the library.
//
// A module is never unloaded: the engine cannot be started twice in one process.
//
// Chromium, under the engine, ends the whole process (status 1, one line on the console) when
// it starts as root with its sandbox on, and it does so only once a page is made, long after
// loading. shared() therefore checks that condition first and, where the engine would end the
// program, loads nothing and answers as for a module that cannot be loaded.
//
// Threads: main thread only, once the QGuiApplication exists.
class WebViewModule
{
public:
    // The module's fixed place: the folder of the core library. Empty when that folder cannot
    // be found.
    static QString defaultPath();

    // The factory of the module at defaultPath(), loaded on the first call, or null when it
    // cannot be loaded (the reason is logged once, as a warning). The same answer for the whole
    // run.
    static WebViewWindowFactory *shared();
    // Whether shared() answers (or will answer) a factory, found without loading the module:
    // false once it answered null, and where it would answer null without loading anything
    // (the engine would end the process, the module file is missing; shared() is then asked,
    // so sharedErrorString() says why). True otherwise, though a module that is there may
    // still fail to load when shared() is first asked.
    static bool sharedMayLoad();
    // Why shared() answered null (the text it logged); empty before the first call and when
    // the module loaded.
    static QString sharedErrorString();

    // True when the engine would end the process as it starts: the effective user is root and
    // the sandbox is not turned off. Qt turns it off when QTWEBENGINE_DISABLE_SANDBOX is set
    // (to any value, even empty: `disableSandboxSet`) or when --no-sandbox is among the
    // engine's switches, which are those of QTWEBENGINE_CHROMIUM_FLAGS (blank-separated) when
    // that is set, else the program's `arguments` after "--webEngineArgs".
    static bool engineWouldExit(bool runsAsRoot, bool disableSandboxSet, const std::optional<QString> &chromiumFlags,
                                const QStringList &arguments);

    explicit WebViewModule(const QString &path);

    WebViewModule(const WebViewModule &) = delete;
    WebViewModule &operator=(const WebViewModule &) = delete;

    // Loads the library at the path and takes its factory. True when there is one; false when the
    // file is missing, cannot be loaded, or is no web-view module, with errorString() saying which.
    // A second call gives the first call's answer.
    bool load();

    WebViewWindowFactory *factory() const { return m_factory; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QPluginLoader m_loader;
    bool m_tried = false;
    WebViewWindowFactory *m_factory = nullptr;
    QString m_error;
};
