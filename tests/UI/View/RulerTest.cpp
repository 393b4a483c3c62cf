// The ruler view: its hairline lengths, the scale's ends from the ruled
// view, which hairlines are drawn and exported (the visible window's edges
// count as inside, fine steps are never exported), label boxes beside the
// ruled view, and the routing hint.
#include "ViewRenderSupport.h"

#include "UI/Controls/Meters/Ruler.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;

namespace {

// Loads the RulerView.xml tree, runs two frames and looks up a left ruler, a top ruler and the
// meter they rule. Tests then change an attribute, a field or a placement, let the rulers update
// through a frame or a direct updateRuler() call, and compare the results with the meter's last
// area and clip rectangles. Those results are the scale, the integer points in rulerDrawMap, the
// exported positions and the label boxes. GoogleTest builds a new fixture for each test, so
// changes don't carry over. A fatal failure in SetUp skips the test body, so tests may use the
// three pointers unchecked.
struct RulerTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(tree.loadError, "");
        ASSERT_EQ(tree.frame(), "");
        ASSERT_EQ(tree.frame(), "");
        left = dynamic_cast<CRuler*>(tree.find("ui.main.left"));
        top = dynamic_cast<CRuler*>(tree.find("ui.main.top"));
        meter = tree.view("ui.main.meter");
        ASSERT_NE(left, nullptr);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(meter, nullptr);
    }
    std::vector<double> exported(CRuler* r)
    {
        CInlineArray<double, 8> out;
        r->getHairlinePositions(out);
        return std::vector<double>(out.begin(), out.end());
    }
    // Owns the loaded objects. The pointers below are looked up by path in SetUp and are good only
    // while the tree and those views live.
    daxtest::RenderTree tree{"RulerView.xml"};
    CRuler* left = nullptr;
    CRuler* top = nullptr;
    CView* meter = nullptr;
};

TEST_F(RulerTest, HairlineLengthsNeedFourItems)
{
    // One item too few, one too many, and none at all.
    for (const char* lengths : {"4 5 6", "4 5 6 8 9", ""}) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "hairline-lengths").setFromText(lengths);
        attrMapFindOrInsertCStr(attrs, "placement").setFromText("right");
        CObject* made = nullptr;
        const std::string e =
            daxtest::takeText(tree.main->createChild(made, "ui:ruler", "bad", false, &attrs, nullptr));
        EXPECT_NE(e.find("Invalid 'hairline-lengths' value."), std::string::npos) << lengths << ": " << e;
        // A failed creation may still hand back an object. Destroying it keeps the next round from
        // meeting a leftover child named "bad".
        if (made)
            made->destroy();
    }
    // The refused rulers leave the existing one with its own lengths, 4 for the first level and 8
    // for the last.
    EXPECT_EQ(left->hairlineLengths[0], 4);
    EXPECT_EQ(left->hairlineLengths[3], 8);
}

TEST_F(RulerTest, TheScaleFollowsTheRuledView)
{
    const ViewRect total = meter->lastAreaRect;
    ASSERT_GT(total.height, 0.0);
    EXPECT_TRUE(left->isVertical);
    EXPECT_EQ(left->scale.pos0, 0.0);
    // The scale ends on the last pixel row, not one past it: a height of 100 would give positions
    // 0 to 99. On a vertical ruler pos0 belongs to the maximum, so 6 stands at the top and -60 at
    // the bottom.
    EXPECT_EQ(left->scale.pos1, total.height - 1.0);
    EXPECT_EQ(left->scale.minValue, -60.0);
    EXPECT_EQ(left->scale.maxValue, 6.0);
    // A top ruler has its maximum at the right end.
    EXPECT_FALSE(top->isVertical);
    EXPECT_EQ(top->scale.pos0, total.width - 1.0);
    EXPECT_EQ(top->scale.pos1, 0.0);
    // Every drawn point stands on the ruled view's edge at the ruler's side.
    for (const auto& level : left->rulerDrawMap)
        for (const RulerPoint& p : level)
            EXPECT_EQ(p.x, int32_t(total.x));
    for (const auto& level : top->rulerDrawMap)
        for (const RulerPoint& p : level)
            EXPECT_EQ(p.y, int32_t(total.y));
    // Without labels the top ruler's label area has no text.
    EXPECT_EQ(top->scale.labelCount(), 0);
}

