/*
 * Fetches the two iTunes Store feeds, top albums as JSON and new releases as RSS, from a fake
 * server and checks what the shared SearchController publishes. A Feed bundles the controller's
 * member pointers for one feed, so that one test body can run for both. Tests register a reply,
 * force a fetch, wait for the feed's queue and then the main thread, and read the list,
 * notification, report and time stamp. Lists, stamps and fetching flags live in the controller and
 * carry over from test to test, so a test first sets up the state it relies on.
 */
#include "model/ModelQueues.h"
#include "model/SettingsKeys.h"
#include "platform/SerialQueue.h"
#include "search/NewReleasesFeed.h"
#include "search/SearchController.h"
#include "search/SearchLogging.h"
#include "search/TopAlbumsFeed.h"
#include "support/AlbumFetchReports.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/FakeNavigation.h"
#include "support/LogRecorder.h"
#include "support/NotificationRecorder.h"
#include "support/TestClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <future>

namespace {

using SC = SearchController;

// Order is kept and empty names stay in, so one comparison covers count, order and names.
QStringList names(const QList<AlbumPtr> &albums)
{
    QStringList names;
    for (const AlbumPtr &album : albums)
        names << album->name();
    return names;
}

// One feed under test: its controller members and how a reply of it is written.
struct Feed {
    const char *name;
    const char *notification;
    // Label of the serial queue that the fetch runs on. Once it is idle, the fetch has done its
    // part there.
    const char *queue;
    // The word that AlbumFetchReports is expected to have recorded after a fetch that published.
    const char *reportType;
    QString path;
    // Member pointers need an object to be called, as in (controller.*feed.refresh)(true). The
    // first brackets are required, because a call binds tighter than .* does.
    void (SC::*refresh)(bool);
    void (SC::*check)();
    QList<AlbumPtr> (SC::*albums)() const;
    void (SC::*setAlbums)(const QList<AlbumPtr> &);
    bool (SC::*fetching)() const;
};

const Feed kTopAlbums{"top albums", SC::kUpdatedTopAlbumsNotification, SC::kTopAlbumDispatchQueue, "top",
                      QLatin1String(TopAlbumsFeed::kPath), &SC::refreshTopAlbums, &SC::checkForTopAlbums,
                      &SC::topAlbums, &SC::setTopAlbums, &SC::fetchingTopAlbums};
const Feed kNewReleases{"new releases", SC::kUpdatedNewReleasesNotification, SC::kNewReleasesAlbumDispatchQueue, "new",
                        QLatin1String(NewReleasesFeed::kPath), &SC::refreshNewReleaseAlbums, &SC::checkForNewReleases,
                        &SC::newReleaseAlbums, &SC::setNewReleaseAlbums, &SC::fetchingNewReleases};

// Holds the fake servers, the fake navigation and the recorded reports, made anew for each test.
// Request counts thus start at zero, unlike the state of the shared controller.
class StoreFeeds : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both queues are awaited, whichever feed the test used, and the main thread is drained
        // after them because queue work may post to it. This has to happen here, as the fakes are
        // destroyed right after TearDown().
        for (const Feed *feed : {&kTopAlbums, &kNewReleases})
            EventWait::untilQueueIdle(QLatin1String(feed->queue));
        EventWait::drainPosted();
    }

    void reply(const Feed &feed, const QByteArray &body, int status = 200)
    {
        // Both feeds are sent as text/plain, so a fetch that publishes has read the body without a
        // content type that names JSON or XML.
        m_services.iTunesStore.on("GET", feed.path, FakeHttpServer::Reply::text(body, status, "text/plain"));
    }

    // Forces a fetch and waits for it: true when it published.
    bool fetch(const Feed &feed)
    {
        // Listening starts before the refresh, so a quick notification can't be missed.
        NotificationRecorder recorder({QLatin1String(feed.notification)});
        (SC::sharedController().*feed.refresh)(true);
        // The order matters: work on the queue may post to the main thread, so draining first
        // could leave those posts behind.
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(feed.queue), 10000));
        EventWait::drainPosted();
        // False means that no notification came within 200 ms after the work had ended, which is
        // how tests check that nothing was published.
        return recorder.waitFor(QLatin1String(feed.notification), 1, 200);
    }

    QString art(const QString &name) const { return m_services.iTunesStore.url(QStringLiteral("/art/") + name).toString(); }

    FakeCatalogueServices m_services;
    FakeNavigation m_navigation;
    AlbumFetchReports m_reports;
};

