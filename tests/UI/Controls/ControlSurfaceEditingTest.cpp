// Editing on the control surface over real UI parameters and undo: points
// added, removed, reset, sorted and drawn freehand, the queued edits a
// flush writes, the band toggle, the hold of parameter notifications, the
// level hint, the sweep, and the surface's commands and timers. Undo titles
// are read back from the audio side's history.
#include "ControlSurfaceTestSupport.h"

#include "support/WritePng.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Objects/ClassInfo.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Controls/Spectrum/SpectrumContainer.h"
#include "UI/Params/MinMax.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using cstest::Bands;
using cstest::Curve;
using cstest::freqX;
using cstest::pixelX;
using cstest::pixelY;
using cstest::SurfaceFixture;
using cstest::typeList;
using daxtest::ViewAttrs;

namespace {

using cstest::kAutoTypes;

// A count parameter's value in group g; a group that stores nothing holds
// the default, 0.
double countIn(SurfaceFixture& f, const char* param, int32_t g)
{
    const std::vector<double> v = f.values(param, g);
    return v.empty() ? 0.0 : v[0];
}

// Value i, NaN when there is none.
double at(const std::vector<double>& v, size_t i)
{
    return i < v.size() ? v[i] : std::nan("");
}

// The first n values, rounded to 1e-6.
std::vector<double> head(std::vector<double> v, size_t n)
{
    // A shorter vector is not padded, so a missing value makes the comparison fail on length
    // instead of passing as a zero.
    if (v.size() > n)
        v.resize(n);
    for (double& x : v)
        x = std::round(x * 1e6) / 1e6;
    return v;
}

// Logs the events it is subscribed to, with the element range of a
// parameter change and the index of a band-mode change
// ("test:cs-event-log").
class CEventLog : public CObject {
public:
    // An argument the event does not carry is logged as -1, which keeps it apart from element 0.
    // The lines are compared as whole strings, so their wording is part of what the tests expect.
    ErrorChain* onParamChange(CAttrMap& args)
    {
        lines.push_back("change " + std::to_string(attrArgInt(args, "element-offset", -1)) + " " +
            std::to_string(attrArgInt(args, "element-count", -1)));
        return nullptr;
    }
    ErrorChain* onBandModeChanged(CAttrMap& args)
    {
        lines.push_back("band " + std::to_string(attrArgInt(args, "index", -1)));
        return nullptr;
    }
    // Names are tried in a fixed order and absent ones are left out, so a line shows exactly which
    // of these four arguments came with the event.
    ErrorChain* onPopupToggle(CAttrMap& args)
    {
        std::string line = "popup";
        for (const char* name : {"popup-tag", "popup-text-source", "selected-item", "popup-inner-border"})
            if (attrMapFind(args, name))
                line += std::string(" ") + name + "=" + daxtest::str(attrArgText(args, name));
        lines.push_back(line);
        return nullptr;
    }
    // The base class adds its own entries first. The names given here are the handler names that
    // tests pass to listenObject; a name that is not set up here has no handler to call.
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "param-change", DAX_EVENT_ARGS_THUNK(CEventLog, onParamChange));
        classInfoSetEventWithArgs(info, "band-mode-changed", DAX_EVENT_ARGS_THUNK(CEventLog, onBandModeChanged));
        classInfoSetEventWithArgs(info, "popup-toggle", DAX_EVENT_ARGS_THUNK(CEventLog, onPopupToggle));
    }
    std::vector<std::string> lines;
};

// Puts a log object under "ui", ready to listen. The class table is registered through a static
// initialiser, so it happens once per process however many tests ask for a log. The cast yields
// null when the object could not be made, so callers assert on the result.
CEventLog* eventLog(SurfaceFixture& f, const char* name = "log")
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:cs-event-log", &createObjectOfClass<CEventLog>, &CEventLog::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
    return dynamic_cast<CEventLog*>(f.add(f.find("ui"), "test:cs-event-log", name, {}));
}

} // namespace

// ---------------------------------------------------------------- adding and removing bands

TEST(ControlSurfaceEditing, AutomaticTypeAndBandwidthOfANewBand)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    // The table samples three zones: 50, 60 and 100 Hz give type 5, 7 kHz gives type 1 and 20 kHz
    // gives type 6. Where the type switches between these frequencies is not pinned.
    const struct {
        double hz;
        double type;
    } types[] = {{50, 5}, {60, 5}, {100, 5}, {7000, 1}, {20000, 6}};
    for (const auto& c : types)
        EXPECT_EQ(b.s->getAutoBandType(b.l, freqX(c.hz)), c.type) << c.hz;

    // The nearest band that is on decides; octaves, clamped to 0.25 .. 2.5.
    b.set(f, {{1000, 0, 1}, {20, 0, 0}});
    const struct {
        double hz;
        double octaves;
    } widths[] = {{2000, 1.0}, {1000 * std::pow(2.0, 0.1), 0.25}, {16000, 2.5}};
    // Distances are counted from the band at 1 kHz. 2 kHz is one octave away; 0.1 octave is raised
    // to 0.25; 16 kHz is four octaves away and is cut to 2.5. The band at 20 Hz is off and must
    // not count as a neighbour.
    for (const auto& c : widths)
        EXPECT_NEAR(b.s->getAutoBandwidth(b.l, freqX(c.hz), 2.5), c.octaves, 1e-9) << c.hz;
    b.set(f, {{1000, 0, 0}});
    EXPECT_EQ(b.s->getAutoBandwidth(b.l, freqX(2000), 2.5), 2.5) << "no band on";
}

// Adding writes several parameters (position, type, bandwidth and count), and all of it has to
// land in a single undo entry, so that one step back removes the whole band.
TEST(ControlSurfaceEditing, AddingABandIsOneEntry)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"is-snap-add-band", "true"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{1000, 0, 1}});
    const size_t before = f.titles().size();
    // The height 0.75 maps to -12 + 0.75 * 24 = 6 dB. The history length was taken after the bands
    // were set up, so entries from the setup do not disturb the count.
    ASSERT_EQ(daxtest::takeText(b.addAt(2000, 0.75)), "");
    f.pump();
    ASSERT_EQ(f.titles().size(), before + 1);
    EXPECT_EQ(f.titles().back(), "Control point add");
    EXPECT_EQ(b.s->lastAddedPoint, (PointPair {b.l, 1}));
    EXPECT_EQ(b.r->pointCount, 2);
    EXPECT_NEAR(at(f.values("sg-x"), 1), 2000, 1e-6);
    EXPECT_NEAR(at(f.values("sg-y"), 1), 6, 1e-9) << "three quarters up the -12 .. 12 axis";
    EXPECT_EQ(at(f.values("sg-mode"), 1), 1) << "the automatic type at 2 kHz";
    EXPECT_NEAR(at(f.values("sg-bw"), 1), 1.0, 1e-9) << "one octave from the band at 1 kHz";

    // Undo takes the band away, redo brings it back; the points follow.
    auto* base = ifacetest::findAs<CAudioInterfaceBase>(f.instanceRoot, "plugin.interface-base");
    ASSERT_NE(base, nullptr);
    // The position is read from the audio side's history, while the moves go through the UI's
    // client. Keeping the original position makes the redo return to exactly the entry that was
    // undone.
    const int32_t position = base->history->position;
    f.get<CAudioInterfaceClient>("ui.interface-client")->setUndoHistoryPos(position - 1);
    f.pump();
    EXPECT_EQ(at(f.values("sg-count"), 0), 1);
    EXPECT_EQ(b.r->pointCount, 1);
    f.get<CAudioInterfaceClient>("ui.interface-client")->setUndoHistoryPos(position);
    f.pump();
    EXPECT_EQ(b.r->pointCount, 2);
    EXPECT_NEAR(b.r->points[1]->posX, freqX(2000), 1e-6);
}

