#include "shadow/shadow_regions.h"

#include <algorithm>
#include <cmath>

namespace pimu::shadow {

using geometry::TAcadPoint;
using geometry::TLineEnt;

namespace {

// Edges between two questions to the progress.
constexpr std::size_t kEdgeBatch = 16384;

bool Finite(TAcadPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The shadow regions at t, or with footprintsOnly the footprints alone (the quadrilaterals left
// out of the union).
ShadowRegions RegionsAt(std::span<const TLineEnt> edges, const solar::SolarState &sun, double t,
                        double h, std::size_t tileWork, Progress &progress,
                        bool footprintsOnly = false) {
    ShadowRegions result;
    const solar::SunResult pos = solar::SunPosition(sun, t);
    if (!pos.Ok || !(pos.Ratio >= 0.0) || !std::isfinite(pos.Ratio)) {
        result.status = RegionStatus::NoSun;
        return result;
    }
    const double theta = solar::ShadowAngle(sun, pos.Azimuth);

    // Each edge above the plane swept from its feet to its shadow; its top is the height its
    // footprint nests by.
    std::vector<geometry::SweptSegment> swept;
    swept.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (i % kEdgeBatch == 0 && !progress.KeepRunning()) {
            result.status = RegionStatus::Stopped;
            return result;
        }
        // An edge at or below the plane casts nothing and bounds no footprint there.
        const double top = std::max(edges[i].st.z, edges[i].ed.z);
        if (!(top > h)) continue;
        const EdgeQuad q = ShadowQuad(edges[i], h, theta, pos.Ratio);
        if (!Finite(q.footSt) || !Finite(q.footEd) || !Finite(q.shadowSt) || !Finite(q.shadowEd))
            continue;
        swept.push_back(geometry::SweptSegment{q.footSt, q.footEd, q.shadowEd, q.shadowSt, top});
    }
    return geometry::UniteSwept(
        swept, tileWork, footprintsOnly ? geometry::SweptPart::BasesOnly : geometry::SweptPart::All,
        progress);
}

}  // namespace

EdgeQuad ShadowQuad(const TLineEnt &e, double h, double shadowAngle, double ratio) {
    EdgeQuad q;
    q.footSt = solar::ShadowPoint({e.st.x, e.st.y, e.base}, h, shadowAngle, ratio, 0.0);
    q.footEd = solar::ShadowPoint({e.ed.x, e.ed.y, e.base}, h, shadowAngle, ratio, 0.0);
    q.shadowEd = solar::ShadowPoint(e.ed, h, shadowAngle, ratio, 0.0);
    q.shadowSt = solar::ShadowPoint(e.st, h, shadowAngle, ratio, 0.0);
    return q;
}

ShadowRegions ShadowRegionsAt(std::span<const TLineEnt> edges, const solar::SolarState &sun,
                              double t, double h, Progress &progress) {
    return RegionsAt(edges, sun, t, h, geometry::kTileWork, progress);
}

ShadowRegions ShadowFootprintsAt(std::span<const TLineEnt> edges, const solar::SolarState &sun,
                                 double t, double h, Progress &progress) {
    return RegionsAt(edges, sun, t, h, geometry::kTileWork, progress, true);
}

ShadowRegions ShadowRegionsSingleUnionAt(std::span<const TLineEnt> edges,
                                         const solar::SolarState &sun, double t, double h,
                                         Progress &progress) {
    return RegionsAt(edges, sun, t, h, 0, progress);
}

ShadowRegions ShadowRegionsInTilesAt(std::span<const TLineEnt> edges, const solar::SolarState &sun,
                                     double t, double h, std::size_t tileWork, Progress &progress) {
    return RegionsAt(edges, sun, t, h, std::max<std::size_t>(tileWork, 1), progress);
}

}  // namespace pimu::shadow
