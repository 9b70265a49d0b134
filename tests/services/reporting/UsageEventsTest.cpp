/*
 * Drives the DataReporter's usage reports from one table of rows, each holding a call, the event
 * it should send and whether it leaves the track remembered. The first test runs the whole table
 * from two locations and compares both the events seen in the process and the records that reached
 * the test endpoint. The others reuse the rows with a hotkey location and with data collection
 * off, where no event may appear. Remembering a track starts a reset timer on the fixture's clock,
 * so tests clear the current track between rows or advance the clock to see it forgotten.
 */
#include "ReporterFixture.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "support/StrictVariant.h"

#include <QJsonArray>
#include <functional>

namespace {

// One row per report operation: what it sends, and whether it remembers the track.
class UsageEventsTest : public ReporterFixture
{
protected:
    // The identifier is built from the name, so "Wave" becomes "album-Wave"; two albums of
    // different names cannot share one.
    static AlbumPtr album(const QString &name, const QString &artist)
    {
        return Album::create(ItemSourceType::Spotify, QStringLiteral("album-") + name, name, artist, std::nullopt, false);
    }
    static PandoraItemPtr station(const QString &name)
    {
        return std::make_shared<PandoraItem>(QStringLiteral("station-1"), name);
    }

    struct Row {
        const char *name;
        // The callables that use the arguments copy them, so a row can still be run after the
        // references passed to rows() are gone.
        std::function<void(DataReporter &)> report;
        const char *method;
        // The whole expected map: a missing key, an additional one or a different value fails the
        // row. Times are written as floats (1.5f, 0.1f) although the calls pass doubles.
        QVariantMap data;
        // Stands for two things at once: the reporter's current track is the song, and its reset
        // timer is running.
        bool remembersTrack;
    };

    // Every operation with the arguments `song`, `record` and `item`, reporting from `location`.
    std::vector<Row> rows(const TrackPtr &song, const AlbumPtr &record, const PandoraItemPtr &item,
                          ReportEventLocation location) const
    {
        using T = MusicItemSourceType;
        const QString where = reportEventLocationName(location);
        // The song has no album, and the key is still expected with an empty text; an empty value
        // is sent, not dropped.
        const QVariantMap songTexts{{"title", QStringLiteral("Blue")}, {"artist", QStringLiteral("Lake")}, {"album", QString()}};
        // Takes its first map by value, so songTexts stays as it is for the rows that follow. A
        // key present in both maps would take its value from the second.
        const auto with = [](QVariantMap data, const QVariantMap &more) {
            data.insert(more);
            return data;
        };
        // Absent search times leave no key behind: the rdio-only row has "rdio" but nothing for
        // the other sources. The four grid plays expect the literal "window" whatever location was
        // passed in, while the rows using `where` change with it.
        return {
            {"search term", [=](DataReporter &r) { r.reportSearchTerm(QStringLiteral("blue"), location); }, "search",
             {{"term", QStringLiteral("blue")}, {"location", where}}, false},
            {"search times, none present", [](DataReporter &r) { r.reportSearchTimes(QStringLiteral("x"), {}, {}, {}, {}); },
             "search_time", {{"term", QStringLiteral("x")}, {"type", QStringLiteral("local")}}, false},
            {"remote search time, rdio only", [](DataReporter &r) { r.reportRemoteSearchTime(QString(), {}, {}, 0.1, {}); },
             "search_time", {{"term", QString()}, {"type", QStringLiteral("remote")}, {"rdio", 0.1f}}, false},
            {"fetch time 1.5 s", [](DataReporter &r) { r.reportNewReleasesTimes(1.5); }, "album_fetch",
             {{"type", QStringLiteral("new")}, {"time", 1.5f}}, false},
            {"top albums play", [=](DataReporter &r) { r.reportTopAlbumsPlay(record, T::iTunes); }, "album_play",
             {{"title", QStringLiteral("Wave")}, {"artist", QString()}, {"type", QStringLiteral("itunes")}, {"location", QStringLiteral("window")}}, false},
            {"new releases play", [=](DataReporter &r) { r.reportNewReleasesPlay(record, T::Spotify); }, "album_play",
             {{"title", QStringLiteral("Wave")}, {"artist", QString()}, {"type", QStringLiteral("spotify")}, {"location", QStringLiteral("window")}}, false},
            {"discover current play", [=](DataReporter &r) { r.reportDiscoverCurrentPlay(record, T::Rdio); }, "album_play",
             {{"title", QStringLiteral("Wave")}, {"artist", QString()}, {"type", QStringLiteral("rdio")}, {"location", QStringLiteral("window")}}, false},
            {"discover favourite play", [=](DataReporter &r) { r.reportDiscoverFavoritePlay(record, T::AppleMusic); }, "album_play",
             {{"title", QStringLiteral("Wave")}, {"artist", QString()}, {"type", QStringLiteral("applemusic")}, {"location", QStringLiteral("window")}}, false},
            {"album play", [=](DataReporter &r) { r.reportAlbumPlay(record, T::Pandora, location); }, "album_play",
             {{"title", QStringLiteral("Wave")}, {"artist", QString()}, {"type", QStringLiteral("pandora")}, {"location", where}}, false},
            {"track play", [=](DataReporter &r) { r.reportTrackPlay(song, T::AppleMusic, location); }, "track_play",
             with(songTexts, {{"type", QStringLiteral("applemusic")}, {"location", where}}), true},
            {"pandora item play", [=](DataReporter &r) { r.reportPandoraItemPlay(item, location); }, "pandora_play",
             {{"name", QStringLiteral("Jazz Radio")}, {"type", QStringLiteral("pandora")}, {"location", where}}, false},
            {"add favourite", [=](DataReporter &r) { r.reportAddFavorites(song, location); }, "add_favorite",
             with(songTexts, {{"location", where}}), true},
            {"remove favourite", [=](DataReporter &r) { r.reportRemoveFavorites(song, location); }, "remove_favorite",
             with(songTexts, {{"location", where}}), true},
            {"play favourite", [=](DataReporter &r) { r.reportPlayFavorite(song, T::Spotify); }, "play_favorite",
             with(songTexts, {{"type", QStringLiteral("spotify")}}), true},
        };
    }

