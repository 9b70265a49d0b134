/*
 * Follows artwork on its way into a model item: the crop and scale to a target size, the store
 * with its notifications, and the download on a serial queue that ends in that store. The download
 * tests talk to a local FakeHttpServer and register a route before they hand an item the address,
 * because setting the address can start the transfer at once. They then wait for a visible change
 * in the item and, where a late or extra result matters, call settle() before counting requests
 * and delegate calls.
 */
#include "CountingDelegate.h"

#include "model/Album.h"
#include "model/ItemImages.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/StripedImage.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

namespace {

using Reply = FakeHttpServer::Reply;

// The body is half red and half blue, so a crop can be recognised later. A delay keeps the answer
// back, which lets a test act while the download is still open.
Reply pngReply(const QSize &size, int delayMs = 0)
{
    Reply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    reply.body = pngBytes(size);
    reply.delayMs = delayMs;
    return reply;
}

// Waits until every block queued so far on `queue` has run, then delivers what those blocks
// handed to the main thread.
void settle(SerialQueue &queue)
{
    // Atomic because the block sets it on the queue's thread while this thread polls it.
    std::atomic<bool> reached{false};
    // A serial queue runs its blocks in order, so once this marker has run, all blocks queued
    // before it have finished.
    queue.async([&reached] { reached = true; });
    ASSERT_TRUE(EventWait::until([&reached] { return reached.load(); }));
    // Comes after the wait: only then have the finished blocks posted their results to this
    // thread.
    EventWait::drainPosted();
}

TEST(ItemImagesResize, RegionTable)
{
    // The region is the largest centred part of the source with the target's shape. For 333 x 777
    // and a square target the side is 333 and the top is (777 - 333) / 2 = 222. For 101 x 50 and a
    // 2:1 target it is 100 x 50; the one spare column halves to 0.5 and is floored to 0.
    const struct {
        QSize source, target;
        QRect region;
    } cases[] = {
        {{600, 400}, {176, 176}, {100, 0, 400, 400}}, // wide: the middle square
        {{300, 600}, {176, 176}, {0, 150, 300, 300}}, // tall: the middle square
        {{85, 85}, {176, 176}, {0, 0, 85, 85}},       // square: all of it, no pixel lost
        {{85, 85}, {85, 85}, {0, 0, 85, 85}},
        {{1000, 500}, {176, 176}, {250, 0, 500, 500}},
        {{320, 200}, {320, 320}, {60, 0, 200, 200}},
        {{333, 777}, {176, 176}, {0, 222, 333, 333}},
        {{101, 50}, {176, 88}, {0, 0, 100, 50}},      // odd leftover: floor on both sides
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ItemImages::sourceRegion(c.source, c.target), c.region)
            << c.source.width() << "x" << c.source.height() << " to " << c.target.width() << "x" << c.target.height();
    }
    // A source without width has no region to draw, so the result is empty instead of a division
    // by zero.
    EXPECT_TRUE(ItemImages::sourceRegion({0, 10}, {176, 176}).isEmpty());
}

