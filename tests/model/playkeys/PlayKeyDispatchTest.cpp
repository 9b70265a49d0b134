/*
 * Checks in which order, on which queue and when an item runs its iTunes, Spotify and Rdio
 * look-ups. A RecordingItem logs its look-ups instead of asking a service, and a QueueGate holds a
 * serial queue shut, so a test can see that nothing has run yet. The queued tests shut the gate,
 * call getPlayKeys, drain the gate and then read the log. getRemotePlayKeys is tested without a
 * gate, as its look-ups are done when it returns.
 */
#include "model/ModelQueues.h"
#include "model/MusicItem.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"

#include <QMutex>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Records its look-ups (from whichever thread runs them) into a log shared by several items.
class RecordingItem : public MusicItem
{
public:
    struct Log {
        QMutex mutex;
        QStringList entries;
        void add(const QString &entry)
        {
            QMutexLocker lock(&mutex);
            entries.append(entry);
        }
        // Hands out a copy made under the lock, so a test can compare it while a queue thread
        // still appends.
        QStringList read()
        {
            QMutexLocker lock(&mutex);
            return entries;
        }
    };

    static std::shared_ptr<RecordingItem> create(const QString &name, ItemSourceType sources, Log *log)
    {
        return adopt(new RecordingItem(name, sources, log));
    }

    void getiTunesPlayKey() override
    {
        m_log->add(name() + QStringLiteral(":iTunes"));
        // A look-up that finds its service at once: the later ones of the same task still run.
        insertSourceType(ItemSourceType::Spotify | ItemSourceType::Rdio);
    }
    void getSpotifyPlayKey() override { m_log->add(name() + QStringLiteral(":Spotify")); }
    void getRdioPlayKey() override { m_log->add(name() + QStringLiteral(":Rdio")); }

private:
    RecordingItem(const QString &name, ItemSourceType sources, Log *log)
        : MusicItem(sources, name, name), m_log(log)
    {
    }
    // Not owned. The log must outlive the item and its queued look-ups, so the tests declare it
    // first.
    Log *m_log;
};

// Blocks a queue until released, so a test can line work up behind it.
class QueueGate
{
public:
    explicit QueueGate(SerialQueue &queue) : m_queue(queue)
    {
        queue.async([this] {
            m_entered = true;
            // While this loop turns, the serial queue cannot start the tasks lined up behind it.
            while (!m_open.load())
                std::this_thread::yield();
        });
    }
    ~QueueGate() { open(); }
    void open() { m_open = true; }
    // Opens the gate and waits for a marker task. The queue is serial, so once the marker has run,
    // the work queued before this call has ended and the log can be compared.
    void drain()
    {
        open();
        std::atomic<bool> reached{false};
        m_queue.async([&reached] { reached = true; });
        EXPECT_TRUE(EventWait::until([&reached] { return reached.load(); }));
    }

private:
    SerialQueue &m_queue;
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_open{false};
};

