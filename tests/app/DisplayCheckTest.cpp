/*
 * Checks over a table of environments that DisplayCheck::hasDisplay answers yes when a platform or
 * a display name is set and not empty. Each row fills a QProcessEnvironment from nothing, so the
 * variables of the process that runs the tests play no part.
 */
#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    const char *name;
    const char *platform; // null: unset
    const char *display;
    const char *waylandDisplay;
    bool hasDisplay;
};

class DisplayCheckCases : public ::testing::TestWithParam<DisplayCase>
{
};

const DisplayCase kDisplayCases[] = {
    {"NothingSet", nullptr, nullptr, nullptr, false},
    {"AllEmpty", "", "", "", false},
    {"X11", nullptr, ":0", nullptr, true},
    {"Wayland", nullptr, nullptr, "wayland-0", true},
    {"Both", nullptr, ":1", "wayland-1", true},
    {"ExplicitPlatform", "offscreen", nullptr, nullptr, true},
    {"EmptyPlatformAndDisplay", "", ":0", "", true},
};

TEST_P(DisplayCheckCases, NeedsAPlatformOrADisplayName)
{
    const DisplayCase &c = GetParam();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/ana"));
    // Null leaves the variable out, while an empty string inserts it with an empty value. Both
    // must count as absent: NothingSet and AllEmpty take the two different paths and expect the
    // same false.
    if (c.platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
    if (c.display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    if (c.waylandDisplay)
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));

    EXPECT_EQ(DisplayCheck::hasDisplay(environment), c.hasDisplay);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayCheckCases, ::testing::ValuesIn(kDisplayCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
