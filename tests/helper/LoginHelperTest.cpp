#include "helper/LoginHelper.h"
#include "platform/ApplicationLauncher.h"
#include "platform/RunningApplications.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace {

// Answers from a fixed set of identifiers and remembers what it was asked.
class FakeRunningApplications : public RunningApplications
{
public:
    explicit FakeRunningApplications(QSet<QString> running)
        : m_running(std::move(running))
    {
    }
    bool isRunning(const QString &identifier) const override
    {
        m_asked.append(identifier);
        return m_running.contains(identifier);
    }
    QSet<QString> m_running;
    mutable QStringList m_asked;
};

// Records each launch in a shared event log, refusing the empty program as the real one does.
class RecordingLauncher : public ApplicationLauncher
{
public:
    explicit RecordingLauncher(QStringList &events, bool succeeds)
        : m_events(events)
        , m_succeeds(succeeds)
    {
    }
    bool launch(const QString &program, const QStringList &arguments) override
    {
        m_events.append(QStringLiteral("launch:") + program + (arguments.isEmpty() ? QString() : u' ' + arguments.join(u' ')));
        return m_succeeds && !program.isEmpty();
    }
    QStringList &m_events;
    bool m_succeeds;
};

struct HelperCase {
    const char *name;
    QSet<QString> running;
    QString ownPath;
    bool launchSucceeds;
    QStringList expectedEvents;
};

class LoginHelperJob : public ::testing::TestWithParam<HelperCase>
{
};

const QString kInstalledHelper = QStringLiteral("/usr/libexec/trovine/trovine-helper");

const HelperCase kHelperCases[] = {
    {"TrovineRunning", {QStringLiteral("co.ferrow.Trovine")}, kInstalledHelper, true, {QStringLiteral("terminate")}},
    {"TrovineRunningAmongOthers",
     {QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("co.ferrow.Trovine"), QStringLiteral("co.ferrow.Trovine-Helper")},
     kInstalledHelper, true, {QStringLiteral("terminate")}},
    {"NothingRunning", {}, kInstalledHelper, true, {QStringLiteral("launch:/usr/bin/trovine"), QStringLiteral("terminate")}},
    // Only the exact identifier counts: the helper's own, a different case or a longer name
    // does not stop the start.
    {"OtherIdentifiersRunning",
     {QStringLiteral("co.ferrow.Trovine-Helper"), QStringLiteral("co.ferrow.trovine"), QStringLiteral("co.ferrow.Trovine.Panel"), QString()},
     kInstalledHelper, true, {QStringLiteral("launch:/usr/bin/trovine"), QStringLiteral("terminate")}},
    {"LaunchFailureIsIgnored", {}, kInstalledHelper, false, {QStringLiteral("launch:/usr/bin/trovine"), QStringLiteral("terminate")}},
    // Too short to hold the layout: the empty path is asked for, fails, and the helper quits.
    {"TooShortOwnPath", {}, QStringLiteral("/trovine-helper"), true, {QStringLiteral("launch:"), QStringLiteral("terminate")}},
    {"UnreadableOwnPath", {}, QString(), true, {QStringLiteral("terminate")}},
};

TEST_P(LoginHelperJob, StartsTrovineUnlessItRunsThenQuits)
{
    const HelperCase &c = GetParam();
    FakeRunningApplications running(c.running);
    QStringList events;
    RecordingLauncher launcher(events, c.launchSucceeds);
    int ownPathReads = 0;
    LoginHelper helper(running, launcher,
                       [&] {
                           ++ownPathReads;
                           return c.ownPath;
                       },
                       [&] { events.append(QStringLiteral("terminate")); });

    helper.applicationDidFinishLaunching();

    EXPECT_EQ(events, c.expectedEvents);
    EXPECT_EQ(running.m_asked, QStringList{QStringLiteral("co.ferrow.Trovine")});
    // When Trovine runs, the helper does not even look for it.
    EXPECT_EQ(ownPathReads, c.running.contains(QStringLiteral("co.ferrow.Trovine")) ? 0 : 1);

    helper.applicationWillTerminate();
    EXPECT_EQ(events, c.expectedEvents) << "applicationWillTerminate does nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginHelperJob, ::testing::ValuesIn(kHelperCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct PathCase {
    const char *helperPath;
    const char *expected;
};

class LoginHelperApplicationPath : public ::testing::TestWithParam<PathCase>
{
};

const PathCase kPathCases[] = {
    {"/usr/libexec/trovine/trovine-helper", "/usr/bin/trovine"},
    {"/usr/local/libexec/trovine/trovine-helper", "/usr/local/bin/trovine"},
    {"/home/ana/src/trovine/build/libexec/trovine/trovine-helper", "/home/ana/src/trovine/build/bin/trovine"},
    {"/opt/Trovine Music/libexec/trovine/trovine-helper", "/opt/Trovine Music/bin/trovine"},
    // The layout is fixed; the names above the prefix are not looked at.
    {"/a/b/c/d", "/a/bin/trovine"},
    // Four components (the root and three names): the prefix is the root itself.
    {"/libexec/trovine/trovine-helper", "/bin/trovine"},
    // Repeated slashes make no components.
    {"//usr//libexec/trovine//trovine-helper", "/usr/bin/trovine"},
    // Three components or fewer leave nothing to start from.
    {"/trovine/trovine-helper", ""},
    {"/trovine-helper", ""},
    {"/", ""},
    {"", ""},
    // Relative to whatever folder the helper was started in: not trusted.
    {"build/libexec/trovine/trovine-helper", ""},
    {"./prefix/libexec/trovine/trovine-helper", ""},
};

TEST_P(LoginHelperApplicationPath, DropsTheHelperLayoutAndAppendsTheProgram)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(LoginHelper::applicationPath(QString::fromUtf8(c.helperPath)), QString::fromUtf8(c.expected))
        << "helper at " << c.helperPath;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginHelperApplicationPath, ::testing::ValuesIn(kPathCases),
                         [](const auto &info) { return "Path" + std::to_string(info.index); });

} // namespace
