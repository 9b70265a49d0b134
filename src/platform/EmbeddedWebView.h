#pragma once

#include <QUrl>
#include <functional>
#include <memory>

class QWidget;
class WebView;

// A web page the user sees and uses inside one of the program's own windows (the Last.fm
// sign-in), as opposed to the hidden pages of a WebViewWindow.
namespace EmbeddedWebView {

// Called for every navigation of every frame of the page (the first load included) before it
// starts; false refuses it. Pages never open new windows.
using NavigationFilter = std::function<bool(const QUrl &url)>;

// A new web view filling `container` (a widget that holds nothing else; it
// gets a margin-free layout if it has none)
// and following its size. Its browsing storage (cookies, cache, local storage) is private to
// it, kept in memory only, and goes with the view: nothing of what the user does in the page
// is written to disk. Destroying the view removes it from the container. The first call loads
// the web engine (WebViewModule); null when it cannot be loaded. Main thread only.
std::unique_ptr<WebView> create(QWidget *container, NavigationFilter allowNavigation);

} // namespace EmbeddedWebView
