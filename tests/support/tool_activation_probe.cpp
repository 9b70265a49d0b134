// Activates the application for a key press made at the X server time given, as the global
// shortcut does, then shows one window on $DISPLAY through Qt's XCB platform, prints the
// window's id once the server shows it, and stays until its standard input closes.
// Usage: activation-probe <server time, 0: no activation>
#include "platform/QtApplicationControl.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

class ProbeWindow : public QWindow
{
protected:
    void exposeEvent(QExposeEvent *) override
    {
        if (!isExposed() || m_printed)
            return;
        m_printed = true;
        std::printf("%llu\n", static_cast<unsigned long long>(winId()));
        std::fflush(stdout);
    }

private:
    bool m_printed = false;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const quint32 time = QByteArray(argv[1]).toUInt();
    QtApplicationControl control;
    if (time != 0)
        control.activateIgnoringOtherApps(time);
    ProbeWindow window;
    window.resize(64, 64);
    window.show();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