// A layer holds 32 points. A refused add is not an error: it clears lastAddedPoint, leaves the
// count and the elements alone and makes no undo entry. Callers therefore have to look at
// lastAddedPoint to learn whether a point was made.
TEST(ControlSurfaceEditing, AFullLayerTakesNoPoint)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    std::vector<std::array<double, 3>> bands;
    for (int i = 0; i < 32; ++i)
        bands.push_back({double(100 + 100 * i), 0, 1});
    b.set(f, bands);
    ASSERT_EQ(b.r->pointCount, 32);
    const size_t before = f.titles().size();
    // Temporary points share the same limit, so both kinds are tried.
    for (bool temporary : {false, true}) {
        ASSERT_EQ(daxtest::takeText(b.s->addPoint(b.l, temporary, -1, pixelX(b.s, 0.5), pixelY(b.s, 0.5))), "");
        f.pump();
        EXPECT_TRUE(b.s->lastAddedPoint.isNone()) << temporary;
        EXPECT_EQ(at(f.values("sg-count"), 0), 32) << temporary;
        EXPECT_EQ(f.values("sg-x").size(), 32u) << "nothing written past the count";
    }
    EXPECT_EQ(f.titles().size(), before);
}

// Removal does not shift the later bands down: the last one is copied into the gap and the count
// drops by one. An index held for the last band is therefore stale afterwards, since here band 4
// (500 Hz) becomes band 2.
TEST(ControlSurfaceEditing, RemovingABandMovesTheLastIntoItsPlace)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{100, 0, 1}, {200, 0, 1}, {300, 0, 1}, {400, 0, 1}, {500, 0, 1}});
    const size_t before = f.titles().size();
    ASSERT_EQ(daxtest::takeText(b.s->removePoint({b.l, 2}, false, -1, true, nullptr)), "");
    f.pump();
    // Only the four elements below the new count are compared; what lies past the count has no
    // meaning.
    EXPECT_EQ(head(f.values("sg-x"), 4), (std::vector<double> {100, 200, 500, 400}));
    EXPECT_EQ(at(f.values("sg-count"), 0), 4);
    EXPECT_EQ(b.r->pointCount, 4);
    ASSERT_EQ(f.titles().size(), before + 1);
    EXPECT_EQ(f.titles().back(), "Control point remove");
    // Without the entry asked for, the removal waits in the open entry.
    ASSERT_EQ(daxtest::takeText(b.s->removePoint({b.l, 0}, false, -1, false, nullptr)), "");
    f.pump();
    EXPECT_EQ(f.titles().size(), before + 1);
    // The only band: the count stops at 0.
    b.set(f, {{100, 0, 1}});
    ASSERT_EQ(daxtest::takeText(b.s->removePoint({b.l, 0}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-count"), 0), 0);
    ASSERT_EQ(daxtest::takeText(b.s->removePoint({b.l, 0}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-count"), 0), 0);
}

// One call can remove the same index from several groups. Each group is checked against its own
// count: index 3 exists in group 0 with five bands but not in group 1 with two, where a removal
// would otherwise take the count down and lose a valid band.
TEST(ControlSurfaceEditing, RemovingSkipsAGroupWithoutThePoint)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* s = f.surfaceView();
    ASSERT_NE(s, nullptr);
    CControlSurfaceLayer* layer = f.bandLayer(s);
    ASSERT_NE(layer, nullptr) << f.error;
    // Group 0: five bands; group 1: two.
    f.setBands({{100, 0, 1, 1}, {200, 0, 1, 1}, {300, 0, 1, 1}, {400, 0, 1, 1}, {500, 0, 1, 1}});
    f.setElements("x", {1000, 2000}, 1);
    auto* count = f.get<CParamBridge>("ui.count-bridge");
    const double two = 2.0;
    // setElements fills positions only, so the number of bands in group 1 has to be written
    // separately before index 3 can count as missing there.
    count->setValues(1, 0, &two);
    f.pump();
    CInlineArray<int32_t> groups;
    groups.append(0);
    groups.append(1);
    ASSERT_EQ(daxtest::takeText(s->removePoint({layer->layerIndex, 3}, false, -1, false, &groups)), "");
    f.pump();
    // In group 0 the band at 400 Hz goes and the last one, 500 Hz, takes its place.
    EXPECT_EQ(head(f.values("x", 0), 4), (std::vector<double> {100, 200, 300, 500}));
    EXPECT_EQ(at(f.values("count", 0), 0), 4);
    EXPECT_EQ(head(f.values("x", 1), 2), (std::vector<double> {1000, 2000})) << "group 1 keeps its bands";
    EXPECT_EQ(at(f.values("count", 1), 0), 2);
}

// ---------------------------------------------------------------- simple-xy curves

namespace {


} // namespace

// A simple-xy curve depends on its points being ordered by x, so unlike a band a new point is
// inserted at its place and the later ones move up by one index.
TEST(ControlSurfaceEditing, SimpleXYPointsStayInXOrder)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f);
    ASSERT_TRUE(c.r) << f.error;
    ASSERT_EQ(c.r->pointCount, 3);
    // Only strictly inside the curve's x span, 0.001 from its ends.
    const double y = pixelY(c.s, 0.5);
    // The position 0.0005 lies within 0.001 of the left end and is refused, while 0.002 is
    // accepted. The x axis covers three decades, so that point lands at 20 * 1000^0.002, about
    // 20.28 Hz.
    ASSERT_EQ(daxtest::takeText(c.s->addPoint(c.l, false, -1, pixelX(c.s, 0.0005), y)), "");
    EXPECT_TRUE(c.s->lastAddedPoint.isNone());
    EXPECT_EQ(c.points(f).size(), 3u);
    ASSERT_EQ(daxtest::takeText(c.s->addPoint(c.l, false, -1, pixelX(c.s, 0.002), y)), "");
    f.pump();
    EXPECT_EQ(c.s->lastAddedPoint, (PointPair {c.l, 1}));
    const auto added = c.points(f);
    ASSERT_EQ(added.size(), 4u);
    EXPECT_NEAR(added[1].first, 20.0 * std::pow(1000.0, 0.002), 0.01);
    EXPECT_EQ(added[2], (std::pair<double, double> {1000, -6})) << "the others move up";

    // Equal x keep their order; a new point at that x goes after them.
    c.set(f, {{20, 0}, {1000, 3}, {1000, -3}, {20000, 0}});
    // The two points at 1 kHz differ only in height, 3 and -3, so a sort that is not stable would
    // show up as a swapped pair.
    ASSERT_EQ(daxtest::takeText(c.s->sortSimpleXYPoints(c.l, true, -1, nullptr)), "");
    f.pump();
    EXPECT_EQ(c.points(f)[1], (std::pair<double, double> {1000, 3}));
    EXPECT_EQ(c.points(f)[2], (std::pair<double, double> {1000, -3}));
    ASSERT_EQ(daxtest::takeText(c.s->addPoint(c.l, false, -1, pixelX(c.s, freqX(1000)), pixelY(c.s, 0.5))), "");
    f.pump();
    const auto equal = c.points(f);
    ASSERT_EQ(equal.size(), 5u);
    EXPECT_EQ(equal[1], (std::pair<double, double> {1000, 3}));
    EXPECT_EQ(equal[2], (std::pair<double, double> {1000, -3}));
    // Half height on the -12 .. 12 axis is 0, which tells the new point from the two already at 1
    // kHz.
    EXPECT_EQ(equal[3], (std::pair<double, double> {1000, 0}));
}

// The end points hold the curve's span and cannot be taken away. Removing one keeps its x and puts
// its height back to the default, 6 on the left and 0 on the right, while an inner point really
// goes.
TEST(ControlSurfaceEditing, RemovingAnEndPointResetsItsHeight)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f);
    ASSERT_TRUE(c.r) << f.error;
    c.set(f, {{20, 12}, {1000, -6}, {20000, 9}});
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 0}, false, -1, true, nullptr)), "");
    // Index 2 is still the right end here, because resetting the left end did not change the
    // number of points.
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 2}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 6}, {1000, -6}, {20000, 0}}))
        << "the defaults of the curve's ends";
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 1}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 6}, {20000, 0}}));
}

