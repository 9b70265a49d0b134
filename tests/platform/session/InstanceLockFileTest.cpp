/*
 * Checks that only one holder at a time can own the lock file named after an application
 * identifier, and that the running-application query goes by that file when no session bus is
 * connected. Each test has its own temporary folder, handed to the lock objects and to the query
 * alike, so the files in it are the only state they share. Two lock objects inside one process
 * play the parts of two copies of the application.
 */
#include "platform/BusRunningApplications.h"
#include "platform/InstanceLockFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kIdentifier = QStringLiteral("co.ferrow.Trovine");

struct IdentifierCase {
    const char *identifier;
    bool valid;
};

class InstanceLockFileIdentifier : public ::testing::TestWithParam<IdentifierCase>
{
};

// The accepted names use letters, digits, dots, a hyphen and an underscore; the refused ones are
// empty, dots alone, or contain a slash, a space or a non-ASCII letter.
const IdentifierCase kIdentifierCases[] = {
    {"co.ferrow.Trovine", true},
    {"co.ferrow.Trovine-Helper", true},
    {"my_app.2", true},
    {"", false},
    {".", false},
    {"..", false},
    {"../co.ferrow.Trovine", false},
    {"co/ferrow", false},
    {"/tmp/evil", false},
    {"co.ferrow Trovine", false},
    {"co.ferrow.Trövine", false},
};

TEST_P(InstanceLockFileIdentifier, OnlyPlainNamesBecomeLockFilesInsideTheFolder)
{
    const IdentifierCase &c = GetParam();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString identifier = QString::fromUtf8(c.identifier);
    EXPECT_EQ(InstanceLockFile::isValidIdentifier(identifier), c.valid);

    InstanceLockFile lock(identifier, directory.path());
    if (c.valid) {
        EXPECT_EQ(lock.path(), directory.filePath(identifier + QStringLiteral(".lock")));
        EXPECT_TRUE(lock.tryHold(0));
    } else {
        EXPECT_TRUE(lock.path().isEmpty());
        EXPECT_FALSE(lock.tryHold(0));
        EXPECT_FALSE(lock.isHeldElsewhere());
        // This comes after tryHold(), so it covers the attempt to take the lock as well as the
        // constructor.
        EXPECT_TRUE(QDir(directory.path()).isEmpty()) << "nothing is written for an invalid identifier";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstanceLockFileIdentifier, ::testing::ValuesIn(kIdentifierCases), [](const auto &info) {
    // The index keeps the names unique and free of the dots and slashes that a test name may not
    // contain: the empty identifier, fourth in the table, becomes "Invalid3".
    return (info.param.valid ? "Valid" : "Invalid") + std::to_string(info.index);
});

TEST(InstanceLockFile, OneHolderAtATimeAndReleasedOnDestruction)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // Held by pointer so that the test can destroy it while `second` lives on.
    auto first = std::make_unique<InstanceLockFile>(kIdentifier, directory.path());
    InstanceLockFile second(kIdentifier, directory.path());

    EXPECT_FALSE(second.isHeldElsewhere());
    ASSERT_TRUE(first->tryHold(0));
    EXPECT_TRUE(first->isHeld());
    EXPECT_TRUE(second.isHeldElsewhere());
    EXPECT_FALSE(second.tryHold(0));
    EXPECT_FALSE(second.isHeld());
    // The probe leaves the holder's lock in place.
    EXPECT_TRUE(first->isHeld());
    EXPECT_TRUE(QFile::exists(first->path()));

    // `second` was made before this release and still sees it, so its answer must not be
    // remembered from construction.
    first.reset();
    EXPECT_FALSE(second.isHeldElsewhere());
    EXPECT_TRUE(second.tryHold(0));
}

TEST(InstanceLockFile, ALockLeftByADeadProcessIsNotARunningCopy)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // A process that has ended leaves its id behind, as a crashed copy would.
    QProcess gone;
    // The shell prints its own process id, which belongs to no running copy once the shell has
    // finished.
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished(10000));
    const qint64 stalePid = gone.readAll().trimmed().toLongLong();
    ASSERT_GT(stalePid, 0);

    InstanceLockFile lock(kIdentifier, directory.path());
    QFile stale(lock.path());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Process id, application name and host name, one to a line as QLockFile lays them out. The
    // local host name matters because a process id can only be looked up on its own machine.
    stale.write(QByteArray::number(stalePid) + "\ntrovine\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();

    EXPECT_FALSE(lock.isHeldElsewhere());
    EXPECT_TRUE(lock.tryHold(0));
}

// Without a session bus, "is it running" is the lock file that the application holds.
TEST(BusRunningApplications, WithoutABusAsksTheLockFile)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // No socket exists at this path in the new folder, so connecting fails. The connection stays
    // registered under its name until disconnectFromBus() at the end.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + directory.filePath(QStringLiteral("no-bus")), QStringLiteral("no-bus-running-apps"));
    ASSERT_FALSE(noBus.isConnected());
    const BusRunningApplications running(noBus, directory.path());

    EXPECT_FALSE(running.isRunning(kIdentifier));
    {
        InstanceLockFile application(kIdentifier, directory.path());
        ASSERT_TRUE(application.tryHold(0));
        EXPECT_TRUE(running.isRunning(kIdentifier));
        EXPECT_FALSE(running.isRunning(QStringLiteral("co.ferrow.Trovine-Helper")));
        EXPECT_TRUE(application.isHeld()) << "asking does not take the lock from the application";
    }
    // The inner scope has destroyed the holder, and the same query object must notice.
    EXPECT_FALSE(running.isRunning(kIdentifier));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus-running-apps"));
}

} // namespace
