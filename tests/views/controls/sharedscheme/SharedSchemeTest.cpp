// The single colour-scheme instance. In a program of its own: once made, it observes the
// art notifications for the rest of the process.

#include "views/controls/scheme/BackgroundSchemeController.h"

#include "model/MusicItem.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(SharedBackgroundScheme, IsMadeOnceWhenSeveralThreadsAskFirstAndLivesOnTheMainThread)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<BackgroundSchemeController *> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            seen[i] = &BackgroundSchemeController::sharedController();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    BackgroundSchemeController &shared = BackgroundSchemeController::sharedController();
    for (BackgroundSchemeController *instance : seen)
        EXPECT_EQ(instance, &shared);
    EXPECT_EQ(shared.thread(), QCoreApplication::instance()->thread());
    EventWait::drainPosted();

    // It observes the art notification: placeholder art (no playback controller is made here)
    // resets the scheme after the wait.
    ASSERT_EQ(PlayerController::sharedControllerIfMade(), nullptr);
    TestClock clock;
    NotificationRecorder recorder{{QLatin1String(BackgroundSchemeController::kBackgroundSchemeUpdatedNotification)}};
    NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kNewAlbumArtAvailableNotification));
    clock.advance(4999);
    EXPECT_EQ(recorder.notifications().size(), 0);
    clock.advance(1);
    EXPECT_EQ(recorder.notifications().size(), 1);
}

} // namespace