// Switching drawing on replaces the curve by evenly spaced points; switching it off reduces the
// points again to those the shape needs within the distance threshold.
TEST(ControlSurfaceEditing, FreeformDrawingResamplesAndThinsOut)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f, {{"freeform-drawing-point-count", "60"}, {"freeform-drawing-distance-threshold", "0.05"}});
    ASSERT_TRUE(c.r) << f.error;
    const size_t before = f.titles().size();
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, true)), "");
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, true)), "");
    f.pump();
    ASSERT_EQ(f.titles().size(), before + 1) << "the second switch changes nothing";
    EXPECT_EQ(f.titles().back(), "Freeform drawing mode toggle");
    auto* bridge = f.get<CParamBridge>("ui.sg-curve-bridge");
    ASSERT_EQ(bridge->getElementCount(0), 60);
    // Sixty points span the curve with both ends included, so the step is 1 / 59 and point i sits
    // at i / 59.
    for (int32_t i = 0; i < 60; ++i)
        EXPECT_NEAR(bridge->getNormValues(0, i).values[0], double(i) / 59.0, 1e-9) << i;
    EXPECT_EQ(at(f.values("sg-freeform"), 0), 1);

    // Off again: collinear points thin out to the two ends.
    c.set(f, {{20, 0}, {200, 0}, {2000, 0}, {6000, 0}, {20000, 0}});
    // All five heights are 0, so the inner points lie on the line between the ends and none of
    // them passes the 0.05 threshold.
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, false)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 0}, {20000, 0}}));
    EXPECT_EQ(at(f.values("sg-freeform"), 0), 0);
    // One entry for switching on and one for switching off. The repeated switch and the direct
    // writing of points between them add none.
    EXPECT_EQ(f.titles().size(), before + 2);
}

TEST(ControlSurfaceEditing, FreeformDrawingWithFewPoints)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    // A resampling to one point still spans the curve with two.
    Curve c(f, {{"freeform-drawing-point-count", "1"}});
    ASSERT_TRUE(c.r) << f.error;
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, true)), "");
    f.pump();
    auto* bridge = f.get<CParamBridge>("ui.sg-curve-bridge");
    // With one point the even spacing i / (n - 1) would divide by zero. The resampling uses two
    // points instead, and the check for finite heights below would catch a NaN that got through.
    ASSERT_EQ(bridge->getElementCount(0), 2);
    EXPECT_NEAR(bridge->getNormValues(0, 0).values[0], 0.0, 1e-12);
    EXPECT_NEAR(bridge->getNormValues(0, 1).values[0], 1.0, 1e-12);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(std::isfinite(bridge->getNormValues(0, i).values[1])) << i;

    // No points: only the flag changes.
    c.set(f, {});
    ASSERT_EQ(bridge->getElementCount(0), 0);
    // The flag was already on, so it is switched off and on again. Both directions then run over
    // an empty curve without inventing points.
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, false)), "");
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, true)), "");
    f.pump();
    EXPECT_EQ(bridge->getElementCount(0), 0);
    EXPECT_EQ(at(f.values("sg-freeform"), 0), 1);
}

// ---------------------------------------------------------------- pending edits

TEST(ControlSurfaceEditing, AFlushWritesRunsOfConsecutiveElements)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{100, 0, 1}, {200, 0, 1}, {300, 0, 1}, {400, 0, 1}, {500, 0, 1}, {600, 0, 1}});
    CEventLog* log = eventLog(f);
    ASSERT_NE(log, nullptr);
    // Only the x parameter is watched, so the log shows how many writes the flush made to it and
    // which elements each one covered.
    log->listenObject(CString("ui.sg-x-bridge"), CString("param-change"), CString("param-change"));

    // Nothing pending: nothing written, no entry.
    const size_t before = f.titles().size();
    // An empty flush followed by a commit must leave neither a write nor an undo entry; otherwise
    // every idle pass would fill the history.
    ASSERT_EQ(daxtest::takeText(b.s->flushPendingEdits()), "");
    b.s->changeSet.commit(CString("Control point position change"));
    f.pump();
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(f.titles().size(), before);

    // The points are marked out of order on purpose. The flush has to group them by index: 0, 1
    // and 2 form one run, and 4 starts another because band 3 is unchanged.
    for (int32_t i : {4, 0, 1, 2}) {
        b.r->points[size_t(i)]->rawPosX = freqX(1000 + i);
        b.s->markPointChanged({b.l, i});
    }
    // A queued move of band 5 by a tenth of the axis.
    b.s->pendingMoves.append(PendingMove {0.1, 0.0, 1, 0, b.l, 5});
    ASSERT_EQ(daxtest::takeText(b.s->flushPendingEdits()), "");
    // Each run is one write: its own change, then the audio side's echo.
    EXPECT_EQ(log->lines, (std::vector<std::string> {"change 0 3", "change 0 3", "change 4 2", "change 4 2"}));
    b.s->changeSet.commit(CString("Control points group position change"));
    f.pump();
    EXPECT_EQ(f.titles().back(), "Control points group position change");
    const auto x = f.values("sg-x");
    EXPECT_NEAR(x[0], 1000, 1e-6);
    EXPECT_NEAR(x[2], 1002, 1e-6);
    // Band 3 was never marked and keeps 400 Hz. Band 5 moved a tenth of a three-decade axis, 600 *
    // 1000^0.1, about 1197 Hz.
    EXPECT_NEAR(x[3], 400, 1e-6);
    EXPECT_NEAR(x[5], 600 * std::pow(1000.0, 0.1), 1e-6);
    EXPECT_TRUE(b.s->pendingMoves.count == 0 && b.s->changedPoints.isEmpty());
}

