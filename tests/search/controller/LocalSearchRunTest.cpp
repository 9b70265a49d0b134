/*
 * Drives a local search through the shared controller, from the term to the publication of its
 * results, with an in-memory library and fake catalogue services. A run works on the search queue
 * and hands its results to the main thread, so a test can stop between the two: waiting on the
 * queue ends the work, and turning the event loop delivers the results. A gate inside the library
 * loader can also hold a run in the middle of its work. The controller and the defaults outlive a
 * single test, so the fixture sets its services and loader before each test and takes the loader
 * out afterwards.
 */
#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/LibrarySong.h"
#include "support/NotificationRecorder.h"

#include <QSet>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace {

using SC = SearchController;

MusicLibraryItem song(const QString &title, const QString &artist, const QString &album, qint32 number, quint64 id)
{
    return LibrarySong{title, artist, album, QString(), 0, number, false, id, 180000}.item();
}

// "Blue" finds four songs and two albums: Blue Album by its title, Lake by its artist.
QList<MusicLibraryItem> library()
{
    // Notes stays out of the albums found for "Blue" although its song Blue Note is found: neither
    // its title nor its artist, Other, holds the term. Green matches only its own name, which
    // gives the tests a second term whose result cannot be mistaken for the first.
    return {
        song(QStringLiteral("Blue Moon"), QStringLiteral("Band"), QStringLiteral("Blue Album"), 1, 1),
        song(QStringLiteral("Blue Sky"), QStringLiteral("Band"), QStringLiteral("Blue Album"), 2, 2),
        song(QStringLiteral("Blue Note"), QStringLiteral("Other"), QStringLiteral("Notes"), 1, 3),
        song(QStringLiteral("Red"), QStringLiteral("Blue Lake"), QStringLiteral("Lake"), 1, 4),
        song(QStringLiteral("Green"), QStringLiteral("Band"), QStringLiteral("Colours"), 1, 5),
    };
}

// A single solid colour lets a test recognise this cover from one pixel after it has passed
// through the image loading.
QImage cover()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Keeps the order of the list, so comparing the names checks the sorting of the results as well as
// their content.
QStringList names(const QList<TrackPtr> &tracks)
{
    QStringList names;
    for (const TrackPtr &track : tracks)
        names << track->name();
    return names;
}

// Every item object a list holds, an album's tracks included.
QSet<const void *> objects(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums)
{
    // Addresses are compared, not contents: two equal tracks held as separate objects count as
    // different. Untyped pointers let tracks and albums share one set.
    QSet<const void *> objects;
    for (const TrackPtr &track : tracks)
        objects.insert(track.get());
    for (const AlbumPtr &album : albums) {
        objects.insert(album.get());
        for (const TrackPtr &track : album->tracks())
            objects.insert(track.get());
    }
    return objects;
}

// The gate is a promise that the loader waits on through a shared future. Tests that leave it
// alone run with it open; the others close it, start a search, act while the run is held, and open
// it again.
class LocalSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults file outlives the fixture: every service is set.
        setEnabled(SettingsKeys::kEnableITunesKey, true);
        setEnabled(SettingsKeys::kEnableSpotifyKey, false);
        setEnabled(SettingsKeys::kEnablePandoraKey, false);
        // The library comes from the loader, in memory; the first song has a cover in its file.
        SC::sharedController().setLibraryLoader([this] {
            // Set before the wait, so with the gate closed a test that reads true knows the run is
            // being held inside the loader.
            m_loaderEntered = true;
            // Bounded: a test that forgets to open the gate fails instead of hanging.
            m_gateOpened.wait_for(std::chrono::seconds(10));
            // Stays false while the gate holds the loader, so a test can show that the load had
            // not ended at a given moment.
            m_loaded = true;
            // The second argument supplies the cover for an item: the red image for Blue Moon and
            // a null image for the others, which leaves Lake without art of its own.
            return std::make_shared<const LibrarySongList>(library(), [](const MusicLibraryItem &item) {
                return item.title == QLatin1String("Blue Moon") ? cover() : QImage();
            });
        });
        // m_gateOpen starts false, so this call fulfils the initial promise and lets searches load
        // without waiting.
        openGate();
    }

    void TearDown() override
    {
        // The order matters. A loader still held by a failed test must be let go first, or the
        // wait for the queue would last until the loader's own time limit. Draining then delivers
        // what the run posted while the fixture still exists, and only after that is the loader
        // removed.
        openGate();
        SC::sharedController().searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        // The loader refers to this fixture: later readers get the empty list instead.
        SC::sharedController().setLibraryLoader({});
    }

    static void setEnabled(const char *key, bool on) { UserDefaults::standard().setBool(QLatin1String(key), on); }

    // Keeps the library load waiting until openGate().
    void closeGate()
    {
        // A promise can be fulfilled only once, so closing needs a new promise and a new future.
        // Call this before searchForTerm(): the loader reads m_gateOpened away from the main
        // thread, without a lock.
        m_gate = std::promise<void>();
        m_gateOpened = m_gate.get_future().share();
        m_gateOpen = false;
    }
    void openGate()
    {
        // Makes repeated calls harmless. TearDown() opens the gate again after tests that have
        // already done so, and a second set_value() on the same promise would throw
        // std::future_error.
        if (!m_gateOpen)
            m_gate.set_value();
        m_gateOpen = true;
    }

    // Lets the search queue finish without delivering what it hands to the main thread.
    static void waitForTheRunWithoutPublishing() { SC::sharedController().searchQueue().waitUntilAllOperationsAreFinished(); }

    static QStringList searchNotifications()
    {
        return {QLatin1String(SC::kSearchActionNotification), QLatin1String(SC::kClearResultsNotification),
                QLatin1String(SC::kFinishedNotification)};
    }

    FakeCatalogueServices m_services;
    std::promise<void> m_gate;
    // Initialised from m_gate, so it has to be declared after it.
    std::shared_future<void> m_gateOpened = m_gate.get_future().share();
    bool m_gateOpen = false;
    // Both flags are atomic because the loader writes them on the run's thread while the test
    // polls them on the main thread.
    std::atomic<bool> m_loaderEntered{false};
    std::atomic<bool> m_loaded{false};
};

