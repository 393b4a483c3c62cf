// Editing on the control surface over real UI parameters and undo: points
// added, removed, reset, sorted and drawn freehand, the queued edits a
// flush writes, the band toggle, the hold of parameter notifications, the
// level hint, the sweep, and the surface's commands and timers. Undo titles
// are read back from the audio side's history.
#include "ControlSurfaceTestSupport.h"

#include "support/WritePng.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/ClassInfo.h"
#include "UI/Controls/Spectrum.h"
#include "UI/Controls/SpectrumContainer.h"
#include "UI/TextView.h"
#include "UI/ValueList.h"
#include "UI/ViewArea.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using cstest::SurfaceFixture;
using daxtest::ViewAttrs;

namespace {

const char* const kAutoTypes = "0,100,5,  100,7000,1,  7000,96000,6";

// The position fraction of a frequency on the 20 .. 20000 Hz log axis.
double freqX(double hz)
{
    return std::log(hz / 20.0) / std::log(1000.0);
}

// View pixels of position fractions (y from the bottom).
double pixelX(CControlSurface* s, double fx)
{
    return s->plotRect.x + fx * s->plotRect.width;
}
double pixelY(CControlSurface* s, double fy)
{
    return s->plotRect.y + (1.0 - fy) * s->plotRect.height;
}

// The first n values, rounded to 1e-6.
std::vector<double> head(std::vector<double> v, size_t n)
{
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
    ErrorChain* onPopupToggle(CAttrMap& args)
    {
        std::string line = "popup";
        for (const char* name : {"popup-tag", "popup-text-source", "selected-item", "popup-inner-border"})
            if (attrMapFind(args, name))
                line += std::string(" ") + name + "=" + daxtest::str(attrArgText(args, name));
        lines.push_back(line);
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "param-change", DAX_EVENT_ARGS_THUNK(CEventLog, onParamChange));
        classInfoSetEventWithArgs(info, "band-mode-changed", DAX_EVENT_ARGS_THUNK(CEventLog, onBandModeChanged));
        classInfoSetEventWithArgs(info, "popup-toggle", DAX_EVENT_ARGS_THUNK(CEventLog, onPopupToggle));
    }
    std::vector<std::string> lines;
};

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

// A surface with a single-group band layer, laid out.
struct Bands {
    Bands(SurfaceFixture& f, const ViewAttrs& surfaceAttrs = {}, const ViewAttrs& layerAttrs = {})
    {
        ViewAttrs attrs = {{"add-band-auto-types", kAutoTypes}};
        for (const auto& a : surfaceAttrs)
            attrs.push_back(a);
        s = f.surfaceView(attrs);
        layer = s ? f.singleGroupBandLayer(s, "bands", layerAttrs) : nullptr;
        if (layer) {
            l = layer->layerIndex;
            r = s->layerAt(l);
        }
        f.frame();
    }
    // Bands {frequency, gain, type} with prev-mode 0 and bandwidth 1.
    void set(SurfaceFixture& f, const std::vector<std::array<double, 3>>& bands)
    {
        std::vector<double> x, y, mode;
        for (const auto& b : bands) {
            x.push_back(b[0]);
            y.push_back(b[1]);
            mode.push_back(b[2]);
        }
        f.setElements("sg-x", x);
        f.setElements("sg-y", y);
        f.setElements("sg-mode", mode);
        f.setElements("sg-prev-mode", std::vector<double>(bands.size(), 0.0));
        f.setElements("sg-bw", std::vector<double>(bands.size(), 1.0));
        f.setValue("sg-count", double(bands.size()));
        f.frame();
    }
    ErrorChain* addAt(double hz, double gainFraction = 0.5)
    {
        return s->addPoint(l, false, -1, pixelX(s, freqX(hz)), pixelY(s, gainFraction));
    }
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    int32_t l = -1;
    SurfaceLayerData* r = nullptr;
};

} // namespace

// ---------------------------------------------------------------- adding and removing bands

TEST(ControlSurfaceEditing, AutomaticTypeAndBandwidthOfANewBand)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f);
    ASSERT_TRUE(b.r) << f.error;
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
    for (const auto& c : widths)
        EXPECT_NEAR(b.s->getAutoBandwidth(b.l, freqX(c.hz), 2.5), c.octaves, 1e-9) << c.hz;
    b.set(f, {{1000, 0, 0}});
    EXPECT_EQ(b.s->getAutoBandwidth(b.l, freqX(2000), 2.5), 2.5) << "no band on";
}

