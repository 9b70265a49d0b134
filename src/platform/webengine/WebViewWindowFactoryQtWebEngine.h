#pragma once

#include "platform/WebViewWindowFactory.h"

#include <QObject>

// The root object of the web-view module: makes WebViewWindowQtWebEngine windows. Before the
// first one it readies the engine as its own start-up code would have, had it been loaded
// before the application object (see WebViewModule).
class WebViewWindowFactoryQtWebEngine : public QObject, public WebViewWindowFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TrovineWebViewWindowFactory_iid)
    Q_INTERFACES(WebViewWindowFactory)

public:
    std::unique_ptr<WebViewWindow> createWindow(const QString &title, const QString &storageName) override;
    std::unique_ptr<WebView> createEmbeddedView(QWidget *container,
                                                std::function<bool(const QUrl &url)> allowNavigation) override;
};