// An undefined images value leaves the im:image key out, which is a different case from an empty
// array.
QJsonObject topEntry(const QString &name, const QString &artist, const QJsonValue &images)
{
    QJsonObject entry{{QStringLiteral("im:name"), QJsonObject{{QStringLiteral("label"), name}}},
                      {QStringLiteral("im:artist"), QJsonObject{{QStringLiteral("label"), artist}}}};
    if (!images.isUndefined())
        entry.insert(QStringLiteral("im:image"), images);
    return entry;
}

// Height is a string by default, as an entry needs it to be usable. The second picture has a label
// that is no address, so reading any picture but the first would show up in imageURL().
QJsonArray image(const QString &address, const QJsonValue &height = QStringLiteral("170"))
{
    QJsonObject attributes;
    if (!height.isUndefined())
        attributes.insert(QStringLiteral("height"), height);
    return QJsonArray{QJsonObject{{QStringLiteral("label"), address}, {QStringLiteral("attributes"), attributes}},
                      QJsonObject{{QStringLiteral("label"), QStringLiteral("second")},
                                  {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("height"), QStringLiteral("60")}}}}};
}

// Takes any JSON value rather than an array, so that a test can also write a feed whose entry is a
// single object.
QByteArray topFeed(const QJsonValue &entries)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("feed"), QJsonObject{{QStringLiteral("entry"), entries}}}}).toJson();
}

// Items go in as they are, without escaping, and an empty list gives a channel that has just a
// title.
QByteArray rss(const QStringList &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" xmlns:itms=\"http://phobos.apple.com/rss/1.0/modules/itms/\">\n<channel>\n<title>New Releases</title>\n"
        + items.join(QLatin1Char('\n')).toUtf8() + "\n</channel>\n</rss>\n";
}

// The three parts are finished elements. An empty string leaves that element out, and two joined
// elements put a second one after the first.
QString item(const QString &album, const QString &artist, const QString &coverArt)
{
    return QStringLiteral("<item><title>t</title>") + album + artist + coverArt + QStringLiteral("</item>");
}
// The line breaks and spaces around the name must be trimmed by the reader, since the tests expect
// the bare name back.
QString albumElement(const QString &name) { return QStringLiteral("<itms:album>\n  ") + name + QStringLiteral("  \n</itms:album>"); }
QString artistElement(const QString &name) { return QStringLiteral("<itms:artist>") + name + QStringLiteral("</itms:artist>"); }
// A null height drops the attribute. The test is isNull() and not isEmpty(), so an empty but
// non-null string would still write height="".
QString coverArt(const QString &address, const QString &height = QStringLiteral("100"))
{
    const QString heightAttribute = height.isNull() ? QString() : QStringLiteral(" height=\"") + height + QStringLiteral("\"");
    return QStringLiteral("<itms:coverArt") + heightAttribute + QStringLiteral(" width=\"100\">") + address + QStringLiteral("</itms:coverArt>");
}

