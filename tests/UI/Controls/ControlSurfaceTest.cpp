// The control surface over real UI parameters: a product instance joined to
// the editor (Surface.xml) through the command channel, a band layer on the
// band filters' parameters (frequency, gain, bandwidth, type, count) and a
// simple-xy layer on the second harmonic's curve; the model and its layers,
// the point records following the parameters, the selection, the mapping,
// and the drawing through the window renderer on the headless back end.
#include "ControlSurfaceTestSupport.h"

#include "UI/Lists/ListsTestSupport.h"
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"
#include "support/WritePng.h"

#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParamCollector.h"
#include "Core/Text/StringUtils.h"
#include "Other/ParamInterfaceConnector.h"
#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Controls/ControlSurface/ControlSurfaceLayer.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace dax;
using daxtest::ControlsTree;
using daxtest::ViewAttrs;

namespace {

using cstest::SurfaceFixture;

} // namespace

// Builds surfaces and layers from attributes and checks the records that result: the add-band
// table, points spread by a layer, points taken from child objects, the binding of parameters by
// name, and the refusal of a wrong parent. The later parts look at the layers created here, so the
// surface and its layer indices have to stay alive to the end.
TEST(ControlSurface, ConfigurationAndLayerDefinitions)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView(
        {{"add-band-auto-types", "0,100,5,  100,7000,1,  7000,96000,6"}, {"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(s, nullptr) << f.error;
    ASSERT_EQ(s->autoBandTypes.count, 3);
    // The attribute lists each triple as from, to, type, while these rows are type, from, to:
    // "0,100,5" becomes {5, 0, 100}. Spaces after the commas in the attribute do no harm.
    const int32_t expected[3][3] = {{5, 0, 100}, {1, 100, 7000}, {6, 7000, 96000}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->autoBandTypes[i].type, expected[i][0]);
        EXPECT_EQ(s->autoBandTypes[i].fromHz, expected[i][1]);
        EXPECT_EQ(s->autoBandTypes[i].toHz, expected[i][2]);
    }
    EXPECT_TRUE(s->freehandAllowed) << "simple-xy mode allows freehand drawing";
    // A triple counts once it is whole: "0,100" lacks its type and gives 0 entries, and "1,2,3,4"
    // gives one, with the 4 dropped.
    const struct {
        const char* list;
        int32_t count;
    } lists[] = {{"0,100", 0}, {"1,2,3,4", 1}, {"", 0}};
    for (const auto& c : lists) {
        s->setAttribute(CString("add-band-auto-types"), CString(c.list), true);
        s->readConfiguration();
        EXPECT_EQ(s->autoBandTypes.count, c.count) << c.list;
    }
    // The order of the cases above matters. These numbers come from "1,2,3,4"; the empty list that
    // followed set the count to 0 and left the entry in slot 0 as it was.
    EXPECT_EQ(s->autoBandTypes[0].fromHz, 1);
    EXPECT_EQ(s->autoBandTypes[0].toHz, 2);
    EXPECT_EQ(s->autoBandTypes[0].type, 3);

    // point-count 3, balanced and vertical: spread along x; base "A".
    auto* layer = dynamic_cast<CControlSurfaceLayer*>(f.add(s, "ui:control-surface-layer", "spread",
        {{"point-count", "3"}, {"is-balanced", "true"}, {"is-vertical", "true"}, {"base-point-num", "A"}}));
    ASSERT_NE(layer, nullptr) << f.error;
    // The surface keeps the data of a layer under its layerIndex. The layer object and this record
    // are separate, and the checks below read the record.
    SurfaceLayerData* r = s->layerAt(layer->layerIndex);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pointCount, 3);
    // Three points over the whole width sit at i / (3 - 1), so the first and the last touch the
    // edges.
    const double xs[3] = {0.0, 0.5, 1.0};
    s->maxPointNumberShown = 10;
    s->maxPointNumberShownGroups = 10;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(r->points[i]->posX, xs[i]);
        EXPECT_DOUBLE_EQ(r->points[i]->posY, 0.0);
        EXPECT_EQ(r->points[i]->labelBase, 'A');
    }

    // cs-point children: colour -1 takes the layer's, none is 0, anchors.
    auto* points = dynamic_cast<CControlSurfaceLayer*>(
        f.add(s, "ui:control-surface-layer", "points", {{"color", "2"}, {"kind", "anchor"}}));
    ASSERT_NE(points, nullptr);
    // Point "a" names no kind and takes the layer's anchor kind, while "b" names its own and ends
    // with kind 0 in spite of the layer. The colours differ in the same way: -1 resolves to the
    // layer's 2, and leaving the attribute out gives 0.
    f.add(points, "ui:cs-point", "a", {{"color", "-1"}, {"x", "0.25"}, {"y", "0.75"}});
    f.add(points, "ui:cs-point", "b", {{"kind", "point"}});
    // The children become point records here, so this has to run after the last of them was added.
    ASSERT_EQ(daxtest::takeText(points->buildPoints()), "");
    // Fetched anew, since r still points to the record of the "spread" layer.
    r = s->layerAt(points->layerIndex);
    ASSERT_EQ(r->pointCount, 2);
    EXPECT_EQ(r->points[0]->colorIndex, 2);
    EXPECT_EQ(r->points[0]->kind, kPointKindAnchor);
    EXPECT_DOUBLE_EQ(r->points[0]->posX, 0.25);
    EXPECT_DOUBLE_EQ(r->points[0]->rawPosY, 0.75);
    EXPECT_EQ(r->points[1]->colorIndex, 0);
    EXPECT_EQ(r->points[1]->kind, 0);

    // A second "ui-param-x" replaces the first; unknown names are ignored.
    CUIParam* first = nullptr;
    CUIParam* second = nullptr;
    CUIParam* stray = nullptr;
    f.addView<CUIParam>(points, "ui:ui-param", "ui-param-x", {}, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r->param(LayerParam::kX), first);
    f.addView<CUIParam>(points, "ui:ui-param", "ui-param-x", {}, &second);
    ASSERT_NE(second, nullptr);
    // The second view asks for a name that is taken and gets the suffix "#1". It still lands in
    // the x slot, so the binding must not depend on the exact final name.
    EXPECT_EQ(daxtest::str(second->getShortName()), "ui-param-x#1");
    EXPECT_EQ(r->param(LayerParam::kX), second);
    // The view itself is created, as the check for null shows. It just ends up in none of the
    // layer's parameter slots.
    f.addView<CUIParam>(points, "ui:ui-param", "ui-param-z", {}, &stray);
    ASSERT_NE(stray, nullptr);
    for (CUIParam* p : r->params)
        EXPECT_NE(p, stray);

    // A layer whose parent is not a surface: the cast error, nothing registered.
    const int32_t before = s->layers.count;
    // The parent is "ui", which is no surface. The count taken before is compared afterwards to
    // show that a failed creation leaves no half-registered layer behind.
    CObject* other = nullptr;
    const std::string failed = f.addView<CObject>(f.find("ui"), "ui:control-surface-layer", "stray", {}, &other);
    EXPECT_NE(failed.find("Incompatible type"), std::string::npos) << failed;
    EXPECT_EQ(s->layers.count, before);
}

