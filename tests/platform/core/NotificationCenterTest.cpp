/*
 * Checks who gets a notification, on which thread and in what order, when posts come from the main
 * thread, from workers or from inside an observer. The tests share one default center, so an
 * observer that outlives its test would still be called by later posts. Observers are therefore
 * tied to a context object or removed by token. A post on main is checked right after it returns,
 * while a post from a worker needs the main event loop to run before it can be seen.
 */
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include "support/EventWait.h"
#include "support/NotificationRecorder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Names private to these tests, so observers of other tests never see them.
const QString kPing = QStringLiteral("Test Core Ping");
const QString kPong = QStringLiteral("Test Core Pong");

class NotificationCenterTest : public ::testing::Test
{
protected:
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Observers of one test die with it.
    std::unique_ptr<QObject> scope = std::make_unique<QObject>();
};

TEST_F(NotificationCenterTest, DeliversOnMainBeforePostReturnsInOrderAdded)
{
    // The observers write to these locals by reference, so no post may still be on its way when
    // the test body ends.
    QStringList calls;
    QVariantMap received;
    center.addObserver(scope.get(), kPing, [&](const Notification &n) {
        calls << "first";
        received = n.userInfo;
    });
    center.addObserver(scope.get(), kPong, [&](const Notification &) { calls << "other name"; });
    center.addObserver(scope.get(), kPing, [&](const Notification &n) { calls << "second:" + n.name; });
    const quint64 contextless =
        center.addObserver(nullptr, kPing, [&](const Notification &) { calls << "contextless"; });

    center.post(kPing, {{"volume", 40}, {"title", "Song"}});
    // No event loop runs between the post and this check, so the calls must have been made inside
    // post() itself.
    EXPECT_EQ(calls, (QStringList{"first", "second:" + kPing, "contextless"}));
    EXPECT_EQ(received, (QVariantMap{{"volume", 40}, {"title", "Song"}}));

    // Owned by nobody: it stays until removed by its token.
    scope.reset();
    calls.clear();
    center.post(kPing);
    EXPECT_EQ(calls, QStringList{"contextless"});
    center.removeObserver(contextless);
    center.post(kPing);
    // The list was not cleared after the previous post, so one single entry shows that this last
    // post reached nobody.
    EXPECT_EQ(calls, QStringList{"contextless"});
}

TEST_F(NotificationCenterTest, PostsFromWorkersArriveOnMainInPostingOrder)
{
    NotificationRecorder recorder({kPing, kPong});
    int offMain = 0;
    center.addObserver(scope.get(), kPing, [&](const Notification &) {
        if (!MainThread::isMainThread())
            ++offMain;
    });
    constexpr int kPosts = 200;
    // The main thread is blocked in join() and runs no event loop, so the posts can only queue up
    // until the recorder waits.
    std::thread([&] {
        for (int i = 0; i < kPosts; ++i)
            center.post(i % 3 ? kPing : kPong, {{"index", i}});
    }).join();
    EXPECT_TRUE(recorder.notifications().isEmpty()); // nothing delivered on the worker
    // Indexes divisible by 3 go to kPong: 0, 3, ... 198, which is (200 + 2) / 3 = 67 posts and
    // leaves 133 for kPing. The last index, 199, is a kPing, so once the 133rd has arrived in
    // order the other 199 posts have too, and the size can be checked without a further wait.
    ASSERT_TRUE(recorder.waitFor(kPing, kPosts - (kPosts + 2) / 3));
    ASSERT_EQ(recorder.notifications().size(), kPosts);
    EXPECT_EQ(offMain, 0);
    for (int i = 0; i < kPosts; ++i) {
        ASSERT_EQ(recorder.notifications()[i].name, i % 3 ? kPing : kPong);
        ASSERT_EQ(recorder.notifications()[i].userInfo.value("index").toInt(), i);
    }
    EXPECT_EQ(recorder.lastUserInfo(kPong).value("index").toInt(), 198);
}

TEST_F(NotificationCenterTest, ObserverGoesWithItsContext)
{
    auto doomed = std::make_unique<QObject>();
    int doomedCalls = 0;
    int liveCalls = 0;
    center.addObserver(doomed.get(), kPing, [&](const Notification &) { ++doomedCalls; });
    center.addObserver(doomed.get(), kPong, [&](const Notification &) { ++doomedCalls; });
    center.addObserver(scope.get(), kPing, [&](const Notification &) { ++liveCalls; });
    center.post(kPing);
    EXPECT_EQ(doomedCalls, 1);

    // A post already on its way from a worker when the context dies must not reach it either.
    std::thread([&] { center.post(kPing); }).join();
    doomed.reset();
    center.post(kPong);
    // The second live call is the worker's post being delivered. Only after it does an unchanged
    // doomedCalls prove that the dead context was skipped, not just that nothing had arrived yet.
    ASSERT_TRUE(EventWait::until([&] { return liveCalls == 2; }));
    EXPECT_EQ(doomedCalls, 1);

    // A recorder is itself a context.
    auto recorder = std::make_unique<NotificationRecorder>(QStringList{kPing});
    center.post(kPing);
    EXPECT_EQ(recorder->count(kPing), 1);
    recorder.reset();
    center.post(kPing);
    // One call from the first post, one from the worker's, and two from the posts made before and
    // after the recorder died.
    EXPECT_EQ(liveCalls, 4);
}