TEST_F(StoreFeeds, TopAlbumsAreTheFirstTwentyUsableEntriesWithDistinctNames)
{
    QJsonArray entries;
    for (int i = 1; i <= 25; ++i)
        entries.append(topEntry(QStringLiteral("Album %1").arg(i), QStringLiteral("Artist"), image(art(QStringLiteral("%1/170x170bb.png").arg(i)))));
    // Position 2 held Album 3 and now repeats the name Album 1 under another artist. It must be
    // dropped, so names alone decide what counts as a repeat.
    entries[2] = topEntry(QStringLiteral("Album 1"), QStringLiteral("Other Artist"), image(art(QStringLiteral("x/170x170bb.png"))));
    entries[4] = topEntry(QStringLiteral("No Images"), QStringLiteral("A"), QJsonValue(QJsonValue::Undefined));
    entries[5] = topEntry(QStringLiteral("Empty Images"), QStringLiteral("A"), QJsonArray());
    entries[6] = topEntry(QStringLiteral("No Height"), QStringLiteral("A"), image(art(QStringLiteral("h/170x170bb.png")), QJsonValue(QJsonValue::Undefined)));
    // The height is the number 170 here, not the string "170", and that is enough to make the
    // entry unusable.
    entries[7] = topEntry(QStringLiteral("Number Height"), QStringLiteral("A"), image(art(QStringLiteral("n/170x170bb.png")), 170));
    reply(kTopAlbums, topFeed(entries));

    SC &controller = SC::sharedController();
    ASSERT_TRUE(fetch(kTopAlbums));
    const QList<FakeHttpServer::Request> requests = m_services.iTunesStore.requests("GET", kTopAlbums.path);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, QByteArray("/us/rss/topalbums/limit=25/genre=21,14/explicit=true/json"));

    // 25 entries, 5 unusable or repeated: 20 albums, the last entry's among them.
    const QList<AlbumPtr> albums = controller.topAlbums();
    ASSERT_EQ(albums.size(), 20);
    EXPECT_EQ(albums[0]->name(), QLatin1String("Album 1"));
    EXPECT_EQ(albums[0]->artistName(), QLatin1String("Artist"));
    // Positions 2 and 4 to 7 are lost, so Albums 1, 2, 4 and 9 to 25 remain: 3 + 17 = 20. Index 2
    // is therefore Album 4 and index 19 is Album 25.
    EXPECT_EQ(albums[2]->name(), QLatin1String("Album 4"));
    EXPECT_EQ(albums[19]->name(), QLatin1String("Album 25"));
    for (const AlbumPtr &album : albums) {
        // The id is the same for all albums of this feed, so it can't be used to tell them apart.
        EXPECT_EQ(album->id(), QLatin1String("TopAlbum"));
        EXPECT_EQ(album->imageFetchQueue().label(), QLatin1String(ModelQueues::kTopAlbumsImageDownloadQueueLabel));
    }
    EXPECT_EQ(albums[0]->imageURL(), art(QStringLiteral("1/170x170bb.png"))) << "the album keeps the feed's address";
    // The large art: 170x170 made 500x500.
    EXPECT_TRUE(EventWait::until([&] { return !m_services.iTunesStore.requests("GET", QStringLiteral("/art/1/500x500bb.png")).isEmpty(); }));
    EXPECT_EQ(m_reports.types, QStringList{QStringLiteral("top")});
    EXPECT_FALSE(controller.fetchingTopAlbums());
    // Publishing starts picture requests of its own, as the 500x500 one above shows, so they are
    // given time to end before the fake servers go.
    FakeCatalogueServices::settle();
}

TEST_F(StoreFeeds, NewReleasesTakeAtMostTheHundredAsked)
{
    SC &controller = SC::sharedController();
    // At 100 items nothing may be lost; at 120 the last 20 must be cut off, even though the server
    // sent them. Both rounds therefore end with Album 100 at index 99.
    for (const int count : {100, 120}) {
        SCOPED_TRACE(count);
        QStringList items;
        for (int i = 1; i <= count; ++i)
            items << item(albumElement(QStringLiteral("Album %1").arg(i)), artistElement(QStringLiteral("Artist")),
                          coverArt(QStringLiteral("https://127.0.0.1:1/%1/100x100-75.jpg").arg(i)));
        reply(kNewReleases, rss(items));
        ASSERT_TRUE(fetch(kNewReleases));
        const QList<AlbumPtr> albums = controller.newReleaseAlbums();
        ASSERT_EQ(albums.size(), 100);
        EXPECT_EQ(albums[99]->name(), QLatin1String("Album 100"));
        EXPECT_EQ(albums[0]->id(), QLatin1String("NewRelease"));
        EXPECT_EQ(albums[0]->sourceType(), ItemSourceType(ItemSourceType::None));
        EXPECT_EQ(albums[0]->imageFetchQueue().label(), QLatin1String(ModelQueues::kNewReleasesImageDownloadQueueLabel));
    }
    const QList<FakeHttpServer::Request> requests = m_services.iTunesStore.requests("GET", kNewReleases.path);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].target, QByteArray("/WebObjects/MZStore.woa/wpa/MRSS/newreleases/sf=143441/limit=100/genre=14,21/explicit=true/rss.xml"));
    FakeCatalogueServices::settle();
}

