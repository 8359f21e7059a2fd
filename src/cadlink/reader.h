// Copies the entities of a selection set into plain records, one array per kind. Everything that
// later works on buildings or site outlines reads these arrays, never the CAD objects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/progress.h"
#include "cadlink/automation.h"
#include "geometry/entities.h"
#include "geometry/types.h"

namespace pimu::cadlink {

using geometry::TLineEnt;

using geometry::EntityArrays;
using geometry::TArcEnt;
using geometry::TCircleEnt;
using geometry::TEllipseEnt;
using geometry::TFaceEnt;
using geometry::TInsertEnt;
using geometry::TLwpEle;
using geometry::TLwpEnt;
using geometry::TPointEnt;
using geometry::TTextEnt;

// x, y, z from elements 0, 1, 2 (z 0 when the array has two elements).
TAcadPoint ReadPoint(std::span<const double> values);

// What ReadEntities returns when the progress asked it to stop.
constexpr int kReadStopped = -1;

// Empties every array, reads the set and returns count(AryLine) + count(AryCircle) +
// count(AryLwp). A CAD error ends the walk and reaches the caller. The progress is asked every
// kEntitiesPerStopQuestion entities (and every as many polyline vertices); once it answers false
// the arrays are emptied again and kReadStopped is returned.
int ReadEntities(ISelectionSet &set, EntityArrays &arrays, Progress &progress = NoProgress());

// How often the reader asks for a stop: a million LINEs of the embedded drawing are read in about
// a second, so a question every 4,096 entities costs nothing and is heard at once.
constexpr int kEntitiesPerStopQuestion = 4096;

// Empties AryArc, AryCircle, AryEllipse, AryLwp, AryInsert and AryText (the scratch arrays of
// the polygon operations belong to their owner).
void ClearAryEnt(EntityArrays &arrays);

}  // namespace pimu::cadlink
