#include "platform/webengine/WebViewWindowFactoryQtWebEngine.h"

#include "platform/WebView.h"
#include "platform/webengine/WebViewQtWebEngine.h"
#include "platform/webengine/WebViewWindowQtWebEngine.h"

#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Read once, when the engine starts with the first profile, so set before that.
void prepareEngine()
{
    static const bool done = [] {
        // Chromium inside Qt WebEngine otherwise talks to Google on its own (component updates,
        // safe-browsing lists, field trials), and it slows the timers of pages nobody sees,
        // which is every page of a hidden window.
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
        // The views are drawn by Qt Quick, which must share the engine's graphics interface;
        // the engine's start-up code makes the same choice when it comes in early.
        const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
        if (api != QSGRendererInterface::OpenGLRhi && api != QSGRendererInterface::VulkanRhi)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

std::unique_ptr<WebViewWindow> WebViewWindowFactoryQtWebEngine::createWindow(const QString &title, const QString &storageName)
{
    prepareEngine();
    return std::make_unique<WebViewWindowQtWebEngine>(title, storageName);
}

std::unique_ptr<WebView> WebViewWindowFactoryQtWebEngine::createEmbeddedView(QWidget *container,
                                                                             std::function<bool(const QUrl &url)> allowNavigation)
{
    prepareEngine();
    // No profile: the view makes a private one, in memory, that goes with it.
    auto view = std::make_unique<WebViewQtWebEngine>(nullptr, container, container->size());
    view->setNavigationFilter(std::move(allowNavigation));
    QLayout *layout = container->layout();
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view->widget());
    return view;
}
