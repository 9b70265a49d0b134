// Asks the platform for web-view windows as the application would, so a test can see what
// happens when the web-view module is there or missing, in a process of its own (the module
// is looked for once per process).
//   web-view-probe <windows>
// Prints one line per window asked for: "window" and "view" when a window and a web view in it
// were made, "none" when there was no window. Exits 0 unless the arguments are wrong.
#include "platform/WebView.h"
#include "platform/WebViewWindow.h"

#include <QApplication>
#include <QSize>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = false;
    const int windows = argc == 2 ? QByteArray(argv[1]).toInt(&ok) : 0;
    if (!ok || windows < 1)
        return 2;
    for (int i = 0; i < windows; ++i) {
        const std::unique_ptr<WebViewWindow> window = WebViewWindow::create(QStringLiteral("Probe"), QString());
        if (!window) {
            std::puts("none");
            continue;
        }
        const std::unique_ptr<WebView> view = window->addWebView(QSize(100, 100));
        std::puts(view ? "window view" : "window");
    }
    std::fflush(stdout);
    return 0;
}