// A label is the layer's base character moved on by the point's index, as one code point. It is
// not a decimal number: base "1" with index 9 gives ":", the character nine places after "1", and
// not "10".
TEST(ControlSurface, PointNumberLabelsKeepTheWholeCodePoint)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView({{"max-point-number-shown", "16"}, {"max-point-number-shown-groups", "8"}});
    ASSERT_NE(s, nullptr);
    // The third case is the one that needs whole code points. The two bytes ce b1 are U+03B1, and
    // one further is U+03B2, encoded as ce b2. Taking only the first byte as the base would give
    // another character.
    const struct {
        const char* base;
        int32_t point;
        const char* text;
    } cases[] = {{"1", 9, ":"}, {"A", 2, "C"}, {"\xce\xb1", 1, "\xce\xb2"}};
    int n = 0;
    for (const auto& c : cases) {
        // The running number keeps the layers' names apart. Each has 12 points, so the highest
        // index used, 9, exists.
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(
            f.add(s, "ui:control-surface-layer", ("l" + std::to_string(n++)).c_str(), {{"point-count", "12"}}));
        ASSERT_NE(layer, nullptr);
        CString base;
        strAssignUtf8Len(base, c.base, int32_t(strlen(c.base)));
        ASSERT_EQ(daxtest::takeText(layer->setAttribute(CString("base-point-num"), base, true)), "");
        CUIParam* x = nullptr;
        f.addView<CUIParam>(layer, "ui:ui-param", "ui-param-x", {}, &x);
        const CString text = s->getPointNumberText({layer->layerIndex, c.point});
        CString expected;
        strAssignUtf8Len(expected, c.text, int32_t(strlen(c.text)));
        // Exactly one character is expected, which also rules out a label left as separate UTF-8
        // bytes.
        ASSERT_EQ(text.length(), 1) << c.base;
        EXPECT_EQ(uint32_t(text.charAt(0)), uint32_t(expected.charAt(0))) << c.base;
    }
    // A sweep's point has no number, nor has a point past the numbers shown.
    s->sweep.sweepPoints.findOrInsert(0)->value = {0, 9};
    // The pair was put into the sweep's points on the line before, and that alone empties its
    // label, although 9 is below the limit of 16.
    EXPECT_TRUE(s->getPointNumberText({0, 9}).isEmpty());
    EXPECT_FALSE(s->getPointNumberText({1, 10}).isEmpty());
    // The limit is exclusive: index 10 has a label while the limit is 16 and has none once it is
    // 10. The separate limit for groups, 8 here, did not hide it on this layer.
    s->maxPointNumberShown = 10;
    EXPECT_TRUE(s->getPointNumberText({1, 10}).isEmpty());
}

// Checks both directions between a parameter's normalized value and a position on the axis. The
// first argument chooses the axis, true for y and false for x. Value and position differ when the
// axis shows just a part of the parameter's range, as the gain axis does.
TEST(ControlSurface, MappingThroughTheLayersRanges)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr) << f.error;
    const int32_t l = layer->layerIndex;
    // Log 20..20000 over a parameter of 20..20000 Hz: the identity.
    for (double v : {0.0, 0.25, 0.5, 1.0})
        EXPECT_NEAR(s->valueToPosition(false, l, v), v, 1e-12) << v;
    // A -12..12 axis over a -24..24 parameter: 0 dB in the middle, 12 dB at
    // the top.
    EXPECT_NEAR(s->valueToPosition(true, l, 0.5), 0.5, 1e-12);
    // 0.75 of -24..24 is 12 dB, and (12 + 12) / 24 on the axis is 1.0.
    EXPECT_NEAR(s->valueToPosition(true, l, 0.75), 1.0, 1e-12);
    // The list goes past the ends of the gain axis on purpose. 0.1 is -19.2 dB, which lies at
    // position -0.3, and 0.9 lies at 1.3. Both have to come back unchanged, so the straight
    // mapping must not clamp.
    for (double v : {0.0, 0.1, 0.37, 0.6, 0.9, 1.0}) {
        EXPECT_NEAR(s->positionToValue(true, l, s->valueToPosition(true, l, v)), v, 1e-12) << v;
        EXPECT_NEAR(s->positionToValue(false, l, s->valueToPosition(false, l, v)), v, 1e-12) << v;
    }
    // Power 2: the middle of the axis is 0.25, below its bottom nothing.
    auto* gain = f.get<CMinMax>("ui.range-gain");
    // The range object is changed after the layer was set up and nothing is refreshed, so the
    // mapping has to read the scale from the range at each call.
    ASSERT_EQ(daxtest::takeText(gain->setAttrDouble("scale-power", 2.0, true)), "");
    // 0.5 is 0 dB, the middle of the axis, and 0.5 squared is 0.25.
    EXPECT_NEAR(s->valueToPosition(true, l, 0.5), 0.25, 1e-12);
    // 0.1 lies at -0.3 before the power is applied. Squaring alone would turn that into +0.09 and
    // put the point back on the axis, so values below the bottom are held at 0.
    EXPECT_EQ(s->valueToPosition(true, l, 0.1), 0.0);
    // Without ranges the value passes through.
    EXPECT_EQ(s->valueToPosition(true, 7, 0.3), 0.3);
}