// ---------------------------------------------------------------- band toggle and pop-ups

TEST(ControlSurfaceEditing, TogglingABandRemembersItsType)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
    // Type 0 means the band is off. Band 0 starts on with type 3, and band 1 starts off without
    // ever having had a type.
    b.set(f, {{1000, 0, 3}, {60, 0, 0}});
    CEventLog* log = eventLog(f);
    ASSERT_NE(log, nullptr);
    log->listenObject(b.s->getFullName(), CString("band-mode-changed"), CString("band-mode-changed"));
    const size_t before = f.titles().size();
    // Starts as true so that the call can be seen to clear it: the flag is an output as well as an
    // input.
    bool glue = true;
    ASSERT_EQ(daxtest::takeText(b.s->toggleBandFilter({b.l, 0}, false, true, glue)), "");
    f.pump();
    EXPECT_FALSE(glue);
    EXPECT_EQ(head(f.values("sg-mode"), 2), (std::vector<double> {0, 0}));
    // Switching off saves the type in sg-prev-mode before writing 0, and the next toggle reads it
    // back. Without the saved value the band would return with the automatic type instead of 3.
    EXPECT_EQ(at(f.values("sg-prev-mode"), 0), 3);
    ASSERT_EQ(f.titles().size(), before + 1);
    EXPECT_EQ(f.titles().back(), "Filter type change");
    ASSERT_EQ(daxtest::takeText(b.s->toggleBandFilter({b.l, 0}, false, true, glue)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-mode"), 0), 3);
    // Never typed: the automatic type of 60 Hz.
    ASSERT_EQ(daxtest::takeText(b.s->toggleBandFilter({b.l, 1}, false, true, glue)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-mode"), 1), 5);
    EXPECT_EQ(log->lines, (std::vector<std::string> {"band 0", "band 0", "band 1"}));
    // Only switching on: a band that is on stays as it is, silently.
    const size_t entries = f.titles().size();
    // The second argument limits the call to switching on. Band 1 is already on with type 5, so
    // there must be no write, no event and no undo entry.
    ASSERT_EQ(daxtest::takeText(b.s->toggleBandFilter({b.l, 1}, true, true, glue)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-mode"), 1), 5);
    EXPECT_EQ(log->lines.size(), 3u);
    EXPECT_EQ(f.titles().size(), entries);
    // The current graph point: the focused band while it is on, or forced.
    b.s->focusedPoint = {b.l, 1};
    ASSERT_EQ(daxtest::takeText(b.s->updateCurrentGraphPoint(false)), "");
    EXPECT_EQ(b.s->getAttrInt("current-graph-point"), 1);
    // This turns band 1 off while it keeps the focus. The unforced update then gives -1, and the
    // forced one still reports band 1.
    f.setElements("sg-mode", {3, 0});
    f.pump();
    ASSERT_EQ(daxtest::takeText(b.s->updateCurrentGraphPoint(false)), "");
    EXPECT_EQ(b.s->getAttrInt("current-graph-point"), -1);
    ASSERT_EQ(daxtest::takeText(b.s->updateCurrentGraphPoint(true)), "");
    EXPECT_EQ(b.s->getAttrInt("current-graph-point"), 1);
}

namespace {

} // namespace

TEST(ControlSurfaceEditing, TheFilterTypePopupAndItsResult)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    ASSERT_NE(typeList(f), nullptr) << f.error;
    Bands b(f, {{"popup-list-tag", "test:popup-list"}}, {{"filter-mode-value-list", "ui.types"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{100, 0, 3}, {1000, 0, 5}, {5000, 0, 1}});
    const PointMarker* m = nullptr;
    // The marker is looked up by its layer and point index, so the test does not depend on the
    // order in which markers are drawn.
    for (int32_t i = 0; i < b.s->pointMarkers.count; ++i)
        if (b.s->pointMarkers[i]->pair() == PointPair {b.l, 1})
            m = b.s->pointMarkers[i];
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(daxtest::takeText(b.s->openFilterTypePopup(m->x, m->y)), "");
    f.pump();
    EXPECT_TRUE(b.s->popupOpen);
    ASSERT_EQ(b.s->currentSelection->selectedPoints.count(), 1);
    EXPECT_EQ(b.s->currentSelection->selectedPoints[0], (PointPair {b.l, 1}));
    // The pop-up is a child of the surface whose short name starts with "popup-"; rfind with
    // position 0 tests for that prefix only.
    CObject* popup = nullptr;
    for (CObject* child : b.s->children)
        if (daxtest::str(child->getShortName()).rfind("popup-", 0) == 0)
            popup = child;
    ASSERT_NE(popup, nullptr) << "the pop-up list window";
    EXPECT_EQ(daxtest::str(popup->getAttrString("popup-text-source")), "ui.types");
    // List rows and filter types are offset by the two manual items at the top: type 5 is row 2 +
    // 5 = 7, and in the other direction row 2 is type 0.
    EXPECT_EQ(popup->getAttrInt("selected-item"), 7) << "two manual items, then type 5";
    EXPECT_EQ(daxtest::str(popup->getAttrString("popup-inner-border")), "LR6");

    // The choice at the manual count: type 0, an entry titled by the change.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "index").setInt(2);
    // The result event carries only the chosen row. The band it applies to is the one selected
    // when the pop-up opened, which is why band 1 changes and the others keep their types.
    ASSERT_EQ(daxtest::takeText(b.s->runEventWithArgs(CString("popup-result"), args)), "");
    f.pump();
    EXPECT_EQ(at(f.values("sg-mode"), 1), 0);
    EXPECT_EQ(f.titles().back(), "Filter type change");
    // Two before the first type: the point goes.
    attrMapFindOrInsertCStr(args, "index").setInt(0);
    ASSERT_EQ(daxtest::takeText(b.s->runEventWithArgs(CString("popup-result"), args)), "");
    f.pump();
    // Row 0 is one of the manual items and stands for removal, so the three bands become two.
    EXPECT_EQ(at(f.values("sg-count"), 0), 2);
    EXPECT_EQ(f.titles().back(), "Control point remove");

    // No pop-up in slider mode, nor without a list on the point's layer.
    b.s->sliderMode = true;
    // Cleared by hand, because the earlier pop-up left it set and the check below could not tell a
    // new pop-up from the old one.
    b.s->popupOpen = false;
    ASSERT_EQ(daxtest::takeText(b.s->openFilterTypePopup(m->x, m->y)), "");
    EXPECT_FALSE(b.s->popupOpen);
}

TEST(ControlSurfaceEditing, NoPopupOnASimpleXYCurve)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    ASSERT_NE(typeList(f), nullptr) << f.error;
    Curve c(f, {{"filter-mode-value-list", "ui.types"}});
    ASSERT_TRUE(c.r) << f.error;
    ASSERT_GT(c.s->pointMarkers.count, 1);
    // The curve has the same type list attached as a band layer would, so the missing pop-up comes
    // from the kind of layer and not from a missing list.
    const PointMarker& m = *c.s->pointMarkers[1];
    ASSERT_EQ(daxtest::takeText(c.s->openFilterTypePopup(m.x, m.y)), "");
    EXPECT_FALSE(c.s->popupOpen);
}

// ---------------------------------------------------------------- holding notifications

TEST(ControlSurfaceEditing, TheUnholdTimerReleasesOnce)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    // Notifications stay held until unhold-time, here 0.2 s, has passed after the timer was
    // started. The interval timer is made from the given tag as a child of the surface.
    Bands b(f, {{"interval-timer-tag", "ui:interval-timer"}, {"unhold-time", "0.2"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{100, 0, 1}, {1000, 0, 1}});
    CUIParam* x = b.r->param(LayerParam::kX);
    // Timers are found by their base name among the surface's children, so two of them alive at
    // the same time would both be counted.
    auto timers = [&] {
        int n = 0;
        for (CObject* child : b.s->children)
            if (daxtest::str(child->getShortBaseName()) == "unhold-timer")
                ++n;
        return n;
    };
    // Held: a change reaches the points only after the release.
    b.s->holdParamUpdates();
    EXPECT_TRUE(x->isUpdateDeferred);
    f.setElements("sg-x", {200});
    f.pump(1);
    // The parameter already has 200 Hz, but the point still shows 100 Hz. This gap is what the
    // hold is for: points do not jump under a running edit.
    EXPECT_NEAR(b.r->points[0]->posX, freqX(100), 1e-9) << "held";
    ASSERT_EQ(daxtest::takeText(b.s->restartUnholdTimer()), "");
    EXPECT_EQ(timers(), 1);
    // A second release 0.1 s later releases the first hold at once.
    f.step(0.1);
    // The restart must not extend the old hold. It lets the held change through at once, so the
    // point reaches 200 Hz, and leaves one timer for the new period.
    ASSERT_EQ(daxtest::takeText(b.s->restartUnholdTimer()), "");
    EXPECT_FALSE(x->isUpdateDeferred);
    EXPECT_NEAR(b.r->points[0]->posX, freqX(200), 1e-9);
    f.pump();
    EXPECT_EQ(timers(), 1) << "the first timer went through the event bridge";
    // The second timer ticks once, is released, and nothing is pending.
    for (int i = 0; i < 10; ++i) {
        f.step(0.05);
        f.frame();
    }
    f.pump();
    EXPECT_EQ(timers(), 0);
    EXPECT_EQ(b.s->unholdTimer.resolve(), nullptr);
    EXPECT_FALSE(x->isUpdateDeferred);
    // Nothing may be left queued after the last release, or a change would stay unseen until some
    // later hold ended.
    EXPECT_TRUE(x->deferredElements.isEmpty());
}

// ---------------------------------------------------------------- ranges

// The ranges under a band layer change (the gain range widened from 12 to
// 24 dB each way, then the frequency range narrowed): a +6 dB band at 1 kHz
// moves to its place on the new ranges at once, in the data and as drawn.
TEST(ControlSurfaceEditing, ARangeChangeMovesThePointsAtOnce)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_NE(b.r, nullptr) << f.error;
    b.set(f, {{1000, 6, 5}});
    auto* gain = f.get<CMinMax>("ui.range-gain");
    auto* freq = f.get<CMinMax>("ui.range-freq");
    ASSERT_TRUE(gain && freq);
    // The height is (6 - min) / (max - min): 18 / 24 = 0.75 on the 12 dB range and 30 / 48 = 0.625
    // on the 24 dB range. On 100 .. 10000 Hz, 1 kHz is halfway in decades, hence 0.5. Steps build
    // on each other, so the wide gain range still holds while the frequency range changes.
    const struct {
        CMinMax* range;
        double min, max;
        double x, y; // the point's place, fractions from the left and bottom
    } steps[] = {{gain, -12, 12, freqX(1000), 0.75}, {gain, -24, 24, freqX(1000), 0.625},
        {freq, 100, 10000, 0.5, 0.625}, {freq, 20, 20000, freqX(1000), 0.625}, {gain, -12, 12, freqX(1000), 0.75}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.min << ".." << step.max);
        ASSERT_EQ(daxtest::takeText(step.range->setAttrDouble("min", step.min, true)), "");
        ASSERT_EQ(daxtest::takeText(step.range->setAttrDouble("max", step.max, true)), "");
        // A single frame without a pump: the move must not wait for the audio side, because the
        // parameter's value has not changed, only its place on the axis.
        f.frame();
        const SurfacePoint* p = b.s->getPointData({b.l, 0});
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->posX, step.x, 1e-9);
        EXPECT_NEAR(p->posY, step.y, 1e-9);
        ASSERT_EQ(b.s->pointMarkers.count, 1);
        EXPECT_NEAR(b.s->pointMarkers[0]->y, pixelY(b.s, step.y), 1e-6);
    }
}

// ---------------------------------------------------------------- level hint

TEST(ControlSurfaceEditing, TheLevelDifferenceAtThePointer)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CSpectrumContainer* box = nullptr;
    f.error += f.addView<CSpectrumContainer>(f.find("ui.main"), "ui:spectrum-container", "box",
        {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"spectrum-tag", "test:spectrum"},
            {"color-swatch", "ui.swatch"}, {"viz-name-extra", "src.extra"}},
        &box);
    ASSERT_NE(box, nullptr) << f.error;
    // The container makes two spectrum views, and the hint is the level of the second one minus
    // that of the first at the pointer's column.
    CSpectrum* a = box->liveEntry.mainView;
    CSpectrum* extra = box->liveEntry.secondaryView;
    ASSERT_TRUE(a && extra) << f.error;
    CSpectrum* bView = extra;
    CControlSurface* s = f.surfaceView({{"spectrum-container", "ui.main.box"}});
    ASSERT_NE(s, nullptr) << f.error;
    f.frame();
    // Both show 0 dB at y 100 and -100 dB at y 200, 400 points.
    for (CSpectrum* v : {a, extra}) {
        ASSERT_FALSE(v->traces.empty());
        SpectrumTrace& t = *v->traces[0];
        // 100 dB over 100 px makes one pixel one decibel, so the offsets in the cases below can be
        // read directly as level differences.
        t.levelMin = -100.0;
        t.levelMax = 0.0;
        t.topY = 100.0;
        t.bottomY = 200.0;
        // There is one point per pixel column, and all start at the same height, which is a
        // difference of 0 dB.
        t.points.assign(400, SpectrumPoint {0.0, 150.0});
        t.channelHasData.assign(1, 1);
        // A view has data only with a merged spectrum behind its points.
        t.merged = std::make_unique<CAudioVizDataSpectrum>();
        t.merged->blockLength = 2048;
    }
    s->isPointerOutside = false;
    const struct {
        double deltaDb;
        // Text is rounded to one decimal. A difference of -0.04 rounds to zero and has to read
        // "0.0", without a minus sign.
        const char* text;
    } cases[] = {{2.36, "2.4"}, {-0.04, "0.0"}, {-12.36, "-12.4"}};
    f.move("ui.main", 50, 40);
    double mouse[2] = {0, 0};
    s->getMousePos(mouse, false, true);
    // Confirms that the pointer is at column 50 in the surface's own coordinates. The cases change
    // only points[50], so any other column would read 0 dB.
    ASSERT_EQ(std::lround(mouse[0]), 50);
    for (const auto& c : cases) {
        // B above A by the difference at the pointer's column only.
        for (SpectrumPoint& p : bView->traces[0]->points)
            p.y = 150.0;
        // A smaller y is higher on screen and therefore louder, so subtracting the difference
        // raises the second spectrum by that many decibels.
        bView->traces[0]->points[50].y = 150.0 - c.deltaDb;
        ASSERT_EQ(daxtest::takeText(s->updateLevelDeltaHint()), "");
        EXPECT_EQ(daxtest::str(s->getAttrString("curpos-db-delta")), c.text) << c.deltaDb;
        EXPECT_EQ(s->getAttrDouble("curpos-db-delta-opacity"), 1.0);
    }
    // Outside the surface: hidden, the text kept.
    const std::string kept = daxtest::str(s->getAttrString("curpos-db-delta"));
    s->isPointerOutside = true;
    ASSERT_EQ(daxtest::takeText(s->updateLevelDeltaHint()), "");
    EXPECT_EQ(s->getAttrDouble("curpos-db-delta-opacity"), 0.0);
    EXPECT_EQ(daxtest::str(s->getAttrString("curpos-db-delta")), kept);
    // Every frame that draws the surface works the hint out, with nothing
    // else asking for it: shown over the surface, hidden outside.
    for (const bool outside : {false, true}) {
        bView->traces[0]->points[50].y = 150.0 - 2.36;
        s->isPointerOutside = outside;
        // A redraw is requested so that the frame really draws the surface; the hint is worked out
        // as part of that drawing.
        s->redraw();
        f.frame();
        EXPECT_EQ(daxtest::str(s->getAttrString("curpos-db-delta")), "2.4") << outside;
        EXPECT_EQ(s->getAttrDouble("curpos-db-delta-opacity"), outside ? 0.0 : 1.0) << outside;
    }
}