// A track that sat in both lists would be one object with shared state, so the test collects the
// addresses from each side, album tracks included, and requires the two sets to be disjoint.
TEST_F(LocalSearch, PublishesItsResultsWithTopPicksThatShareNoObjectWithThem)
{
    SC &controller = SC::sharedController();
    // Created before the search so that it also catches the notification posted when the search
    // begins. The two expected are that one and the finishing one.
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue"));
    EXPECT_EQ(controller.currentSearchTerm(), QLatin1String("Blue"));
    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
    ASSERT_EQ(recorder.notifications().size(), 2);
    EXPECT_EQ(recorder.notifications()[0].name, QLatin1String(SC::kSearchActionNotification));

    EXPECT_EQ(names(controller.searchTracks()),
              QStringList({QStringLiteral("Blue Moon"), QStringLiteral("Blue Sky"), QStringLiteral("Blue Note"), QStringLiteral("Red")}));
    ASSERT_EQ(controller.searchAlbums().size(), 2);
    EXPECT_EQ(controller.searchAlbums()[0]->name(), QLatin1String("Blue Album"));
    EXPECT_EQ(controller.searchAlbums()[1]->name(), QLatin1String("Lake"));
    EXPECT_TRUE(controller.searchPandora().isEmpty());
    // iTunes is the preferred service here, and every track has it: the first three.
    EXPECT_EQ(names(controller.topSearchTracks()),
              QStringList({QStringLiteral("Blue Moon"), QStringLiteral("Blue Sky"), QStringLiteral("Blue Note")}));
    ASSERT_EQ(controller.topSearchAlbums().size(), 2);
    // Lake holds one song, Red. The pick is a separate Album object, so this checks that its
    // tracks came along with it.
    EXPECT_EQ(controller.topSearchAlbums()[1]->tracks().size(), 1);
    EXPECT_TRUE(controller.topSearchPandora().isEmpty());

    const QSet<const void *> published = objects(controller.searchTracks(), controller.searchAlbums());
    const QSet<const void *> picks = objects(controller.topSearchTracks(), controller.topSearchAlbums());
    EXPECT_FALSE(published.intersects(picks));
    for (const TrackPtr &track : controller.searchTracks())
        EXPECT_EQ(track->thread(), QThread::currentThread()) << "handed over to the main thread";
}