// Writes parameters and reads the layer's point records: first whole sets of bands, then a change
// of two elements, then the selection parameter. Positions are fractions of the axis, so expected
// values come from the ranges 20..20000 Hz and -12..12 dB.
TEST(ControlSurface, PointsFollowTheParameters)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr) << f.error;
    // A row is frequency in Hz, gain in dB, bandwidth and type. A type of 0 stands for a band that
    // is off.
    f.setBands({{100, 0, 1, 1}, {1000, 6, 1, 1}});
    SurfaceLayerData* r = s->layerAt(layer->layerIndex);
    ASSERT_EQ(r->pointCount, 2);
    // 100 Hz on the log axis is ln(100 / 20) / ln(20000 / 20), about 0.233. The gain of 6 dB below
    // is (6 + 12) / 24 = 0.75.
    EXPECT_NEAR(r->points[0]->posX, std::log(5.0) / std::log(1000.0), 1e-9);
    EXPECT_NEAR(r->points[1]->posY, 0.75, 1e-9);

    // Growing to 4 reads points 2 and 3; shrinking keeps the records.
    f.setBands({{100, 0, 1, 1}, {1000, 6, 1, 1}, {2000, -6, 1, 1}, {20000, 12, 1, 0}});
    ASSERT_EQ(r->pointCount, 4);
    EXPECT_NEAR(r->points[2]->posY, 0.25, 1e-9);
    EXPECT_NEAR(r->points[3]->posX, 1.0, 1e-9);
    EXPECT_EQ(r->points[3]->filterMode, 0);
    f.setValue("count", 1.0);
    // pointCount is the number of live points and can be lower than points.count, as the next
    // check shows. Code that walks the points has to stop at pointCount, or it would meet records
    // of bands that are gone.
    EXPECT_EQ(r->pointCount, 1);
    EXPECT_GE(r->points.count, 4) << "shrinking keeps the point records";

    // A change of elements 3 and 4 of y re-reads those points only.
    r->pointCount = 5;
    // -1 marks a record as not read again. No gain can produce it: the parameter's lowest value,
    // -24 dB, lies at (-24 + 12) / 24 = -0.5.
    for (int i = 0; i < 5; ++i)
        r->pointAt(i)->posY = -1.0;
    CUIParam* y = r->param(LayerParam::kY);
    // The last two arguments are the first element changed and the number of elements, so 3 and 2
    // cover points 3 and 4.
    ASSERT_EQ(daxtest::takeText(s->onLayerParamChanged(layer->layerIndex, y, 3, 2)), "");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r->points[i]->posY == -1.0, i < 3) << i;

    // The selection parameter: 3 on this layer focuses point 2 at the next
    // drawing pass; 0 takes the focus away on that layer only.
    ASSERT_EQ(daxtest::takeText(s->onLayerParamChanged(layer->layerIndex, y, 0, 0)), "");
    CUIParam* sel = r->param(LayerParam::kSel);
    ASSERT_NE(sel, nullptr);
    UIParamValue v;
    // The parameter counts from 1 and keeps 0 for "no band", while point indices count from 0. The
    // value 3 therefore means point 2.
    v.values[0] = 3;
    sel->setValue(0, -1, v);
    // Delivers the parameter change. It leaves the focus pending; focusedPoint moves in
    // applyPendingFocus, so a check of focusedPoint right after the pump would come too early.
    f.pump();
    EXPECT_EQ(s->pendingFocus, (PointPair {layer->layerIndex, 2}));
    s->currentSelection->applyPendingFocus();
    EXPECT_EQ(s->focusedPoint, (PointPair {layer->layerIndex, 2}));
    // This attribute counts from 0 like the point indices, and shows -1 when nothing is focused.
    EXPECT_EQ(s->getAttrInt("curpos-band-sel"), 2);
    v.values[0] = 0;
    sel->setValue(0, -1, v);
    f.pump();
    EXPECT_EQ(s->focusedPoint, PointPair());
    EXPECT_EQ(s->getAttrInt("curpos-band-sel"), -1);
}

// Runs one selection object through adding, stepping, picking by pixel and switching between group
// keys. The parts share the same five bands and markers, and each clears or sets the selection and
// focus it starts from where that matters.
TEST(ControlSurface, SelectionAndSelectedIndices)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr);
    f.setBands({{100, 0, 1, 1}, {300, 0, 1, 1}, {1000, 0, 1, 1}, {3000, 0, 1, 1}, {6000, 0, 1, 0}});
    // The frame lays out the markers and segment lines. The picks further down take their pixels
    // from them, so they need a frame first.
    EXPECT_EQ(f.frame(), "");
    const int32_t l = layer->layerIndex;
    SurfaceLayerData* r = s->layerAt(l);
    CControlSurfaceSelection* sel = s->currentSelection;
    ASSERT_NE(sel, nullptr);
    CUIParam* y = r->param(LayerParam::kY);
    CUIParam* x = r->param(LayerParam::kX);
    // Nothing selected: every element counts as selected.
    EXPECT_TRUE(s->isPointSelected(x, 3));
    // Added twice on purpose: the selection is a set, and a repeated point must not raise the
    // count.
    sel->addPoint({l, 1}, false);
    sel->addPoint({l, 1}, false);
    EXPECT_EQ(sel->selectedPoints.count(), 1);
    EXPECT_TRUE(s->isPointSelected(y, 1));
    EXPECT_FALSE(s->isPointSelected(y, 2));
    // Point 1 is selected and yet the answer for x is false, where y gives true. With an empty
    // selection x had answered true for any element asked, so the two parameters differ as soon as
    // something is selected.
    EXPECT_FALSE(s->isPointSelected(x, 1));

    // updateSelectedIndices: {1, 3} unchanged; after 1 goes, {3} and {1, 3}.
    sel->addPoint({l, 3}, false);
    // The caller passes in the list it knew last. The call returns true when the selection
    // differs, with the new list in current and the old one in previous; an unchanged selection
    // returns false.
    CInlineArray<int32_t> current, previous;
    current.append(1);
    current.append(3);
    EXPECT_FALSE(s->updateSelectedIndices(3, current, previous));
    sel->removePoint({l, 1});
    // After point 1 is removed, current goes from {1, 3} to {3}, and previous receives {1, 3}.
    EXPECT_TRUE(s->updateSelectedIndices(3, current, previous));
    ASSERT_EQ(current.count, 1);
    EXPECT_EQ(current[0], 3);
    ASSERT_EQ(previous.count, 2);
    EXPECT_EQ(previous[0], 1);
    // A band that is off is not listed.
    sel->addPoint({l, 4}, false);
    // Point 4 is the band with type 0. Although it was just added to the selection, the list is
    // still {3}, so nothing counts as changed.
    EXPECT_FALSE(s->updateSelectedIndices(-1, current, previous));

    // Stepping wraps; without a focus it starts at point 0.
    sel->clear(false);
    // Clearing the selection leaves the question of the focus open, so it is reset by hand;
    // stepping starts from the focus.
    s->focusedPoint = PointPair();
    sel->selectAdjacent(+1);
    EXPECT_TRUE(sel->selectedPoints.contains({l, 0}));
    s->focusedPoint = {l, 4};
    sel->selectAdjacent(+1);
    EXPECT_TRUE(sel->selectedPoints.contains({l, 0})) << "past the rightmost marker";
    s->focusedPoint = {l, 0};
    sel->selectAdjacent(-1);
    // Stepping back from the leftmost point wraps to point 4. That band is off, so stepping
    // reaches bands that updateSelectedIndices leaves out.
    EXPECT_TRUE(sel->selectedPoints.contains({l, 4}));

    // An invalid focus: "curpos-band-sel" -1.
    ASSERT_EQ(daxtest::takeText(sel->setFocusedPoint({l, 9}, true)), "");
    // Index 9 is beyond the five bands. The call reports no error and ends with no focus at all,
    // so a stale index cannot stay focused.
    EXPECT_EQ(s->getAttrInt("curpos-band-sel"), -1);
    EXPECT_EQ(s->focusedPoint, PointPair());

    // A toggled pick of the focused point clears the selection parameter.
    const PointMarker* m2 = nullptr;
    // Looked up by layer and point, so the test does not rely on the markers having the order of
    // the points.
    for (int32_t i = 0; i < s->pointMarkers.count; ++i)
        if (s->pointMarkers[i]->pair() == (PointPair {l, 2}))
            m2 = s->pointMarkers[i];
    ASSERT_NE(m2, nullptr);
    // The first argument makes the pick a toggle; with false the point under the pixel is
    // selected. The pick also writes the selection parameter, which holds 3 for point 2.
    sel->pickAt(false, true, true, m2->x, m2->y);
    EXPECT_TRUE(sel->selectedPoints.contains({l, 2}));
    EXPECT_EQ(r->param(LayerParam::kSel)->getValue(0, -1).values[0], 3.0);
    // No pump has run since the pick, so the focus is set directly before the toggled pick, which
    // has to hit the focused point.
    ASSERT_EQ(daxtest::takeText(sel->setFocusedPoint({l, 2}, true)), "");
    sel->pickAt(true, true, true, m2->x, m2->y);
    EXPECT_FALSE(sel->selectedPoints.contains({l, 2}));
    EXPECT_EQ(r->param(LayerParam::kSel)->getValue(0, -1).values[0], 0.0) << "the published band cleared";

    // A segment pick selects both ends; its end restores the press selection.
    sel->clear(false);
    // This copy is what endSegmentGrab goes back to. It is taken from the cleared selection, so
    // zero points are expected at the end of the grab.
    sel->pressSnapshot.copyFrom(sel->selectedPoints);
    ASSERT_GT(s->segmentLines.count, 1);
    const SegmentLine& line = *s->segmentLines[1];
    // The middle of the segment keeps the pick away from the markers at its ends. The line's
    // points include the origin of the area and pickAt counts from that origin, so it is
    // subtracted.
    const double mx = (line.points[0].x + line.points[1].x) / 2 - s->lastAreaRect.x;
    const double my = (line.points[0].y + line.points[1].y) / 2 - s->lastAreaRect.y;
    sel->pickAt(false, true, true, mx, my);
    // The value is the index into segmentLines, 1 for the line taken above.
    EXPECT_EQ(sel->grabbedSegment, 1);
    EXPECT_TRUE(sel->selectedPoints.contains(line.from));
    EXPECT_TRUE(sel->selectedPoints.contains(line.to));
    sel->endSegmentGrab();
    EXPECT_EQ(sel->selectedPoints.count(), 0);

    // Each group key keeps its own selection; the picks of a layer whose
    // selection lives in a bridged parameter go along.
    auto* plain = dynamic_cast<CControlSurfaceLayer*>(
        f.add(s, "ui:control-surface-layer", "plain", {{"is-editable", "true"}, {"point-count", "2"}}));
    // This layer has no parameters, so its picks have nowhere to live but in the selection of the
    // current key.
    ASSERT_NE(plain, nullptr);
    const int32_t p = plain->layerIndex;
    // Three picks that fare differently when the key changes: {p, 1} stays behind with this key,
    // {l, 0}, added with false, is not found under the other key, and {l, 3}, added with true, is.
    sel->addPoint({p, 1}, false);
    sel->addPoint({l, 0}, false);
    sel->addPoint({l, 3}, true);
    // Kept so that the test can return to exactly this key.
    const CString groupKey = s->selectionKey;
    s->wantedSelectionKey = CString("Group=1,Bridge=x");
    // Setting the wanted key changes nothing by itself; this call makes the selection for that key
    // the current one.
    ASSERT_EQ(daxtest::takeText(s->selectCurrentSelection()), "");
    CControlSurfaceSelection* other = s->currentSelection;
    EXPECT_NE(other, sel);
    EXPECT_FALSE(other->selectedPoints.contains({p, 1}));
    EXPECT_FALSE(other->selectedPoints.contains({l, 0}));
    EXPECT_TRUE(other->selectedPoints.contains({l, 3}));
    s->wantedSelectionKey = groupKey;
    ASSERT_EQ(daxtest::takeText(s->selectCurrentSelection()), "");
    // The same object comes back, so a switch of keys keeps the earlier selection alive and a
    // pointer to it stays good.
    EXPECT_EQ(s->currentSelection, sel);
    EXPECT_TRUE(sel->selectedPoints.contains({p, 1})) << "the group's own selection came back";
    EXPECT_TRUE(sel->selectedPoints.contains({l, 3}));
}

