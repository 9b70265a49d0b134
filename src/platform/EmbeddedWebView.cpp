/*
 * Passes the container and the moved filter on to the shared factory, whose view belongs to the
 * caller; no factory gives null.
 */
#include "platform/EmbeddedWebView.h"

#include "platform/WebView.h"
#include "platform/WebViewModule.h"
#include "platform/WebViewWindowFactory.h"

std::unique_ptr<WebView> EmbeddedWebView::create(QWidget *container, NavigationFilter allowNavigation)
{
    WebViewWindowFactory *factory = WebViewModule::shared();
    return factory ? factory->createEmbeddedView(container, std::move(allowNavigation)) : nullptr;
}
