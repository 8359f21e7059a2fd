// What the sky-factor comparison leaves behind: its table (for the drawing, the CSV file and the
// terminal) and its drawing items on their own layers.
#pragma once

#include <string>
#include <vector>

#include "cadlink/dxftext.h"
#include "sky/sky_compare.h"

namespace pimu::app {

inline constexpr const char *kSkyPointLayer = "天空_測定点";
inline constexpr const char *kSkyConformingLayer = "天空_適合建築物";
inline constexpr const char *kSkyCompareTableLayer = "天空_比較表";

// A figure of the slant limits a user may give instead of the zone group's: the command line's
// name (`--rule NAME=VALUE`), the settings key in section Hikaku, the window's field, the member
// of sky::SlantRules it replaces, and the range it must lie in (metres for lengths, as typed).
// A blank field keeps the zone group's figure.
struct SlantFigure {
    const char *name;
    const char *key;
    const char *control;
    const char *caption;
    sky::SlantLimit limit;
    double sky::SlantRules::*member;
    bool metres;  // typed in metres, kept in drawing units (mm)
    double min;   // above it (a spacing or slope) or at least it (a rise or line); see atLeast
    bool atLeast;
    double max;
};

inline constexpr SlantFigure kSlantFigures[] = {
    {"road-slope", "dkoubai", "Edit58", "道路斜線の勾配", sky::SlantLimit::Road,
     &sky::SlantRules::roadSlope, false, 0.0, false, 100.0},
    {"adjacent-rise", "rtachi", "Edit59", "隣地斜線の立上り", sky::SlantLimit::Adjacent,
     &sky::SlantRules::adjacentRise, true, 0.0, true, 1000.0},
    {"adjacent-slope", "rkoubai", "Edit60", "隣地斜線の勾配", sky::SlantLimit::Adjacent,
     &sky::SlantRules::adjacentSlope, false, 0.0, false, 100.0},
    {"adjacent-line", "rsen", "Edit61", "隣地斜線の測定線", sky::SlantLimit::Adjacent,
     &sky::SlantRules::adjacentLine, true, 0.0, true, 1000.0},
    {"adjacent-spacing", "rkankaku", "Edit62", "隣地斜線の測定点の間隔", sky::SlantLimit::Adjacent,
     &sky::SlantRules::adjacentSpacing, true, 0.1, true, 1000.0},
    {"north-rise", "ktachi", "Edit63", "北側斜線の立上り", sky::SlantLimit::North,
     &sky::SlantRules::northRise, true, 0.0, true, 1000.0},
    {"north-slope", "kkoubai", "Edit64", "北側斜線の勾配", sky::SlantLimit::North,
     &sky::SlantRules::northSlope, false, 0.0, false, 100.0},
    {"north-line", "ksen", "Edit65", "北側斜線の測定線", sky::SlantLimit::North,
     &sky::SlantRules::northLine, true, 0.0, true, 1000.0},
    {"north-spacing", "kkankaku", "Edit66", "北側斜線の測定点の間隔", sky::SlantLimit::North,
     &sky::SlantRules::northSpacing, true, 0.1, true, 1000.0},
};

// Whether v (as typed) lies in the figure's range.
bool InRange(const SlantFigure &figure, double v);
// The range in words, for a message: "0 より大きく 100 以下" / "above 0 and at most 100".
std::string RangeText(const SlantFigure &figure, bool japanese);
// Whether the zone group's rules have the figure's limit at all.
bool HasLimit(const sky::SlantRules &rules, sky::SlantLimit limit);

// The name of a limit as the table writes it.
std::string SlantLimitName(sky::SlantLimit limit);

// The table: a header row, one row per point (label, limit, x and y in metres, the planned
// building's 計画 and 精算, the conforming building's 適合 and 精算, the difference, the verdict),
// then the overall verdict. Values at the comparison's decimals.
std::vector<std::vector<std::string>> SkyCompareRows(const sky::SkyComparison &result);

// The verdict line the window shows: overall, and the worst point with its margin.
std::string SkyCompareVerdict(const sky::SkyComparison &result);

// The drawing items: each point as a small circle with its label, each conforming building as
// 3D lines (its top faces' outlines and the verticals at their corners), and the table to the
// right of it all. Texts are `textHeight` drawing units high. Returns the table's lower left
// corner.
geometry::TAcadPoint AddSkyCompareDxf(cadlink::DxfText &sl, const sky::CompareSite &site,
                                      const sky::SlantRules &rules,
                                      const sky::SkyComparison &result, double textHeight);

}  // namespace pimu::app