// ---------------------------------------------------------------- sweep

namespace {

// A band layer over the multi-group parameters with its sweep settings: the
// groups list "ui.sweep-groups", the unit captions "ui.units-x" and
// "ui.units-y".
struct Sweep {
    // Builds the list and the unit objects before the surface, whose attributes refer to them by
    // path. Without a surface the layer stays null and l stays -1, so tests assert on layer first.
    // Failures are collected in the fixture's error text.
    Sweep(SurfaceFixture& f, bool withGroups)
    {
        CValueList* list = nullptr;
        f.error += f.addView<CValueList>(f.find("ui"), "ui:value-list-manual", "sweep-groups", {}, &list);
        if (list) {
            CStringList items;
            // The part after the separator is the group number, counted from 1. "Main;1" is group
            // 0 and "Side;2" group 1. "No group" has no number and is passed over, and "Side
            // again;2" repeats group 1, which must not get a second point.
            for (const char* t : {"Main;1", "Side;2", "No group", "Side again;2"})
                strListAddCStr(items, t);
            f.error += daxtest::takeText(list->setValues(items));
        }
        f.add(f.find("ui"), "core:object", "units-x", {{"title", "Frequency"}});
        f.add(f.find("ui"), "core:object", "units-y", {{"title", "Gain"}});
        ViewAttrs attrs = {{"temp-point-filter-mode", "1"}, {"label-units-x", "ui.units-x"},
            {"label-units-y", "ui.units-y"}};
        if (withGroups)
            attrs.push_back({"temp-point-audio-groups", "ui.sweep-groups"});
        s = f.surfaceView(attrs);
        layer = s ? f.bandLayer(s) : nullptr;
        l = layer ? layer->layerIndex : -1;
        f.frame();
    }
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    int32_t l = -1;
};

// Gives group g one band of type 3 per frequency. The elements go first and the count last, so the
// count does not cover bands that have not been written.
void setGroupBands(SurfaceFixture& f, int32_t g, const std::vector<double>& hz)
{
    f.setElements("x", hz, g);
    f.setElements("mode", std::vector<double>(hz.size(), 3.0), g);
    const double n = double(hz.size());
    f.get<CParamBridge>("ui.count-bridge")->setValues(g, 0, &n);
    f.pump();
}

std::string title(SurfaceFixture& f, const char* path)
{
    CObject* o = f.find(path);
    return o ? daxtest::str(o->getAttrString("title")) : "<none>";
}

} // namespace