TEST_F(StoreFeeds, NewReleaseItemsAreReadByTheirFirstElements)
{
    const QString address = QStringLiteral("https://127.0.0.1:1/a/100x100-75.jpg");
    // Three of the eight items survive. The items without art, with a blank address, or whose
    // first cover art has no height are dropped. A missing album element reads as an empty name
    // and is kept, so the empty element after it is a repeat, as is the second First. A missing
    // artist doesn't matter.
    reply(kNewReleases, rss({
        item(albumElement(QStringLiteral("First")), artistElement(QStringLiteral("A")), coverArt(address)),
        item(albumElement(QStringLiteral("No Art")), artistElement(QStringLiteral("A")), QString()),
        item(albumElement(QStringLiteral("Height-less")), artistElement(QStringLiteral("A")),
             coverArt(address, QString()) + coverArt(address)), // the later one is never read
        item(albumElement(QStringLiteral("Empty Art")), artistElement(QStringLiteral("A")), coverArt(QStringLiteral("  "))),
        item(QString(), artistElement(QStringLiteral("No Album Element")), coverArt(address)),
        item(QStringLiteral("<itms:album></itms:album>"), artistElement(QStringLiteral("Empty Album")), coverArt(address)),
        item(albumElement(QStringLiteral("First")), artistElement(QStringLiteral("Other")), coverArt(address)),
        item(albumElement(QStringLiteral("No Artist")), QString(), coverArt(address)),
    }));
    ASSERT_TRUE(fetch(kNewReleases));
    const QList<AlbumPtr> albums = SC::sharedController().newReleaseAlbums();
    EXPECT_EQ(names(albums), QStringList({QStringLiteral("First"), QString(), QStringLiteral("No Artist")}));
    ASSERT_EQ(albums.size(), 3);
    EXPECT_EQ(albums[1]->artistName(), QLatin1String("No Album Element")) << "the missing name reads as empty";
    // Null and empty QStrings compare equal, so this holds for either.
    EXPECT_EQ(albums[2]->artistName(), QString());
    EXPECT_EQ(albums[0]->imageURL(), address);
    FakeCatalogueServices::settle();
}

// A reply that is not the feed keeps what was published: no list, stamp, notification or
// report (regression: such a reply used to empty the list for a day).
TEST_F(StoreFeeds, AReplyThatIsNotTheFeedChangesNothing)
{
    SC &controller = SC::sharedController();
    const QByteArray topGood = topFeed(QJsonArray{topEntry(QStringLiteral("Kept"), QStringLiteral("A"), image(QStringLiteral("https://127.0.0.1:1/170x170.png")))});
    const QByteArray newGood = rss({item(albumElement(QStringLiteral("Kept")), artistElement(QStringLiteral("A")), coverArt(QStringLiteral("https://127.0.0.1:1/x.jpg")))});
    // Well-formed XML whose item would read as the album Kept if the entity were expanded. The
    // declaration alone must make the reader refuse the whole reply.
    const QByteArray entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY a \"Kept\">]>\n<rss><channel>"
                                "<item><itms:album>&a;</itms:album><itms:coverArt height=\"1\">https://127.0.0.1:1/x</itms:coverArt></item>"
                                "</channel></rss>";
    const struct {
        const char *name;
        const Feed *feed;
        QByteArray good;
        QByteArray body;
        int status;
        // Lines expected in the trovine.search log. Only the two bodies that the XML reader
        // refuses write one; bad JSON, a missing channel and error statuses stay silent.
        int consoleLines;
    } cases[] = {
        {"top: an entry object, not an array", &kTopAlbums, topGood, topFeed(topEntry(QStringLiteral("X"), QStringLiteral("A"), image(QStringLiteral("https://x/1.png")))), 200, 0},
        {"top: not JSON", &kTopAlbums, topGood, "<html>Not Found</html>", 200, 0},
        {"top: no feed", &kTopAlbums, topGood, "{\"error\": 1}", 200, 0},
        {"top: a 500 page", &kTopAlbums, topGood, topFeed(QJsonArray()), 500, 0},
        {"new: not XML", &kNewReleases, newGood, "<html><body>Oops</html>", 200, 1},
        {"new: entities declared", &kNewReleases, newGood, entities, 200, 1},
        {"new: no channel", &kNewReleases, newGood, "<rss><item/></rss>", 200, 0},
        {"new: a 503 page", &kNewReleases, newGood, rss({}), 503, 0},
    };
    // The 500 and 503 cases carry valid but empty feeds. With status 200 such a body would publish
    // an empty list, as the next test shows, so the status alone must stop them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Feed &feed = *c.feed;
        reply(feed, c.good);
        // A good fetch comes first in each round, so there is a list and a stamp that the bad
        // reply could spoil.
        ASSERT_TRUE(fetch(feed));
        // Feed has no member for its stamp, so the right getter is picked by comparing the albums
        // pointer.
        const double stamp = feed.albums == &SC::topAlbums ? controller.topAlbumsFetchTime() : controller.newReleasesFetchTime();
        // The good fetch has just added its own report, which would otherwise be taken for one of
        // the bad reply.
        m_reports.types.clear();

        reply(feed, c.body, c.status);
        // Created after the good fetch, so the lines counted belong to the bad reply.
        LogRecorder log("trovine.search");
        EXPECT_FALSE(fetch(feed)) << "nothing is posted";
        EXPECT_EQ(names((controller.*feed.albums)()), QStringList{QStringLiteral("Kept")});
        EXPECT_EQ(feed.albums == &SC::topAlbums ? controller.topAlbumsFetchTime() : controller.newReleasesFetchTime(), stamp);
        EXPECT_TRUE(m_reports.types.isEmpty());
        // A failed fetch must clear the flag as well, because a fetch that finds it set does
        // nothing and the feed would never update again.
        EXPECT_FALSE((controller.*feed.fetching)());
        EXPECT_EQ(log.lines().size(), c.consoleLines);
    }
    FakeCatalogueServices::settle();
}

