// Planar regions: unions of polygons as regions with holes, on an integer grid.
//
// The union is computed with a polygon-clipping library on integer coordinates, so that edges
// running almost along each other come out exactly. It is computed in tiles of bounded size
// stitched together, so that the time grows near-linearly with the number of vertices and a stop
// is heard between any two calls of the library. The union in one piece stays the reference.
// The shadows (shadow/shadow_regions.h), the site outline (boundary) and the wall shadows are
// made with it; it knows nothing of the sun.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/progress.h"
#include "geometry/tolerances.h"
#include "geometry/types.h"

namespace pimu::geometry {

// The most vertices of the input overlapping one tile of the union before it is split.
inline constexpr std::size_t kTileWork = 6000;

// One connected region: its outer ring counter-clockwise, starting at the lowest vertex of its
// left-most column of vertices; the holes inside it clockwise, starting alike, west first. Rings
// are open (the last vertex is not repeated), without collinear or repeated vertices, in drawing
// units with z 0.
struct Region {
    std::vector<TAcadPoint> outer;
    std::vector<std::vector<TAcadPoint>> holes;
};

enum class RegionStatus {
    Done,     // the regions are complete (possibly none)
    Stopped,  // the progress asked to stop; no regions
    NoSun,    // (shadows) the sun is not above the horizon at that instant; no regions
};

struct Regions {
    RegionStatus status = RegionStatus::Done;
    // Western region first (ordered by the start vertex of the outer ring: x, then y). A region
    // lying in another region's hole is a region of its own.
    std::vector<Region> regions;
    // The integer grid the union was computed on: one unit is this many drawing units. The result
    // is exact for the input rounded to this grid.
    double resolution = 0.0;
};

// A segment a-b (its base) swept to d-c: the quadrilateral a, b, c, d. Bases whose closed chains
// enclose an area bound a footprint; `level` is the height the nesting of those chains compares.
struct SweptSegment {
    TAcadPoint a, b, c, d;
    double level = 0.0;
};

enum class SweptPart {
    All,        // the quadrilaterals and the footprints
    BasesOnly,  // the footprints alone
};

// The union of the quadrilaterals of swept segments and of the footprints: the areas enclosed by
// closed chains of their bases (closed polylines, circles, lines drawn end to end; dangling bases
// take no part). A chain inside an odd number of chains of the same level is a courtyard, not a
// footprint. Segments with a coordinate that is not finite take no part. Tiles of up to tileWork
// vertices, or with tileWork 0 the union in one piece (the reference: its merges grow faster than
// the number of segments and are not interrupted). Asks progress.KeepRunning() between batches of
// work.
Regions UniteSwept(std::span<const SweptSegment> segments, std::size_t tileWork, SweptPart part,
                   Progress &progress = NoProgress());

// The union of closed rings, each taken as the area it encloses whatever its orientation (a ring
// that crosses itself counts every part it winds around). Rings with fewer than three distinct
// vertices add nothing. The same output convention as UniteSwept.
Regions UnionRings(const std::vector<std::vector<TAcadPoint>> &rings,
                   Progress &progress = NoProgress());
// The same united by the library in one piece: the reference.
Regions UnionRingsSingle(const std::vector<std::vector<TAcadPoint>> &rings,
                         Progress &progress = NoProgress());

enum class PointPlace { Outside, On, Inside };

// Where p lies against the regions: On when it is within tol of a ring (outer or hole), Inside
// when it is in a region's outer ring and in none of its holes, otherwise Outside.
PointPlace LocatePoint(const Regions &regions, TAcadPoint p, double tol = kPointTol);

// The signed area of an open ring (positive counter-clockwise).
double RingArea(const std::vector<TAcadPoint> &ring);

// The area the regions cover: outer rings less their holes.
double CoveredArea(const Regions &regions);

}  // namespace pimu::geometry