namespace {

// The image items of the last prepared frame drawn at a marker's pixel.
std::vector<const DrawItem*> imagesAt(CControlSurface* s, const PointMarker* m)
{
    // The items keep their drawing order. The marker's own image comes first and the selection
    // image after it, which is why callers may take front() as the marker itself.
    std::vector<const DrawItem*> out;
    for (int32_t i = 0; i < s->drawItems.count; ++i) {
        const DrawItem* item = s->drawItems[i];
        // Positions are compared exactly. This works because the image items carry the marker's
        // pixel position as it is; rounding on either side would make the function find nothing.
        if (item->kind == DrawItemKind::kImage && item->x == m->pixelX && item->y == m->pixelY)
            out.push_back(item);
    }
    return out;
}

// Null when the point has no marker. Markers are looked up again after a new layout, as a caller
// must not assume that the old ones survive it.
const PointMarker* markerOf(CControlSurface* s, int32_t layer, int32_t point)
{
    for (int32_t i = 0; i < s->pointMarkers.count; ++i)
        if (s->pointMarkers[i]->pair() == (PointPair {layer, point}))
            return s->pointMarkers[i];
    return nullptr;
}

// The scale is cut to a whole number: "bands" at 2.0 gives "ControlSurface-bands-2.png". Two
// scales with the same whole part would write to the same name.
std::string pngName(const char* what, double scale)
{
    return std::string("ControlSurface-") + what + "-" + std::to_string(int(scale)) + ".png";
}

} // namespace

// prepareContent returns whether there is anything to draw. A plain surface needs a layer or the
// crosshair for that, while a surface in simple-xy mode has content without either, until the
// sweep holds a point.
TEST(ControlSurface, NothingToDrawWithoutContent)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->prepareContent()) << "no layers, no crosshair";
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("is-crosshair-shown"), 1, true)), "");
    EXPECT_TRUE(s->prepareContent());
    // Simple-xy mode while the sweep holds points.
    CControlSurface* xy = nullptr;
    // Created directly beside the first surface, so both modes can be checked in one fixture.
    f.error += f.addView<CControlSurface>(f.find("ui.main"), "ui:control-surface", "xy",
        {{"is-simple-xy-param-mode", "true"}, {"color-swatch", "ui.swatch"}}, &xy);
    ASSERT_NE(xy, nullptr) << f.error;
    EXPECT_TRUE(xy->prepareContent());
    // The pair {0, 0} names no existing layer, since xy has none. That the sweep is not empty is
    // enough to change the answer.
    xy->sweep.sweepPoints.findOrInsert(1)->value = {0, 0};
    EXPECT_FALSE(xy->prepareContent());
}

TEST(ControlSurface, LayoutNeedsAColorSwatch)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = nullptr;
    // Created without attributes instead of through surfaceView, so that the surface names no
    // swatch of its own.
    f.error += f.addView<CControlSurface>(f.find("ui.main"), "ui:control-surface", "bare", {}, &s);
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr);
    // The layout returns its error as a value. The text is taken from it and searched, so the
    // wording around the message may change.
    const std::string error = daxtest::takeText(s->layoutPointMarkers());
    EXPECT_NE(error.find("Unable to locate color swatch"), std::string::npos) << error;
    // The layer's own swatch is enough.
    ASSERT_EQ(daxtest::takeText(layer->setAttribute(CString("color-swatch"), CString("ui.swatch"), true)), "");
    EXPECT_EQ(daxtest::takeText(s->layoutPointMarkers()), "");
}