// A proper feed with no entries is a valid answer, unlike the replies above: it replaces the old
// list, posts its notification and is reported.
TEST_F(StoreFeeds, AFeedWithoutEntriesPublishesAnEmptyList)
{
    SC &controller = SC::sharedController();
    for (const Feed *feed : {&kTopAlbums, &kNewReleases}) {
        SCOPED_TRACE(feed->name);
        (controller.*feed->setAlbums)({Album::create(ItemSourceType::None, QStringLiteral("x"), QStringLiteral("Old"), QString(), std::nullopt, false)});
        // Whatever setting the list posted runs now, before fetch() starts to listen, so it can't
        // pass for the notification of the fetch.
        EventWait::drainPosted();
        m_reports.types.clear();
        reply(*feed, feed == &kTopAlbums ? topFeed(QJsonArray()) : rss({}));
        ASSERT_TRUE(fetch(*feed));
        EXPECT_TRUE((controller.*feed->albums)().isEmpty());
        EXPECT_EQ(m_reports.types, QStringList{QLatin1String(feed->reportType)});
    }
}

// Two rules are checked for each feed. check() fetches once the stamp is more than a day old.
// refresh(false) ignores the age and fetches unless the feed's own view is showing, and
// refresh(true) fetches regardless.
TEST_F(StoreFeeds, FetchesAreDueAfterADayOrWhenTheirViewIsNotShown)
{
    SC &controller = SC::sharedController();
    TestClock clock;
    const struct {
        const Feed *feed;
        MainWindowNavigationItemType view;
    } feeds[] = {{&kTopAlbums, MainWindowNavigationItemType::TopAlbums}, {&kNewReleases, MainWindowNavigationItemType::NewReleases}};
    reply(kTopAlbums, topFeed(QJsonArray()));
    reply(kNewReleases, rss({}));
    for (const auto &f : feeds) {
        const Feed &feed = *f.feed;
        SCOPED_TRACE(feed.name);
        // Counts requests for this feed's path only, so the other feed can't disturb the numbers.
        const auto requests = [&] { return m_services.iTunesStore.requests("GET", feed.path).size(); };
        ASSERT_TRUE(fetch(feed)); // stamps now
        const qsizetype before = requests();

        // Waits for the queue and then the main thread, so the returned count includes any request
        // that the check led to.
        const auto check = [&] {
            (controller.*feed.check)();
            EventWait::untilQueueIdle(QLatin1String(feed.queue));
            EventWait::drainPosted();
            return requests();
        };
        // The interval is in seconds and the clock moves in milliseconds. At exactly one interval
        // nothing is due; one millisecond more makes it due, so the comparison is strict. With 1
        // request before, the three checks give 1, 2 and 2. The same interval is used for both
        // feeds.
        clock.advance(qint64(SC::kTopAlbumsUpdateInterval * 1000));
        EXPECT_EQ(check(), before) << "exactly a day";
        clock.advance(1);
        EXPECT_EQ(check(), before + 1) << "past a day";
        EXPECT_EQ(check(), before + 1) << "the fetch stamped anew";

        const auto refresh = [&](bool force) {
            (controller.*feed.refresh)(force);
            EventWait::untilQueueIdle(QLatin1String(feed.queue));
            EventWait::drainPosted();
            return requests();
        };
        // While the user looks at this feed's list, an unforced refresh leaves it alone.
        m_navigation.shown = f.view;
        EXPECT_EQ(refresh(false), before + 1) << "its view shows";
        EXPECT_EQ(refresh(true), before + 2);
        // The stamp is fresh at this point, so the additional request comes from the view being
        // hidden and not from age.
        m_navigation.shown = MainWindowNavigationItemType::Discover;
        EXPECT_EQ(refresh(false), before + 3);
        // Leaves a view that belongs to neither feed for the next round.
        m_navigation.shown = MainWindowNavigationItemType::Search;
    }

    // A fetch that finds the flag set does nothing.
    const qsizetype before = m_services.iTunesStore.requestCount();
    // Each flag is set by hand and cleared straight after the call. Left set in the shared
    // controller, it would block the fetches of later tests.
    controller.setFetchingTopAlbums(true);
    controller.fetchTopAlbums();
    controller.setFetchingTopAlbums(false);
    controller.setFetchingNewReleases(true);
    controller.fetchNewReleaseAlbums();
    controller.setFetchingNewReleases(false);
    EXPECT_EQ(m_services.iTunesStore.requestCount(), before);
}

