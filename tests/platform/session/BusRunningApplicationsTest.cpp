/*
 * Checks BusRunningApplications against a private session bus by letting other connections take
 * and give up names. Its answer has to follow the current owner of one exact name, through a
 * normal release as well as a lost connection.
 */
#include "platform/BusRunningApplications.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

namespace {

const QString kIdentifier = QStringLiteral("co.ferrow.Trovine");

// On a bus, an application runs exactly while its identifier has an owner; other names, even
// close ones, say nothing about it.
TEST(BusRunningApplications, FollowsTheOwnerOfTheExactName)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    QDBusConnection others = bus.connect(QStringLiteral("others"));
    QDBusConnection application = bus.connect(QStringLiteral("application"));
    // Asks over a connection of its own, separate from those that own the names.
    const BusRunningApplications running(bus.connect(QStringLiteral("asker")));

    // Near misses: a longer last element, an extra element and a different case.
    for (const QString &name : {QStringLiteral("co.ferrow.Trovine-Helper"), QStringLiteral("co.ferrow.Trovine.Panel"),
                                QStringLiteral("co.ferrow.trovine")}) {
        ASSERT_TRUE(others.interface()->registerService(name).isValid()) << qPrintable(name);
    }
    EXPECT_FALSE(running.isRunning(kIdentifier));
    EXPECT_TRUE(running.isRunning(QStringLiteral("co.ferrow.Trovine-Helper")));

    ASSERT_EQ(application.interface()->registerService(kIdentifier).value(), QDBusConnectionInterface::ServiceRegistered);
    EXPECT_TRUE(running.isRunning(kIdentifier));

    ASSERT_TRUE(application.interface()->unregisterService(kIdentifier).value());
    EXPECT_FALSE(running.isRunning(kIdentifier));

    // An owner that goes away without releasing (a crash) also ends "running".
    QString crashingName;
    {
        // The handle must be gone before disconnectFromBus(), because Qt keeps a connection open
        // while any QDBusConnection still refers to it; the name alone is kept for that call.
        QDBusConnection crashing = bus.connect(QStringLiteral("crashing"));
        crashingName = crashing.name();
        ASSERT_EQ(crashing.interface()->registerService(kIdentifier).value(), QDBusConnectionInterface::ServiceRegistered);
    }
    EXPECT_TRUE(running.isRunning(kIdentifier));
    QDBusConnection::disconnectFromBus(crashingName);
    // Needs waiting, unlike the release above, which returns once the bus has replied: here the
    // bus notices the closed connection in its own time.
    EXPECT_TRUE(EventWait::until([&] { return !running.isRunning(kIdentifier); }));
}

} // namespace
