/*
 * Runs tables of start and play reports through a DataReporter and checks, after each step,
 * whether a now-playing request went to Last.fm and whether a "track_started" event came out. The
 * data collection setting is stored before the reporter is made, and the steps of a case share
 * that reporter, so what one step leaves behind decides the next. Waiting is done by advancing the
 * fixture's clock, which lets 4999 and 5000 ms be told apart. Tracks are kept by label for the
 * length of a case, because the filter goes by object and not by title.
 */
#include "ReporterFixture.h"

namespace {

// A started track goes on to Last.fm (now playing) unless it repeats the remembered track
// object or was noticed late; "track_started" goes out only with "Data Collection" on.
struct Step {
    enum Kind { Start, PlayFromResult };
    Kind kind;
    const char *track; // a label: the same label is the same object; "Song2" is the same song anew
    // Handed to reportStartedTrack; a PlayFromResult step ignores it. In the cases 3 still counts
    // as a fresh start and 4 as a late one.
    qint64 position;
    // Applied before the step's own report, so waits add up: 0, 3000 and 2000 put the third report
    // 5000 ms after the first.
    qint64 waitMsBefore;
    bool lastFMHears;
    bool eventSent;
};

struct StartedCase {
    const char *name;
    QVariant dataCollection;
    std::vector<Step> steps;
};

class StartedTrackTest : public ReporterFixture, public ::testing::WithParamInterface<StartedCase>
{
protected:
    void SetUp() override
    {
        ReporterFixture::SetUp();
        makeConnectedController();
        // The now-playing requests expected in the cases go out with scrobbling switched off.
        setScrobbling(false);
    }
};

TEST_P(StartedTrackTest, RepeatsAndLateStartsAreFiltered)
{
    const StartedCase &c = GetParam();
    setDataCollection(c.dataCollection);
    DataReporter &reporter = makeReporter();
    QHash<QString, TrackPtr> tracks;
    int stepNumber = 0;
    for (const Step &step : c.steps) {
        SCOPED_TRACE(::testing::Message() << "step " << ++stepNumber << " (" << step.track << ")");
        const QString label = QLatin1String(step.track);
        if (!tracks.contains(label))
            tracks.insert(label, track(label == QLatin1String("Song2") ? QStringLiteral("Song") : label));
        m_clock.advance(step.waitMsBefore);
        // The list of sent methods grows over the whole case, so a step is judged by the
        // difference and not by the total.
        const qsizetype heardBefore = sentMethods().count(QStringLiteral("track.updateNowPlaying"));
        m_events.clear();

        if (step.kind == Step::PlayFromResult)
            reporter.reportTrackPlay(tracks.value(label), MusicItemSourceType::iTunes, ReportEventLocation::Window);
        else
            reporter.reportStartedTrack(tracks.value(label), step.position);

        EXPECT_EQ(sentMethods().count(QStringLiteral("track.updateNowPlaying")) - heardBefore, step.lastFMHears ? 1 : 0);
        // The method name is compared because a play from a result with collection on sends an
        // event too, "track_play", which must not count as a start.
        const bool started = !m_events.isEmpty() && m_events.last().method == QLatin1String("track_started");
        EXPECT_EQ(started, step.eventSent);
        if (started) {
            const TrackPtr &song = tracks.value(label);
            EXPECT_EQ(m_events.last().data, (QVariantMap{{QStringLiteral("title"), song->name()},
                                                         {QStringLiteral("artist"), song->artistName()},
                                                         {QStringLiteral("album"), song->albumName()}}));
        }
    }
}

const QVariant kOn(true);
constexpr Step::Kind kStart = Step::Start;

// In PositionThreeAndFour the last step shows that a late start is remembered although nothing was
// sent for it: "Four" at position 0 is filtered right after "Four" at position 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartedTrackTest,
    ::testing::Values(
        StartedCase{"SameObjectWithinFiveSeconds", kOn, {{kStart, "Song", 0, 0, true, true}, {kStart, "Song", 0, 4999, false, false}}},
        StartedCase{"SameObjectAfterFiveSeconds", kOn, {{kStart, "Song", 0, 0, true, true}, {kStart, "Song", 0, 5000, true, true}}},
        // A repeat does not restart the hold: it ends five seconds after the first report.
        StartedCase{"RepeatKeepsTheFirstTimer", kOn,
                    {{kStart, "Song", 0, 0, true, true}, {kStart, "Song", 0, 3000, false, false}, {kStart, "Song", 0, 2000, true, true}}},
        StartedCase{"NewObjectOfTheSameSong", kOn, {{kStart, "Song", 0, 0, true, true}, {kStart, "Song2", 0, 0, true, true}}},
        StartedCase{"PositionThreeAndFour", kOn,
                    {{kStart, "Three", 3, 0, true, true}, {kStart, "Four", 4, 0, false, false}, {kStart, "Four", 0, 0, false, false}}},
        StartedCase{"DataCollectionOff", QVariant(false), {{kStart, "Song", 0, 0, true, false}}},
        StartedCase{"DataCollectionMissing", QVariant(), {{kStart, "Song", 0, 0, true, false}}},
        StartedCase{"DataCollectionText", QVariant(QStringLiteral("YES")), {{kStart, "Song", 0, 0, true, false}}},
        StartedCase{"PlayedFromAResult", kOn, {{Step::PlayFromResult, "Song", 0, 0, false, false}, {kStart, "Song", 0, 1000, false, false}}},
        // Without collection a play from a result remembers nothing.
        StartedCase{"PlayedFromAResultWithoutCollection", QVariant(false),
                    {{Step::PlayFromResult, "Song", 0, 0, false, false}, {kStart, "Song", 0, 1000, true, false}}}),
    [](const ::testing::TestParamInfo<StartedCase> &info) { return std::string(info.param.name); });

} // namespace