// A sweep adds one temporary band to every listed group, selects the one in the current group and
// replaces the unit captions. Ending it takes the bands away again, restores the captions and
// keeps the bandwidth for the next sweep.
TEST(ControlSurfaceEditing, ASweepAddsATemporaryBandPerGroup)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Sweep w(f, true);
    ASSERT_TRUE(w.layer) << f.error;
    setGroupBands(f, 0, {100, 200});
    setGroupBands(f, 1, {300});
    f.frame();
    const size_t before = f.titles().size();
    const double x = pixelX(w.s, freqX(1000)), y = pixelY(w.s, 0.5);
    ASSERT_EQ(daxtest::takeText(w.s->sweep.begin(x, y)), "");
    f.pump();
    EXPECT_EQ(w.s->sweep.groups.count, 2) << "groups 0 and 1, each once";
    ASSERT_EQ(w.s->sweep.sweepPoints.head.count, 2u);
    // Each new band goes behind the group's own bands, so its index differs by group: 2 after two
    // bands in group 0, and 1 after one band in group 1. The map keeps these indices so that the
    // end can remove the right band from each group.
    EXPECT_EQ(w.s->sweep.sweepPoints.find(0)->value, (PointPair {w.l, 2}));
    EXPECT_EQ(w.s->sweep.sweepPoints.find(1)->value, (PointPair {w.l, 1}));
    EXPECT_EQ(w.s->sweep.currentPoint, (PointPair {w.l, 2})) << "the current group's point";
    ASSERT_EQ(w.s->currentSelection->selectedPoints.count(), 1);
    EXPECT_EQ(w.s->currentSelection->selectedPoints[0], (PointPair {w.l, 2}));
    EXPECT_EQ(at(f.values("count", 0), 0), 3);
    EXPECT_EQ(at(f.values("count", 1), 0), 2);
    EXPECT_EQ(at(f.values("mode", 1), 1), 1) << "the sweep's filter mode";
    EXPECT_NEAR(at(f.values("bw", 0), 2), 0.5, 1e-9);
    EXPECT_EQ(title(f, "ui.units-x"), "Hz");
    EXPECT_EQ(title(f, "ui.units-y"), "dB");

    // The current point's bandwidth at the end carries over.
    const double wide = 2.0;
    // This stands for the user changing the width during the sweep. It is written to element 2 of
    // group 0, the current point; the value of another group's point would not be the one carried
    // over.
    f.get<CParamBridge>("ui.bw-bridge")->setValues(0, 2, &wide);
    f.pump();
    ASSERT_EQ(daxtest::takeText(w.s->sweep.end()), "");
    f.pump();
    EXPECT_EQ(at(f.values("count", 0), 0), 2);
    EXPECT_EQ(at(f.values("count", 1), 0), 1);
    EXPECT_EQ(w.s->sweep.currentPoint, PointPair());
    EXPECT_TRUE(w.s->sweep.sweepPoints.isEmpty());
    EXPECT_EQ(title(f, "ui.units-x"), "Frequency");
    EXPECT_EQ(title(f, "ui.units-y"), "Gain");
    EXPECT_EQ(w.s->sweep.lastBandwidth, 2.0);
    EXPECT_EQ(f.titles().size(), before) << "a sweep leaves no undo entry";
    ASSERT_EQ(daxtest::takeText(w.s->sweep.begin(x, y)), "");
    f.pump();
    // Checked in group 1 although the width was changed in group 0: the remembered width applies
    // to all bands of the next sweep, replacing the initial 0.5.
    EXPECT_NEAR(at(f.values("bw", 1), 1), 2.0, 1e-9);
    ASSERT_EQ(daxtest::takeText(w.s->sweep.end()), "");
}