TEST_F(LocalSearch, TheEmptyTermAndASearchWithEveryServiceOffFinishEmpty)
{
    SC &controller = SC::sharedController();
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
    QList<QVariantMap> reports;
    // Destroyed before the list that the lambda fills, because it is declared later. Its
    // destruction ends the connection, so the shared reporter cannot call into a test that has
    // returned.
    QObject context;
    QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &context,
                     [&](const QString &event, const QVariantMap &data) {
                         if (event == QLatin1String("search_time"))
                             reports << data;
                     });
    // The timed keys show which parts ran: the empty term still goes through the iTunes part and
    // finds nothing, while with every service off only the total is left.
    const struct {
        const char *name;
        QString term;
        bool iTunes;
        QStringList timed;
    } cases[] = {
        {"the empty term", QString(), true, {QStringLiteral("itunes"), QStringLiteral("total")}},
        {"every service off", QStringLiteral("Blue"), false, {QStringLiteral("total")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setEnabled(SettingsKeys::kEnableITunesKey, c.iTunes);
        // The connection spans both cases, so the report of the first must not count towards the
        // second.
        reports.clear();
        NotificationRecorder recorder(searchNotifications());
        controller.searchForTerm(c.term);
        ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
        EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 1);
        EXPECT_TRUE(controller.searchTracks().isEmpty());
        EXPECT_TRUE(controller.searchAlbums().isEmpty());
        EXPECT_TRUE(controller.topSearchTracks().isEmpty());
        ASSERT_EQ(reports.size(), 1);
        // A QVariantMap returns its keys in ascending order, so once term and type are removed the
        // rest can be compared with a fixed list: itunes comes before total.
        QStringList keys = reports[0].keys();
        keys.removeAll(QStringLiteral("term"));
        keys.removeAll(QStringLiteral("type"));
        EXPECT_EQ(keys, c.timed) << "the Rdio time is always absent";
        EXPECT_EQ(reports[0].value(QStringLiteral("term")), c.term);
        EXPECT_EQ(reports[0].value(QStringLiteral("type")), QStringLiteral("local"));
        // Checks the stored type, since a double would compare equal in value and still be a
        // different type to whoever reads the report.
        EXPECT_EQ(reports[0].value(QStringLiteral("total")).metaType().id(), QMetaType::Float);
    }
}

TEST_F(LocalSearch, TimesAreReportedOnlyWhileDataCollectionHoldsTrue)
{
    SC &controller = SC::sharedController();
    int reports = 0;
    QObject context;
    // Adds 1 for a search_time event and 0 for any other, as the comparison converts to an
    // integer.
    QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &context,
                     [&](const QString &event, const QVariantMap &) { reports += event == QLatin1String("search_time"); });
    const struct {
        const char *name;
        QVariant collection;
        int reports;
    } cases[] = {
        {"on", true, 1},
        {"off", false, 0},
        {"missing", QVariant(), 0},
        {"not a Boolean", QStringLiteral("YES"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setValue(QLatin1String(SettingsKeys::kDataCollectionKey), c.collection);
        reports = 0;
        NotificationRecorder recorder(searchNotifications());
        controller.searchForTerm(QStringLiteral("Blue"));
        ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
        EXPECT_EQ(reports, c.reports);
    }
}

// Both calls happen before the event loop turns, so the first search cannot have published when
// the second replaces it.
TEST_F(LocalSearch, TwoQuickSearchesFinishOnceWithTheSecondTerm)
{
    SC &controller = SC::sharedController();
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue"));
    controller.searchForTerm(QStringLiteral("Green"));
    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
    // The finishing notification alone does not prove that there is no second one. Emptying the
    // queue and then the posted events gives a late publication of "Blue" the chance to show up in
    // the count.
    waitForTheRunWithoutPublishing();
    EventWait::drainPosted();
    EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 2);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
    EXPECT_EQ(controller.currentSearchTerm(), QLatin1String("Green"));
    EXPECT_EQ(names(controller.searchTracks()), QStringList{QStringLiteral("Green")});
}

// Covers the gap between the end of the work and the delivery. The wait blocks the main thread, so
// the finished "Blue" results stay posted, and the cancel or the new search comes before they are
// delivered.
TEST_F(LocalSearch, ARunPastItsEndTestPublishesNothingOnceCancelledOrReplaced)
{
    SC &controller = SC::sharedController();
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a newer search" : "cancelled");
        NotificationRecorder recorder(searchNotifications());
        controller.searchForTerm(QStringLiteral("Blue"));
        // The run has passed its end test; its publication waits for the main thread.
        waitForTheRunWithoutPublishing();
        if (replaced) {
            controller.searchForTerm(QStringLiteral("Green"));
        } else {
            controller.cancelSearch();
        }
        waitForTheRunWithoutPublishing();
        // Draining is used instead of waiting for the finishing notification, because in the
        // cancelled case none may arrive.
        EventWait::drainPosted();
        if (replaced) {
            // The one finish belongs to "Green"; had the stale publication gone through as well,
            // the count would be 2.
            EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
            EXPECT_EQ(names(controller.searchTracks()), QStringList{QStringLiteral("Green")});
            EXPECT_EQ(controller.currentSearchTerm(), QLatin1String("Green"));
        } else {
            EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 0);
            EXPECT_EQ(recorder.count(QLatin1String(SC::kClearResultsNotification)), 1);
            EXPECT_TRUE(controller.searchTracks().isEmpty());
            EXPECT_TRUE(controller.searchAlbums().isEmpty());
            EXPECT_TRUE(controller.topSearchTracks().isEmpty());
        }
    }
}

