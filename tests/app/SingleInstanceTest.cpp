/*
 * Checks that one copy of the program claims an identifier and that later copies notice it,
 * through a name on a private session bus or, when no bus can be reached, through a lock file. On
 * the bus each SingleInstance gets a connection of its own, so several in one process act like
 * separate copies. The result of claim() decides what a copy holds; the first keeps the name or
 * the lock until it is released or destroyed. BusRunningApplications looks from outside, as the
 * login helper does.
 */
#include "app/SingleInstance.h"
#include "platform/BusRunningApplications.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QTemporaryDir>

namespace {

const QString kIdentifier = QStringLiteral("co.ferrow.Trovine");

class SingleInstanceOnBus : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.isRunning()) << qPrintable(m_bus.error()); }

    // Asks the bus through a connection that never claims the name, so the answer does not rest on
    // what a SingleInstance says of itself.
    bool nameHasOwner() { return m_observer.interface()->isServiceRegistered(kIdentifier).value(); }

    PrivateSessionBus m_bus;
    // Has to stay below m_bus: members are built in the order declared, and this one connects
    // through it.
    QDBusConnection m_observer = m_bus.connect(QStringLiteral("observer"));
};

TEST_F(SingleInstanceOnBus, FirstOwnsTheNameAndALaterCopyHandsOverToIt)
{
    SingleInstance first(kIdentifier, m_bus.connect(QStringLiteral("first")));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.ownsBusName());
    EXPECT_TRUE(nameHasOwner());
    EXPECT_TRUE(BusRunningApplications(m_observer).isRunning(kIdentifier)) << "what the login helper looks for";

    SingleInstance second(kIdentifier, m_bus.connect(QStringLiteral("second")));
    EXPECT_EQ(second.claim(), SingleInstance::Claim::HandedOver);
    EXPECT_FALSE(second.ownsBusName());
    EXPECT_TRUE(EventWait::until([&] { return activations >= 1; }));
    // Runs what is still queued after the first activation, so that a duplicate would be counted
    // before the exact check.
    EventWait::drainPosted();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(first.ownsBusName()) << "the first copy keeps the name";

    // Once the first copy has released the name, the next start becomes the first.
    first.release();
    EXPECT_FALSE(nameHasOwner());
    SingleInstance third(kIdentifier, m_bus.connect(QStringLiteral("third")));
    EXPECT_EQ(third.claim(), SingleInstance::Claim::First);
}

TEST_F(SingleInstanceOnBus, DestructionReleasesTheName)
{
    {
        SingleInstance first(kIdentifier, m_bus.connect(QStringLiteral("first")));
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
        ASSERT_TRUE(nameHasOwner());
    }
    // Nothing called release(): the end of the block alone must give the name back.
    EXPECT_FALSE(nameHasOwner());
}

// A name owned by something that does not answer Activate (a copy still starting, or a
// stranger) still means "do not run twice"; the later copy does not hang on it.
TEST_F(SingleInstanceOnBus, HandsOverEvenWhenTheOwnerDoesNotAnswer)
{
    QDBusConnection silent = m_bus.connect(QStringLiteral("silent"));
    // Takes the name with no object registered behind it, so claim() meets an owner that has no
    // Activate to run.
    ASSERT_EQ(silent.interface()->registerService(kIdentifier).value(), QDBusConnectionInterface::ServiceRegistered);

    SingleInstance later(kIdentifier, m_bus.connect(QStringLiteral("later")));
    EXPECT_EQ(later.claim(), SingleInstance::Claim::HandedOver);
    EXPECT_FALSE(later.ownsBusName());
}

// Without a session bus the lock file keeps the single copy, and it is what the login
// helper finds.
TEST(SingleInstanceWithoutBus, HoldsTheLockFileThatOthersFind)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString noBusName = QStringLiteral("single-instance-no-bus");
    // No socket exists at this path in the new folder, so the result is a connection object that
    // is not connected.
    const QDBusConnection noBus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")), noBusName);
    ASSERT_FALSE(noBus.isConnected());
    const BusRunningApplications running(noBus, runtime.path());

    {
        SingleInstance first(kIdentifier, noBus, runtime.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
        EXPECT_TRUE(first.holdsLockFile());
        EXPECT_FALSE(first.ownsBusName());
        EXPECT_TRUE(running.isRunning(kIdentifier));

        SingleInstance second(kIdentifier, noBus, runtime.path());
        // No bus can carry an activation here, so the answer is AlreadyRunning and not HandedOver.
        EXPECT_EQ(second.claim(), SingleInstance::Claim::AlreadyRunning);
        EXPECT_FALSE(second.holdsLockFile());
        // The refused claim must leave the first copy's lock as it was.
        EXPECT_TRUE(first.holdsLockFile());
    }
    EXPECT_FALSE(running.isRunning(kIdentifier));
    SingleInstance next(kIdentifier, noBus, runtime.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
    // QtDBus keeps a named connection for the whole process until it is dropped by name.
    QDBusConnection::disconnectFromBus(noBusName);
}

} // namespace