TEST(ControlSurfaceEditing, AddingABandIsOneEntry)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Bands b(f, {{"is-snap-add-band", "true"}});
    ASSERT_TRUE(b.r) << f.error;
    b.set(f, {{1000, 0, 1}});
    const size_t before = f.titles().size();
    ASSERT_EQ(daxtest::takeText(b.addAt(2000, 0.75)), "");
    f.pump();
    ASSERT_EQ(f.titles().size(), before + 1);
    EXPECT_EQ(f.titles().back(), "Control point add");
    EXPECT_EQ(b.s->lastAddedPoint, (PointPair {b.l, 1}));
    EXPECT_EQ(b.r->pointCount, 2);
    EXPECT_NEAR(f.values("sg-x")[1], 2000, 1e-6);
    EXPECT_NEAR(f.values("sg-y")[1], 6, 1e-9) << "three quarters up the -12 .. 12 axis";
    EXPECT_EQ(f.values("sg-mode")[1], 1) << "the automatic type at 2 kHz";
    EXPECT_NEAR(f.values("sg-bw")[1], 1.0, 1e-9) << "one octave from the band at 1 kHz";

    // Undo takes the band away, redo brings it back; the points follow.
    auto* base = ifacetest::findAs<CAudioInterfaceBase>(f.instanceRoot, "plugin.interface-base");
    ASSERT_NE(base, nullptr);
    const int32_t position = base->history->position;
    f.get<CAudioInterfaceClient>("ui.interface-client")->setUndoHistoryPos(position - 1);
    f.pump();
    EXPECT_EQ(f.values("sg-count")[0], 1);
    EXPECT_EQ(b.r->pointCount, 1);
    f.get<CAudioInterfaceClient>("ui.interface-client")->setUndoHistoryPos(position);
    f.pump();
    EXPECT_EQ(b.r->pointCount, 2);
    EXPECT_NEAR(b.r->points[1]->posX, freqX(2000), 1e-6);
}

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
    for (bool temporary : {false, true}) {
        ASSERT_EQ(daxtest::takeText(b.s->addPoint(b.l, temporary, -1, pixelX(b.s, 0.5), pixelY(b.s, 0.5))), "");
        f.pump();
        EXPECT_TRUE(b.s->lastAddedPoint.isNone()) << temporary;
        EXPECT_EQ(f.values("sg-count")[0], 32) << temporary;
        EXPECT_EQ(f.values("sg-x").size(), 32u) << "nothing written past the count";
    }
    EXPECT_EQ(f.titles().size(), before);
}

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
    EXPECT_EQ(head(f.values("sg-x"), 4), (std::vector<double> {100, 200, 500, 400}));
    EXPECT_EQ(f.values("sg-count")[0], 4);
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
    EXPECT_EQ(f.values("sg-count")[0], 0);
    ASSERT_EQ(daxtest::takeText(b.s->removePoint({b.l, 0}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(f.values("sg-count")[0], 0);
}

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
    count->setValues(1, 0, &two);
    f.pump();
    CInlineArray<int32_t> groups;
    groups.append(0);
    groups.append(1);
    ASSERT_EQ(daxtest::takeText(s->removePoint({layer->layerIndex, 3}, false, -1, false, &groups)), "");
    f.pump();
    EXPECT_EQ(head(f.values("x", 0), 4), (std::vector<double> {100, 200, 300, 500}));
    EXPECT_EQ(f.values("count", 0)[0], 4);
    EXPECT_EQ(head(f.values("x", 1), 2), (std::vector<double> {1000, 2000})) << "group 1 keeps its bands";
    EXPECT_EQ(f.values("count", 1)[0], 2);
}

// ---------------------------------------------------------------- simple-xy curves

namespace {

struct Curve {
    explicit Curve(SurfaceFixture& f, const ViewAttrs& layerAttrs = {})
    {
        s = f.surfaceView({{"is-simple-xy-param-mode", "true"}, {"add-band-auto-types", kAutoTypes}});
        layer = s ? f.singleGroupCurveLayer(s, "curve", layerAttrs) : nullptr;
        if (layer) {
            l = layer->layerIndex;
            r = s->layerAt(l);
        }
        f.frame();
    }
    // Points (frequency, gain) written into the curve from element 0.
    void set(SurfaceFixture& f, const std::vector<std::pair<double, double>>& points)
    {
        auto* b = f.get<CParamBridge>("ui.sg-curve-bridge");
        std::vector<UIParamValue> v;
        for (const auto& p : points) {
            UIParamValue e;
            e.values[0] = b->plainToNorm(0, p.first);
            e.values[1] = b->plainToNorm(1, p.second);
            v.push_back(e);
        }
        b->setNormValues(0, 0, int32_t(v.size()), v.data(), true);
        f.pump();
        f.frame();
    }
    std::vector<std::pair<double, double>> points(SurfaceFixture& f)
    {
        std::vector<std::pair<double, double>> out;
        auto* b = f.get<CParamBridge>("ui.sg-curve-bridge");
        for (int32_t i = 0; i < b->getElementCount(0); ++i) {
            const UIParamValue v = b->getValues(0, i);
            out.emplace_back(std::round(v.values[0] * 1000) / 1000, std::round(v.values[1] * 1000) / 1000);
        }
        return out;
    }
    CControlSurface* s = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    int32_t l = -1;
    SurfaceLayerData* r = nullptr;
};

} // namespace

TEST(ControlSurfaceEditing, SimpleXYPointsStayInXOrder)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f);
    ASSERT_TRUE(c.r) << f.error;
    ASSERT_EQ(c.r->pointCount, 3);
    // Only strictly inside the curve's x span, 0.001 from its ends.
    const double y = pixelY(c.s, 0.5);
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
    EXPECT_EQ(equal[3], (std::pair<double, double> {1000, 0}));
}