TEST_F(RulerTest, FineHairlinesAreDrawnButNotExported)
{
    const std::vector<double> out = exported(left);
    ASSERT_FALSE(out.empty());
    // Scale positions count from the ruled view's edge while exported ones include that view's
    // offset, so the origin has to be added before comparing.
    const double origin = meter->lastAreaRect.y;
    int32_t drawn = 0;
    for (const auto& level : left->rulerDrawMap)
        drawn += level.count;
    // Level 0 holds the fine hairlines. It must not be empty, or the count below would match even
    // if fine hairlines were exported.
    EXPECT_GT(left->rulerDrawMap[0].count, 0);
    EXPECT_EQ(int32_t(out.size()), drawn - left->rulerDrawMap[0].count);
    // Levels come out in ascending order: the level-3 ends and zero last.
    EXPECT_EQ(out.back(), left->scale.tickLevels[3][2].position + origin);
}

TEST_F(RulerTest, ATickOnTheVisibleEdgeIsInsideAndOnePixelBeyondIsNot)
{
    const ViewRect visible = meter->lastClipRect;
    const ViewRect total = meter->lastAreaRect;
    // With both rectangles starting at the same y, the visible height is also the scale position
    // of the visible bottom edge.
    ASSERT_EQ(visible.y, total.y);
    struct Case {
        double pos1;
        bool inside;
    } cases[] = {{visible.height, true}, {visible.height + 1.0, false}};
    // For a visible height of 100, a tick at 100 still counts as inside and one at 101 does not.
    for (const Case& c : cases) {
        // Makes the update work with the ends set here. Otherwise it would take them from the
        // meter again, whose last position is its height less one.
        left->isPosExternal = true;
        left->scale.pos0 = 0.0;
        left->scale.pos1 = c.pos1;
        ASSERT_EQ(daxtest::takeText(left->updateRuler()), "");
        bool found = false;
        for (double a : exported(left))
            found = found || a == total.y + c.pos1;
        EXPECT_EQ(found, c.inside) << c.pos1;
        bool drawn = false;
        // Draw points are whole pixels, so the expected position is truncated the same way, while
        // the export above is compared as a double.
        for (const RulerPoint& p : left->rulerDrawMap[3])
            drawn = drawn || p.y == int32_t(total.y + c.pos1);
        EXPECT_EQ(drawn, c.inside) << c.pos1;
    }
}

TEST_F(RulerTest, LabelsStandBesideTheRuledView)
{
    auto* area = dynamic_cast<CRulerArea*>(tree.find("ui.main.left.label-area"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->records.count, left->scale.labelCount());
    ASSERT_GE(area->records.count, 3);
    const ViewRect total = meter->lastAreaRect;
    // Left of the edge by label shift plus ruler size, centred on the tick.
    EXPECT_EQ(area->records[0]->text, CString("6"));
    // The ruler size is 10, which leaves 3 of the 13 for the label shift.
    EXPECT_EQ(area->records[0]->boxX, total.x - 13.0);
    // The maximum's tick is at position 0. A box 13 high that starts 6 above it has six rows on
    // either side of the tick's row.
    EXPECT_EQ(area->records[0]->boxY, total.y - 6.0);
    EXPECT_EQ(area->records[0]->boxWidth, 10.0);
    EXPECT_EQ(area->records[0]->boxHeight, 13.0);
    EXPECT_EQ(area->records[1]->text, CString("-60"));
}

TEST_F(RulerTest, TheRulerTakesItsThicknessAndItsLabelAreaCoversTheLabels)
{
    // "ruler-size" 10 overrides the definitions' 30 and 20 pixels.
    EXPECT_EQ(left->lastAreaRect.width, 10.0);
    EXPECT_EQ(top->lastAreaRect.height, 10.0);
    auto* area = dynamic_cast<CRulerArea*>(tree.find("ui.main.left.label-area"));
    ASSERT_NE(area, nullptr);
    // The bounds start inverted so that the first box with text replaces them. If no label has
    // text they stay inverted and the assertion after the loop fails.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const RulerLabelRecord* r : area->records) {
        if (r->text.isEmpty())
            continue;
        x0 = std::fmin(x0, r->boxX);
        y0 = std::fmin(y0, r->boxY);
        x1 = std::fmax(x1, r->boxX + r->boxWidth);
        y1 = std::fmax(y1, r->boxY + r->boxHeight);
    }
    ASSERT_LT(x0, x1);
    EXPECT_EQ(area->lastAreaRect.x, x0);
    EXPECT_EQ(area->lastAreaRect.y, y0);
    EXPECT_EQ(area->lastAreaRect.width, x1 - x0);
    EXPECT_EQ(area->lastAreaRect.height, y1 - y0);
    // Without labels the area shrinks to nothing.
    auto* topArea = dynamic_cast<CRulerArea*>(tree.find("ui.main.top.label-area"));
    ASSERT_NE(topArea, nullptr);
    EXPECT_EQ(topArea->lastAreaRect.width, 0.0);
    EXPECT_EQ(topArea->lastAreaRect.height, 0.0);
}

