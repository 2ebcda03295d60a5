/*
 * Checks that placeWithin leaves a frame alone where it lies inside the available area and
 * otherwise shifts it, never resizing it.
 */
#include "FramePlacement.h"

#include <QRect>

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char* what;
    QRect available;
    QRect expected;  // for the main window's designed frame 341, 211, 634 x 423
};

class PlaceWithin : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceWithin, KeepsTheDesignedPlaceWhereTheWindowFitsAndMovesItInOtherwise)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(frame_placement::placeWithin(QRect(341, 211, 634, 423), c.available), c.expected) << c.what;
}

// The second case is the exact limit: 341 + 634 = 975 and 211 + 423 = 634. At 960 x 540 the frame
// is pushed back to 960 - 634 = 326 and 540 - 423 = 117. If the window cannot fit, the area's top
// left corner wins.
INSTANTIATE_TEST_SUITE_P(Screens, PlaceWithin,
    ::testing::Values(
        PlaceCase{"1280 x 1024", {0, 0, 1280, 1024}, {341, 211, 634, 423}},
        PlaceCase{"just wide and high enough", {0, 0, 975, 634}, {341, 211, 634, 423}},
        PlaceCase{"1920 x 1080 at 200 %", {0, 0, 960, 540}, {326, 117, 634, 423}},
        PlaceCase{"a panel along the top", {0, 300, 1280, 724}, {341, 300, 634, 423}},
        PlaceCase{"a second screen on the right", {1280, 0, 1024, 768}, {1280, 211, 634, 423}},
        PlaceCase{"smaller than the window", {0, 24, 600, 400}, {0, 24, 634, 423}}));

} // namespace
