// The output convention of the planar-region engine, checked ring by ring.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "geometry/regions.h"

namespace pimu::geometry::testing {

// Orientation, start vertex and vertex hygiene of every ring.
inline void ExpectConvention(const Regions &regions) {
    const auto check = [](const std::vector<TAcadPoint> &ring, bool ccw) {
        ASSERT_GE(ring.size(), 3u);
        EXPECT_EQ(RingArea(ring) > 0.0, ccw);
        for (const TAcadPoint &p : ring) {
            EXPECT_EQ(p.z, 0.0);
            EXPECT_TRUE(p.x > ring.front().x || (p.x == ring.front().x && p.y >= ring.front().y));
        }
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const TAcadPoint a = ring[i], b = ring[(i + 1) % ring.size()],
                             c = ring[(i + 2) % ring.size()];
            EXPECT_FALSE(a.x == b.x && a.y == b.y);
            // No exactly collinear triple (the grid makes collinear vertices exact).
            const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            EXPECT_NE(cross, 0.0);
        }
    };
    for (std::size_t i = 0; i < regions.regions.size(); ++i) {
        check(regions.regions[i].outer, true);
        for (const std::vector<TAcadPoint> &hole : regions.regions[i].holes) check(hole, false);
        if (i > 0) {
            const TAcadPoint a = regions.regions[i - 1].outer.front();
            const TAcadPoint b = regions.regions[i].outer.front();
            EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.y < b.y));  // western first
        }
    }
}

}  // namespace pimu::geometry::testing