TEST(GetPlayKeys, ReadsTheSourceSetOnceAndRunsWhatItLacksInOrder)
{
    // The look-ups are those for services missing from the starting set. In the first row the
    // iTunes look-up adds Spotify and Rdio midway, yet both still run, since the set was read
    // before. Pandora has no look-up here, so its row matches the empty set.
    const struct {
        const char *name;
        ItemSourceType sources;
        QStringList calls;
    } cases[] = {
        {"none", ItemSourceType::None, {"x:iTunes", "x:Spotify", "x:Rdio"}},
        {"iTunes", ItemSourceType::iTunes, {"x:Spotify", "x:Rdio"}},
        {"Spotify and Rdio", ItemSourceType::Spotify | ItemSourceType::Rdio, {"x:iTunes"}},
        {"all three", ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio, {}},
        {"Pandora only", ItemSourceType::Pandora, {"x:iTunes", "x:Spotify", "x:Rdio"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingItem::Log log;
        const auto item = RecordingItem::create(QStringLiteral("x"), c.sources, &log);
        // Shut before getPlayKeys is called, or the look-ups could finish before the check for an
        // empty log.
        QueueGate gate(ModelQueues::kPlayKeyQueue());
        item->getPlayKeys();
        EXPECT_TRUE(log.read().isEmpty()) << "returns at once; the look-ups run later";
        gate.drain();
        EXPECT_EQ(log.read(), c.calls);
    }
}

TEST(GetPlayKeys, RunsOnTheGivenQueueItemAfterItem)
{
    RecordingItem::Log log;
    // Each item lacks one service, so it leaves one entry and the log shows the order of the
    // tasks.
    const auto a = RecordingItem::create(QStringLiteral("a"), ItemSourceType::Spotify | ItemSourceType::Rdio, &log);
    const auto b = RecordingItem::create(QStringLiteral("b"), ItemSourceType::iTunes | ItemSourceType::Rdio, &log);
    const auto c = RecordingItem::create(QStringLiteral("c"), ItemSourceType::iTunes | ItemSourceType::Spotify, &log);

    QueueGate topAlbums(ModelQueues::kTopAlbumsPlayKeyQueue());
    a->getPlayKeys(&ModelQueues::kTopAlbumsPlayKeyQueue());
    b->getPlayKeys(&ModelQueues::kTopAlbumsPlayKeyQueue());
    c->getPlayKeys(&ModelQueues::kTopAlbumsPlayKeyQueue());
    // The default queue is free, yet nothing ran: the tasks wait on the queue they were given.
    std::atomic<bool> defaultQueueRan{false};
    // Once this marker has run, a look-up queued earlier on the default queue would already show
    // in the log.
    ModelQueues::kPlayKeyQueue().async([&defaultQueueRan] { defaultQueueRan = true; });
    ASSERT_TRUE(EventWait::until([&] { return defaultQueueRan.load(); }));
    EXPECT_TRUE(log.read().isEmpty());

    topAlbums.drain();
    EXPECT_EQ(log.read(), QStringList({"a:iTunes", "b:Spotify", "c:Rdio"}));
}

TEST(GetPlayKeys, ItemReleasedBeforeItsTaskRunsIsSkipped)
{
    RecordingItem::Log log;
    QueueGate gate(ModelQueues::kPlayKeyQueue());
    {
        // The test's own reference ends with this block while the task still waits. The empty set
        // would give three entries if the task ran.
        const auto item = RecordingItem::create(QStringLiteral("gone"), ItemSourceType::None, &log);
        item->getPlayKeys();
    }
    EventWait::drainPosted(); // the deletion may be handed to the main thread
    gate.drain();
    EXPECT_TRUE(log.read().isEmpty());
}

TEST(GetRemotePlayKeys, RunsRdioThenSpotifyAtOnceAndNeverITunes)
{
    const struct {
        const char *name;
        ItemSourceType asked;
        QStringList calls;
    } cases[] = {
        {"empty", ItemSourceType::None, {}},
        {"iTunes alone", ItemSourceType::iTunes, {}},
        {"Spotify", ItemSourceType::Spotify, {"x:Spotify"}},
        {"Rdio", ItemSourceType::Rdio, {"x:Rdio"}},
        {"Spotify and Rdio", ItemSourceType::Spotify | ItemSourceType::Rdio, {"x:Rdio", "x:Spotify"}},
        {"all", ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio | ItemSourceType::Pandora,
         {"x:Rdio", "x:Spotify"}},
    };
    for (const auto &c : cases) {
        RecordingItem::Log log;
        // The item's own set plays no part: it already holds both services here.
        const auto item = RecordingItem::create(QStringLiteral("x"), ItemSourceType::Spotify | ItemSourceType::Rdio, &log);
        // No wait follows, so the entries must be there on return.
        item->getRemotePlayKeys(c.asked);
        EXPECT_EQ(log.read(), c.calls) << c.name;
    }
}

} // namespace
