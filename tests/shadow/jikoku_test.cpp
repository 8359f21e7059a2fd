#include "shadow/jikoku.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cmath>
#include <random>

#include "geometry/outline_test_util.h"
#include "shadow/shadow_casting.h"
#include "shadow/shadow_regions.h"
#include "shadow/shapely_union.h"

namespace pimu::shadow {
namespace {

using geometry::RingArea;
using geometry::TAcadPoint;
using geometry::TLineEnt;
using geometry::testing::Edge;
using geometry::testing::Seg;

TEST(NorthmostVertex, FarthestTowardsNorthLaterVisitedOnTies) {
    const std::vector<TLineEnt> square = {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Seg(10, 10, 0, 10),
                                          Seg(0, 10, 0, 0)};
    // (10,10) and (0,10) are equally far north; the later one wins.
    EXPECT_EQ(NorthmostVertex(square, geometry::kHalfPi), (TAcadPoint{0, 10, 0}));

    const std::vector<TLineEnt> triangle = {Seg(0, 0, 20, 5), Seg(20, 5, 0, 10), Seg(0, 10, 0, 0)};
    EXPECT_EQ(NorthmostVertex(triangle, 0.0), (TAcadPoint{20, 5, 0}));            // north to +x
    EXPECT_EQ(NorthmostVertex(triangle, geometry::kPi), (TAcadPoint{0, 10, 0}));  // north to -x

    // Ties by equal values, told apart by z: an end is looked at only when its segment's start
    // did not reach the best so far.
    const std::vector<TLineEnt> ties = {Edge({0, 0, 0}, {0, 10, 1}), Edge({0, -5, 0}, {0, 10, 2}),
                                        Edge({0, 10, 3}, {0, 0, 0})};
    EXPECT_EQ(NorthmostVertex(ties, geometry::kHalfPi).z, 3.0);
    EXPECT_EQ(NorthmostVertex({ties[0]}, geometry::kHalfPi), (TAcadPoint{0, 0, 0}));
    EXPECT_EQ(NorthmostVertex({ties[0], ties[1]}, geometry::kHalfPi).z, 2.0);
}

TEST(GetPimuHani, SamplesWholeHoursFromStartWhileNotPastEnd) {
    const solar::SolarState sun = solar::MakeSolarState(36.0, solar::kWinterDeclination, 90.0);
    geometry::BuildingModel model;
    model.SetEdges({Edge({1000, 2000, 0}, {1000, 2000, 10000})});  // a pole, 10 m
    const double h = 4000.0;
    const auto tip = [&](double t) {
        const solar::SunResult p = solar::SunPosition(sun, t);
        return geometry::PolarPoint(TAcadPoint{1000, 2000, 10000},
                                    solar::ShadowAngle(sun, p.Azimuth), (10000 - h) * p.Ratio);
    };

    const auto expectSamples = [&](double end, std::vector<double> hours) {
        double ex[4] = {1000, 2000, 1000, 2000};
        for (double t : hours) {
            const TAcadPoint p = tip(t);
            ex[0] = std::min(ex[0], p.x);
            ex[1] = std::min(ex[1], p.y);
            ex[2] = std::max(ex[2], p.x);
            ex[3] = std::max(ex[3], p.y);
        }
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GetPimuHani(model, sun, h, 8.0, end, xmin, ymin, xmax, ymax);
        EXPECT_EQ(xmin, ex[0]);
        EXPECT_EQ(ymin, ex[1]);
        EXPECT_EQ(xmax, ex[2]);
        EXPECT_EQ(ymax, ex[3]);
    };
    expectSamples(16.0, {8, 9, 10, 11, 12, 13, 14, 15, 16});
    expectSamples(15.5, {8, 9, 10, 11, 12, 13, 14, 15});  // the last sample is 15
    EXPECT_NE(tip(16.0).x, tip(15.0).x);

    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // Below the plane only the edge itself counts.
    GetPimuHani(model, sun, 20000.0, 8.0, 16.0, xmin, ymin, xmax, ymax);
    EXPECT_EQ(xmin, 1000.0);
    EXPECT_EQ(xmax, 1000.0);

    double a = 1, b = 2, c = 3, d = 4;
    GetPimuHani(geometry::BuildingModel{}, sun, h, 8.0, 16.0, a, b, c, d);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(c, 3.0);
    EXPECT_EQ(d, 4.0);
}

TEST(GetPimuHani, RangesWithoutSamplesCoverTheEdges) {
    const solar::SolarState sun = solar::MakeSolarState(36.0, solar::kWinterDeclination, 90.0);
    geometry::BuildingModel model;
    model.SetEdges({Edge({0, 0, 0}, {5000, -3000, 0}), Edge({-2000, 4000, 0}, {0, 0, 0})});
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GetPimuHani(model, sun, 0.0, 16.0, 8.0, xmin, ymin, xmax, ymax);  // start after end
    EXPECT_EQ(xmin, -2000.0);
    EXPECT_EQ(xmax, 5000.0);
    EXPECT_EQ(ymin, -3000.0);
    EXPECT_EQ(ymax, 4000.0);
    GetPimuHani(model, sun, 0.0, -1e300, 8.0, xmin, ymin, xmax, ymax);  // would never end
    EXPECT_EQ(xmax, 5000.0);
}

TEST(CheckJikokuInputs, RefusesWhatCannotBeDrawn) {
    struct Case {
        double start, end, interval;
        JikokuCheck check;
        int instants;
    } cases[] = {
        {8.0, 16.0, 1.0, JikokuCheck::Ok, 9},
        {8.0, 16.0, 0.1, JikokuCheck::Ok, 81},
        {8.0, 16.0, 0.3333, JikokuCheck::Ok, 25},  // 20 minutes
        {8.0, 16.0, 0.1667, JikokuCheck::Ok, 49},  // 10 minutes: 16:00 is an instant
        {8.0, 16.0, 0.0001, JikokuCheck::IntervalNotPositive, 0},  // under half a second
        {8.0, 8.0, 1.0, JikokuCheck::Ok, 1},
        {8.0, 16.0, 0.0, JikokuCheck::IntervalNotPositive, 0},
        {8.0, 16.0, -1.0, JikokuCheck::IntervalNotPositive, 0},
        {12.0, 10.0, 1.0, JikokuCheck::StartAfterEnd, 0},
        {8.0, 16.0, 0.0009, JikokuCheck::TooManyInstants, 0},
        {7.0, 16.0, 1.0, JikokuCheck::OutsideSunHours, 0},
        {8.0, 17.0, 1.0, JikokuCheck::OutsideSunHours, 0},
        {8.0, 17.0, 4.0, JikokuCheck::Ok, 3},  // the last instant (16:00) is what counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        int instants = 0;
        EXPECT_EQ(CheckJikokuInputs({c.start, c.end, c.interval, 0.0}, instants), c.check);
        EXPECT_EQ(instants, c.instants);
    }
}

// Answers "stop" at the n-th KeepRunning.
struct StopAt : Progress {
    int calls = 0;
    int at = -1;
    int maximum = -1;
    void Start(int m) override { maximum = m; }
    bool KeepRunning() override { return ++calls != at; }
};

TEST(ComputeJikoku, OneOutlinePerIslandAndInstantWithItsLabelAndStops) {
    const solar::SolarState sun = solar::MakeSolarState(36.0, solar::kWinterDeclination, 90.0);
    std::vector<TLineEnt> edges;
    geometry::testing::AddBox(edges, 0, 0, 10000, 10000, 10000);
    geometry::testing::AddBox(edges, 60000, 0, 10000, 10000, 10000);
    geometry::BuildingModel model;
    model.SetEdges(edges);
    StopAt progress;
    const JikokuDiagram d =
        ComputeJikoku(model, sun, {8.0, 16.0, 0.5, 0.0}, geometry::kHalfPi, progress);
    EXPECT_EQ(progress.maximum, 17);
    ASSERT_EQ(d.Instants.size(), 17u);
    EXPECT_FALSE(d.Stopped);
    for (std::size_t i = 0; i < d.Instants.size(); ++i) {
        const JikokuInstant &in = d.Instants[i];
        EXPECT_DOUBLE_EQ(in.Time, 8.0 + 0.5 * i);
        EXPECT_EQ(in.WholeHour, i % 2 == 0);
        EXPECT_FALSE(in.NoSun);
        // Morning sun in the south-east throws shadows to the north-west, and so on: the
        // azimuth has the sign of the hour angle.
        EXPECT_EQ(in.AzimuthDegrees < 0.0, in.Time < 12.0) << in.Time;
        ASSERT_GE(in.Outlines.size(), 1u);
        for (const JikokuOutline &o : in.Outlines) {
            double ymax = -1e300;
            for (const TAcadPoint &p : o.Points) ymax = std::max(ymax, p.y);
            EXPECT_NEAR(o.Label.y, ymax, 1e-6);  // north is up
        }
    }
    // Two separate boxes: two islands at noon, the western first.
    const JikokuInstant &noon = d.Instants[8];
    ASSERT_EQ(noon.Outlines.size(), 2u);
    EXPECT_LT(noon.Outlines[0].Points[0].x, noon.Outlines[1].Points[0].x);

    // Every instant asks, and so does the engine inside it. Stopped at the first chance, at
    // any later one and at the last: the stop is the last question asked, never more instants
    // than were announced, and the run says it stopped.
    EXPECT_GE(progress.calls, 2 * 17);
    for (int at : {1, 2, 5, progress.calls / 2, progress.calls - 1}) {
        SCOPED_TRACE(at);
        StopAt stopping;
        stopping.at = at;
        const JikokuDiagram s =
            ComputeJikoku(model, sun, {8.0, 16.0, 0.5, 0.0}, geometry::kHalfPi, stopping);
        EXPECT_TRUE(s.Stopped);
        EXPECT_LT(s.Instants.size(), 17u);
        EXPECT_EQ(stopping.calls, at);
    }
}

TEST(ComputeJikoku, TimesInWholeSecondsLabelTheExactInstants) {
    const solar::SolarState sun = solar::MakeSolarState(36.0, solar::kWinterDeclination, 90.0);
    std::vector<TLineEnt> edges;
    geometry::testing::AddBox(edges, 0, 0, 10000, 10000, 10000);
    geometry::BuildingModel model;
    model.SetEdges(edges);
    struct Case {
        double start, end, interval;
        std::size_t count;
        long long second, last;  // the instant after the first, the last
    } cases[] = {
        {8.0, 16.0, 0.3333, 25, 8 * 3600 + 1200, 16 * 3600},
        {8.0, 16.0, 0.1667, 49, 8 * 3600 + 600, 16 * 3600},
        {8.0, 16.0, 0.1666667, 49, 8 * 3600 + 600, 16 * 3600},
        {8.0002, 9.0, 0.5, 2, 8 * 3600 + 1801, 8 * 3600 + 1801},  // 8:00:01, 8:30:01
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        const JikokuDiagram d = ComputeJikoku(model, sun, {c.start, c.end, c.interval, 0.0},
                                              geometry::kHalfPi, NoProgress());
        ASSERT_EQ(d.Instants.size(), c.count);
        EXPECT_EQ(d.Instants[1].Seconds, c.second);
        EXPECT_EQ(d.Instants.back().Seconds, c.last);
        for (const JikokuInstant &in : d.Instants) {
            EXPECT_EQ(in.Time, static_cast<double>(in.Seconds) / 3600.0);
            EXPECT_EQ(in.WholeHour, in.Seconds % 3600 == 0);
        }
    }
}

TEST(ComputeJikoku, NoOutlineWhileTheSunIsDown) {
    // 66 degrees north in winter: the sun rises after 9:30 and sets before 14:30.
    const solar::SolarState sun = solar::MakeSolarState(66.0, solar::kWinterDeclination, 90.0);
    std::vector<TLineEnt> edges;
    geometry::testing::AddBox(edges, 0, 0, 10000, 10000, 10000);
    geometry::BuildingModel model;
    model.SetEdges(edges);
    const JikokuDiagram d =
        ComputeJikoku(model, sun, {8.0, 16.0, 1.0, 0.0}, geometry::kHalfPi, NoProgress());
    ASSERT_EQ(d.Instants.size(), 9u);
    int down = 0;
    for (const JikokuInstant &in : d.Instants) {
        const solar::SunResult pos = solar::SunPosition(sun, in.Time);
        const bool sunUp = pos.Ok && pos.Ratio >= 0.0;
        EXPECT_EQ(in.NoSun, !sunUp) << in.Time;
        EXPECT_EQ(in.Outlines.empty(), !sunUp) << in.Time;
        down += in.NoSun;
        // With the sun up the outline lies away from the sun: north of the box's south side (to
        // the grid of a long low-sun shadow).
        for (const JikokuOutline &o : in.Outlines)
            for (const TAcadPoint &p : o.Points) EXPECT_GE(p.y, -0.01);
    }
    EXPECT_GE(down, 4);
}

// The diagram's outlines (outer rings less their holes) against the independent union of the
// edges' shadows and the footprints, at every instant; the literal trace alongside, which must
// agree wherever it is right.
struct UnionSite {
    std::vector<TLineEnt> edges;
    std::vector<testing::Ring> footprints;
    void Add(const testing::Ring &footprint, double height) {
        geometry::testing::AddPrism(edges, footprint, height);
        footprints.push_back(footprint);
    }
};

std::vector<testing::Ring> UnionParts(const UnionSite &site, const solar::SolarState &sun, double t,
                                      double h) {
    const solar::SunResult pos = solar::SunPosition(sun, t);
    const double theta = solar::ShadowAngle(sun, pos.Azimuth);
    std::vector<testing::Ring> parts = site.footprints;
    for (const TLineEnt &e : site.edges) {
        const EdgeQuad q = ShadowQuad(e, h, theta, pos.Ratio);
        parts.push_back({q.footSt, q.footEd, q.shadowEd, q.shadowSt});
    }
    return parts;
}

double DiagramArea(const JikokuInstant &in) {
    double a = 0.0;
    for (const JikokuOutline &o : in.Outlines) {
        a += RingArea(o.Points);
        for (const auto &hole : o.Holes) a += RingArea(hole);
    }
    return a;
}

double LiteralArea(const UnionSite &site, const solar::SolarState &sun, double t, double h) {
    geometry::BuildingModel model;
    model.SetEdges(site.edges);
    geometry::PolygonWorkspace ws;
    ShadowSegments(ws, model, sun, t, h);
    double a = 0.0;
    ws.AllOutlines(geometry::MaxSpanRule::MeasureTimes1000,
                   [&](const std::vector<TLineEnt> &o) { a += geometry::testing::SignedArea(o); });
    return a;
}

TEST(ComputeJikoku, AlignedAndRandomSitesMatchTheIndependentUnionAtEveryInstant) {
    struct Run {
        UnionSite site;
        double north;
        JikokuInputs in;
    };
    std::vector<Run> runs;
    UnionSite aligned;
    aligned.Add({{0, 0, 0},
                 {30000, 0, 0},
                 {30000, 10000, 0},
                 {10000, 10000, 0},
                 {10000, 25000, 0},
                 {0, 25000, 0}},
                15000);
    aligned.Add(geometry::testing::Rect(40000, 0, 12000, 8000), 9000);
    aligned.Add(geometry::testing::Rect(46000, 4000, 10000, 10000), 12000);
    aligned.Add(geometry::testing::Rect(0, 40000, 30000, 6000), 6000);
    // Blocks square to north with north typed to four decimals, steps landing on noon.
    for (double north : {90.0, 89.9999, 90.0001}) {
        runs.push_back({aligned, north, {11.0, 13.0, 0.1666667, 0.0}});
        runs.push_back({aligned, north, {8.0, 16.0, 0.3333, 4000.0}});
    }
    std::mt19937 rnd(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 12; ++k) {
        UnionSite site;
        for (int b = 0; b < 6; ++b) {
            const double cx = 60000 * u(rnd), cy = 60000 * u(rnd), turn = 3.14159 * u(rnd);
            const double w = 3000 + 12000 * u(rnd), d = 3000 + 12000 * u(rnd);
            testing::Ring r;
            for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
                r.push_back({cx + sx * w / 2 * std::cos(turn) - sy * d / 2 * std::sin(turn),
                             cy + sx * w / 2 * std::sin(turn) + sy * d / 2 * std::cos(turn), 0});
            site.Add(r, 4000 + 30000 * u(rnd));
        }
        runs.push_back({site, 90.0 + 40 * (u(rnd) - 0.5), {8.0, 16.0, 1.0, 4000.0 * (k % 2)}});
    }
    std::vector<std::vector<testing::Ring>> cases;
    std::vector<double> areas, literal;
    std::vector<std::string> names;
    for (const Run &r : runs) {
        const solar::SolarState sun =
            solar::MakeSolarState(35.68, solar::kWinterDeclination, r.north);
        geometry::BuildingModel model;
        model.SetEdges(r.site.edges);
        const JikokuDiagram d =
            ComputeJikoku(model, sun, r.in, r.north * geometry::kDegToRad, NoProgress());
        for (const JikokuInstant &in : d.Instants) {
            names.push_back("north " + std::to_string(r.north) + " t " + std::to_string(in.Time));
            areas.push_back(DiagramArea(in));
            literal.push_back(LiteralArea(r.site, sun, in.Time, r.in.PlaneHeight));
            cases.push_back(UnionParts(r.site, sun, in.Time, r.in.PlaneHeight));
        }
    }
    const std::vector<double> expected = testing::ShapelyAreas(cases);
    ASSERT_EQ(expected.size(), areas.size());
    int literalOff = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_NEAR(areas[i], expected[i], 1e-6 * expected[i]) << names[i];
        if (std::fabs(literal[i] - expected[i]) > 1e-6 * expected[i]) ++literalOff;
    }
    // The literal trace misses where shadows run a hair off the building edges (and has no holes).
    std::printf("instants compared: %zu, where the literal trace is off: %d\n", areas.size(),
                literalOff);
}

}  // namespace
}  // namespace pimu::shadow