// Blocks one serial queue and shows that a feed's Spotify look-ups are stuck behind it, then frees
// it and shows that they go out.
TEST_F(StoreFeeds, PlayKeysOfEachFeedWaitOnTheirOwnQueue)
{
    const struct {
        const Feed *feed;
        const char *playKeyQueue;
    } cases[] = {
        {&kTopAlbums, ModelQueues::kNewReleasesPlayKeyQueueLabel},
        {&kNewReleases, ModelQueues::kTopAlbumsPlayKeyQueueLabel},
    };
    // The look-ups this test watches go to Spotify, so its setting is switched on, then off again
    // at the end because the defaults are shared beyond this test.
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), true);
    reply(kTopAlbums, topFeed(QJsonArray{topEntry(QStringLiteral("Top"), QStringLiteral("A"), image(QStringLiteral("https://127.0.0.1:1/170x170.png")))}));
    reply(kNewReleases, rss({item(albumElement(QStringLiteral("New")), artistElement(QStringLiteral("A")), coverArt(QStringLiteral("https://127.0.0.1:1/x.jpg")))}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.feed->name);
        std::promise<void> gate;
        // A shared_future can be copied into the lambda, and the copy keeps the shared state alive
        // even if the job outlasts this scope.
        std::shared_future<void> opened = gate.get_future().share();
        // The job occupies the queue until the gate opens. The limit of ten seconds ends the wait
        // even if that never happens.
        SerialQueue::named(QLatin1String(c.playKeyQueue)).async([opened] { opened.wait_for(std::chrono::seconds(10)); });
        // Requests of the previous round would spoil the count of zero below.
        m_services.spotify.clearRequests();
        ASSERT_TRUE(fetch(*c.feed));
        // The feed has been published by now and this other queue is empty, so a look-up that
        // wasn't held back would have had its chance to go out.
        ModelQueues::kPlayKeyQueue().waitUntilIdle();
        EXPECT_EQ(m_services.spotify.requestCount(), 0) << "the look-up waits behind the held queue";
        gate.set_value();
        // A request after the gate opens shows that the look-up had been waiting; without this,
        // the zero above could also mean that none was ever started.
        EXPECT_TRUE(m_services.spotify.waitForRequests(1));
        FakeCatalogueServices::settle();
    }
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), false);
}

} // namespace
