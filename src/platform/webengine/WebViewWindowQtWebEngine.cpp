#include "platform/webengine/WebViewWindowQtWebEngine.h"

#include "platform/webengine/WebViewQtWebEngine.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWidget>

#include <utility>

namespace {

// A named storage is one profile for the whole run: the engine cannot run two profiles over one
// storage folder at once, and a profile made anew would start from whatever its predecessor
// had flushed to disk so far, which may not yet hold the latest cookies. It lives until the
// application object goes, after every window (and so every page) is gone.
QWebEngineProfile *namedProfile(const QString &storageName)
{
    // Keyed by the folder the storage lands in as well, which follows the XDG data folder.
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    const QString key = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/' + storageName;
    QPointer<QWebEngineProfile> &profile = profiles[key];
    if (!profile)
        profile = new QWebEngineProfile(storageName, QCoreApplication::instance());
    return profile;
}

// The windows alive now. Their owners (the shared controllers) may outlive the application
// object, whose end takes the named profiles along: the pages in these windows are deleted
// first, as the engine requires of every page and its profile.
QList<QPointer<QWidget>> &liveWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void deletePagesBeforeProfiles()
{
    const QList<QPointer<QWidget>> windows = std::exchange(liveWindows(), {});
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

} // namespace

WebViewWindowQtWebEngine::WebViewWindowQtWebEngine(const QString &title, const QString &storageName)
{
    m_profile = storageName.isEmpty() ? new QWebEngineProfile(this) : namedProfile(storageName);
    m_window = new QWidget;
    m_window->setWindowTitle(title);
    m_window->resize(1000, 1000);
    liveWindows().append(m_window);
}

WebViewWindowQtWebEngine::~WebViewWindowQtWebEngine()
{
    // The views' pages must go before the profile they use (a private profile is a child of
    // this object, deleted after this body).
    liveWindows().removeAll(m_window);
    delete m_window.data();
}

std::unique_ptr<WebView> WebViewWindowQtWebEngine::addWebView(const QSize &size)
{
    // When the main loop ends, while the widgets and the engine are still whole (later, at
    // the application object's end, deleting a view crashes in Qt Quick).
    static bool pagesGoFirst = false;
    if (!std::exchange(pagesGoFirst, true))
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &deletePagesBeforeProfiles);
    return std::make_unique<WebViewQtWebEngine>(m_profile, m_window, size);
}

void WebViewWindowQtWebEngine::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool WebViewWindowQtWebEngine::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}
