#include "platform/WebViewWindow.h"

#include "platform/WebView.h"
#include "platform/WebViewWindowQtWebEngine.h"

namespace {

// Chromium inside Qt WebEngine otherwise talks to Google on its own (component updates,
// safe-browsing lists, field trials), and it slows the timers of pages nobody sees, which is
// every page of a hidden window. The flags are read once, when the engine starts with the first
// profile, so they are added before that.
void setEngineFlags()
{
    static const bool done = [] {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        for (const QByteArray &flag : {QByteArrayLiteral("--disable-background-networking"),
                                       QByteArrayLiteral("--disable-component-update"),
                                       QByteArrayLiteral("--disable-domain-reliability"),
                                       QByteArrayLiteral("--no-pings"),
                                       QByteArrayLiteral("--disable-background-timer-throttling"),
                                       QByteArrayLiteral("--disable-renderer-backgrounding")}) {
            if (!flags.contains(flag))
                flags += (flags.isEmpty() ? QByteArray() : QByteArrayLiteral(" ")) + flag;
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

std::unique_ptr<WebViewWindow> WebViewWindow::create(const QString &title, const QString &storageName)
{
    setEngineFlags();
    return std::make_unique<WebViewWindowQtWebEngine>(title, storageName);
}