TEST_F(LocalSearch, CancellingWhileTheRunWorksEndsItWithoutResults)
{
    SC &controller = SC::sharedController();
    closeGate();
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue"));
    // Cancelling earlier could catch the run before it had started, which is a different path from
    // stopping one that is already loading.
    ASSERT_TRUE(EventWait::until([&] { return m_loaderEntered.load(); }));
    controller.cancelSearch();
    // Checked before any event is delivered, so the notification must have been posted inside
    // cancelSearch() itself.
    EXPECT_EQ(recorder.count(QLatin1String(SC::kClearResultsNotification)), 1) << "at once";
    openGate();
    waitForTheRunWithoutPublishing();
    EventWait::drainPosted();
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 0);
    EXPECT_TRUE(controller.searchTracks().isEmpty());
}

TEST_F(LocalSearch, TheMainLoopKeepsTurningWhileTheFirstSearchLoadsTheLibrary)
{
    SC &controller = SC::sharedController();
    closeGate();
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue")); // returns with the load still waiting
    bool turned = false;
    MainThread::post([&] { turned = true; });
    // Both conditions are needed: the posted call shows that the loop turns, and the flag shows
    // that the load was under way meanwhile.
    EXPECT_TRUE(EventWait::until([&] { return turned && m_loaderEntered; }));
    // Were the load done inside searchForTerm(), it would have run to its time limit there and
    // this flag would already be true.
    EXPECT_FALSE(m_loaded.load());
    openGate();
    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
    EXPECT_EQ(controller.searchTracks().size(), 4);
}

TEST_F(LocalSearch, ASettingsChangeWhileTheRunWaitsDoesNotReachIt)
{
    SC &controller = SC::sharedController();
    closeGate();
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue"));
    // The gate is still closed, so the run cannot have its library yet. Had it read the setting
    // after this point, it would find no tracks instead of four.
    setEnabled(SettingsKeys::kEnableITunesKey, false);
    openGate();
    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
    EXPECT_EQ(controller.searchTracks().size(), 4) << "iTunes was enabled when the search was made";
}

TEST_F(LocalSearch, LookUpsStartOnlyWithThePublication)
{
    SC &controller = SC::sharedController();
    setEnabled(SettingsKeys::kEnableSpotifyKey, true); // every track lacks Spotify: its look-up asks the catalogue
    NotificationRecorder recorder(searchNotifications());
    controller.searchForTerm(QStringLiteral("Blue"));
    waitForTheRunWithoutPublishing();
    // Idle queues make the counts below meaningful: a look-up started too early would have reached
    // the fake services by now.
    ModelQueues::kPlayKeyQueue().waitUntilIdle();
    ModelQueues::kImageDownloadQueue().waitUntilIdle();
    // The run's own catalogue search only.
    const auto catalogueSearches = m_services.spotify.requests("GET", QStringLiteral("/v1/search"));
    // One request in total and one search request together mean that the search was the only thing
    // sent.
    ASSERT_EQ(m_services.spotify.requestCount(), 1);
    ASSERT_EQ(catalogueSearches.size(), 1);
    EXPECT_EQ(catalogueSearches[0].queryItemValue(QStringLiteral("type")), QLatin1String("album,artist,track"));
    EXPECT_EQ(m_services.iTunesStore.requestCount(), 0);

    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification)));
    // Tracks and albums look their Spotify keys up; Lake, whose song has no cover, its art.
    EXPECT_TRUE(m_services.spotify.waitForRequests(2));
    EXPECT_TRUE(m_services.iTunesStore.waitForRequests(1));
    const auto artSearches = m_services.iTunesStore.requests("GET", QStringLiteral("/search"));
    ASSERT_FALSE(artSearches.isEmpty());
    // Blue Lake is the artist of Red, the only song on Lake, so this request belongs to the album
    // without a cover.
    EXPECT_EQ(artSearches[0].queryItemValue(QStringLiteral("term")), QLatin1String("Blue Lake"));

    // Blue Album shows the cover embedded in its first song's file.
    const AlbumPtr blueAlbum = controller.searchAlbums().value(0);
    ASSERT_TRUE(blueAlbum);
    // The cover arrives in the background and the album shows a placeholder until then, so the
    // pixel can be read only after this wait.
    ASSERT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(blueAlbum->image()); }));
    EXPECT_EQ(blueAlbum->image().pixelColor(0, 0), QColor(Qt::red));
    FakeCatalogueServices::settle();
}

} // namespace