TEST_F(NotificationCenterTest, RemovesByTokenOrByContextAndName)
{
    QStringList calls;
    QObject other;
    const quint64 byToken = center.addObserver(scope.get(), kPing, [&](const Notification &) { calls << "token"; });
    center.addObserver(&other, kPing, [&](const Notification &) { calls << "other ping"; });
    center.addObserver(&other, kPong, [&](const Notification &) { calls << "other pong"; });

    center.removeObserver(byToken);
    // Drops only the kPing observer of this context; its kPong one must still answer below.
    center.removeObserver(&other, kPing);
    center.post(kPing);
    center.post(kPong);
    EXPECT_EQ(calls, QStringList{"other pong"});

    center.removeObserver(&other);
    center.post(kPong);
    EXPECT_EQ(calls, QStringList{"other pong"});
}

TEST_F(NotificationCenterTest, ObserversMayChangeTheListWhileBeingCalled)
{
    // Three observers A, B, C of one name; A does something to the list during the first post.
    enum class Change { RemoveSelf, RemoveLater, RemoveEarlier, AddObserver, DestroyLaterContext, PostNested };
    // The expected lists fix the rules: an observer removed during a post is not called any more
    // if its turn has not come, and one added during a post is first called by the next. A nested
    // post runs to its end before the outer one goes on, hence "pong" between "A" and "B".
    const struct Case {
        const char *what;
        Change change;
        QStringList firstPost;
        QStringList secondPost;
    } cases[] = {
        {"removes itself", Change::RemoveSelf, {"Z", "A", "B", "C"}, {"Z", "B", "C"}},
        {"removes a later one", Change::RemoveLater, {"Z", "A", "C"}, {"Z", "A", "C"}},
        {"removes an earlier one", Change::RemoveEarlier, {"Z", "A", "B", "C"}, {"A", "B", "C"}},
        {"adds one", Change::AddObserver, {"Z", "A", "B", "C"}, {"Z", "B", "C", "D"}},
        {"destroys a later context", Change::DestroyLaterContext, {"Z", "A", "C"}, {"Z", "A", "C"}},
        {"posts again", Change::PostNested, {"Z", "A", "pong", "B", "C"}, {"Z", "B", "C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QObject contexts;
        // A child of contexts, so it is freed with it unless a case deletes it first; QObject then
        // takes it off its parent's list.
        auto *contextOfB = new QObject(&contexts);
        QStringList calls;
        bool firstPost = true;
        // Tokens exist only once addObserver() has returned, so A captures these variables by
        // reference and reads them when it is called.
        quint64 a = 0;
        quint64 b = 0;
        const quint64 z = center.addObserver(&contexts, kPing, [&](const Notification &) { calls << "Z"; });
        a = center.addObserver(&contexts, kPing, [&](const Notification &) {
            calls << "A";
            // The change is made once; in the second post A, if still registered, only records its
            // call.
            if (!firstPost)
                return;
            firstPost = false;
            switch (c.change) {
            case Change::RemoveSelf:
                center.removeObserver(a);
                break;
            case Change::RemoveLater:
                center.removeObserver(b);
                break;
            case Change::RemoveEarlier:
                center.removeObserver(z);
                break;
            case Change::AddObserver:
                center.addObserver(&contexts, kPing, [&](const Notification &) { calls << "D"; });
                // A removes itself here as well, so the second post gives Z, B, C, D without
                // adding another D.
                center.removeObserver(a);
                break;
            case Change::DestroyLaterContext:
                delete contextOfB;
                break;
            case Change::PostNested:
                center.post(kPong);
                center.removeObserver(a);
                break;
            }
        });
        b = center.addObserver(contextOfB, kPing, [&](const Notification &) { calls << "B"; });
        center.addObserver(&contexts, kPing, [&](const Notification &) { calls << "C"; });
        center.addObserver(&contexts, kPong, [&](const Notification &) { calls << "pong"; });

        center.post(kPing);
        EXPECT_EQ(calls, c.firstPost);
        calls.clear();
        center.post(kPing);
        EXPECT_EQ(calls, c.secondPost);
    }
}

} // namespace
