#include <QApplication>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <gtest/gtest.h>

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

} // namespace

// Every test program runs inside one offscreen QApplication, so widgets, timers, sockets
// and D-Bus work as in the application.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationDomain(QStringLiteral("ferrow.co"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovine"));
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