    // The artist is given and the album left empty, which is what songTexts in rows() expects. The
    // album below has no artist for the same kind of check.
    TrackPtr m_song = track(QStringLiteral("Blue"), 200, QStringLiteral("Lake"), QString());
    AlbumPtr m_album = album(QStringLiteral("Wave"), QString());
    PandoraItemPtr m_station = station(QStringLiteral("Jazz Radio"));
};

TEST_F(UsageEventsTest, EachOperationSendsItsMethodAndData)
{
    for (const ReportEventLocation location : {ReportEventLocation::Panel, ReportEventLocation::Window}) {
        // A new reporter for each location, with events and requests cleared after it is made, so
        // that the counts below start with the table's first row.
        DataReporter &reporter = makeReporter();
        m_events.clear();
        m_endpoint.clearRequests();
        const std::vector<Row> table = rows(m_song, m_album, m_station, location);
        for (const Row &row : table) {
            SCOPED_TRACE(row.name);
            m_events.clear();
            // Without this a row that remembers nothing would find the song left by an earlier
            // one. It also has to end the timer: "pandora item play" expects no active timer
            // straight after "track play" started one.
            reporter.setCurrentTrack(nullptr);
            row.report(reporter);
            ASSERT_EQ(m_events.size(), 1);
            EXPECT_EQ(m_events[0].method, QLatin1String(row.method));
            // An empty text means no difference was found; otherwise the failure prints the
            // difference.
            EXPECT_EQ(strictVariantDifference(row.data, m_events[0].data), QString());
            EXPECT_EQ(reporter.currentTrack() == m_song, row.remembersTrack);
            EXPECT_EQ(reporter.resetTimerActive(), row.remembersTrack);
        }

        // What reached the endpoint: the same data, as JSON (floats as the double nearest them).
        QList<QJsonObject> posted;
        // Waits for as many records as the table has rows. They are matched by content and not by
        // position, so the order of arrival does not matter.
        for (const QJsonObject &record : postedRecords(qsizetype(table.size())))
            posted.append(record.value(QLatin1String("Item")).toObject());
        for (const Row &row : table) {
            SCOPED_TRACE(row.name);
            const auto match = std::find_if(posted.begin(), posted.end(), [&](const QJsonObject &item) {
                // The expected map goes through the same JSON conversion, so 0.1f is compared as
                // roughly 0.10000000149 and not as 0.1.
                return item.value(QLatin1String("method")).toString() == QLatin1String(row.method)
                    && item.value(QLatin1String("data")).toObject() == QJsonObject::fromVariantMap(row.data);
            });
            // Must stop the test here, since erasing the end iterator is not allowed. Erasing the
            // match means one record cannot satisfy two rows.
            ASSERT_NE(match, posted.end());
            posted.erase(match);
        }
    }
}

TEST_F(UsageEventsTest, AHotkeyLocationSendsNothingButAFavouriteStillRemembersTheTrack)
{
    DataReporter &reporter = makeReporter();
    for (const Row &row : rows(m_song, m_album, m_station, ReportEventLocation::Hotkey)) {
        // Leaves the rows whose location follows the argument: the search term, the album, track
        // and station plays, and adding and removing a favourite.
        if (!row.data.contains(QLatin1String("location")) || row.data.value(QLatin1String("location")) == QLatin1String("window")) {
            // No location of their own: the timings, the grids (always the window) and the
            // favourite play.
            continue;
        }
        SCOPED_TRACE(row.name);
        reporter.setCurrentTrack(nullptr);
        // Moves the clock on before the report, so a hold counted from an earlier moment would end
        // too soon and fail the check one millisecond before the interval is over.
        m_clock.advance(1000);
        row.report(reporter);
        // The events are not cleared in this loop, so one sent by an earlier row would still be
        // seen here.
        EXPECT_TRUE(m_events.isEmpty());
        EXPECT_EQ(reporter.currentTrack() == m_song, row.remembersTrack);
        if (row.remembersTrack) {
            m_clock.advance(DataReporter::kResetIntervalMs - 1);
            EXPECT_EQ(reporter.currentTrack(), m_song) << "the timer started with the report";
            m_clock.advance(1);
            EXPECT_EQ(reporter.currentTrack(), nullptr);
        }
    }
}

TEST_F(UsageEventsTest, NothingAtAllUnlessDataCollectionHoldsTrue)
{
    // The text "YES" and the integer 1 are here because neither may be taken for true; the setting
    // has to hold a real boolean.
    const QVariant offValues[] = {QVariant(), QVariant(false), QVariant(QStringLiteral("YES")), QVariant(qint64(1))};
    for (const QVariant &value : offValues) {
        SCOPED_TRACE(describeVariant(value).toStdString());
        setDataCollection(value);
        DataReporter &reporter = makeReporter();
        for (const Row &row : rows(m_song, m_album, m_station, ReportEventLocation::Panel)) {
            // The current track is not cleared between rows: with collection off none of them may
            // set it in the first place.
            row.report(reporter);
            EXPECT_EQ(reporter.currentTrack(), nullptr) << row.name;
            EXPECT_FALSE(reporter.resetTimerActive()) << row.name;
        }
        EXPECT_TRUE(m_events.isEmpty());
    }
    // A request sent meanwhile would have come before this one.
    setDataCollection(true);
    // Requests arrive later than the calls that cause them, so their absence cannot be checked at
    // once. The marker gives the endpoint something to wait for, and a total of one shows that the
    // rows before it sent nothing.
    makeReporter().reportSearchTerm(QStringLiteral("marker"), ReportEventLocation::Panel);
    const QList<QJsonObject> records = postedRecords(1);
    ASSERT_TRUE(m_endpoint.waitForConnectionsEnded());
    ASSERT_EQ(m_endpoint.requestCount(), 1);
    EXPECT_EQ(records[0].value(QLatin1String("Item")).toObject().value(QLatin1String("method")).toString(),
              QLatin1String("search"));
}

TEST_F(UsageEventsTest, EachTrackReportRestartsTheFiveSecondHold)
{
    DataReporter &reporter = makeReporter();
    const TrackPtr other = track(QStringLiteral("Other"));
    reporter.reportTrackPlay(m_song, MusicItemSourceType::iTunes, ReportEventLocation::Panel);
    m_clock.advance(4000);
    reporter.reportPlayFavorite(other, MusicItemSourceType::iTunes);
    EXPECT_EQ(reporter.currentTrack(), other);
    // This is 4000 + 4999 = 8999 ms after the first report. Had the second report left the first
    // timer running, the track would have been forgotten 5000 ms after the first.
    m_clock.advance(DataReporter::kResetIntervalMs - 1);
    EXPECT_EQ(reporter.currentTrack(), other);
    m_clock.advance(1);
    EXPECT_EQ(reporter.currentTrack(), nullptr);
    EXPECT_FALSE(reporter.resetTimerActive());
}

} // namespace
