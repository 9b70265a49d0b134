// A stand-in tray host for trying the program by hand on a desktop without one (Xvfb and a
// private bus, as try-as-user gives): takes org.kde.StatusNotifierWatcher on the session bus,
// prints each item that registers and the icon name it publishes, and runs until killed.
// Usage: tray-host
#include "support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeStatusNotifierWatcher watcher(QDBusConnection::sessionBus());
    QObject::connect(&watcher, &FakeStatusNotifierWatcher::StatusNotifierItemRegistered, &watcher, [&watcher](const QString &item) {
        const QString iconName = watcher.itemIconName(item, 5000).value_or(QString());
        std::printf("item %s icon name \"%s\"\n", qPrintable(item), qPrintable(iconName));
        std::fflush(stdout);
    }, Qt::QueuedConnection); // after the registration's answer: the item may wait for it
    if (!watcher.appear()) {
        std::fprintf(stderr, "tray-host: the watcher's name is taken\n");
        return 1;
    }
    std::printf("tray host ready\n");
    std::fflush(stdout);
    return app.exec();
}
