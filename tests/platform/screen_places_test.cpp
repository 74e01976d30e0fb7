// Remembered places kept inside the screens of today: the rectangle a place
// becomes for each screen setup, and a window moved there.
#include "platform/screen_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace shx;

namespace {

const QRect Laptop(0, 0, 1280, 800);
// RightMonitor begins at x 1280, where Laptop ends, so the two touch without overlapping.
const QRect RightMonitor(1280, 0, 1920, 1080);
// A desktop's panel along the top takes the first 32 rows.
const QRect BelowAPanel(0, 32, 1280, 768);
// A 1920 x 1080 screen at a scale of 2.
const QRect Doubled(0, 0, 960, 540);

// place is the remembered rectangle and screens the available areas with the primary first; kept
// is the expected result.
struct PlaceCase {
    const char* name;
    QRect place;
    QList<QRect> screens;
    QRect kept;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class KeptOnScreensCase : public ::testing::TestWithParam<PlaceCase> {};

// The place is first matched to the area it overlaps most or, failing that, to the first area. It
// is then shrunk to that area's size and moved just enough to lie inside.
TEST_P(KeptOnScreensCase, LiesWhereTheUserCanReachIt) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(KeptOnScreens(c.place, c.screens), c.kept);
}

// Examples: OffToTheRight ends at 1500, past 1280, so x becomes 1280 - 400 = 880. AcrossTwoScreens
// covers 100 columns of Laptop and 300 of RightMonitor, so it moves to x 1280.
// TallerThanBelowThePanel is cut to 768 rows starting at 32. At scale two, 400 + 800 passes 960
// and 200 + 500 passes 540, giving 160 and 40.
INSTANTIATE_TEST_SUITE_P(
    Places, KeptOnScreensCase,
    ::testing::Values(
        PlaceCase{"InsideStaysAsItIs", {100, 100, 400, 300}, {Laptop}, {100, 100, 400, 300}},
        PlaceCase{"OffToTheRight", {1100, 100, 400, 300}, {Laptop}, {880, 100, 400, 300}},
        PlaceCase{"OffTheBottom", {100, 700, 400, 300}, {Laptop}, {100, 500, 400, 300}},
        PlaceCase{"OffBothWays", {1200, 750, 400, 300}, {Laptop}, {880, 500, 400, 300}},
        PlaceCase{"NegativeOrigin", {-300, -200, 400, 300}, {Laptop}, {0, 0, 400, 300}},
        PlaceCase{"LargerThanTheScreenShrinks", {-50, -50, 2000, 1200}, {Laptop}, Laptop},
        PlaceCase{"WiderOnlyKeepsItsHeight", {200, 100, 1500, 300}, {Laptop}, {0, 100, 1280, 300}},
        PlaceCase{
            "UnderThePanelComesBelowIt", {10, 0, 400, 300}, {BelowAPanel}, {10, 32, 400, 300}},
        PlaceCase{"TallerThanBelowThePanel", {10, 0, 400, 900}, {BelowAPanel}, {10, 32, 400, 768}},
        PlaceCase{
            "OnASecondScreenThatIsGone", {1500, 200, 400, 300}, {Laptop}, {880, 200, 400, 300}},
        PlaceCase{"FarAwayGoesToThePrimary",
                  {9000, 9000, 400, 300},
                  {Laptop, RightMonitor},
                  {880, 500, 400, 300}},
        PlaceCase{"OnTheSecondScreenStays",
                  {1500, 200, 400, 300},
                  {Laptop, RightMonitor},
                  {1500, 200, 400, 300}},
        PlaceCase{"AcrossTwoScreensGoesToTheOneItMostlyCovers",
                  {1180, 100, 400, 300},
                  {Laptop, RightMonitor},
                  {1280, 100, 400, 300}},
        PlaceCase{"LeftAtScaleOneComesBackAtScaleTwo",
                  {400, 200, 800, 500},
                  {Doubled},
                  {160, 40, 800, 500}},
        PlaceCase{"NoScreenLeavesItAsItIs", {5000, 5000, 400, 300}, {}, {5000, 5000, 400, 300}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// RightMonitor is returned only because it is listed first; with no areas the result is an empty
// QRect.
TEST(AreaOf, IsTheFirstAreaForAPlaceThatOverlapsNone) {
    EXPECT_EQ(AreaOf({-5000, 0, 10, 10}, {RightMonitor, Laptop}), RightMonitor);
    EXPECT_EQ(AreaOf({0, 0, 10, 10}, {}), QRect());
}

// Needs a running QGuiApplication with a screen; there is one area per screen, the primary first.
TEST(AvailableScreenAreas, StartWithThePrimaryScreen) {
    const QList<QRect> areas = AvailableScreenAreas();
    ASSERT_FALSE(areas.isEmpty());
    EXPECT_EQ(areas.front(), QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(areas.size(), QGuiApplication::screens().size());
}

TEST(KeepOnScreen, BringsAWindowLargerAndFurtherThanTheScreenInside) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The window starts 50 pixels before the bottom-right corner and is 300 wider and 200 taller
    // than the screen.
    window.setGeometry(screen.right() - 50, screen.bottom() - 50, screen.width() + 300,
                       screen.height() + 200);
    KeepOnScreen(window);
    // frameGeometry includes any window frame, so the whole window must fit and match the screen's
    // size exactly.
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().x();
    EXPECT_EQ(window.frameGeometry().size(), screen.size());
}

TEST(KeepOnScreen, LeavesAWindowThatIsInsideWhereItIs) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    const QRect place(screen.x() + 20, screen.y() + 30, screen.width() / 2, screen.height() / 2);
    window.setGeometry(place);
    KeepOnScreen(window);
    // geometry is compared because setGeometry set it; a window already inside keeps it exactly.
    EXPECT_EQ(window.geometry(), place);
}

} // namespace
