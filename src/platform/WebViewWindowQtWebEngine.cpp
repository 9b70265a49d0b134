/*
 * Backs the window with one top-level widget and one engine profile, which is passed to each view
 * added, so those views share the window's storage.
 */
#include "platform/WebViewWindowQtWebEngine.h"

#include "platform/WebViewQtWebEngine.h"

#include <QWebEngineProfile>
#include <QWidget>

WebViewWindowQtWebEngine::WebViewWindowQtWebEngine(const QString &title, const QString &storageName)
{
    // Both kinds of profile are children of this object; the unnamed one keeps its data off the
    // disk.
    m_profile = storageName.isEmpty() ? new QWebEngineProfile(this) : new QWebEngineProfile(storageName, this);
    // Has no parent to delete it, so the destructor does.
    m_window = new QWidget;
    m_window->setWindowTitle(title);
    m_window->resize(1000, 1000);
}

WebViewWindowQtWebEngine::~WebViewWindowQtWebEngine()
{
    // The views' pages must go before the profile they use (a child of this object, deleted
    // after this body).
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
