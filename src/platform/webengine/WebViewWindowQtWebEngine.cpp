#include "platform/webengine/WebViewWindowQtWebEngine.h"

#include "platform/webengine/WebViewQtWebEngine.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWidget>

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

} // namespace

WebViewWindowQtWebEngine::WebViewWindowQtWebEngine(const QString &title, const QString &storageName)
{
    m_profile = storageName.isEmpty() ? new QWebEngineProfile(this) : namedProfile(storageName);
    m_window = new QWidget;
    m_window->setWindowTitle(title);
    m_window->resize(1000, 1000);
}

WebViewWindowQtWebEngine::~WebViewWindowQtWebEngine()
{
    // The views' pages must go before the profile they use (a private profile is a child of
    // this object, deleted after this body).
    delete m_window.data();
}

std::unique_ptr<WebView> WebViewWindowQtWebEngine::addWebView(const QSize &size)
{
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