TEST(ControlSurfaceEditing, ASweepWithoutAGroupListOrOnAFullLayer)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    {
        Sweep w(f, false);
        ASSERT_TRUE(w.layer) << f.error;
        setGroupBands(f, 0, {100});
        ASSERT_EQ(daxtest::takeText(w.s->sweep.begin(pixelX(w.s, 0.5), pixelY(w.s, 0.5))), "");
        f.pump();
        EXPECT_EQ(w.s->sweep.groups.count, 1);
        EXPECT_EQ(w.s->sweep.sweepPoints.head.count, 1u);
        EXPECT_EQ(countIn(f, "count", 1), 0) << "only the current group";
        ASSERT_EQ(daxtest::takeText(w.s->sweep.end()), "");
        // The first surface is taken down before the second one is made, so only one surface works
        // on the shared parameters in the part that follows.
        w.s->destroy();
    }
    // Group 0 full: its sweep point is not made, so the end takes nothing
    // from it; group 1 gets and loses its point.
    Sweep w(f, true);
    ASSERT_TRUE(w.layer) << f.error;
    std::vector<double> full;
    for (int i = 0; i < 32; ++i)
        full.push_back(100.0 + 10.0 * i);
    setGroupBands(f, 0, full);
    setGroupBands(f, 1, {300});
    ASSERT_EQ(daxtest::takeText(w.s->sweep.begin(pixelX(w.s, 0.5), pixelY(w.s, 0.5))), "");
    f.pump();
    EXPECT_TRUE(w.s->sweep.currentPoint.isNone());
    // Only group 1 is recorded. The end works from this record, so it cannot remove a real band
    // from the full group in place of a sweep band that was never added.
    EXPECT_EQ(w.s->sweep.sweepPoints.head.count, 1u);
    EXPECT_EQ(at(f.values("count", 0), 0), 32);
    ASSERT_EQ(daxtest::takeText(w.s->sweep.end()), "");
    f.pump();
    EXPECT_EQ(at(f.values("count", 0), 0), 32);
    EXPECT_EQ(head(f.values("x", 0), 32), head(full, 32)) << "every band of the full group kept";
    // Group 1 went from one band to two and back to one.
    EXPECT_EQ(at(f.values("count", 1), 0), 1);
}

// ---------------------------------------------------------------- commands and timers

TEST(ControlSurfaceEditing, DisplayFlagsAndTheUpdateTimer)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CControlSurface* xy = f.surfaceView({{"is-simple-xy-param-mode", "true"}});
    ASSERT_NE(xy, nullptr);
    ASSERT_EQ(daxtest::takeText(xy->setAttribute(CString("colorized-bands-enable"), CString("true"), true)), "");
    EXPECT_FALSE(xy->colorizedBandsEnabled) << "no colours on a simple-xy curve";
    xy->destroy();
    CControlSurface* s = f.surfaceView({{"timer-tag", "ui:update-timer"}});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(daxtest::takeText(s->setAttribute(CString("colorized-bands-enable"), CString("true"), true)), "");
    EXPECT_TRUE(s->colorizedBandsEnabled);
    // Set by hand to show that only switching glued mode off clears it; switching it on leaves it
    // alone.
    s->glueApplied = true;
    ASSERT_EQ(daxtest::takeText(s->setAttribute(CString("is-glued-mode"), CString("true"), true)), "");
    EXPECT_TRUE(s->glueApplied);
    ASSERT_EQ(daxtest::takeText(s->setAttribute(CString("is-glued-mode"), CString("false"), true)), "");
    EXPECT_FALSE(s->glueApplied);

    auto timers = [&] {
        std::vector<CObject*> out;
        for (CObject* child : s->children)
            if (daxtest::str(child->getShortBaseName()) == "update-timer")
                out.push_back(child);
        return out;
    };
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("update-fps"), 15, true)), "");
    ASSERT_EQ(timers().size(), 1u);
    CObject* first = timers()[0];
    EXPECT_EQ(first->getAttrInt("fps"), 15);
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("update-fps"), 30, true)), "");
    ASSERT_EQ(timers().size(), 1u);
    // A new rate is written to the existing timer instead of making a second one. A rate of 0
    // removes the timer, and the next rate above 0 makes a new one from the template.
    EXPECT_EQ(timers()[0], first);
    EXPECT_EQ(first->getAttrInt("fps"), 30);
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("update-fps"), 0, true)), "");
    EXPECT_TRUE(timers().empty());
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("update-fps"), 15, true)), "");
    ASSERT_EQ(timers().size(), 1u);
    EXPECT_EQ(timers()[0]->getAttrInt("fps"), 15);
    // Without the template: the object model's error, no timer.
    ASSERT_EQ(daxtest::takeText(s->setAttrInt(CString("update-fps"), 0, true)), "");
    ASSERT_EQ(daxtest::takeText(s->setAttribute(CString("timer-tag"), CString("test:no-such-timer"), true)), "");
    const std::string error = daxtest::takeText(s->setAttrInt(CString("update-fps"), 15, true));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_TRUE(timers().empty());
}