// Draws one set of bands and anchors at scale 1 and 2, first inspecting markers and draw items and
// then comparing the hash of the pixels. The item checks tell which part went wrong when a hash no
// longer matches.
TEST(ControlSurface, DrawsBandsAtBothScales)
{
    // The rows are the scales 1 and 2. The first column is the frame with swatch colours, the
    // second the one with colorized bands.
    const uint64_t expected[2][2] = {
        {16138861608944699637ull, 8144377356332592721ull}, {17324287634495715271ull, 6791480197764751725ull}};
    for (int k = 0; k < 2; ++k) {
        const double scale = k + 1.0;
        // A new fixture for each scale, so that nothing selected, focused or changed in the first
        // round reaches the second.
        SurfaceFixture f(scale);
        ASSERT_EQ(f.loadError + f.error, "");
        CControlSurface* s = f.surfaceView();
        ASSERT_NE(s, nullptr);
        CControlSurfaceLayer* layer = f.bandLayer(s);
        ASSERT_NE(layer, nullptr);
        const int32_t l = layer->layerIndex;
        auto* anchors = dynamic_cast<CControlSurfaceLayer*>(
            f.add(s, "ui:control-surface-layer", "anchors", {{"color", "2"}, {"kind", "anchor"}}));
        ASSERT_NE(anchors, nullptr);
        // With a fixed y the given 0.2 is not used: the marker sits 15 units, times the scale,
        // above the bottom edge of the plot.
        f.add(anchors, "ui:cs-point", "a", {{"x", "0.5"}, {"y", "0.2"}, {"is-fixed-y", "true"}});
        f.add(anchors, "ui:cs-point", "b", {{"x", "0.8"}, {"y", "0.6"}});
        ASSERT_EQ(daxtest::takeText(anchors->buildPoints()), "");
        const int32_t a = anchors->layerIndex;
        // Five bands: the third off, the fifth above the axis.
        f.setBands({{60, 0, 1, 1}, {250, 6, 1, 1}, {1000, -6, 1, 0}, {4000, 9, 1, 1}, {12000, 20, 1, 1}});
        // This frame lays out the surface with nothing selected. The selection, and the focus set
        // through the parameter, follow afterwards and show in the second frame.
        EXPECT_EQ(f.frame(), "");
        s->currentSelection->addPoint({l, 1}, false);
        s->currentSelection->addPoint({a, 1}, false);
        // 4 counts from 1 and focuses point 3. The focus takes effect during the frame that
        // follows.
        f.setValue("sel", 4.0);
        EXPECT_EQ(f.frame(), "");
        ASSERT_EQ(s->focusedPoint, (PointPair {l, 3}));

        const PointMarker* off = markerOf(s, l, 2);
        const PointMarker* outside = markerOf(s, l, 4);
        const PointMarker* fixedAnchor = markerOf(s, a, 0);
        ASSERT_TRUE(off && outside && fixedAnchor);
        EXPECT_TRUE(off->isSwitchedOff);
        EXPECT_EQ(daxtest::str(off->colorName), "BandOff");
        // 20 dB on the -12..12 axis would be (20 + 12) / 24 = 1.33. The marker is flagged and held
        // at the edge instead of leaving the plot.
        EXPECT_FALSE(outside->isInRange);
        EXPECT_NEAR(outside->y, s->plotRect.y, 1e-9) << "held at the top edge";
        EXPECT_NEAR(fixedAnchor->y, s->plotRect.y + s->plotRect.height - 15.0 * scale, 1e-9);

        // Markers, half opacity outside; selection lines: 10 and 20 for
        // points, 40 and 70 for anchors.
        ASSERT_TRUE(s->prepareContent());
        // Images 0 and 30 are the bodies of a point and an anchor. A selected point adds 10 at
        // half opacity and the focused one adds 20 at full opacity, so bands 1 and 3 get different
        // second images.
        const struct {
            const PointMarker* marker;
            std::vector<std::pair<int32_t, double>> images;
        } cases[] = {
            {markerOf(s, l, 0), {{0, 1.0}}},
            {markerOf(s, l, 1), {{0, 1.0}, {10, 0.5}}},
            {markerOf(s, l, 3), {{0, 1.0}, {20, 1.0}}},
            {outside, {{0, 0.5}}},
            {markerOf(s, a, 1), {{30, 1.0}, {40, 0.5}}},
        };
        for (const auto& c : cases) {
            ASSERT_NE(c.marker, nullptr);
            std::vector<std::pair<int32_t, double>> got;
            // Pairs are collected in drawing order and compared as a list, so a selection image
            // drawn below its marker would fail too.
            for (const DrawItem* item : imagesAt(s, c.marker))
                got.emplace_back(item->imageIndex, item->opacity);
            EXPECT_EQ(got, c.images) << c.marker->layer << "," << c.marker->point;
        }
        // Moved by hand to see the focused form of an anchor: its second image goes from 40 to 70.
        // prepareContent takes up the new focus without a full frame.
        s->focusedPoint = {a, 1};
        ASSERT_TRUE(s->prepareContent());
        std::vector<int32_t> anchorImages;
        for (const DrawItem* item : imagesAt(s, markerOf(s, a, 1)))
            anchorImages.push_back(item->imageIndex);
        EXPECT_EQ(anchorImages, (std::vector<int32_t> {30, 70}));
        // Every anchor draws its line in slot 5 over the view's height.
        int32_t anchorLines = 0;
        // Lines are drawn as filled rectangles, so they are told apart from other fills by the
        // colour of their slot.
        for (int32_t i = 0; i < s->drawItems.count; ++i)
            if (s->drawItems[i]->kind == DrawItemKind::kFill &&
                s->drawItems[i]->color == s->getSlotColor(CControlSurface::kSlotAnchorLine))
                ++anchorLines;
        EXPECT_EQ(anchorLines, 2);
        // The focus goes back to band 3 before the frame that is hashed. The expected value was
        // taken with that focus.
        s->focusedPoint = {l, 3};

        EXPECT_EQ(f.frame(), "");
        daxtest::writePng(f.surface(), pngName("bands", scale));
        const uint64_t bands = f.surface().hashRGB();
        EXPECT_EQ(bands, expected[k][0]) << scale;

        // A parameter change shows on the next frame.
        f.setValue("y", -9.0, 0);
        // No refresh is asked for. The parameter change alone has to reach the records and the
        // picture.
        EXPECT_EQ(f.frame(), "");
        EXPECT_NE(f.surface().hashRGB(), bands) << scale;

        // Colorized bands: the band that is off keeps its swatch colour.
        ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("colorized-bands-enable"), 1, true)), "");
        EXPECT_EQ(f.frame(), "");
        ASSERT_TRUE(s->prepareContent());
        // A null colour means that the image keeps the colours of its swatch. The band that is on
        // gets a colour of its own, so its pointer is set.
        EXPECT_EQ(imagesAt(s, markerOf(s, l, 2)).front()->color, nullptr);
        EXPECT_NE(imagesAt(s, markerOf(s, l, 1)).front()->color, nullptr);
        daxtest::writePng(f.surface(), pngName("colorized", scale));
        // This frame also contains the -9 dB written to band 0 above, so the hash depends on that
        // step staying where it is.
        EXPECT_EQ(f.surface().hashRGB(), expected[k][1]) << scale;
    }
}

