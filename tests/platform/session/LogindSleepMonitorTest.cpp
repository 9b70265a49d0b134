// Sleep and wake from a fake logind on a private bus standing for the system bus: the delay
// lock is taken at start, released when the computer goes to sleep, taken again on waking.

#include "platform/LogindSleepMonitor.h"
#include "support/EventWait.h"
#include "support/LogRecorder.h"
#include "support/PrivateSessionBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// org.freedesktop.login1.Manager as far as the monitor uses it. Each Inhibit call hands out
// the write end of a new pipe and keeps the read end, so the test can see when every copy of
// the lock's descriptor has been closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    QStringList inhibitArguments;
    QList<int> readEnds;

    // Whether the lock handed out `index`-th has been released (its pipe reads end-of-file).
    bool released(int index) const
    {
        pollfd entry{readEnds[index], POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0)
            return false;
        char byte;
        return (entry.revents & (POLLHUP | POLLIN)) && ::read(readEnds[index], &byte, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        inhibitArguments = {what, who, why, mode};
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        readEnds << ends[0];
        QDBusUnixFileDescriptor lock(ends[1]); // duplicates it
        ::close(ends[1]);
        return lock;
    }

signals:
    void PrepareForSleep(bool start);
};

class LogindSleepMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        service = bus.connect(QStringLiteral("logind"));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        service.send(signal);
    }

    PrivateSessionBus bus;
    QDBusConnection service{QString()};
    FakeLogind logind;
};

TEST_F(LogindSleepMonitorTest, HoldsADelayLockReleasesItForSleepAndTakesANewOneOnWaking)
{
    LogindSleepMonitor monitor(bus.connect(QStringLiteral("trovine")));
    int sleeps = 0;
    int wakes = 0;
    QObject::connect(&monitor, &SleepMonitor::willSleep, [&] { ++sleeps; });
    QObject::connect(&monitor, &SleepMonitor::didWake, [&] { ++wakes; });
    ASSERT_TRUE(EventWait::until([&] { return monitor.holdsLock(); }));
    EXPECT_EQ(logind.inhibitArguments.value(0), QStringLiteral("sleep"));
    EXPECT_EQ(logind.inhibitArguments.value(1), QStringLiteral("Trovine"));
    EXPECT_EQ(logind.inhibitArguments.value(3), QStringLiteral("delay"));
    ASSERT_EQ(logind.readEnds.size(), 1);
    EXPECT_FALSE(logind.released(0));

    bool lockHeldWhileSleeping = false;
    QObject::connect(&monitor, &SleepMonitor::willSleep, [&] { lockHeldWhileSleeping = monitor.holdsLock(); });
    prepareForSleep(true);
    ASSERT_TRUE(EventWait::until([&] { return sleeps == 1; }));
    EXPECT_TRUE(lockHeldWhileSleeping) << "the receivers run before the sleep may go ahead";
    EXPECT_FALSE(monitor.holdsLock());
    EXPECT_TRUE(EventWait::until([&] { return logind.released(0); }));

    prepareForSleep(false);
    ASSERT_TRUE(EventWait::until([&] { return wakes == 1; }));
    ASSERT_TRUE(EventWait::until([&] { return monitor.holdsLock(); }));
    EXPECT_EQ(logind.readEnds.size(), 2);
    EXPECT_EQ(sleeps, 1);
}

TEST_F(LogindSleepMonitorTest, WithoutLogindOneLineSaysSleepIsNotFollowed)
{
    LogRecorder log("trovine.platform");
    service.unregisterService(QStringLiteral("org.freedesktop.login1"));
    LogindSleepMonitor monitor(bus.connect(QStringLiteral("trovine")));
    ASSERT_TRUE(EventWait::until([&] { return !log.lines().isEmpty(); }));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().constFirst().contains(QStringLiteral("Sleep and wake are not followed: no sleep lock from logind")));
    EXPECT_FALSE(monitor.holdsLock());
}

} // namespace

#include "LogindSleepMonitorTest.moc"