TEST(ItemImagesResize, DrawsTheCentredRegionIntoExactlyTheTargetSize)
{
    // 600 x 400: red left half, blue right half. Its middle 400 x 400 square is half red,
    // half blue; the whole image squeezed would be too.
    QImage source = QImage::fromData(pngBytes({600, 400}));
    // Mark the 100 columns either side that the crop must drop.
    for (int y = 0; y < 400; ++y)
        for (int x : {0, 99, 500, 599})
            source.setPixel(x, y, qRgb(0, 255, 0));
    // The crop keeps columns 100 to 499. The green marks on 99 and 500 lie directly outside it, so
    // a crop shifted by one column, or one that blends in its neighbours, would tint the edge
    // pixels checked below.
    const QImage resized = ItemImages::resize(source, {176, 176});
    ASSERT_EQ(resized.size(), QSize(176, 176));
    EXPECT_EQ(QColor(resized.pixel(0, 88)), QColor(Qt::red)); // column 100 of the source
    EXPECT_EQ(QColor(resized.pixel(175, 88)), QColor(Qt::blue));
    // Target column 88 begins exactly where red meets blue (100 + 88 x 400 / 176 = 300). The
    // probes at 87 and 89 stay on either side of it, so blending at the border does not matter.
    EXPECT_EQ(QColor(resized.pixel(87, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(resized.pixel(89, 0)), QColor(Qt::blue));
    EXPECT_EQ(source.size(), QSize(600, 400)); // the receiver is unchanged

    // Source and target have the same size, so no column may be cropped: the outermost pixels must
    // still show their own halves.
    const QImage square = ItemImages::resize(QImage::fromData(pngBytes({85, 85})), {85, 85});
    ASSERT_EQ(square.size(), QSize(85, 85));
    EXPECT_EQ(QColor(square.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(square.pixel(84, 84)), QColor(Qt::blue));
}

TEST(ItemImagesResize, FineDetailIsAveragedNotPicked)
{
    // (source size, target size): the stored art, a tall crop, a small enlargement's
    // neighbour and the colour analysis' sample.
    const struct {
        // Besides plain reductions, 600 x 900 first loses its top and bottom, and 601 x 300 loses
        // one odd column to reach the 2:1 shape.
        QSize source, target;
    } cases[] = {{{600, 600}, {176, 176}}, {{600, 900}, {176, 176}}, {{1024, 1024}, {320, 320}}, {{601, 300}, {176, 88}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height() << " to " << c.target.width()
                                        << "x" << c.target.height());
        const QImage resized = ItemImages::resize(stripedImage(c.source), c.target);
        ASSERT_EQ(resized.size(), c.target);
        const GreyRange range = greyRange(resized);
        // Averaging pulls a fine pattern towards middle grey. A scaler that picked single source
        // pixels would keep the pattern's dark and light extremes and fall outside 80 to 175.
        EXPECT_GE(range.darkest, 80);
        EXPECT_LE(range.lightest, 175);
    }
    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    // The same bounds through setImage(), so the stored art is known to use the averaging path
    // too.
    item->setImage(stripedImage());
    EXPECT_GE(greyRange(item->image()).darkest, 80);
    EXPECT_LE(greyRange(item->image()).lightest, 175);
}

TEST(ItemImagesStore, EveryImageButThePlaceholderIsNormalisedAndTheDelegateToldOnce)
{
    const QImage placeholder = MusicItem::sharedAlbumArtworkImage();
    // A null placeholder would make its row below the same as the empty one, so the test stops
    // here.
    ASSERT_FALSE(placeholder.isNull());
    const QImage bundled(QStringLiteral(":/images/PanelAlbumArt.png"));
    EXPECT_FALSE(bundled.isNull()) << "the placeholder art ships with the application";

    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    CountingDelegate delegate;
    item->setDelegate(&delegate);
    int changes = 0;
    QObject::connect(item.get(), &MusicItem::imageChanged, [&changes](const QImage &) { ++changes; });

    const struct {
        const char *name;
        QImage image;
        // Real art ends up at 176 x 176 whether it is larger, equal or smaller; the placeholder
        // keeps its own size, and a null image reports 0 x 0.
        QSize stored;
    } cases[] = {
        {"wide", QImage::fromData(pngBytes({1000, 500})), {176, 176}},
        {"already the size", QImage::fromData(pngBytes({176, 176})), {176, 176}},
        {"tiny", QImage::fromData(pngBytes({3, 7})), {176, 176}},
        {"placeholder", placeholder, placeholder.size()},
        {"nothing", QImage(), QSize(0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted from before the write, so the checks do not depend on how many rows ran earlier.
        const int callsBefore = delegate.calls, changesBefore = changes;
        item->setImage(c.image);
        EXPECT_EQ(item->image().size(), c.stored);
        EXPECT_EQ(delegate.calls, callsBefore + 1);
        EXPECT_EQ(changes, changesBefore + 1);
        // CountingDelegate reads the image size during the call, so this holds only if the new
        // image is stored before the delegate is told.
        EXPECT_EQ(delegate.lastImageSize, c.stored) << "the delegate sees the stored value";
    }
    // The size check above could not tell the placeholder from a scaled copy of equal size, so its
    // identity is checked separately.
    item->setImage(placeholder);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(item->image())) << "the placeholder is stored as itself";
    // Real art written over the placeholder must end its recognition, even when it already has the
    // target size.
    item->setImage(QImage::fromData(pngBytes({176, 176})));
    EXPECT_FALSE(MusicItem::isPlaceholderImage(item->image()));
}

TEST(ItemImagesQueues, NineQueuesWithTheirLabels)
{
    const struct {
        // A pointer to the accessor, not to the queue, so the loop can call it twice and compare
        // what comes back.
        SerialQueue &(*queue)();
        const char *label;
    } cases[] = {
        {&ModelQueues::kPlayKeyQueue, "co.ferrow.Trovine.PlayKeys"},
        {&ModelQueues::kTopAlbumsPlayKeyQueue, "co.ferrow.Trovine.TopAlbumsPlayKeys"},
        {&ModelQueues::kNewReleasesPlayKeyQueue, "co.ferrow.Trovine.NewReleasesPlayKeys"},
        {&ModelQueues::kImageDownloadQueue, "co.ferrow.Trovine.ImageDownloadQueue"},
        {&ModelQueues::kDiscoverImageDownloadQueue, "co.ferrow.Trovine.DiscoverImageDownloadQueue"},
        {&ModelQueues::kTopAlbumsImageDownloadQueue, "co.ferrow.Trovine.TopAlbumsImageDownloadQueue"},
        {&ModelQueues::kNewReleasesImageDownloadQueue, "co.ferrow.Trovine.NewReleasesImageDownloadQueue"},
        {&ModelQueues::kTrackListPlayKeyQueue, "co.ferrow.Trovine.TrackListPlayKeyQueue"},
        {&ModelQueues::kHighResImageDownloadQueue, "co.ferrow.Trovine.HighResImageDownloadQueue"},
    };
    QSet<SerialQueue *> distinct;
    for (const auto &c : cases) {
        SerialQueue &queue = c.queue();
        EXPECT_EQ(queue.label(), QLatin1String(c.label));
        EXPECT_EQ(&queue, &c.queue()) << "made once, then kept";
        distinct.insert(&queue);
    }
    // Two accessors that shared a queue would collapse into one entry of the set, and work meant
    // to run side by side would then wait in one line.
    EXPECT_EQ(distinct.size(), 9);
    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    // An item of the base type uses the general image queue; the download tests below rely on this
    // when they settle it.
    EXPECT_EQ(&item->imageFetchQueue(), &ModelQueues::kImageDownloadQueue());
}

// GoogleTest builds a new fixture for each test, so every test has its own server and its request
// counts start at zero.
class ItemImageDownloads : public ::testing::Test
{
protected:
    QString address(const QString &path) const { return server.url(path).toString(); }
    FakeHttpServer server;
};

TEST_F(ItemImageDownloads, SuccessStoresTheArtOnceAndKeepsTheFlag)
{
    server.on("GET", QStringLiteral("/art.png"), pngReply({600, 400}));
    server.on("GET", QStringLiteral("/other.png"), pngReply({300, 600}));
    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    CountingDelegate delegate;
    item->setDelegate(&delegate);

    item->setImageURL(address(QStringLiteral("/art.png"))); // no art yet: downloads
    // True directly after the setter returns, before any reply can have been handled: the flag
    // marks the start, not the arrival.
    EXPECT_TRUE(item->fetchingImage());
    item->setShouldFetchImage(true); // a second start while it runs queues nothing
    ASSERT_TRUE(EventWait::until([&] { return !item->image().isNull(); }));
    // The art is already there; settling gives a wrongly queued second download the time to show
    // up in the counts below.
    settle(item->imageFetchQueue());
    EXPECT_EQ(item->image().size(), QSize(176, 176));
    // One call, for the stored image. Setting the address and the fetch switch reports nothing to
    // the delegate.
    EXPECT_EQ(delegate.calls, 1);
    // The flag stays set after success. It means "started and not failed", not "running now", so
    // it must not be used to detect the end of a download.
    EXPECT_TRUE(item->fetchingImage());
    EXPECT_EQ(server.requests("GET", QStringLiteral("/art.png")).size(), 1);

    // Each item downloads its address successfully at most once.
    item->setImageURL(address(QStringLiteral("/other.png")));
    // Asked for explicitly as well, so that both the setter and the direct call are shown to start
    // nothing.
    item->fetchImage();
    settle(item->imageFetchQueue());
    EXPECT_EQ(server.requests("GET", QStringLiteral("/other.png")).size(), 0);
}

TEST_F(ItemImageDownloads, FailureClearsTheFlagSoTheNextCallRetries)
{
    // The transfer succeeds but the body cannot be decoded, so this failure arises after the reply
    // has arrived.
    server.on("GET", QStringLiteral("/art.png"), Reply::text("not an image"));
    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    CountingDelegate delegate;
    item->setDelegate(&delegate);
    item->setImageURL(address(QStringLiteral("/art.png")));
    ASSERT_TRUE(server.waitForRequests(1));
    // The cleared flag is the only sign of a failure; no image and no delegate call will follow.
    ASSERT_TRUE(EventWait::until([&] { return !item->fetchingImage(); }));
    settle(item->imageFetchQueue());
    EXPECT_TRUE(item->image().isNull());
    EXPECT_EQ(delegate.calls, 0) << "a failure is silent";

    server.on("GET", QStringLiteral("/art.png"), pngReply({50, 50}));
    // The address is still set from before, so the direct call is enough to try again.
    item->fetchImage();
    ASSERT_TRUE(EventWait::until([&] { return !item->image().isNull(); }));
    // One request for each attempt: the failed one was not repeated until fetchImage() asked for
    // it.
    EXPECT_EQ(server.requests("GET", QStringLiteral("/art.png")).size(), 2);
    EXPECT_EQ(delegate.calls, 1);
}

TEST_F(ItemImageDownloads, AddressesThatAreNotFetchedFailAtOnce)
{
    // A local file, text that is no address, another scheme and a path without a host: each fails
    // for its own reason.
    const QString refused[] = {
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("not an address"),
        QStringLiteral("ftp://127.0.0.1/art.png"),
        QStringLiteral("/art.png"),
    };
    for (const QString &text : refused) {
        // A new item per address, so no state from an earlier row can influence the result.
        const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
        item->setImageURL(text);
        // Checked without waiting: the refusal has happened by the time the setter returns.
        EXPECT_FALSE(item->fetchingImage()) << qPrintable(text);
        item->fetchImageInBackground(text);
        // Both download queues are emptied, so a late result from either call above would be
        // visible in the image check.
        settle(ModelQueues::kImageDownloadQueue());
        settle(ModelQueues::kHighResImageDownloadQueue());
        EXPECT_TRUE(item->image().isNull()) << qPrintable(text);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ItemImageDownloads, ImageURLStartsADownloadOnlyWithoutRealArt)
{
    server.on("GET", QStringLiteral("/art.png"), pngReply({40, 40}));
    const AlbumPtr placeholderAlbum = Album::create(ItemSourceType::None, QStringLiteral("a"), QStringLiteral("A"),
                                                    QStringLiteral("Artist"), std::nullopt, true);
    // Makes sure the album really starts with the placeholder, which this test needs to count as
    // "no art".
    ASSERT_TRUE(MusicItem::isPlaceholderImage(placeholderAlbum->image()));
    placeholderAlbum->setImageURL(address(QStringLiteral("/art.png")));
    EXPECT_TRUE(placeholderAlbum->fetchingImage());

    const MusicItemPtr withArt = MusicItem::create(ItemSourceType::None, QStringLiteral("b"), QStringLiteral("B"));
    withArt->setImage(QImage::fromData(pngBytes({10, 10})));
    withArt->setImageURL(address(QStringLiteral("/art.png")));
    // Real art is kept: the address alone does not start a replacement.
    EXPECT_FALSE(withArt->fetchingImage());

    ASSERT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(placeholderAlbum->image()); }));
    // Two items were given this address but only one request arrived, so the item with art did not
    // ask.
    EXPECT_EQ(server.requests("GET", QStringLiteral("/art.png")).size(), 1);
}

TEST_F(ItemImageDownloads, HighResolutionArtWinsInEitherOrder)
{
    // Sizes tell the two images apart after normalisation: the large one is a 300 x 600
    // (whose centre crop is red and blue), the ordinary one a plain 100 x 100.
    server.on("GET", QStringLiteral("/large.png"), pngReply({300, 600}));

    for (const bool largeFirst : {true, false}) {
        SCOPED_TRACE(largeFirst ? "large first" : "large second");
        // The ordinary answer comes from a server of its own, whose thread holds it back until
        // the large image has arrived (bounded, so that a failing test cannot hang), whatever
        // the machine's load.
        FakeHttpServer ordinary;
        // Starts false when the large image has to come first, which holds the ordinary reply
        // back. In the other order it starts true and the reply leaves at once. It is shared
        // because the server's thread reads it too.
        auto largeArrived = std::make_shared<std::atomic<bool>>(!largeFirst);
        ordinary.onRequest("GET", QStringLiteral("/small.png"), [largeArrived](const FakeHttpServer::Request &) {
            const QDeadlineTimer bound(30000);
            while (!largeArrived->load() && !bound.hasExpired())
                QThread::msleep(5);
            return pngReply({100, 100});
        });
        const QString small = ordinary.url(QStringLiteral("/small.png")).toString();
        const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
        CountingDelegate delegate;
        item->setDelegate(&delegate);
        if (largeFirst) {
            item->setImageURL(small); // held back
            item->fetchImageInBackground(address(QStringLiteral("/large.png")));
            // The large image has to be stored before the ordinary reply is released, or the order
            // under test would be left to chance.
            ASSERT_TRUE(EventWait::until([&] { return !item->largeImage().isNull(); }));
            largeArrived->store(true);
            // The reply must be off the server before the queue is settled.
            ASSERT_TRUE(ordinary.waitForConnectionsEnded(30000));
            settle(item->imageFetchQueue()); // the ordinary download ends and is dropped
            // One call belongs to the large image. A second would mean that the late ordinary
            // image had been written over it.
            EXPECT_EQ(delegate.calls, 1);
        } else {
            item->setImageURL(small);
            ASSERT_TRUE(EventWait::until([&] { return !item->image().isNull(); }));
            item->fetchImageInBackground(address(QStringLiteral("/large.png")));
            ASSERT_TRUE(EventWait::until([&] { return !item->largeImage().isNull(); }));
            // In this order both writes count: the ordinary image is stored first and then
            // replaced by the large one.
            EXPECT_EQ(delegate.calls, 2);
        }
        // The item keeps two versions: the large image at its own 300 x 600 and the 176 x 176 crop
        // that image() returns.
        EXPECT_EQ(item->largeImage().size(), QSize(300, 600)) << "kept as it came";
        EXPECT_EQ(item->image().size(), QSize(176, 176));
        EXPECT_EQ(QColor(item->image().pixel(0, 88)), QColor(Qt::red));
        EXPECT_EQ(QColor(item->image().pixel(175, 88)), QColor(Qt::blue));
        EXPECT_TRUE(item->fetchingImage()) << "the large download leaves the flag alone";
    }
}

TEST_F(ItemImageDownloads, OversizedBodyIsRefused)
{
    Reply huge;
    // One mebibyte above the limit, so the refusal does not hinge on the exact boundary.
    huge.generatedBodyBytes = ItemImages::kMaxImageBytes + 1024 * 1024;
    server.on("GET", QStringLiteral("/huge.png"), huge);
    const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
    item->setImageURL(address(QStringLiteral("/huge.png")));
    // The failure clears the flag, as an undecodable body does. The longer wait leaves room for a
    // transfer that runs up to the limit.
    ASSERT_TRUE(EventWait::until([&] { return !item->fetchingImage(); }, 15000));
    const auto requests = server.requests("GET", QStringLiteral("/huge.png"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].replyComplete) << "the transfer is cut off, not read to its end";
    EXPECT_TRUE(item->image().isNull());
}

TEST_F(ItemImageDownloads, ReleasedItemIsNotWritten)
{
    // The delay keeps the reply open long enough for the item to be released first.
    server.on("GET", QStringLiteral("/art.png"), pngReply({40, 40}, 200));
    // Declared outside the block so that it outlives the item and can still be asked for its
    // count.
    CountingDelegate delegate;
    {
        const MusicItemPtr item = MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Item"));
        item->setDelegate(&delegate);
        item->setImageURL(address(QStringLiteral("/art.png")));
    }
    // The request arrives although the test has dropped its item: releasing it does not cancel the
    // download.
    ASSERT_TRUE(server.waitForRequests(1));
    // Also delivers what the queue handed to the main thread, which is where a write to the
    // released item would show.
    settle(ModelQueues::kImageDownloadQueue());
    EXPECT_EQ(delegate.calls, 0);
}

} // namespace
