/*
 * Hands started tracks with a position straight to DataReporter and checks the events it emits.
 * The reporter remembers the last track object for five seconds on the test clock, so the outcome
 * of a call depends on the calls before it and on the time passed between them.
 */
#include "ReporterFixture.h"

#include "support/StrictVariant.h"

namespace {

// The started-track report: one "track_started" event per new start near the track's
// beginning, repeats of the very same track object within five seconds dropped.
class StartedTrackReportTest : public ReporterFixture
{
protected:
    void SetUp() override
    {
        ReporterFixture::SetUp();
        makeConnectedController();
        setScrobbling(false);
        makeReporter();
    }

    // Hides the fixture's own track helper. Each call creates a new object, which matters because
    // the reporter recognises a repeat by the object and not by its texts.
    static TrackPtr track(const QString &title)
    {
        return Track::create(ItemSourceType::Spotify, QStringLiteral("id-") + title, title, QStringLiteral("Album"),
                             QStringLiteral("Artist"), 200, false, 3);
    }
    void report(const TrackPtr &started, qint64 position) { m_reporter->reportStartedTrack(started, position); }
    QStringList methods() const
    {
        QStringList names;
        for (const Event &event : m_events)
            names.append(event.method);
        return names;
    }
};

TEST_F(StartedTrackReportTest, AStartNearTheBeginningIsReportedWithTheTracksTexts)
{
    // The first and the last position that still count as a start.
    for (const qint64 position : {0, 3}) {
        SCOPED_TRACE(position);
        m_events.clear();
        report(track(QStringLiteral("Song %1").arg(position)), position);
        ASSERT_EQ(methods(), QStringList{QStringLiteral("track_started")});
        EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("title"), QStringLiteral("Song %1").arg(position)},
                                                      {QStringLiteral("artist"), QStringLiteral("Artist")},
                                                      {QStringLiteral("album"), QStringLiteral("Album")}},
                                          m_events.first().data),
                  QString());
    }
}

TEST_F(StartedTrackReportTest, TheSameTrackObjectCountsAgainOnlyAfterFiveSeconds)
{
    const TrackPtr song = track(QStringLiteral("Song"));
    report(song, 1);
    report(song, 1);
    report(track(QStringLiteral("Song")), 1); // an equal track is another start
    EXPECT_EQ(m_events.size(), 2);

    const TrackPtr other = track(QStringLiteral("Other"));
    report(other, 0);
    // The repeat one millisecond before the limit is dropped and does not begin a new five
    // seconds, since the report one millisecond later goes through.
    m_clock.advance(DataReporter::kResetIntervalMs - 1);
    report(other, 0);
    EXPECT_EQ(m_events.size(), 3) << "still remembered";
    m_clock.advance(1);
    report(other, 0);
    EXPECT_EQ(m_events.size(), 4) << "forgotten after five seconds";
}

TEST_F(StartedTrackReportTest, AStartNoticedLateIsRememberedButNotReported)
{
    const TrackPtr song = track(QStringLiteral("Song"));
    // Position 4 is past the limit of 3, so no event comes, yet the track is remembered and blocks
    // the otherwise valid start that follows.
    report(song, 4);
    EXPECT_TRUE(m_events.isEmpty());
    report(song, 0);
    EXPECT_TRUE(m_events.isEmpty()) << "a repeat of the remembered track";
    m_clock.advance(DataReporter::kResetIntervalMs);
    report(song, 0);
    EXPECT_EQ(methods(), QStringList{QStringLiteral("track_started")});
}

TEST_F(StartedTrackReportTest, NothingGoesOutWithoutDataCollection)
{
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), false);
    report(track(QStringLiteral("Off")), 0);
    // With the setting missing, reporting stays off just as it does with a stored false.
    UserDefaults::standard().removeObject(QLatin1String(SettingsKeys::kDataCollectionKey));
    report(track(QStringLiteral("Missing")), 0);
    report(nullptr, 0);
    EXPECT_TRUE(m_events.isEmpty());
}

} // namespace
