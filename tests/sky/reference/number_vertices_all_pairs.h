// The numbering of the position table as a comparison of every entry with every corner and with
// every later entry: the reference NumberVertices (sky/sky_map.h) is checked and timed against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/primitives.h"
#include "geometry/tolerances.h"
#include "sky/sky_projection.h"

namespace pimu::sky::reference {

inline void NumberVerticesAllPairs(std::vector<TTateiti> &entries,
                                   const std::vector<TAcadPoint> &corners, double R, double north) {
    std::vector<bool> used(corners.size(), false);
    for (TTateiti &e : entries) {
        e.no = 0;
        double best = R;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (used[i]) continue;
            const double phi =
                geometry::Angle2D({0, 0, 0}, corners[i]) * geometry::kRadToDeg + north - 90.0;
            double diff = std::fmod(std::fabs(e.houido - phi), 360.0);
            diff = std::min(diff, 360.0 - diff);
            const double d = geometry::Dist2D({0, 0, 0}, corners[i]);
            if (diff < 0.00001 && best > d) {
                e.no = static_cast<std::int32_t>(i + 1);
                used[i] = true;
                best = d;
            }
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].no <= 0) continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            TTateiti &b = entries[j];
            const TTateiti &a = entries[i];
            if (b.no > 0 && std::fabs(a.kyori - b.kyori) < 0.001 &&
                std::fabs(a.takasa - b.takasa) < 0.001 && std::fabs(a.houido - b.houido) < 0.001 &&
                std::fabs(a.miagedo - b.miagedo) < 0.001)
                b.no = 0;
        }
    }
}

}  // namespace pimu::sky::reference
