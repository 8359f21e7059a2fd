// The sky-factor comparison in the window: a width and setback per road picked, and the figures of
// the limits typed in place of the zone group's, with the refusals of what cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad_fixture.h"

namespace pimu::app::testing {
namespace {

using geometry::TAcadPoint;

// A 30 x 20 m site with a 9 m block, its buildings acquired; the road limit alone is compared.
struct SiteWindow : CadWindow {
    SiteWindow() {
        AddOutline(*this, Rect(0, 0, 30000, 20000), "SITE", 0.0);
        AddOutline(*this, Rect(10000, 5000, 20000, 12000), "BLD", 9000.0);
        Acquire("", {OnLayer("BLD")});
        form.CheckBox19.checked = false;
        form.CheckBox20.checked = false;
    }
    // The site is selected, then the roads' sides are picked at `roads` (Enter after them).
    CommandOutcome Run(const std::vector<TAcadPoint> &roads = {}) {
        input.Select({OnLayer("SITE")});
        for (const TAcadPoint &p : roads) input.Point(p);
        input.Cancel();
        return form.RunCommand(FormCommand::SkyCompare);
    }
};

// "6, 12" and "0, 2": the south road picked first gets 6 m and no setback, the east road 12 m and
// 2 m; a third road would get the last of each. The prompts say which road and what it gets.
TEST(SkyCompareCommand, EachRoadPickedTakesItsWidthAndSetbackFromTheLists) {
    SiteWindow w;
    w.form.Edit55.text = "6, 12";
    w.form.Edit56.text = "0，2";
    ASSERT_EQ(w.Run({{15000, 100, 0}, {29900, 10000, 0}, {15000, 19900, 0}}), CommandOutcome::Ran);
    ASSERT_TRUE(w.Messages().empty()) << w.Messages().front();
    ASSERT_TRUE(w.form.LastSkyComparison);
    const auto &roads = w.form.LastSkyComparison->Site.roads;
    ASSERT_EQ(roads.size(), 3u);
    const auto &ring = w.form.LastSkyComparison->Site.ring;
    const struct {
        double midX, midY, width, setback;
    } expected[] = {{15000, 0, 6000, 0}, {30000, 10000, 12000, 2000}, {15000, 20000, 12000, 2000}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto &r = roads[i];
        ASSERT_LT(r.side, ring.size());
        const TAcadPoint a = ring[r.side], b = ring[(r.side + 1) % ring.size()];
        EXPECT_DOUBLE_EQ((a.x + b.x) / 2, expected[i].midX) << i;
        EXPECT_DOUBLE_EQ((a.y + b.y) / 2, expected[i].midY) << i;
        EXPECT_DOUBLE_EQ(r.width, expected[i].width) << i;
        EXPECT_DOUBLE_EQ(r.setback, expected[i].setback) << i;
    }
    std::string prompts;
    for (const auto &p : w.input.PointPrompts()) prompts += p;
    EXPECT_NE(prompts.find("2 本目の道路（幅 12.00 ｍ，後退 2.00 ｍ）"), std::string::npos)
        << prompts;
    EXPECT_NE(prompts.find("3 本目の道路（幅 12.00 ｍ，後退 2.00 ｍ）"), std::string::npos)
        << prompts;

    // A width of 0 in the list ends the picking there.
    w.form.Edit55.text = "6, 0";
    ASSERT_EQ(w.Run({{15000, 100, 0}, {29900, 10000, 0}}), CommandOutcome::Ran);
    ASSERT_TRUE(w.form.LastSkyComparison);
    EXPECT_EQ(w.form.LastSkyComparison->Site.roads.size(), 1u);
}

// A figure typed replaces the zone group's (lengths in metres); a blank field keeps it; a figure
// out of range, not a number, or of a limit the zone group does not have is refused before the
// user is asked for the site, and nothing is drawn.
TEST(SkyCompareCommand, TypedFiguresReplaceTheZoneGroupsOrAreRefused) {
    SiteWindow w;
    w.form.ComboBox3.itemIndex = 2;  // residential: road 1.25, adjacent 20 m + 1.25, no north
    w.form.Edit58.text = "1.5";
    w.form.Edit59.text = "31";
    w.form.Edit62.text = " ";
    ASSERT_EQ(w.Run({{15000, 100, 0}}), CommandOutcome::Ran);
    ASSERT_TRUE(w.Messages().empty()) << w.Messages().front();
    ASSERT_TRUE(w.form.LastSkyComparison);
    const sky::SlantRules &rules = w.form.LastSkyComparison->Rules;
    EXPECT_DOUBLE_EQ(rules.roadSlope, 1.5);
    EXPECT_DOUBLE_EQ(rules.adjacentRise, 31000.0);
    EXPECT_DOUBLE_EQ(rules.adjacentSlope, 1.25);
    EXPECT_DOUBLE_EQ(rules.adjacentSpacing, 8000.0);

    struct Case {
        const char *field, *text, *said;
    };
    const Case cases[] = {
        {"Edit58", "0", "道路斜線の勾配は0 より大きく 100 以下"},
        {"Edit62", "0.05", "隣地斜線の測定点の間隔は0.1 以上 1000 以下"},
        {"Edit61", "abc", "隣地斜線の測定線"},
        {"Edit63", "10", "住居系には北側斜線がありません"},
    };
    for (const Case &c : cases) {
        SiteWindow v;
        v.form.ComboBox3.itemIndex = 2;
        v.form.Edit(c.field).text = c.text;
        const std::size_t before = v.drawing().ModelSpace().size();
        v.Run();
        ASSERT_EQ(v.Messages().size(), 1u) << c.field;
        EXPECT_NE(v.Messages()[0].find(c.said), std::string::npos) << v.Messages()[0];
        EXPECT_EQ(v.input.Remaining(), 2u) << c.field;  // neither the site nor a road asked for
        EXPECT_EQ(v.drawing().ModelSpace().size(), before) << c.field;
        EXPECT_FALSE(v.form.LastSkyComparison) << c.field;
    }
}

}  // namespace
}  // namespace pimu::app::testing