TEST(ControlSurfaceEditing, RemovingAnEndPointResetsItsHeight)
{
    SurfaceFixture f;
    ASSERT_EQ(f.loadError + f.error, "");
    Curve c(f);
    ASSERT_TRUE(c.r) << f.error;
    c.set(f, {{20, 12}, {1000, -6}, {20000, 9}});
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 0}, false, -1, true, nullptr)), "");
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 2}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 6}, {1000, -6}, {20000, 0}}))
        << "the defaults of the curve's ends";
    ASSERT_EQ(daxtest::takeText(c.s->removePoint({c.l, 1}, false, -1, true, nullptr)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 6}, {20000, 0}}));
}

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
    for (int32_t i = 0; i < 60; ++i)
        EXPECT_NEAR(bridge->getNormValues(0, i).values[0], double(i) / 59.0, 1e-9) << i;
    EXPECT_EQ(f.values("sg-freeform")[0], 1);

    // Off again: collinear points thin out to the two ends.
    c.set(f, {{20, 0}, {200, 0}, {2000, 0}, {6000, 0}, {20000, 0}});
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, false)), "");
    f.pump();
    EXPECT_EQ(c.points(f), (std::vector<std::pair<double, double>> {{20, 0}, {20000, 0}}));
    EXPECT_EQ(f.values("sg-freeform")[0], 0);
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
    ASSERT_EQ(bridge->getElementCount(0), 2);
    EXPECT_NEAR(bridge->getNormValues(0, 0).values[0], 0.0, 1e-12);
    EXPECT_NEAR(bridge->getNormValues(0, 1).values[0], 1.0, 1e-12);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(std::isfinite(bridge->getNormValues(0, i).values[1])) << i;

    // No points: only the flag changes.
    c.set(f, {});
    ASSERT_EQ(bridge->getElementCount(0), 0);
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, false)), "");
    ASSERT_EQ(daxtest::takeText(c.s->setFreeformDrawing(c.l, true)), "");
    f.pump();
    EXPECT_EQ(bridge->getElementCount(0), 0);
    EXPECT_EQ(f.values("sg-freeform")[0], 1);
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
    log->listenObject(CString("ui.sg-x-bridge"), CString("param-change"), CString("param-change"));

    // Nothing pending: nothing written, no entry.
    const size_t before = f.titles().size();
    ASSERT_EQ(daxtest::takeText(b.s->flushPendingEdits()), "");
    b.s->changeSet.commit(CString("Control point position change"));
    f.pump();
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(f.titles().size(), before);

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
    EXPECT_NEAR(x[3], 400, 1e-6);
    EXPECT_NEAR(x[5], 600 * std::pow(1000.0, 0.1), 1e-6);
    EXPECT_TRUE(b.s->pendingMoves.count == 0 && b.s->changedPoints.isEmpty());
}
