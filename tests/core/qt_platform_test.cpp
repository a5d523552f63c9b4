#include "app/desktop/qt_platform.h"

#include <gtest/gtest.h>

using namespace nimbrel;

namespace {
struct PlatformCase
{
    const char* name;
    const char* waylandDisplay;
    const char* sessionType;
    const char* qpaPlatform;
    const char* expected;
};

const PlatformCase kCases[] = {
    {"WaylandSessionGoesThroughXWayland", "wayland-0", "wayland", nullptr, "xcb;wayland"},
    {"EmptyUserChoiceCountsAsNone", "wayland-0", "wayland", "", "xcb;wayland"},
    {"UserChoiceWinsOnWayland", "wayland-0", "wayland", "wayland", ""},
    {"UserChoiceOfAnyPluginWins", "wayland-0", "wayland", "offscreen", ""},
    {"X11SessionIsLeftToQt", nullptr, "x11", nullptr, ""},
    {"WaylandDisplayWithoutWaylandSession", "wayland-0", "x11", nullptr, ""},
    {"WaylandSessionWithoutDisplay", nullptr, "wayland", nullptr, ""},
    {"EmptyWaylandDisplay", "", "wayland", nullptr, ""},
    {"NothingKnown", nullptr, nullptr, nullptr, ""},
};

class QtPlatformTest : public ::testing::TestWithParam<PlatformCase>
{
};
} // namespace

TEST_P(QtPlatformTest, ChoosesXWaylandOnlyOnAWaylandSessionWithoutTheUsersChoice)
{
    const PlatformCase& c = GetParam();
    EXPECT_EQ(DefaultQtPlatform(c.waylandDisplay, c.sessionType, c.qpaPlatform), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sessions, QtPlatformTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
