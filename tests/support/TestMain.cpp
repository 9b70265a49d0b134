#include "support/PinnedDesktopFolders.h"
#include "support/PrivateSessionBus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Tests speak only to this machine. Whatever a test forgets to aim at a local fake, a request
// for any other host goes to a proxy on the discard port of 127.0.0.1, where nothing listens,
// and fails at once instead of reaching the internet.
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || address.isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

// One folder for everything a test program and the programs it starts write on their own:
// the temporary folder (QTemporaryDir, the tests' XDG folders) and the XDG folders of code
// that no test aimed elsewhere. Removed at exit, after the application object and the
// function-local statics (queues, shared controllers) are gone, since some of those still
// write on their way out (HTTP caches as their threads end, settings at the application's end).
QTemporaryDir *g_runFolder = nullptr;

void keepWritesInARunFolder()
{
    g_runFolder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/trovine-tests-XXXXXX"));
    if (!g_runFolder->isValid())
        qFatal("Cannot create the test run's temporary folder: %s", qPrintable(g_runFolder->errorString()));
    // Registered before any function-local static exists, so it runs after they are destroyed.
    std::atexit([] {
        delete g_runFolder;
        g_runFolder = nullptr;
    });
    const QDir root(g_runFolder->path());
    for (const char *name : {"tmp", "config", "data", "cache"})
        root.mkpath(QString::fromLatin1(name));
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    // The desktop's applications as GLib finds them, for the whole program (GLib reads its
    // folders once): before anything, the application object included, can use GLib.
    PinnedDesktopFolders::pin(root.filePath(QStringLiteral("desktop")));
}

// A session bus of the program's own. ctest runs the test programs side by side under one
// session bus, and the program follows whichever MPRIS player is on its bus: a fake player of
// one program would be another's local player. Every program gets its own bus before anything
// connects to one; the programs it starts inherit it. Stopped at exit, after the function-local
// statics that still hold connections are gone.
void keepToASessionBusOfOurOwn()
{
    auto *bus = new PrivateSessionBus;
    if (!bus->isRunning()) {
        qWarning("No session bus of the test program's own (%s); the shared one is used", qPrintable(bus->error()));
        delete bus;
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    static PrivateSessionBus *s_bus = bus;
    std::atexit([] {
        delete s_bus;
        s_bus = nullptr;
    });
}

} // namespace

// Every test program runs inside one offscreen QApplication, so widgets, timers, sockets
// and D-Bus work as in the application.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepWritesInARunFolder();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs no bus.
    if (!::testing::GTEST_FLAG(list_tests))
        keepToASessionBusOfOurOwn();
    QCoreApplication::setOrganizationDomain(QStringLiteral("ferrow.co"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovine"));
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
    return RUN_ALL_TESTS();
}