// Markers draw their rims in "<colour>Edge". Where the palette has no such
// colour, or no hover form of the marker's colour, the marker takes the
// colour it has: a rim in the body's colour, a hovered marker in its plain
// look. Nothing asks the palette for a name it lacks.
TEST(ControlSurface, AMarkerWithoutARimColourDrawsItsRimInItsBodysColour)
{
    // Declared ahead of the fixture, so it is already listening while the fixture is built and is
    // destroyed after it.
    daxtest::LogCapture log;
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    // Adds the plain colour alone, with neither an edge nor a hover form. It is the colour that
    // the point with colour 3 uses, and gives the cases with no rim at all.
    f.color("BandC", 120, 200, 90);
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* bands = f.bandLayer(s);
    auto* rimless = dynamic_cast<CControlSurfaceLayer*>(f.add(s, "ui:control-surface-layer", "rimless", {}));
    ASSERT_TRUE(bands && rimless);
    f.add(rimless, "ui:cs-point", "a", {{"x", "0.5"}, {"y", "0.8"}, {"color", "3"}});
    ASSERT_EQ(daxtest::takeText(rimless->buildPoints()), "");
    const int32_t l = bands->layerIndex, r = rimless->layerIndex;
    // The second band is off.
    f.setBands({{250, 0, 1, 1}, {1000, 0, 1, 0}, {4000, 0, 1, 1}});
    EXPECT_EQ(f.frame(), "");
    auto* palette = f.get<CDynamicPalette>("ui.palette");
    ASSERT_NE(palette, nullptr);

    // The fallbacks work one after the other: first the hover form or else the plain colour is
    // chosen for the body, then the edge of that chosen name or else the body itself. So hovered
    // "BandA_Hover" does not go back to "BandAEdge".
    const struct {
        int32_t layer, point;
        bool hovered;
        const char* body;
        const char* rim;
    } cases[] = {
        {l, 0, false, "BandA", "BandAEdge"}, // its own rim
        {l, 0, true, "BandA_Hover", "BandA_Hover"}, // no rim of the hover form
        {l, 1, false, "BandOff", "BandOffEdge"},
        {l, 1, true, "BandOff", "BandOffEdge"}, // no hover form
        {r, 0, false, "BandC", "BandC"}, // no rim at all
        {r, 0, true, "BandC", "BandC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + (c.hovered ? " hovered" : ""));
        // Cleared for each case, or a point hovered in an earlier one would still be drawn in its
        // hover form.
        s->hoveredPoints.clear();
        if (c.hovered)
            s->hoveredPoints.add({c.layer, c.point});
        ASSERT_TRUE(s->prepareContent());
        // Looked up after prepareContent, so that marker and draw items belong to the same pass.
        const PointMarker* m = markerOf(s, c.layer, c.point);
        ASSERT_NE(m, nullptr);
        const std::vector<const DrawItem*> items = imagesAt(s, m);
        ASSERT_FALSE(items.empty());
        const PreparedImage& image = items.front()->image;
        // A marker image has two layers, the body at 0 and the rim at 1. Without a rim colour
        // there are still two; the second just takes the body's colour.
        ASSERT_EQ(image.count, 2);
        ASSERT_TRUE(image.layers[0] && image.layers[1]);
        EXPECT_EQ(image.layers[0]->color, palette->findColor(CString(c.body), 0.0));
        EXPECT_EQ(image.layers[1]->color, palette->findColor(CString(c.rim), 0.0));
    }
    // A full frame, so that the log also holds what the real drawing asks for. It has to come
    // before the search through the lines.
    EXPECT_EQ(f.frame(), "");
    // (The fixture's palette lacks the window's own colours: only the
    // markers' names matter here.)
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Color not found: 'Band"), std::string::npos) << line;
}

// Here a single parameter, bridged to the curve, supplies positions and point count together. With
// the ranges not ignored, the layer maps plain values through the same frequency and gain axes as
// the band layer.
TEST(ControlSurface, DrawsASimpleXYCurveAtBothScales)
{
    const uint64_t expected[2] = {11704091013185940652ull, 16291918136822541910ull};
    for (int k = 0; k < 2; ++k) {
        const double scale = k + 1.0;
        SurfaceFixture f(scale);
        ASSERT_EQ(f.loadError + f.error, "");
        CControlSurface* s =
            f.surfaceView({{"is-simple-xy-param-mode", "true"}, {"is-simple-xy-ignore-minmax", "false"}});
        ASSERT_NE(s, nullptr);
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(f.add(s, "ui:control-surface-layer", "curve",
            {{"is-editable", "true"}, {"is-drag-segments", "true"}, {"color", "2"}, {"min-max-x", "ui.range-freq"},
                {"min-max-y", "ui.range-gain"}}));
        ASSERT_NE(layer, nullptr);
        f.add(layer, "ui:ui-param", "ui-param-xy", {{"bridge", "ui.curve-bridge"}});
        // The curve's points reach the layer's record with the pump; the count is checked after
        // it.
        f.pump();
        SurfaceLayerData* r = s->layerAt(layer->layerIndex);
        ASSERT_EQ(r->pointCount, 3) << "the curve's three default points";
        // The middle point is at 1000 Hz and -6 dB: ln(1000 / 20) / ln(1000) is about 0.566, and
        // (-6 + 12) / 24 is 0.25.
        EXPECT_NEAR(r->points[1]->posX, std::log(50.0) / std::log(1000.0), 1e-9);
        EXPECT_NEAR(r->points[1]->posY, 0.25, 1e-9);
        EXPECT_EQ(f.frame(), "");
        ASSERT_EQ(s->pointMarkers.count, 3);
        // The ends of the curve are flagged apart from the points between them. The last point is
        // drawn with image 400 instead of the 0 used for bands.
        EXPECT_TRUE(markerOf(s, layer->layerIndex, 0)->isEndPoint);
        EXPECT_FALSE(markerOf(s, layer->layerIndex, 1)->isEndPoint);
        ASSERT_TRUE(s->prepareContent());
        EXPECT_EQ(imagesAt(s, markerOf(s, layer->layerIndex, 2)).front()->imageIndex, 400);
        daxtest::writePng(f.surface(), pngName("curve", scale));
        EXPECT_EQ(f.surface().hashRGB(), expected[k]) << scale;
    }
}

// In slider mode the surface keeps a slider and a hairlines view for each point up to a limit. The
// test draws four, lowers the count and follows both numbers, the event and the child views down
// to two.
TEST(ControlSurface, SliderModeAtBothScales)
{
    const uint64_t expected[2] = {14398451643992015174ull, 12554218393577281033ull};
    for (int k = 0; k < 2; ++k) {
        const double scale = k + 1.0;
        SurfaceFixture f(scale);
        ASSERT_EQ(f.loadError + f.error, "");
        CControlSurface* s = f.surfaceView({{"is-slider-mode", "true"}, {"hairlines-tag", "ui:view"},
            {"min-max", "ui.range-gain"}, {"ruler-stepping", "1/6"}});
        ASSERT_NE(s, nullptr);
        // Attached before the layer exists, so that the first change of the slider count is
        // counted as well.
        ifacetest::CEventCounter* changed = ifacetest::countEvents(f.find("ui"), s, "slider-count-changed");
        CControlSurfaceLayer* layer = f.bandLayer(s);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(daxtest::takeText(layer->setAttrInt(CString("is-vertical"), 1, true)), "");
        f.setBands({{60, 0, 1, 1}, {250, 6, 1, 1}, {1000, -6, 1, 0}, {4000, 9, 1, 1}});
        EXPECT_EQ(f.frame(), "");
        // The third band is off and still has its slider: four bands, four sliders.
        EXPECT_EQ(s->sliderCount, 4);
        EXPECT_EQ(s->hairlinesViews.count, 4);
        // At least one, because setting up the bands may change the count in more than one go. The
        // later check compares with a number taken just before the change for the same reason.
        EXPECT_GE(changed->count, 1);
        daxtest::writePng(f.surface(), pngName("sliders", scale));
        EXPECT_EQ(f.surface().hashRGB(), expected[k]) << scale;
        const int before = changed->count;
        f.setValue("count", 2.0);
        EXPECT_EQ(f.frame(), "");
        // The children are counted after this pump. A view can leave hairlinesViews and still be a
        // child until its release has been carried out.
        f.pump();
        EXPECT_EQ(s->sliderCount, 2);
        EXPECT_EQ(s->hairlinesViews.count, 2);
        EXPECT_GT(changed->count, before);
        int32_t hairlines = 0;
        // Counts the real children by the tag given as "hairlines-tag", which would show a view
        // dropped from the list and left in the tree.
        for (CObject* child : s->children)
            hairlines += child->tag == "ui:view" ? 1 : 0;
        EXPECT_EQ(hairlines, 2) << "released through the bridge";
    }
}

TEST(ControlSurface, NoSliderBeyondTheThirtiethPoint)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView({{"is-slider-mode", "true"}, {"hairlines-tag", "ui:view"}});
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr);
    std::vector<std::array<double, 4>> bands;
    // 32 bands, each 1.2 times the one before: from 30 Hz up to about 8.5 kHz. All lie within the
    // axis, so the limit on sliders is the one thing that can leave a point without one.
    for (int i = 0; i < 32; ++i)
        bands.push_back({30.0 * std::pow(1.2, i), 0, 1, 1});
    f.setBands(bands);
    EXPECT_EQ(f.frame(), "");
    EXPECT_EQ(s->layerAt(layer->layerIndex)->pointCount, 32);
    EXPECT_EQ(s->pointMarkers.count, 32) << "every point keeps its marker";
    // The limit applies to sliders and their hairlines views alone. Points and markers go on past
    // it, so code that pairs a marker index with a slider has to check the range.
    EXPECT_EQ(s->sliderCount, CControlSurface::kMaxSliders);
    EXPECT_EQ(s->hairlinesViews.count, CControlSurface::kMaxSliders);
}

