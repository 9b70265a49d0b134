// Asks the platform for web-view windows as the application would, so a test can see what
// happens when the web-view module is there or missing, in a process of its own (the module
// is looked for once per process).
//   web-view-probe <windows>
// Prints one line per window asked for: "window" and "view" when a window and a web view in it
// were made, "none" when there was no window. Exits 0 unless the arguments are wrong.
//   web-view-probe --kept <storage name>
// Makes one window on that named storage with a web view that loads a small page, keeps both
// beyond the application object, as the application's shared controllers keep theirs, and
// quits its main loop once the page has loaded. Prints "loaded" (or "not loaded" when it did not in time).
#include "platform/WebView.h"
#include "platform/WebViewWindow.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QSize>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--kept") {
        // Destroyed after `app`, like a function-local static of the application.
        static std::unique_ptr<WebViewWindow> window;
        static std::unique_ptr<WebView> view;
        window = WebViewWindow::create(QStringLiteral("Probe"), QString::fromLocal8Bit(argv[2]));
        if (!window)
            return 2;
        view = window->addWebView(QSize(100, 100));
        if (!view)
            return 2;
        bool loaded = false;
        QTimer::singleShot(30000, &app, &QCoreApplication::quit);
        QObject::connect(view.get(), &WebView::frameLoadFinished, &app, [&loaded] {
            loaded = true;
            QCoreApplication::quit();
        });
        view->load(QUrl(QStringLiteral("data:text/html,<p>probe</p>")), WebView::CachePolicy::UseProtocol, 30000);
        // Quits as the application does: its main loop ends, then the application object goes.
        const int status = QApplication::exec();
        std::puts(loaded ? "loaded" : "not loaded");
        std::fflush(stdout);
        return status;
    }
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
