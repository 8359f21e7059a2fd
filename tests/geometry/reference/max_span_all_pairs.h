// The widest span of a segment soup as it is defined: every pair of ends of two different
// segments compared. The reference PolygonWorkspace::GetMaxSpan is checked and timed against.
#pragma once

#include <algorithm>
#include <vector>

#include "geometry/primitives.h"
#include "geometry/types.h"

namespace pimu::geometry::reference {

inline double MaxSpanAllPairs(const std::vector<TLineEnt> &segs) {
    double span = 0.0;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const TLineEnt &a = segs[i];
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            const TLineEnt &b = segs[j];
            span = std::max({span, Dist2D(a.st, b.ed), Dist2D(a.st, b.st), Dist2D(a.ed, b.ed),
                             Dist2D(a.ed, b.st)});
        }
    }
    return span;
}

}  // namespace pimu::geometry::reference
