#include "geometry/shadow_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/progress.h"
#include "geometry/primitives.h"
#include "geometry/tolerances.h"
#include "outline_test_util.h"
#include "reference/max_span_all_pairs.h"

namespace pimu::geometry {
namespace {

using testing::AddBox;
using testing::Edge;
using testing::IsClosedChain;
using testing::MinX;
using testing::Seg;
using testing::SignedArea;

constexpr double kTol = 1e-6;

TEST(MergeCollinear, MergesOverlapsAndDropsShortSegments) {
    struct Case {
        const char *name;
        std::vector<TLineEnt> in;
        std::vector<TLineEnt> out;
    };
    const std::vector<Case> cases = {
        {"partial overlap", {Seg(0, 0, 10, 0), Seg(5, 0, 20, 0)}, {Seg(0, 0, 20, 0)}},
        {"end to end", {Seg(0, 0, 10, 0), Seg(10, 0, 20, 0)}, {Seg(0, 0, 20, 0)}},
        {"later inside earlier", {Seg(0, 0, 20, 0), Seg(5, 0, 10, 0)}, {Seg(0, 0, 20, 0)}},
        // Only the later segment's ends are tested against the earlier one.
        {"earlier inside later",
         {Seg(5, 0, 10, 0), Seg(0, 0, 20, 0)},
         {Seg(5, 0, 10, 0), Seg(0, 0, 20, 0)}},
        {"corner", {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10)}, {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10)}},
        {"parallel apart",
         {Seg(0, 0, 10, 0), Seg(0, 1, 10, 1)},
         {Seg(0, 0, 10, 0), Seg(0, 1, 10, 1)}},
        {"short dropped", {Seg(0, 0, 0.00001, 0), Seg(1, 1, 2, 3)}, {Seg(1, 1, 2, 3)}},
        {"short last kept", {Seg(1, 1, 2, 3), Seg(0, 0, 0, 0)}, {Seg(1, 1, 2, 3), Seg(0, 0, 0, 0)}},
        {"chain of three",
         {Seg(0, 0, 10, 0), Seg(8, 0, 15, 0), Seg(14, 0, 30, 0)},
         {Seg(0, 0, 30, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolygonWorkspace ws;
        ws.AryLine = c.in;
        ws.MergeCollinear();
        ASSERT_EQ(ws.AryLine.size(), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            // The merged span may run either way.
            const TLineEnt &got = ws.AryLine[i];
            const TLineEnt &want = c.out[i];
            EXPECT_TRUE((Near2D(got.st, want.st) && Near2D(got.ed, want.ed)) ||
                        (Near2D(got.st, want.ed) && Near2D(got.ed, want.st)))
                << got.st.x << "," << got.st.y << " " << got.ed.x << "," << got.ed.y;
        }
    }
}

TEST(GetMaxSpan, LargestDistanceBetweenEndsOfDifferentSegments) {
    PolygonWorkspace ws;
    ws.MaxSpan = 7;
    ws.AryLine = {Seg(0, 0, 100, 0)};
    ws.GetMaxSpan();
    EXPECT_EQ(ws.MaxSpan, 0.0);  // a segment's own length does not count
    ws.AryLine = {Seg(0, 0, 100, 0), Seg(3, 4, 1, 1), Seg(50, 50, 50, 60)};
    ws.GetMaxSpan();
    EXPECT_DOUBLE_EQ(ws.MaxSpan, std::hypot(99, 1));  // (100,0) to (1,1)
}

using reference::MaxSpanAllPairs;

// Segment soups of different shapes: scattered, ends on a circle (where many ends tie for the
// widest pair), chords through the centre (each segment alone the widest), one long segment
// among short ones, repeated segments, rings sharing their ends, and points far from the origin.
std::vector<std::vector<TLineEnt>> SpanSoups() {
    std::mt19937 rng(2028);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<TLineEnt>> soups;
    for (int round = 0; round < 12; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(u(rng) * 300);
        const double far = round % 4 == 3 ? 1e9 : 0.0;
        std::vector<TLineEnt> scattered, circle, chords, oneLong, repeated, ring;
        for (std::size_t i = 0; i < n; ++i) {
            scattered.push_back(
                Seg(far + 1e4 * u(rng), 1e4 * u(rng), far + 1e4 * u(rng), 1e4 * u(rng)));
            const double a = kTwoPi * u(rng);
            const double b = kTwoPi * u(rng);
            circle.push_back(Seg(far + 5e3 * std::cos(a), 5e3 * std::sin(a),
                                 far + 5e3 * std::cos(b), 5e3 * std::sin(b)));
            chords.push_back(Seg(far + 5e3 * std::cos(a), 5e3 * std::sin(a),
                                 far - 5e3 * std::cos(a), -5e3 * std::sin(a)));
            const double x = 4000 + 100 * u(rng);
            const double y = 100 * u(rng);
            oneLong.push_back(i == n / 2 ? Seg(0, 0, 1e4, 50) : Seg(x, y, x + 1, y + 1));
            repeated.push_back(i % 3 == 0 || repeated.empty() ? Seg(0, 0, 7, 7) : repeated.back());
            const double c = kTwoPi * static_cast<double>(i) / static_cast<double>(n);
            const double d = kTwoPi * static_cast<double>(i + 1) / static_cast<double>(n);
            ring.push_back(Seg(far + 3e3 * std::cos(c), 3e3 * std::sin(c), far + 3e3 * std::cos(d),
                               3e3 * std::sin(d)));
        }
        for (auto *soup : {&scattered, &circle, &chords, &oneLong, &repeated, &ring})
            soups.push_back(std::move(*soup));
    }
    return soups;
}

TEST(GetMaxSpan, SameNumberAsComparingEveryPair) {
    std::size_t k = 0;
    for (const std::vector<TLineEnt> &soup : SpanSoups()) {
        PolygonWorkspace ws;
        ws.AryLine = soup;
        ws.GetMaxSpan();
        EXPECT_EQ(ws.MaxSpan, MaxSpanAllPairs(soup)) << "soup " << k << " of " << soup.size();
        ++k;
    }
    // Not a number: every pair, as defined.
    PolygonWorkspace ws;
    ws.AryLine = {Seg(0, 0, 1, 0), Seg(std::numeric_limits<double>::infinity(), 0, 2, 0),
                  Seg(5, 5, 6, 6)};
    ws.GetMaxSpan();
    EXPECT_EQ(ws.MaxSpan, MaxSpanAllPairs(ws.AryLine));
}

TEST(SplitAtCrossings, SplitsAtCrossingsAndTouchingEnds) {
    PolygonWorkspace ws;
    ws.AryLine = {Edge(TAcadPoint{0, 0, 7}, TAcadPoint{10, 0, 7}), Seg(5, -5, 5, 5)};
    ws.SplitAtCrossings();
    ASSERT_EQ(ws.AryRinkaku.size(), 4u);
    EXPECT_TRUE(Near2D(ws.AryRinkaku[0].ed, TAcadPoint{5, 0, 0}));
    EXPECT_EQ(ws.AryRinkaku[0].ed.z, 7.0);  // crossings carry the z of the split segment's start
    EXPECT_TRUE(Near2D(ws.AryRinkaku[1].st, TAcadPoint{5, 0, 0}));

    // A T-junction: the touching end splits the other segment; the touching one stays whole.
    ws.AryRinkaku.clear();
    ws.AryLine = {Seg(0, 0, 10, 0), Seg(5, 0, 5, 5)};
    ws.SplitAtCrossings();
    ASSERT_EQ(ws.AryRinkaku.size(), 3u);
    EXPECT_TRUE(Near2D(ws.AryRinkaku[0].st, TAcadPoint{0, 0, 0}));
    EXPECT_TRUE(Near2D(ws.AryRinkaku[0].ed, TAcadPoint{5, 0, 0}));
    EXPECT_TRUE(Near2D(ws.AryRinkaku[1].ed, TAcadPoint{10, 0, 0}));
    EXPECT_TRUE(Near2D(ws.AryRinkaku[2].st, TAcadPoint{5, 0, 0}));
    EXPECT_TRUE(Near2D(ws.AryRinkaku[2].ed, TAcadPoint{5, 5, 0}));
}

TEST(SortByDistance, SelectionSortSwapsCloserPointsForward) {
    PolygonWorkspace ws;
    const auto run = [&](std::vector<double> xs) {
        ws.TempPoints.clear();
        for (double x : xs) ws.TempPoints.push_back(TTempPoint{0, TAcadPoint{x, 0, 0}, {}});
        ws.SortByDistance(TAcadPoint{});
        std::vector<double> out;
        for (const TTempPoint &p : ws.TempPoints) out.push_back(p.pt.x);
        return out;
    };
    // Equal distances keep the order the swaps leave them in.
    EXPECT_EQ(run({3, 1, -1, 2}), (std::vector<double>{1, -1, 2, 3}));
    EXPECT_EQ(run({-1, 3, 1}), (std::vector<double>{-1, 1, 3}));
    EXPECT_EQ(run({}), std::vector<double>{});
}

TEST(RemoveDuplicates, KeepsTheLastCopyInOrderAndEmptiesAryLine) {
    PolygonWorkspace ws;
    ws.AryLine = {Seg(9, 9, 9, 9)};
    ws.AryRinkaku = {Seg(0, 0, 1, 0), Seg(5, 5, 6, 6), Seg(1, 0, 0, 0),
                     Seg(0.000001, 0, 1, 0.000002), Seg(5, 5, 6, 6.00002)};
    ws.RemoveDuplicates();
    ASSERT_EQ(ws.AryRinkaku.size(), 3u);
    EXPECT_EQ(ws.AryRinkaku[0].ed.y, 6.0);
    EXPECT_EQ(ws.AryRinkaku[1].st.x, 0.000001);
    EXPECT_EQ(ws.AryRinkaku[2].ed.y, 6.00002);
    EXPECT_TRUE(ws.AryLine.empty());
}

TEST(TraceStart, LowestVertexOfTheLeftMostColumn) {
    PolygonWorkspace ws;
    ws.TraceStart = TAcadPoint{-1, -1, -1};
    ws.GetMinCorner();  // empty graph: unchanged
    EXPECT_EQ(ws.GetTraceStart(), (TAcadPoint{-1, -1, -1}));

    ws.AryRinkaku = {Edge({0.000005, 8, 3}, {4, -2, 0}), Seg(0, 5, 0, 20), Seg(0, 5, 2, 1)};
    ws.GetMinCorner();
    EXPECT_EQ(ws.MinCorner, (TAcadPoint{0, -2, 3}));
    EXPECT_EQ(ws.GetTraceStart(), (TAcadPoint{0, 5, 0}));
}

TEST(TurnAngle, CounterClockwiseFromTheWayBack) {
    const TAcadPoint b{0, 0, 0};
    EXPECT_DOUBLE_EQ(TurnAngle({0, -1, 0}, b, {1, 0, 0}, false), kHalfPi);
    EXPECT_DOUBLE_EQ(TurnAngle({0, -1, 0}, b, {0, 1, 0}, false), kPi);
    EXPECT_DOUBLE_EQ(TurnAngle({0, -1, 0}, b, {-1, 0, 0}, false), kThreeHalfPi);
    EXPECT_DOUBLE_EQ(TurnAngle({0, -1, 0}, b, {1, 0, 0}, true), kThreeHalfPi);
    EXPECT_EQ(TurnAngle({1, 0, 0}, b, {1, 0, 0}, false), 0.0);
}

// Runs TraceOutline on a hand-made graph from its min corner.
bool TraceGraph(PolygonWorkspace &ws, std::vector<TLineEnt> graph) {
    ws.AryRinkaku = std::move(graph);
    return ws.TraceFromMinCorner();
}

std::vector<TLineEnt> SquareGraph() {
    return {Seg(0, 0, 10, 0), Seg(10, 0, 10, 5), Seg(10, 5, 10, 10), Seg(10, 10, 0, 10),
            Seg(0, 10, 0, 0)};
}

TEST(TraceOutline, TracesTheOuterBoundaryAndLeavesDeadEndsOut) {
    PolygonWorkspace ws;
    // Inner segments are passed by; the right-most turn keeps to the outside.
    auto graph = SquareGraph();
    graph.push_back(Seg(0, 0, 10, 10));
    graph.push_back(Seg(10, 5, 5, 7));
    ASSERT_TRUE(TraceGraph(ws, graph));
    EXPECT_EQ(ws.AryLine.size(), 5u);
    EXPECT_NEAR(SignedArea(ws.AryLine), 100.0, 1e-9);

    // A dead end of two segments is walked in and out again and leaves no spike.
    graph = SquareGraph();
    graph.push_back(Seg(10, 5, 15, 5));
    graph.push_back(Seg(15, 5, 20, 5));
    ASSERT_TRUE(TraceGraph(ws, graph));
    EXPECT_EQ(ws.AryLine.size(), 5u);
    EXPECT_TRUE(IsClosedChain(ws.AryLine));
    EXPECT_NEAR(SignedArea(ws.AryLine), 100.0, 1e-9);
    for (const TLineEnt &s : ws.AryLine) EXPECT_LE(s.ed.x, 10.0);
}

TEST(TraceOutline, FailsOnAnIsolatedSegment) {
    PolygonWorkspace ws;
    EXPECT_FALSE(TraceGraph(ws, {Seg(0, 0, 10, 0)}));
    EXPECT_TRUE(ws.AryLine.empty());
    EXPECT_FALSE(TraceGraph(ws, {}));
}

TEST(PointInOutline, InsideOnAndOutside) {
    const std::vector<TLineEnt> square = {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Seg(10, 10, 0, 10),
                                          Seg(0, 10, 0, 0)};
    const std::vector<TLineEnt> diamond = {Seg(0, -5, 5, 0), Seg(5, 0, 0, 5), Seg(0, 5, -5, 0),
                                           Seg(-5, 0, 0, -5)};
    struct Case {
        const char *name;
        const std::vector<TLineEnt> *outline;
        TAcadPoint p;
        bool in;
    };
    const Case cases[] = {
        {"vertex", &square, {10, 0, 0}, true},
        {"on an edge", &square, {5, 0, 0}, true},
        {"5e-6 outside an edge", &square, {5, -0.000005, 0}, true},
        {"5e-6 outside a sloped edge", &diamond, {2.5 + 0.0000035, -2.5 - 0.0000035, 0}, true},
        {"inside", &square, {3, 7, 0}, true},
        {"far outside", &square, {50, 50, 0}, false},
        {"just outside", &square, {10.001, 5, 0}, false},
        // The ray along +x would pass through vertices; it is turned away from them.
        {"level with an edge, outside", &square, {-5, 0, 0}, false},
        {"ray through a vertex, inside", &diamond, {0, 0, 0}, true},
        {"ray through a vertex, outside", &diamond, {-7, 0, 0}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PointInOutline(c.p, 20.0, *c.outline), c.in) << c.name;
    }
}

TEST(RemoveEnclosed, DropsSegmentsInsideOrTouchingTheOutline) {
    PolygonWorkspace ws;
    ws.AryLine = {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Seg(10, 10, 0, 10), Seg(0, 10, 0, 0)};
    ws.MaxSpan = 20;
    ws.AryRinkaku = {Seg(1, 1, 2, 2), Seg(20, 0, 30, 0), Seg(10, 10, 15, 15), Seg(30, 0, 30, 5)};
    ws.RemoveEnclosed();
    ASSERT_EQ(ws.AryRinkaku.size(), 2u);
    EXPECT_EQ(ws.AryRinkaku[0].st.x, 20.0);
    EXPECT_EQ(ws.AryRinkaku[1].st.x, 30.0);
}

TEST(RemoveDangling, OnePassDropsSegmentsWithAFreeEnd) {
    PolygonWorkspace ws;
    ws.AryRinkaku = SquareGraph();
    ws.AryRinkaku.push_back(Seg(10, 5, 15, 5));
    ws.AryRinkaku.push_back(Seg(15, 5, 20, 5));
    ws.AryRinkaku.push_back(Seg(40, 40, 50, 50));
    ws.RemoveDangling();
    EXPECT_EQ(ws.AryRinkaku.size(), 6u);  // only the tip of the chain goes in one pass
    EXPECT_EQ(ws.AryRinkaku.back().ed.x, 15.0);
    ws.RemoveDangling();
    EXPECT_EQ(ws.AryRinkaku.size(), 5u);
    ws.RemoveDangling();
    EXPECT_EQ(ws.AryRinkaku.size(), 5u);
}

TEST(RemoveBackPairs, DropsMutuallyReversedSegments) {
    struct Case {
        const char *name;
        std::vector<TLineEnt> in;
        std::size_t left;
    };
    const std::vector<Case> cases = {
        {"pair among others",
         {Seg(0, 0, 1, 0), Seg(1, 0, 2, 0), Seg(1, 0, 0, 0), Seg(2, 0, 3, 0)},
         2},
        // A segment already marked may be matched again.
        {"three in a row", {Seg(0, 0, 1, 0), Seg(1, 0, 0, 0), Seg(0, 0, 1, 0)}, 0},
        {"same direction is no pair", {Seg(0, 0, 1, 0), Seg(0, 0, 1, 0)}, 2},
        {"single", {Seg(0, 0, 0, 0)}, 1},
    };
    for (const Case &c : cases) {
        PolygonWorkspace ws;
        ws.AryLine = c.in;
        ws.RemoveBackPairs();
        EXPECT_EQ(ws.AryLine.size(), c.left) << c.name;
    }
    PolygonWorkspace ws;
    ws.AryLine = {Seg(0, 0, 1, 0), Seg(1, 0, 2, 0), Seg(1, 0, 0, 0), Seg(2, 0, 3, 0)};
    ws.RemoveBackPairs();
    EXPECT_EQ(ws.AryLine[0].st.x, 1.0);
    EXPECT_EQ(ws.AryLine[1].st.x, 2.0);
}

TEST(RemoveBackPairs, SameResultAsComparingEveryPair) {
    // The reference: each segment with the first later one that runs back along it.
    const auto allPairs = [](std::vector<TLineEnt> segs) {
        std::vector<char> marked(segs.size(), 0);
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::size_t j = i + 1; j < segs.size(); ++j)
                if (Near2D(segs[i].st, segs[j].ed) && Near2D(segs[i].ed, segs[j].st)) {
                    marked[i] = marked[j] = 1;
                    break;
                }
        std::vector<TLineEnt> kept;
        for (std::size_t i = 0; i < segs.size(); ++i)
            if (!marked[i]) kept.push_back(segs[i]);
        return kept;
    };
    std::mt19937 rng(28);
    std::uniform_int_distribution<int> grid(0, 6);
    std::uniform_real_distribution<double> jitter(-8e-6, 8e-6);
    for (int round = 0; round < 30; ++round) {
        // Ends on a small grid, some shifted by less or more than the tolerance, so that many
        // segments run back along others, some of them twice.
        std::vector<TLineEnt> segs;
        for (int i = 0; i < 200; ++i) {
            const double j = round % 2 == 0 ? jitter(rng) : 0.0;
            segs.push_back(Seg(grid(rng), grid(rng) + j, grid(rng) + j, grid(rng)));
            if (i % 5 == 0)
                segs.push_back(Seg(segs.back().ed.x, segs.back().ed.y + j, segs.back().st.x,
                                   segs.back().st.y));
        }
        PolygonWorkspace ws;
        ws.AryLine = segs;
        ws.RemoveBackPairs();
        const std::vector<TLineEnt> want = allPairs(segs);
        ASSERT_EQ(ws.AryLine.size(), want.size()) << round;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(ws.AryLine[i].st.x, want[i].st.x) << round << " " << i;
            EXPECT_EQ(ws.AryLine[i].ed.y, want[i].ed.y) << round << " " << i;
        }
    }
}

// Answers false from the n-th question on.
class StopFrom : public Progress {
public:
    explicit StopFrom(int n) : left_(n) {}
    bool KeepRunning() override { return --left_ > 0; }

private:
    int left_;
};

// A stop asked for inside any step of the sequence ends it at once: no outline comes back, the
// workspace says it was stopped, and the next sequence on it runs in full.
TEST(StandardSequence, AStopInsideAStepEndsTheSequence) {
    std::vector<TLineEnt> ring;
    const int n = 600;
    const auto vertex = [&](int i) {
        const double a = kTwoPi * (i % n) / n;
        const double r = i % 2 == 0 ? 1e4 : 9e3;
        return MakePoint(r * std::cos(a), r * std::sin(a), 0);
    };
    for (int i = 0; i < n; ++i) {
        const TAcadPoint p = vertex(i);
        const TAcadPoint q = vertex(i + 1);
        ring.push_back(Seg(p.x, p.y, q.x, q.y));
    }
    PolygonWorkspace whole;
    whole.AryLine = ring;
    ASSERT_TRUE(whole.StandardSequence(MaxSpanRule::Measure));
    // Count the questions of a whole run, then stop at points throughout it.
    class Counting : public Progress {
    public:
        bool KeepRunning() override { return ++asked > 0; }
        int asked = 0;
    } counting;
    PolygonWorkspace counted;
    counted.ProgressDetail = &counting;
    counted.AryLine = ring;
    ASSERT_TRUE(counted.StandardSequence(MaxSpanRule::Measure));
    EXPECT_EQ(counted.AryLine.size(), whole.AryLine.size());
    EXPECT_GT(counting.asked, 30);  // within the steps, not only between them
    for (const int at : {1, counting.asked / 5, counting.asked / 2, counting.asked - 1}) {
        SCOPED_TRACE(at);
        StopFrom stop(at);
        PolygonWorkspace ws;
        ws.ProgressDetail = &stop;
        ws.AryLine = ring;
        EXPECT_FALSE(ws.StandardSequence(MaxSpanRule::Measure));
        EXPECT_TRUE(ws.Stopped());
        ws.ProgressDetail = nullptr;
        ws.AryLine = ring;
        EXPECT_TRUE(ws.StandardSequence(MaxSpanRule::Measure));
        EXPECT_FALSE(ws.Stopped());
        EXPECT_EQ(ws.AryLine.size(), whole.AryLine.size());
    }
}

TEST(AllOutlines, LooseEndsCannotSpoilTheTrace) {
    // A spur hanging from the start vertex and a stray segment west of everything: left in the
    // graph either would be walked first and the trace would come back with nothing.
    PolygonWorkspace ws;
    ws.AryLine = {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Seg(10, 10, 0, 10),
                  Seg(0, 10, 0, 0), Seg(0, 0, 5, -5),   Seg(-20, 3, -20, 8)};
    std::vector<std::vector<TLineEnt>> outlines;
    EXPECT_EQ(ws.AllOutlines(MaxSpanRule::Measure, [&](const auto &o) { outlines.push_back(o); }),
              OutlineLoopResult::Done);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].size(), 4u);
    EXPECT_TRUE(Near2D(outlines[0][0].st, MakePoint(0, 0, 0)));

    // A lone segment gives no outline and no failure.
    ws.AryLine = {Seg(0, 0, 10, 0)};
    EXPECT_EQ(ws.AllOutlines(MaxSpanRule::Measure, {}), OutlineLoopResult::Done);
}

}  // namespace
}  // namespace pimu::geometry