// A group that stores no points borrows the picture of another group. Since those points are not
// its own, wholeLayerWrite records that the first edit has to store the complete curve and not
// just the point that moved.
TEST(ControlSurface, AnEmptyGroupShowsTheFirstGroupWithPoints)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView({{"is-simple-xy-param-mode", "true"}, {"is-simple-xy-ignore-minmax", "true"}});
    ASSERT_NE(s, nullptr);
    auto* layer = dynamic_cast<CControlSurfaceLayer*>(
        f.add(s, "ui:control-surface-layer", "curve", {{"is-editable", "true"}, {"is-drag-segments", "true"}}));
    ASSERT_NE(layer, nullptr);
    CUIParam* xy = nullptr;
    f.error += f.addView<CUIParam>(layer, "ui:ui-param", "ui-param-xy", {{"bridge", "ui.curve-bridge"}}, &xy);
    ASSERT_NE(xy, nullptr) << f.error;
    f.pump();
    SurfaceLayerData* r = s->layerAt(layer->layerIndex);
    ASSERT_EQ(r->pointCount, 3);
    EXPECT_FALSE(s->wholeLayerWrite);
    // Group 1 stores nothing: the layer shows group 0's curve and the first
    // edit will write the whole layer.
    xy->group = 1;
    // Setting the group field sends no change message, so the test confirms that the group is
    // empty and then reports the change itself.
    ASSERT_EQ(xy->getElementCount(-1), 0);
    ASSERT_EQ(daxtest::takeText(s->onLayerParamChanged(layer->layerIndex, xy, 0, 0)), "");
    EXPECT_TRUE(s->wholeLayerWrite);
    ASSERT_EQ(r->pointCount, 3);
    // Ranges are ignored on this surface, so the expected positions are the bridge's own
    // normalized values for 1000 Hz and -6 dB, without a layer range in between.
    CParamBridge* bridge = f.get<CParamBridge>("ui.curve-bridge");
    EXPECT_NEAR(r->points[1]->posX, bridge->plainToNorm(0, 1000.0), 1e-12);
    EXPECT_NEAR(r->points[1]->posY, bridge->plainToNorm(1, -6.0), 1e-12);
    EXPECT_NEAR(r->points[2]->rawPosX, 1.0, 1e-12);
    // Back in a group with points, a read clears it.
    xy->group = 0;
    ASSERT_EQ(daxtest::takeText(s->onLayerParamChanged(layer->layerIndex, xy, 0, 0)), "");
    // The flag must not outlive the empty group, or a later edit of one point would rewrite a
    // whole curve that is already stored.
    EXPECT_FALSE(s->wholeLayerWrite);
}

namespace {

// A graph as the surface sees it: the summary curve at "summary" and band
// curves rising by "slope" (height fractions per width fraction); the
// nearest curve point is "nearest-x", "nearest-y" (pixels), none when both
// are 0.
class CTestCurves : public CObject, public CControlSurfaceCurves {
public:
    // Answers from attributes, whatever point is asked for, and reports the largest allowed
    // distance as the distance found. A test moves the curve point by setting the two attributes.
    double findNearestCurvePoint(const CurvePoint&, CurvePoint& nearestOut, bool, double maxDistance) override
    {
        nearestOut = {getAttrDouble("nearest-x"), getAttrDouble("nearest-y")};
        return maxDistance;
    }
    // A negative band index asks for the summary curve, which is flat and falls back to
    // defaultValue while "summary" is empty. Other indices give a straight line through 0, so 0.5
    // in x with a slope of 2 gives 1. validOut may be null.
    double getCurveValueAt(int32_t bandIndex, bool* validOut, double x, double defaultValue) override
    {
        if (validOut)
            *validOut = true;
        if (bandIndex < 0)
            return getAttrString("summary").isEmpty() ? defaultValue : getAttrDouble("summary");
        return getAttrDouble("slope") * x;
    }
};

// The static local runs the registration once in the process, however many tests call it. The
// table is static as well, so it stays in place after the call, and the row with the empty name
// ends it.
void registerCurvesClass()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:cs-curves", &createObjectOfClass<CTestCurves>, &CObject::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// A test graph "ui.graph" with its attributes and a surface over it with a
// band layer; the error text goes to the fixture.
struct OverGraph {
    // The graph is created first, because the surface refers to it by the path "ui.graph". Each
    // step is skipped when the one before it gave null, so a test needs to check nothing but
    // layer.
    OverGraph(SurfaceFixture& f, const ViewAttrs& graphAttrs, const ViewAttrs& surfaceAttrs)
    {
        registerCurvesClass();
        curves = f.add(f.find("ui"), "test:cs-curves", "graph", graphAttrs);
        ViewAttrs attrs = surfaceAttrs;
        attrs.push_back({"graph", "ui.graph"});
        s = curves ? f.surfaceView(attrs) : nullptr;
        layer = s ? f.bandLayer(s) : nullptr;
    }
    CObject* curves = nullptr;
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
};

} // namespace