TEST_F(RulerTest, SizesSetByAnythingElseAreSetAgainOnTheNextUpdate)
{
    // Updates whose inputs hold keep the placements the ruler gave; a
    // placement changed from outside meanwhile is the ruler's again after
    // its next update.
    auto* leftArea = dynamic_cast<CRulerArea*>(tree.find("ui.main.left.label-area"));
    auto* topArea = dynamic_cast<CRulerArea*>(tree.find("ui.main.top.label-area"));
    ASSERT_NE(leftArea, nullptr);
    ASSERT_NE(topArea, nullptr);
    // Taken before anything is disturbed, as the reference for the restored label area.
    const ViewRect labels = leftArea->lastAreaRect;
    ASSERT_GT(labels.width, 0.0);

    top->area->setHeight(40.0);
    topArea->area->setWidth(50.0);
    topArea->area->setHeight(50.0);
    leftArea->area->setOuterBorderLeft(0.0);
    leftArea->area->setWidth(labels.width + 7.0);
    // Lets the foreign sizes go through a layout before the rulers are asked to update.
    ASSERT_EQ(tree.frame(), "");
    left->requestUpdate();
    top->requestUpdate();
    ASSERT_EQ(tree.frame(), "");
    ASSERT_EQ(tree.frame(), "");
    EXPECT_EQ(top->lastAreaRect.height, 10.0);
    EXPECT_EQ(topArea->lastAreaRect.width, 0.0);
    EXPECT_EQ(topArea->lastAreaRect.height, 0.0);
    EXPECT_EQ(leftArea->lastAreaRect.x, labels.x);
    EXPECT_EQ(leftArea->lastAreaRect.width, labels.width);
    EXPECT_EQ(leftArea->lastAreaRect.height, labels.height);

    // A new thickness is taken at once.
    left->rulerSize = 12.0;
    // The field was written directly, not through setAttribute(), so the test requests the update
    // itself.
    left->requestUpdate();
    ASSERT_EQ(tree.frame(), "");
    ASSERT_EQ(tree.frame(), "");
    EXPECT_EQ(left->lastAreaRect.width, 12.0);
}

