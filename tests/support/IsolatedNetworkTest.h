#pragma once

#include "support/EventWait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkInterface>
#include <QProcess>

#include <gtest/gtest.h>

// Tests over the real discovery daemon run only inside the isolated network that
// tests/support/run-isolated-avahi makes (loopback only, a daemon of its own); anywhere else
// they skip, and fail when CI=true. A daemon an earlier test stopped is started again.
class IsolatedNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("ISOLATED_AVAHI_INNER") != QLatin1String("1")) {
            const std::string why = "not started in an isolated network (run through tests/support/run-isolated-avahi)";
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            ASSERT_TRUE(interface.flags().testFlag(QNetworkInterface::IsLoopBack)) << interface.name().toStdString();
        if (!daemonOnBus()) {
            QProcess::execute(QStringLiteral("avahi-daemon"),
                              {QStringLiteral("--daemonize"), QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                               QStringLiteral("-f"), qEnvironmentVariable("ISOLATED_AVAHI_CONFIG")});
        }
        ASSERT_TRUE(EventWait::until(daemonOnBus, 15000)) << "no discovery daemon on the isolated system bus";
    }

    static bool daemonOnBus()
    {
        const QDBusConnection bus = QDBusConnection::systemBus();
        return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Avahi")).value();
    }
};