// Glued points take their height from the summary curve and a label factor from the slope of their
// band's curve. The test changes the slope in steps, refreshes, and then checks the two ways in
// which glue is off.
TEST(ControlSurface, GlueFollowsTheGraphsCurves)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    OverGraph g(f, {{"summary", "0.3"}, {"slope", "0"}}, {{"is-glued-mode", "true"}});
    ASSERT_TRUE(g.layer) << f.error;
    CObject* curves = g.curves;
    CControlSurface* s = g.s;
    CControlSurfaceLayer* layer = g.layer;
    f.setBands({{100, 0, 1, 1}, {1000, 6, 1, 1}});
    // Besides drawing, this sets lastAreaRect, whose width and height the slopes below are
    // computed from.
    EXPECT_EQ(f.frame(), "");
    SurfaceLayerData* r = s->layerAt(layer->layerIndex);
    ASSERT_EQ(daxtest::takeText(s->refresh()), "");
    EXPECT_TRUE(s->glueApplied);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(r->points[i]->glueCurveValue, 0.3);
        EXPECT_DOUBLE_EQ(r->points[i]->glueLabelFactor, 1.0) << "a flat curve";
    }
    // A slope of 3 pixels per pixel or more: sqrt(1 / sqrt(10)).
    const double w = s->lastAreaRect.width, h = s->lastAreaRect.height;
    // The factor is sqrt(1 / sqrt(1 + m * m)) for a slope of m pixels per pixel, with m held at 3.
    // So 1 gives about 0.841, and 3 and 7 both give 0.562.
    const struct {
        double pixelsPerPixel;
        double factor;
    } slopes[] = {{3.0, 0.562341325190349}, {7.0, 0.562341325190349}, {1.0, std::sqrt(1.0 / std::sqrt(2.0))}};
    for (const auto& c : slopes) {
        // The attribute is in height fractions per width fraction. A line of m pixels per pixel
        // rises m * w pixels over the width, which is m * w / h heights.
        ASSERT_EQ(daxtest::takeText(curves->setAttrDouble("slope", c.pixelsPerPixel * w / h, true)), "");
        ASSERT_EQ(daxtest::takeText(s->refresh()), "");
        EXPECT_NEAR(r->points[0]->glueLabelFactor, c.factor, 1e-9) << c.pixelsPerPixel;
    }
    // The markers sit on the curve while glued.
    EXPECT_NEAR(s->pointMarkers[0]->y, (1.0 - 0.3) * s->plotRect.height + s->plotRect.y, 1e-9);
    // Switching glued mode off lets go; simple-xy mode never glues.
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("is-glued-mode"), 0, true)), "");
    // No refresh in between: changing the attribute is enough to let go.
    EXPECT_FALSE(s->glueApplied);
    // The fields are set directly to get both modes on together. The 5.0 is a value that the slope
    // cannot produce, so finding it again shows that refresh left the point alone.
    s->gluedMode = true;
    s->simpleXYMode = true;
    r->points[0]->glueLabelFactor = 5.0;
    ASSERT_EQ(daxtest::takeText(s->refresh()), "");
    EXPECT_EQ(r->points[0]->glueLabelFactor, 5.0);
    EXPECT_FALSE(s->glueApplied);
}

// The hint marks where a new band would snap to the curve, and 0, 0 stands for no hint. The test
// first gets one, then takes it away in three ways: by hovering a point, by a marker close to the
// curve point, and by a pointer outside the view.
TEST(ControlSurface, SnapHintOnlyAwayFromPoints)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    OverGraph g(f, {{"nearest-x", "100"}, {"nearest-y", "50"}}, {{"is-snap-add-band", "true"}});
    ASSERT_TRUE(g.layer) << f.error;
    CObject* curves = g.curves;
    CControlSurface* s = g.s;
    CControlSurfaceLayer* layer = g.layer;
    // One band at 20 Hz and -12 dB sits in the bottom left corner of the plot, away from the curve
    // point at 100, 50.
    f.setBands({{20, -12, 1, 1}});
    EXPECT_EQ(f.frame(), "");
    // No pointer event has reached the surface, so the flag is cleared by hand; while it is set
    // there is no hint.
    s->isPointerOutside = false;
    s->updateSnapHint();
    // The curve point is in pixels from the top left, the hint in fractions of the area with y
    // counted from the bottom, hence the 1.0 - for y.
    EXPECT_DOUBLE_EQ(s->snapHint[0], 100.0 / s->lastAreaRect.width);
    EXPECT_DOUBLE_EQ(s->snapHint[1], 1.0 - 50.0 / s->lastAreaRect.height);
    // Over a point: no hint.
    const PointMarker& m = *s->pointMarkers[0];
    // updateHover also brings the hint up to date; updateSnapHint is not called again before the
    // checks.
    s->updateHover(m.x, m.y);
    EXPECT_EQ(s->hoveredPointId, (PointPair {layer->layerIndex, 0}));
    EXPECT_EQ(s->snapHint[0], 0.0);
    EXPECT_EQ(s->snapHint[1], 0.0);
    // A usable marker within 12 pixels of the curve point: no hint.
    s->hoveredPoints.clear();
    // The hover was cleared just before, so the distance is the one reason left. 8 pixels from the
    // marker is within the 12 and hides the hint, and 13 pixels further down brings it back.
    ASSERT_EQ(daxtest::takeText(curves->setAttrDouble("nearest-x", m.x + 8, true)), "");
    ASSERT_EQ(daxtest::takeText(curves->setAttrDouble("nearest-y", m.y, true)), "");
    s->updateSnapHint();
    EXPECT_EQ(s->snapHint[0], 0.0);
    ASSERT_EQ(daxtest::takeText(curves->setAttrDouble("nearest-x", m.x + 13, true)), "");
    s->updateSnapHint();
    EXPECT_NE(s->snapHint[0], 0.0);
    // The pointer outside the view: no hint.
    s->isPointerOutside = true;
    // The curve point is still 13 pixels from the marker, where a hint was just shown, so its loss
    // comes from the pointer being outside.
    s->updateSnapHint();
    EXPECT_EQ(s->snapHint[0], 0.0);
}
