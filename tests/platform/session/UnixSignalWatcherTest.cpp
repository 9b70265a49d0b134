#include "platform/UnixSignalWatcher.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QList>

#include <csignal>

namespace {

volatile sig_atomic_t gOwnHandlerCalls = 0;
void ownHandler(int)
{
    gOwnHandlerCalls = gOwnHandlerCalls + 1;
}

// A signal arrives on the main thread as signalReceived with its number, each delivery once;
// the handler that was there before is back when the watcher goes.
TEST(UnixSignalWatcher, DeliversSignalsOnTheMainThreadAndRestoresTheOldHandler)
{
    struct sigaction own = {};
    own.sa_handler = ownHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &own, &saved), 0);
    gOwnHandlerCalls = 0;

    {
        UnixSignalWatcher watcher({SIGUSR1, SIGUSR2});
        ASSERT_TRUE(watcher.isActive());
        QList<int> received;
        QObject::connect(&watcher, &UnixSignalWatcher::signalReceived, [&](int number) { received.append(number); });

        ASSERT_EQ(::raise(SIGUSR2), 0);
        ASSERT_EQ(::raise(SIGUSR1), 0);
        ASSERT_TRUE(EventWait::until([&] { return received.size() >= 2; }));
        EventWait::drainPosted();
        ASSERT_EQ(received.size(), 2);
        EXPECT_EQ(received, (QList<int>{SIGUSR2, SIGUSR1}));
        EXPECT_EQ(gOwnHandlerCalls, 0) << "the watcher replaced the handler while it lived";

        // A second watcher while one lives stays inactive instead of stealing the handlers.
        UnixSignalWatcher second({SIGUSR1});
        EXPECT_FALSE(second.isActive());
    }

    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_EQ(gOwnHandlerCalls, 1);
    ::sigaction(SIGUSR1, &saved, nullptr);
}

} // namespace
