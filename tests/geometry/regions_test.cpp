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
        {"a ring that crosses itself counts both its loops",
         {{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}},
         2,
         0,
         50.0},
        {"faces continuing each other from any start vertex make one strip",
         {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
          {{20, 10, 0}, {10, 10, 0}, {10, 0, 0}, {20, 0, 0}},
          {{30, 0, 0}, {30, 10, 0}, {20, 10, 0}, {20, 0, 0}}},
         1,
         0,
         300.0},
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

// Thousands of thin quadrilaterals piled up on each other (the faces of a long outline on a
// wall): the tiles, which unite piled-up tiles in small batches, give
// the union in one piece, and hear a stop asked between any two calls.
TEST(Regions, PiledUpRingsMatchTheUnionInOnePiece) {
    std::vector<Ring> rings;
    for (int i = 0; i < 6000; ++i) {
        const double x = (i * 7919 % 6000) * 5.0, w = 40.0 + (i % 13) * 30.0;
        const double y = (i % 17) * 100.0, h = 2000.0 + (i % 7) * 300.0;
        rings.push_back(
            {{x, y, 0}, {x + w, y + 10, 0}, {x + w + 300, y + h, 0}, {x + 300, y + h, 0}});
    }
    const Regions tiled = UnionRings(rings), single = UnionRingsSingle(rings);
    ExpectConvention(tiled);
    EXPECT_EQ(tiled.regions.size(), single.regions.size());
    EXPECT_NEAR(CoveredArea(tiled), CoveredArea(single), 1e-9 * CoveredArea(single));
    class CountAsks : public Progress {
    public:
        bool KeepRunning() override { return ++asked != stopAt; }
        int asked = 0, stopAt = -1;
    } count;
    ASSERT_EQ(UnionRings(rings, count).status, RegionStatus::Done);
    EXPECT_GT(count.asked, 8);
    for (int at : {1, count.asked / 2, count.asked - 1}) {
        CountAsks stop;
        stop.stopAt = at;
        const Regions r = UnionRings(rings, stop);
        EXPECT_EQ(r.status, RegionStatus::Stopped) << at;
        EXPECT_EQ(stop.asked, at);
        EXPECT_TRUE(r.regions.empty());
    }
}

}  // namespace
}  // namespace pimu::geometry