TEST(ControlSurfaceEditing, AutoScrollKeepsTheSelectionInView)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CView* scroller = nullptr;
    f.error += f.addView<CView>(f.find("ui.main"), "ui:view", "scroller",
        {{"placement", "overlay"}, {"width", "500"}, {"height", "100%"}, {"is-scrollable", "true"}}, &scroller);
    ASSERT_NE(scroller, nullptr) << f.error;
    Bands b(f, {{"scroller-base-view-x", "ui.main.scroller"}});
    ASSERT_TRUE(b.r) << f.error;
    ASSERT_EQ(daxtest::takeText(scroller->setAttrDouble(CString("ratio-x"), 0.5, true)), "");
    f.frame();
    ASSERT_TRUE(scroller->area && scroller->area->isScrollable);
    // The visible part is 500 px at a ratio of 0.5, so the full width is 500 / 0.5 = 1000 px and
    // one pixel is 0.001 of it. The offsets below rest on this.
    ASSERT_NEAR(scroller->area->areaRect.width, 1000.0, 1e-9) << "500 px shown at half the extent";
    b.set(f, {{1000, 0, 1}});
    b.r->points[0]->posX = 0.495;
    b.s->currentSelection->addPoint({b.l, 0}, false);
    // Made in code, the surface is not loaded: nothing is armed until the
    // loader would have finished it.
    b.s->armAutoScroll();
    EXPECT_FALSE(b.s->autoScrollPending);
    // Set by hand in place of the loader, so that arming is allowed from here on.
    b.s->state = ObjectState::kLoaded;
    b.s->armAutoScroll();
    ASSERT_TRUE(b.s->autoScrollPending);
    ASSERT_EQ(daxtest::takeText(b.s->onAutoScrollTimer()), "");
    // The point is at 495 px and needs 20 px of room on the right, so the view has to end at 515
    // px and start at 15 px, which is 0.015.
    EXPECT_NEAR(b.s->scrollTarget[0], 0.015, 1e-12);
    // Each tick covers 15 percent of the remaining way: 0.15 * 0.015 = 0.00225. Scrolling eases in
    // and takes many ticks to settle.
    EXPECT_NEAR(scroller->getAttrDouble("offset-x"), 0.00225, 1e-12);
    // The bound of 400 keeps the test from hanging if the scrolling never settles; the check after
    // the loop then fails.
    for (int i = 0; i < 400 && b.s->autoScrollPending; ++i)
        ASSERT_EQ(daxtest::takeText(b.s->onAutoScrollTimer()), "");
    EXPECT_FALSE(b.s->autoScrollPending) << "settled";
    EXPECT_NEAR(scroller->getAttrDouble("offset-x"), 0.015, 1e-9);
    // A point already 20 px inside leaves the target alone.
    b.r->points[0]->posX = 0.3;
    b.s->scrollPointIntoView(true, 0.3, 0.5);
    EXPECT_NEAR(b.s->scrollTarget[0], 0.015, 1e-9);
    // Never past 1 - the visible ratio.
    b.s->scrollPointIntoView(true, 1.0, 0.5);
    // A point at the right end would ask for 1000 + 20 - 500 = 520 px, or 0.52. The target stops
    // at 1 - 0.5 = 0.5, where the content ends.
    EXPECT_NEAR(b.s->scrollTarget[0], 0.5, 1e-12);
}

TEST(ControlSurfaceEditing, TheRubberBandAndItsZoomLabel)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    CTextView* label = nullptr;
    f.error += f.addView<CTextView>(f.find("ui.main"), "ui:textview", "zoom",
        {{"placement", "overlay"}, {"width", "20"}, {"height", "10"}}, &label);
    ASSERT_NE(label, nullptr) << f.error;
    Bands b(f, {{"is-zooming-enabled", "true"}, {"zoom-in-label", "ui.main.zoom"}});
    ASSERT_TRUE(b.r) << f.error;
    const struct {
        double from[2], to[2];
        // Dragging right and down counts the pixel under the pointer, so 10 to 30 is 21 wide and
        // 10 to 40 is 31 high. Dragging the other way gives the plain distances, 20 and 30.
        ViewRect rect;
    } cases[] = {{{10, 10}, {30, 40}, {10, 10, 21, 31}}, {{30, 40}, {10, 10}, {10, 10, 20, 30}}};
    for (const auto& c : cases) {
        b.s->rubberBandStart[0] = c.from[0];
        b.s->rubberBandStart[1] = c.from[1];
        ASSERT_EQ(daxtest::takeText(b.s->updateRubberBand(c.to[0], c.to[1])), "");
        EXPECT_EQ(b.s->rubberBandRect.x, c.rect.x);
        EXPECT_EQ(b.s->rubberBandRect.y, c.rect.y);
        EXPECT_EQ(b.s->rubberBandRect.width, c.rect.width);
        EXPECT_EQ(b.s->rubberBandRect.height, c.rect.height);
    }
    // The label hides while sqrt(2) times the width is below 10 px.
    b.s->zoomDragActive = true;
    b.s->rubberBandStart[0] = b.s->rubberBandStart[1] = 10;
    const struct {
        double x, y;
        int hidden;
    } widths[] = {{16, 90, 1}, {17, 11, 0}, {15, 11, 1}};
    for (const auto& w : widths) {
        ASSERT_EQ(daxtest::takeText(b.s->updateRubberBand(w.x, w.y)), "");
        EXPECT_EQ(label->getAttrInt("is-hidden"), w.hidden) << b.s->rubberBandRect.width;
    }
}

TEST(ControlSurfaceEditing, CopyGroupResetAndSelectionSteps)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Sweep w(f, false);
    ASSERT_TRUE(w.layer) << f.error;
    setGroupBands(f, 0, {100, 200, 300});
    CAttrMap args;
    // The target group arrives as text and counts from 1, so "3" is group index 2. The source is
    // the current group, index 0, with its three bands.
    attrMapFindOrInsertCStr(args, "text").setFromText(CString("3"));
    ASSERT_EQ(daxtest::takeText(w.s->runEventWithArgs(CString("copy-group"), args)), "");
    f.pump();
    EXPECT_EQ(at(f.values("count", 2), 0), 3) << "the first of the layer's parameters into group index 2";
    EXPECT_EQ(countIn(f, "count", 1), 0);

    // Stepping the selection: from no focus to the layer's first band.
    f.frame();
    ASSERT_EQ(daxtest::takeText(w.s->runEvent(CString("sel-next"))), "");
    ASSERT_EQ(w.s->currentSelection->selectedPoints.count(), 1);
    EXPECT_EQ(w.s->currentSelection->selectedPoints[0], (PointPair {w.l, 0}));

    auto* client = f.get<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_NE(client, nullptr);
    // The name is asked from the client, so the expected title follows whatever group 1 is called.
    const std::string group1 = daxtest::str(client->getGroupName(1));
    CAttrMap reset;
    attrMapFindOrInsertCStr(reset, "title").setFromText(CString("Curve"));
    attrMapFindOrInsertCStr(reset, "group").setInt(1);
    ASSERT_EQ(daxtest::takeText(w.s->runEventWithArgs(CString("reset"), reset)), "");
    f.pump();
    EXPECT_EQ(f.titles().back(), "Curve (" + group1 + ") reset");
    EXPECT_EQ(at(f.values("count", 0), 0), 0) << "the count back to its default";
    // A band is put back first, so that the second reset has something to change and makes an
    // entry of its own.
    setGroupBands(f, 0, {100});
    CAttrMap none;
    // Without a title argument the reset falls back to a general title and names no group.
    ASSERT_EQ(daxtest::takeText(w.s->runEventWithArgs(CString("reset"), none)), "");
    f.pump();
    EXPECT_EQ(f.titles().back(), "Control surface reset");
    EXPECT_EQ(at(f.values("count", 0), 0), 0);
}
