// The planar-region engine on rings a caller makes: orientation, holes, points on and off.
#include "geometry/regions.h"

#include <gtest/gtest.h>

#include <vector>

#include "outline_test_util.h"
#include "region_convention.h"

namespace pimu::geometry {
namespace {

using Ring = std::vector<TAcadPoint>;
using testing::ExpectConvention;
using testing::Rect;

TEST(Regions, UnionOfRings) {
    const Ring cw{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};  // clockwise
    const Ring ccw{{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}};
    const Ring inner{{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}};
    struct Case {
        const char *name;
        std::vector<Ring> rings;
        std::size_t regions, holes;
        double area;
    };
    const Case cases[] = {
        {"either orientation fills", {cw, ccw}, 1, 0, 175.0},
        {"a ring inside another is no hole", {cw, inner}, 1, 0, 100.0},
        {"a frame of four rings leaves its hole",
         {Rect(0, 0, 30, 10), Rect(0, 20, 30, 10), Rect(0, 0, 10, 30), Rect(20, 0, 10, 30)},
         1,
         1,
         800.0},
        {"degenerate rings add nothing",
         {{{0, 0, 0}, {5, 5, 0}}, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
         0,
         0,
         0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Regions u = UnionRings(c.rings);
        ExpectConvention(u);
        ASSERT_EQ(u.regions.size(), c.regions);
        if (c.regions > 0) {
            EXPECT_EQ(u.regions[0].holes.size(), c.holes);
        }
        EXPECT_NEAR(CoveredArea(u), c.area, 1e-9);
    }
    const Regions frame = UnionRings(cases[2].rings);
    EXPECT_EQ(LocatePoint(frame, {15, 15, 0}), PointPlace::Outside);
    EXPECT_EQ(LocatePoint(frame, {5, 15, 0}), PointPlace::Inside);
    EXPECT_EQ(LocatePoint(frame, {10, 15, 0}), PointPlace::On);
    EXPECT_EQ(LocatePoint(frame, {0, 0, 0}), PointPlace::On);
    // The box's outer ring: four corners from the south-west one, counter-clockwise.
    const Ring &outer = frame.regions[0].outer;
    ASSERT_EQ(outer.size(), 4u);
    EXPECT_EQ(outer[0].x, 0.0);
    EXPECT_EQ(outer[0].y, 0.0);
    EXPECT_EQ(outer[1].x, 30.0);
    EXPECT_EQ(outer[1].y, 0.0);
}

}  // namespace
}  // namespace pimu::geometry