TEST_F(RulerTest, TheSteppingUIParamHoldsWhileItIsValidAndNotEmpty)
{
    auto* param = dynamic_cast<CUIParam*>(tree.find("ui.main.left.ui-param-ruler-stepping"));
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(left->scale.stepping.count, 3);
    struct Case {
        const char* text;
        int32_t entries;
        double coarse;
    } cases[] = {{"2/4/12", 1, 12.0}, {"1/2/3/4", 3, 3.0}, {"5/10", 1, 10.0}, {"", 3, 3.0}};
    // Two or three numbers make one valid entry whose last number is the coarse step. Four numbers
    // are invalid and an empty text is no value; both bring back the ruler's own three entries
    // with coarse step 3. Each of these follows a valid text, which shows that the previous
    // parameter value is not kept.
    for (const Case& c : cases) {
        ASSERT_EQ(daxtest::takeText(param->setAttribute(CString("shared-attribute-value"), CString(c.text), true)),
                  "");
        ASSERT_EQ(tree.frame(), "");
        ASSERT_EQ(left->scale.stepping.count, c.entries) << c.text;
        EXPECT_EQ(left->scale.stepping[0].absolute[kRulerCoarseStep], c.coarse) << c.text;
    }
    // The coarse hairlines of "2/4/12" stand at -12, -24, -36 and -48 dB.
    ASSERT_EQ(daxtest::takeText(param->setAttribute(CString("shared-attribute-value"), CString("2/4/12"), true)),
              "");
    ASSERT_EQ(tree.frame(), "");
    // The multiples 0 and -60 are missing here because zero and the scale's ends belong to level
    // 3.
    ASSERT_EQ(left->scale.tickLevels[2].count, 4);
    EXPECT_DOUBLE_EQ(left->scale.tickLevels[2][0].position, rulerValueToPosition(left->scale, false, true, -12.0));
}

// The ui-param that labels a line-count scale is the one the attribute
// names now: a name set later, or changed, is followed; a name of an object
// that is no ui-param finds none.
TEST_F(RulerTest, TheLineCountUIParamIsTheOneTheAttributeNamesNow)
{
    auto* param = dynamic_cast<CUIParam*>(tree.find("ui.main.left.ui-param-ruler-stepping"));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(top->scale.lineCountParam, nullptr);
    struct Case {
        const char* name;
        CUIParam* expected;
    } cases[] = {{"ui.main.left.ui-param-ruler-stepping", param}, {"ui.range", nullptr},
        {"ui.main.left.ui-param-ruler-stepping", param}, {"", nullptr}};
    // The first name comes back after "ui.range", so the parameter must be found again after a
    // miss. Setting a name that finds no ui-param is no error; the pointer just becomes null.
    for (const Case& c : cases) {
        ASSERT_EQ(daxtest::takeText(top->setAttribute(CString("line-count-ui-param"), CString(c.name), true)), "");
        ASSERT_EQ(tree.frame(), "");
        EXPECT_EQ(top->scale.lineCountParam, c.expected) << c.name;
    }
}

TEST_F(RulerTest, TheHintListsTheRoutingLabels)
{
    EXPECT_EQ(left->getAttrString("hint"), CString("Channels on the level meter: N/A"));
    auto* routing = dynamic_cast<CValueList*>(tree.find("ui.routing"));
    ASSERT_NE(routing, nullptr);
    CStringList values;
    strListAddCStr(values, "In 1");
    strListAddCStr(values, "In 2");
    ASSERT_EQ(daxtest::takeText(routing->setValues(values)), "");
    // No frame runs after setValues(), so the new labels must show in the hint without one.
    EXPECT_EQ(left->getAttrString("hint"), CString("Channels on the level meter: In 1, In 2"));
}

TEST_F(RulerTest, ABadSteppingOrLabelFormatIsRefusedOrReplaced)
{
    EXPECT_NE(daxtest::takeText(left->setAttribute(CString("ruler-stepping"), CString("1/2/3/4"), true))
                  .find("Invalid ruler-stepping format."),
              std::string::npos);
    // Unlike a bad stepping, a bad label format reports no error and gives way to "%.0f". In
    // printf terms %s and %n expect pointers, which a numeric label value cannot supply.
    EXPECT_EQ(daxtest::takeText(left->setAttribute(CString("label-format"), CString("%s%n"), true)), "");
    EXPECT_EQ(left->scale.labelFormat, CString("%.0f"));
    // Plain text around a single number conversion is accepted and kept as it is.
    EXPECT_EQ(daxtest::takeText(left->setAttribute(CString("label-format"), CString("%.1f dB"), true)), "");
    EXPECT_EQ(left->scale.labelFormat, CString("%.1f dB"));
}

} // namespace
