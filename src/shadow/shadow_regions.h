// The shadow of the buildings on the measurement plane at one instant, as regions with holes.
//
// Every building edge casts a quadrilateral: its foot on the ground, its shadow on the plane and
// the two connectors between them. The shadow of the buildings is the union of these
// quadrilaterals and of the footprints the edges enclose (a closed outline of edges stands for a
// volume, so the ground under it is shaded even where its own shadow is shorter than it is deep).
// The union is the planar-region engine's (geometry/regions.h), in tiles; the literal segment
// trace of geometry/shadow_outline.h stays the reference, and so does the union in one piece.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/progress.h"
#include "geometry/building_model.h"
#include "geometry/regions.h"
#include "geometry/types.h"
#include "solar/sun.h"

namespace pimu::shadow {

// The regions of the engine, under the names the shadow commands use.
using ShadowRegion = geometry::Region;
using ShadowRegions = geometry::Regions;
using geometry::RegionStatus;

// The quadrilateral of one edge at an instant: foot start, foot end, shadow of the end, shadow of
// the start (the segments the literal routines make for the edge), all at z 0. The feet are the
// shadows of the edge's ends at its base (on the ground, or under a raised volume's underside,
// moved along the shadow where the base is above the plane).
struct EdgeQuad {
    geometry::TAcadPoint footSt, footEd, shadowEd, shadowSt;
};

// The quadrilateral of edge e for a shadow angle and ratio on the plane at height h.
EdgeQuad ShadowQuad(const geometry::TLineEnt &e, double h, double shadowAngle, double ratio);

// The shadow regions of the model's edges at time t (hours) on the plane at height h (drawing
// units). The footprints are the areas enclosed by closed chains of the edges' feet (closed
// polylines, circles, lines drawn end to end; a raised volume's underside cast on the plane);
// lines and open chains cast only their shadows. A chain inside an odd number of chains of the
// same height is a courtyard, not a footprint. Edges at or below the plane take no part.
// Asks progress.KeepRunning() between batches of work.
ShadowRegions ShadowRegionsAt(std::span<const geometry::TLineEnt> edges,
                              const solar::SolarState &sun, double t, double h,
                              Progress &progress = NoProgress());

// The footprints alone at time t: the areas ShadowRegionsAt counts as shaded because the edges'
// feet enclose them, united, courtyards as holes, in the same convention. They change with t
// only where an edge above the plane stands on a base above it (a raised underside).
ShadowRegions ShadowFootprintsAt(std::span<const geometry::TLineEnt> edges,
                                 const solar::SolarState &sun, double t, double h,
                                 Progress &progress = NoProgress());

// The same with tiles of up to tileWork vertices (tests make them small, so that every region
// crosses many tile borders).
ShadowRegions ShadowRegionsInTilesAt(std::span<const geometry::TLineEnt> edges,
                                     const solar::SolarState &sun, double t, double h,
                                     std::size_t tileWork, Progress &progress = NoProgress());

// The same regions united by the library in one piece (its merges grow faster than the number of
// edges and are not interrupted): the reference for tests and benchmarks.
ShadowRegions ShadowRegionsSingleUnionAt(std::span<const geometry::TLineEnt> edges,
                                         const solar::SolarState &sun, double t, double h,
                                         Progress &progress = NoProgress());

}  // namespace pimu::shadow
