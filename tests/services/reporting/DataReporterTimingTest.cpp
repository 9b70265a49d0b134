/*
 * Calls the reporter's six timing reports and looks at the events recorded by the fixture, each
 * made of a method name and a data map. One test checks the contents with data collection on, the
 * other that nothing is emitted unless the setting holds a Boolean true.
 */
#include "ReporterFixture.h"

#include <functional>

namespace {

using DataReporterTiming = ReporterFixture;

TEST_F(DataReporterTiming, SixReportsWithTheirMethodTypeAndSinglePrecisionSeconds)
{
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
    DataReporter &reporter = makeReporter();
    // Each row pairs a call with the event it must give. A time passed as nullopt leaves its key
    // out: the local search passes only its first and last times, so its data holds "itunes" and
    // "total" but no "spotify".
    const struct {
        const char *name;
        std::function<void()> report;
        const char *method;
        QVariantMap data;
    } cases[] = {
        {"local search", [&] { reporter.reportSearchTimes(QStringLiteral("blue"), 0.25, std::nullopt, std::nullopt, 1.5); },
         "search_time",
         {{"term", QStringLiteral("blue")}, {"type", QStringLiteral("local")}, {"itunes", 0.25f}, {"total", 1.5f}}},
        {"remote search", [&] { reporter.reportRemoteSearchTime(QStringLiteral("x"), std::nullopt, 0.1, std::nullopt, std::nullopt); },
         "search_time", {{"term", QStringLiteral("x")}, {"type", QStringLiteral("remote")}, {"spotify", 0.1f}}},
        {"current related", [&] { reporter.reportCurrentRelatedTimes(2.0); }, "album_fetch", {{"type", QStringLiteral("current")}, {"time", 2.0f}}},
        {"favourite related", [&] { reporter.reportFavoriteRelatedTimes(0.5); }, "album_fetch", {{"type", QStringLiteral("favorite")}, {"time", 0.5f}}},
        {"new releases", [&] { reporter.reportNewReleasesTimes(3.0); }, "album_fetch", {{"type", QStringLiteral("new")}, {"time", 3.0f}}},
        {"top albums", [&] { reporter.reportTopAlbumsTimes(1.25); }, "album_fetch", {{"type", QStringLiteral("top")}, {"time", 1.25f}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        c.report();
        ASSERT_EQ(m_events.size(), 1);
        EXPECT_EQ(m_events[0].method, QLatin1String(c.method));
        EXPECT_EQ(m_events[0].data, c.data);
        for (const QString &key : {QStringLiteral("itunes"), QStringLiteral("spotify"), QStringLiteral("total"), QStringLiteral("time")}) {
            if (m_events[0].data.contains(key)) {
                // Variants holding different number types compare by value, so a double 0.25 would
                // pass the map comparison above. The type has to be checked separately.
                EXPECT_EQ(m_events[0].data.value(key).metaType().id(), QMetaType::Float) << qPrintable(key);
            }
        }
    }
}

TEST_F(DataReporterTiming, NothingUnlessDataCollectionHoldsTrue)
{
    // The string and the integer are values that a loose conversion could take for true. Neither
    // may switch reporting on.
    const QVariant offValues[] = {QVariant(), QVariant(false), QVariant(QStringLiteral("YES")), QVariant(qint64(1))};
    for (const QVariant &value : offValues) {
        UserDefaults::standard().setValue(QLatin1String(SettingsKeys::kDataCollectionKey), value);
        DataReporter &reporter = makeReporter();
        reporter.reportSearchTimes(QStringLiteral("t"), 1, 1, 1, 1);
        reporter.reportRemoteSearchTime(QStringLiteral("t"), 1, 1, 1, 1);
        reporter.reportCurrentRelatedTimes(1);
        reporter.reportFavoriteRelatedTimes(1);
        reporter.reportNewReleasesTimes(1);
        reporter.reportTopAlbumsTimes(1);
        // The list is not cleared between rounds, so an event from an earlier value would fail the
        // later ones too.
        EXPECT_TRUE(m_events.isEmpty()) << qPrintable(value.toString());
    }
}

} // namespace
