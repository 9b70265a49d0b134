/*
 * Hands window creation to the factory of the engine module, which create() loads on first use and
 * mayCreate() asks about without loading.
 */
#include "platform/WebViewWindow.h"

#include "platform/WebView.h"
#include "platform/WebViewModule.h"
#include "platform/WebViewWindowFactory.h"

std::unique_ptr<WebViewWindow> WebViewWindow::create(const QString &title, const QString &storageName)
{
    WebViewWindowFactory *factory = WebViewModule::shared();
    return factory ? factory->createWindow(title, storageName) : nullptr;
}

bool WebViewWindow::mayCreate()
{
    return WebViewModule::sharedMayLoad();
}
