// The graph views: the grid lines from ranges or rulers, the half-sample-
// rate lines, and the response graph's curve list, highlight, cross-fade,
// glued curves, colorized bands and the two queries of the surface.
#include "GraphTestSupport.h"

#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Controls/ControlSurface/ControlSurfaceLayer.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Params/ParamGroupSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dax;

namespace {

struct GraphTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(tree.loadError, "");
        tree.dressGraph();
        tree.setRates(44100.0, 44100.0);
        graph = tree.graph();
        grid = tree.get<CGraphLogLines>("ui.main.grid");
        rates = tree.get<CGraphSampleRate>("ui.main.rates");
        ASSERT_TRUE(graph && grid && rates);
        ASSERT_EQ(tree.frame(), "");
    }
    // The visible line regions of a view: x of the vertical ones (width 1),
    // y of the horizontal ones.
    std::vector<int32_t> linesAt(CView* view, const CInlineArray<int32_t>& regions, bool vertical)
    {
        std::vector<int32_t> out;
        for (int32_t r : regions) {
            const IntRect& rect = view->updateRegions[r]->clippedRect;
            if (vertical && rect.width == 1 && rect.height > 1)
                out.push_back(rect.x);
            if (!vertical && rect.height == 1 && rect.width > 1)
                out.push_back(rect.y);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string setAttr(CObject* o, const char* name, const char* value)
    {
        return daxtest::takeText(o->setAttribute(CString(name), CString(value), true));
    }
    void setGain(double lo, double hi)
    {
        ASSERT_EQ(daxtest::takeText(tree.range("gain")->setAttrDouble("min", lo, true)), "");
        ASSERT_EQ(daxtest::takeText(tree.range("gain")->setAttrDouble("max", hi, true)), "");
    }
    // Frame time as the graph reads it.
    void at(double t) { tree.setTime(t); }

    daxtest::GraphTree tree;
    CGraph* graph = nullptr;
    CGraphLogLines* grid = nullptr;
    CGraphSampleRate* rates = nullptr;
};

// ---------------------------------------------------------------- grid

TEST_F(GraphTest, TheGridDividesFrequencyByDecadesAndGainBySteps)
{
    ASSERT_TRUE(grid->prepareContent());
    const std::vector<int32_t> x = linesAt(grid, grid->placedRegions, true);
    ASSERT_EQ(x.size(), 28u);
    EXPECT_EQ(x.front(), 0);
    EXPECT_EQ(x.back(), 1000);
    EXPECT_EQ(x[1], 59);       // 30 Hz
    EXPECT_EQ(x[x.size() - 2], 900); // 10 kHz
    EXPECT_EQ(linesAt(grid, grid->placedRegions, false).size(), 17u);

    // Without the borders.
    grid->isHideBorderlines = true;
    grid->isRegionsDirty = true;
    grid->prepareContent();
    const std::vector<int32_t> inner = linesAt(grid, grid->placedRegions, true);
    ASSERT_EQ(inner.size(), 26u);
    EXPECT_EQ(inner.front(), 59);
    EXPECT_EQ(inner.back(), 900);
    EXPECT_EQ(linesAt(grid, grid->placedRegions, false).size(), 15u);
}

TEST_F(GraphTest, GainStepsAreRoundedAndBounded)
{
    struct Case {
        double lo, hi, step;
        std::vector<int32_t> rows; // empty: only the count is checked
        size_t count;
    };
    const Case cases[] = {
        {-24.0, 24.0, 3.0, {}, 17},
        {-20.0, 20.0, 3.0, {}, 14},
        {-12.0, 12.0, 3.0, {0, 38, 75, 113, 150, 188, 225, 263, 300}, 9},
        {-0.5, 0.5, 3.0, {}, 0},    // n rounds to 0: no lines
        {-24.0, 24.0, -3.0, {}, 0}, // a negative step
        {-24.0, 24.0, 0.0, {}, 0},
        {-24.0, 24.0, 0.01, {}, 301}, // at most one line per row
    };
    for (const Case& c : cases) {
        setGain(c.lo, c.hi);
        grid->gainStep = c.step;
        grid->onLinesUpdate();
        grid->prepareContent();
        const std::vector<int32_t> y = linesAt(grid, grid->placedRegions, false);
        EXPECT_EQ(y.size(), c.count) << c.lo << " step " << c.step;
        if (!c.rows.empty()) {
            EXPECT_EQ(y, c.rows);
        }
        for (double v : grid->horizontalPositions)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(GraphTest, ARulerWinsOverTheRangeOfItsAxis)
{
    CAttrMap attrs;
    for (auto [k, v] : std::initializer_list<std::pair<const char*, const char*>> {{"placement", "overlay"},
             {"width", "30"}, {"height", "100%"}, {"hairline-lengths", "4 5 6 8"},
             {"ruler-stepping", "0.5/1/3 1/3/6 3/6/12"}, {"min-max", "ui.gain"}, {"ruled-view", "^grid"},
             {"is-show-hairlines", "true"}, {"label-size", "13"}})
        attrMapFindOrInsertCStr(attrs, k).setFromText(v);
    CObject* made = nullptr;
    daxtest::takeText(tree.root()->createChild(made, "ui:ruler", "gain-ruler", false, &attrs, nullptr));
    auto* ruler = dynamic_cast<CRuler*>(made);
    ASSERT_NE(ruler, nullptr);
    ASSERT_EQ(daxtest::takeText(ruler->updateRuler()), "");
    CInlineArray<double, 8> hairlines;
    ASSERT_GT(ruler->getHairlinePositions(hairlines), 2);

    ASSERT_EQ(setAttr(grid, "ruler-gain", "ui.main.gain-ruler"), "");
    grid->onLinesUpdate();
    grid->prepareContent();
    ASSERT_EQ(grid->horizontalPositions.count, hairlines.count);
    for (int32_t i = 0; i < hairlines.count; ++i)
        EXPECT_EQ(grid->horizontalPositions[i], hairlines[i]);
    // Vertical lines still come from the frequency range (those outside it too).
    EXPECT_EQ(grid->verticalPositions.count, 45);
}

// ---------------------------------------------------------------- sample-rate lines

TEST_F(GraphTest, TheHalfRatesAreMarkedWithinTheRange)
{
    auto line = [&](int32_t i) { return rates->updateRegions[rates->lineRegions[i]]->unclippedRect; };
    ASSERT_EQ(daxtest::takeText(tree.range("freq")->setAttrDouble("max", 96000.0, true)), "");
    tree.setRates(44100.0, 88200.0);
    rates->prepareContent();
    EXPECT_EQ(line(0).x, 908); // processing: 44.1 kHz
    EXPECT_EQ(line(1).x, 826); // host: 22.05 kHz
    EXPECT_EQ(line(0).width, 1);
    EXPECT_EQ(line(0).height, 301);
    // At the maximum: the last column.
    tree.setRates(96000.0, 192000.0);
    rates->prepareContent();
    EXPECT_EQ(line(0).x, 1000);
    EXPECT_EQ(line(1).x, 918);
    // No rate known: the lines stay.
    tree.setRates(-1.0, -1.0);
    rates->prepareContent();
    EXPECT_EQ(line(0).x, 1000);
    // Both above 20 kHz: hidden.
    ASSERT_EQ(daxtest::takeText(tree.range("freq")->setAttrDouble("max", 20000.0, true)), "");
    tree.setRates(44100.0, 88200.0);
    rates->prepareContent();
    EXPECT_TRUE(line(0).isEmpty());
    EXPECT_TRUE(line(1).isEmpty());
}

// ---------------------------------------------------------------- graph

TEST_F(GraphTest, WithoutACurrentGraphOnlyTheSummaryIsDrawn)
{
    ASSERT_EQ(graph->curves.count, 1);
    EXPECT_TRUE(graph->curves[0]->isSummary);
    EXPECT_EQ(graph->curves[0]->points.count, 1001);
    EXPECT_EQ(graph->spans.count, 1);
    // The responses hold one value per visible column.
    EXPECT_EQ(tree.response()->pointCount, 1001);
    EXPECT_GT(tree.controlSurface()->refreshes, 0);
}

TEST_F(GraphTest, ShowAllDrawsTheOtherBandsAtHalfOpacityButNotFlatOnes)
{
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    ASSERT_EQ(setAttr(graph, "is-show-all-graphs", "true"), "");
    ASSERT_TRUE(graph->prepareContent());
    // Three bands then the summary.
    ASSERT_EQ(graph->curves.count, 4);
    for (int32_t g = 0; g < 3; ++g) {
        const GraphCurve& c = *graph->curves[g];
        EXPECT_EQ(c.bandIndex, g);
        EXPECT_EQ(c.alphaTo, g == 1 ? 1.0 : 0.5);
        EXPECT_EQ(c.isCurrent, g == 1);
    }
    EXPECT_EQ(graph->spans.count, 4);
    // Flat bands (the bypass) are left out; the summary stays.
    ASSERT_EQ(tree.set("filter-type", 0), "");
    ASSERT_TRUE(graph->prepareContent());
    EXPECT_TRUE(graph->curves[0]->isFlat);
    EXPECT_EQ(graph->spans.count, 1);
    // Without show-all the highlighted flat band is a line at 0 dB.
    ASSERT_EQ(setAttr(graph, "is-show-all-graphs", "false"), "");
    ASSERT_TRUE(graph->prepareContent());
    ASSERT_EQ(graph->curves.count, 2);
    EXPECT_EQ(graph->spans.count, 2);
    EXPECT_DOUBLE_EQ(graph->curves[0]->points[0].y, 150.5);
}

TEST_F(GraphTest, HighlightChangesFadeUnlessRightAfterSetUpOrAGroupChange)
{
    const double t0 = graph->groupChangeTime;
    at(t0 + 0.05);
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    EXPECT_FALSE(graph->isFading);
    EXPECT_EQ(graph->fadeProgress, 1.0);
    EXPECT_EQ(std::vector<int32_t>(graph->highlightSet.begin(), graph->highlightSet.end()), std::vector<int32_t> {1});

    at(t0 + 0.5);
    ASSERT_EQ(setAttr(graph, "current-graph", "2"), "");
    EXPECT_TRUE(graph->isFading);
    EXPECT_EQ(graph->fadeProgress, 0.0);
    EXPECT_EQ(graph->previousGraph, 1);
    ASSERT_TRUE(graph->prepareContent());
    // Band 1 fades out, band 2 in.
    ASSERT_EQ(graph->curves.count, 3);
    EXPECT_EQ(graph->curves[0]->bandIndex, 1);
    EXPECT_EQ(graph->curves[0]->alphaFrom, 1.0);
    EXPECT_EQ(graph->curves[0]->alphaTo, 0.0);
    EXPECT_EQ(graph->curves[1]->alphaFrom, 0.0);
    EXPECT_EQ(graph->curves[1]->alphaTo, 1.0);
    at(t0 + 0.55);
    graph->onFadeTimer();
    EXPECT_NEAR(graph->fadeProgress, 0.5, 1e-9);
    at(t0 + 0.61);
    graph->onFadeTimer();
    EXPECT_FALSE(graph->isFading);
    EXPECT_EQ(graph->fadeProgress, 1.0);
    EXPECT_EQ(graph->previousGraph, -1);
    EXPECT_EQ(graph->previousHighlightSet.count, 0);

    // A group change re-applies current-graph at once.
    at(t0 + 2.0);
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    EXPECT_TRUE(graph->isFading);
    graph->onGroupChange();
    EXPECT_FALSE(graph->isFading);
    EXPECT_EQ(graph->currentGraph, 0);
    EXPECT_EQ(graph->previousHighlightSet.count, 0);
}

TEST_F(GraphTest, SweepModeMakesTheLastGraphCurrent)
{
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    ASSERT_EQ(setAttr(graph, "is-sweep-mode", "true"), "");
    EXPECT_EQ(graph->currentGraph, 2);
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    EXPECT_EQ(graph->currentGraph, 2);
}

TEST_F(GraphTest, AGluedBandShowsTheSummaryWithoutItFilledToTheSummary)
{
    ASSERT_EQ(tree.set("filter-type", 2), ""); // 6.0206 dB per band, 18.06 in all
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    ASSERT_EQ(setAttr(graph, "is-glued-mode", "true"), "");
    daxtest::CTestSurface* surface = tree.controlSurface();
    surface->colorizedBandsEnabled = true;
    surface->positions = {0.25, 0.5, 0.75};
    graph->onColorizedBandsEnableChanged();
    ASSERT_TRUE(graph->prepareContent());
    const GraphCurve& band = *graph->curves[0];
    ASSERT_EQ(band.bandIndex, 0);
    ASSERT_EQ(band.underlay.count, band.points.count);
    const double db = 6.020599913279624;
    // y = Ph (max - v) / (max - min), Ph 301 over 48 dB.
    EXPECT_NEAR(band.points[10].y, 301.0 * (24.0 - 2.0 * db) / 48.0, 1e-6);
    EXPECT_NEAR(band.underlay[10].y, 301.0 * (24.0 - 3.0 * db) / 48.0, 1e-6);
    // Its fill (first span) runs down to the underlay at half opacity.
    ASSERT_GE(graph->spans.count, 2);
    EXPECT_EQ(graph->spans[0].lowerPoints, band.underlay.items);
    EXPECT_TRUE(graph->spans[0].hasLowerCurve);
    EXPECT_DOUBLE_EQ(graph->spans[0].opacity, 0.5);
    EXPECT_EQ(graph->curveColors[0], &graph->bandColorCache[0]->color);
}

TEST_F(GraphTest, ColorizedBandsHighlightTheSelectedPoints)
{
    daxtest::CTestSurface* surface = tree.controlSurface();
    surface->colorizedBandsEnabled = true;
    surface->selected = {0, 2};
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    EXPECT_EQ(std::vector<int32_t>(graph->highlightSet.begin(), graph->highlightSet.end()),
        (std::vector<int32_t> {0, 2, 1}));
    ASSERT_TRUE(graph->prepareContent());
    // Three bands with fills under them, the summary without.
    ASSERT_EQ(graph->curves.count, 4);
    int fills = 0;
    for (const SpanFillOp& op : graph->spans)
        fills += op.brush ? 0 : 1;
    EXPECT_EQ(fills, 3);
    // Nothing changed on the surface: no new highlight, no fade.
    const bool fading = graph->isFading;
    graph->onColorizedBandsEnableChanged();
    EXPECT_EQ(graph->isFading, fading);
}

TEST_F(GraphTest, BandModeChangesReachOnlyExistingGraphs)
{
    CFilterResponse* resp = tree.response();
    for (FilterResponseCurve* c : resp->curves) {
        c->weight = 0.3;
        c->lastActivityTime = 5.0;
    }
    at(7.0);
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "index").setInt(3);
    graph->onBandModeChanged(args);
    for (const FilterResponseCurve* c : resp->curves)
        EXPECT_EQ(c->weight, 0.3);
    attrMapFindOrInsertCStr(args, "index").setInt(1);
    graph->onBandModeChanged(args);
    EXPECT_EQ(resp->curves[1]->weight, 1.0);
    EXPECT_DOUBLE_EQ(resp->curves[1]->lastActivityTime, 7.0 - 0.35);
    // Weight 1: the plain curve, not a weighted one.
    EXPECT_EQ(resp->getWeightedResponse(1), resp->getResponse(1));
    // Without an index: graph 0.
    CAttrMap none;
    graph->onBandModeChanged(none);
    EXPECT_EQ(resp->curves[0]->weight, 1.0);
    EXPECT_EQ(resp->curves[2]->weight, 0.3);
}

TEST_F(GraphTest, TheSurfaceQueriesReadTheDrawnCurves)
{
    ASSERT_EQ(tree.set("filter-type", 1), "");
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    ASSERT_TRUE(graph->prepareContent());
    const GraphCurve* summary = graph->curves[graph->curves.count - 1];
    ASSERT_TRUE(summary->isSummary);
    bool valid = false;
    // At x 0 the first point's height, from the bottom.
    EXPECT_DOUBLE_EQ(graph->getCurveValueAt(-1, &valid, 0.0, -7.0), (0.0 - summary->points[0].y) / 301.0 + 1.0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(graph->getCurveValueAt(-1, &valid, 1.5, -7.0), -7.0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(graph->getCurveValueAt(2, &valid, 0.5, -7.0), -7.0); // band 2 is not drawn
    EXPECT_FALSE(valid);
    EXPECT_GT(graph->getCurveValueAt(0, &valid, 283.0 / 1000.0, -7.0), 0.5); // the peak of band 0
    EXPECT_TRUE(valid);

    // Nearest point: on the summary, from just above it.
    const CurvePoint onCurve = summary->points[400];
    CurvePoint nearest {-1.0, -1.0};
    const double d = graph->findNearestCurvePoint({onCurve.x, onCurve.y - 5.0}, nearest, false, 12.0);
    EXPECT_LE(d, 5.0 + 1e-9);
    EXPECT_NEAR(std::hypot(nearest.x - onCurve.x, nearest.y - onCurve.y + 5.0), d, 1e-9);
    // Too far, or no current curve of that kind: the limit and (0, 0).
    EXPECT_EQ(graph->findNearestCurvePoint({onCurve.x, onCurve.y - 50.0}, nearest, false, 12.0), 12.0);
    EXPECT_EQ(nearest.x, 0.0);
    EXPECT_EQ(nearest.y, 0.0);
    ASSERT_EQ(setAttr(graph, "current-graph", "-1"), "");
    graph->prepareContent();
    EXPECT_EQ(graph->findNearestCurvePoint({onCurve.x, onCurve.y}, nearest, true, 12.0), 12.0);
}

// The real surface over the graph ("ui.main.real"), its layer of two points
// (x, y fractions), with the surface's attributes; laid out and drawn once.
struct RealSurface {
    CControlSurface* surface = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    SurfaceLayerData* points() const { return surface->layerAt(layer->layerIndex); }
};

std::string addRealSurface(daxtest::GraphTree& tree, RealSurface& out, const daxtest::ViewAttrs& extra,
    const char* a = "0.283 0.1", const char* b = "0.6 0.9")
{
    std::string error = tree.addView(tree.find("ui"), "ui:color-swatch", "swatch", {});
    error += tree.addView(tree.find("ui"), "ui:global-settings", "global-settings", {});
    daxtest::ViewAttrs attrs = {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
        {"graph", "ui.main.graph"}, {"color-swatch", "ui.swatch"}};
    attrs.insert(attrs.end(), extra.begin(), extra.end());
    error += tree.addView<CControlSurface>(tree.find("ui.main"), "ui:control-surface", "real", attrs, &out.surface);
    if (!out.surface)
        return error + "no surface";
    error += tree.addView<CControlSurfaceLayer>(
        out.surface, "ui:control-surface-layer", "points", {{"is-editable", "true"}}, &out.layer);
    if (!out.layer)
        return error + "no layer";
    for (auto [name, xy] : {std::pair {"a", a}, std::pair {"b", b}}) {
        const std::string text = xy;
        const size_t gap = text.find(' ');
        error += tree.addView(out.layer, "ui:cs-point", name, {{"x", text.substr(0, gap)}, {"y", text.substr(gap + 1)}});
    }
    error += daxtest::takeText(out.layer->buildPoints());
    error += tree.frame();
    return error;
}

TEST_F(GraphTest, TheControlSurfaceGluesItsPointsToTheSummary)
{
    // Glued mode, two points: one on band 0's peak (flat there), one over a
    // band that is not drawn.
    ASSERT_EQ(tree.set("filter-type", 1), "");
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    ASSERT_TRUE(graph->prepareContent());
    RealSurface real;
    ASSERT_EQ(addRealSurface(tree, real, {{"is-glued-mode", "true"}}), "");
    CControlSurface* surface = real.surface;
    ASSERT_EQ(surface->resolveGraph(), static_cast<CControlSurfaceCurves*>(graph));
    ASSERT_EQ(daxtest::takeText(surface->refresh()), "");
    ASSERT_TRUE(surface->glueApplied);
    SurfaceLayerData* r = real.points();
    for (int32_t i = 0; i < 2; ++i) {
        const SurfacePoint& p = *r->points[i];
        EXPECT_DOUBLE_EQ(p.glueCurveValue, graph->getCurveValueAt(-1, nullptr, p.rawPosX, p.rawPosY)) << i;
    }
    // Point 0 leans with band 0's curve around it (one pixel either side).
    const double x = r->points[0]->rawPosX, w = surface->lastAreaRect.width, h = surface->lastAreaRect.height;
    const double left = graph->getCurveValueAt(0, nullptr, x - 1.0 / w, 0.0) * h;
    const double right = graph->getCurveValueAt(0, nullptr, x + 1.0 / w, 0.0) * h;
    const double slope = std::min(std::fabs((right - left) * 0.5), 3.0);
    EXPECT_NEAR(r->points[0]->glueLabelFactor, std::sqrt(1.0 / std::sqrt(slope * slope + 1.0)), 1e-12);
    EXPECT_LT(r->points[0]->glueLabelFactor, 1.0);
    EXPECT_EQ(r->points[1]->glueLabelFactor, 1.0) << "no curve for band 1";
}

TEST_F(GraphTest, TheSurfacesLabelsLeanByTheWorkedFactorsOverTheDrawnCurves)
{
    // Point 0 sits over band 0's curve at x 0.5 (632 Hz, on the flank of
    // the 1 kHz peak); a factor of 5 marks a label the glue never touched.
    struct Case {
        const char* what;
        int type;         // 0 bypass (flat), 1 the 12 dB band-pass
        double gainRange; // +-, dB over the 301 rows
        bool simpleXY;
        double factor;
    };
    const Case cases[] = {
        {"a flat curve", 0, 24.0, false, 1.0},
        {"a gentle flank", 1, 24.0, false, -1.0}, // between 0.562 and 1
        {"slope 3 or more", 1, 1.0, false, 0.562341325190349},
        {"simple-xy mode", 1, 1.0, true, 5.0},
    };
    for (const Case& c : cases) {
        daxtest::GraphTree t;
        ASSERT_EQ(t.loadError, "");
        t.dressGraph();
        t.setRates(44100.0, 44100.0);
        ASSERT_EQ(t.set("filter-type", c.type), "");
        CGraph* g = t.graph();
        ASSERT_EQ(daxtest::takeText(t.range("gain")->setAttrDouble("min", -c.gainRange, true)), "");
        ASSERT_EQ(daxtest::takeText(t.range("gain")->setAttrDouble("max", c.gainRange, true)), "");
        ASSERT_EQ(setAttr(g, "current-graph", "0"), "");
        RealSurface real;
        ASSERT_EQ(addRealSurface(t, real, {{"is-glued-mode", "true"}}, "0.5 0.5"), "") << c.what;
        real.surface->simpleXYMode = c.simpleXY;
        SurfaceLayerData* r = real.points();
        r->points[0]->glueLabelFactor = 5.0;
        ASSERT_EQ(daxtest::takeText(real.surface->refresh()), "") << c.what;
        EXPECT_EQ(real.surface->glueApplied, !c.simpleXY) << c.what;
        if (c.factor > 0.0) {
            EXPECT_NEAR(r->points[0]->glueLabelFactor, c.factor, 1e-12) << c.what;
        } else {
            EXPECT_GT(r->points[0]->glueLabelFactor, 0.562341325190349) << c.what;
            EXPECT_LT(r->points[0]->glueLabelFactor, 1.0) << c.what;
        }
    }
}

TEST_F(GraphTest, TheSurfaceHintsASnapOnTheSummaryOnlyAwayFromItsPoints)
{
    // The summary of three 12 dB band-passes at 1 kHz; the surface's two
    // points lie far from it, then one is moved beside it.
    ASSERT_EQ(tree.set("filter-type", 1), "");
    ASSERT_TRUE(graph->prepareContent());
    RealSurface real;
    ASSERT_EQ(addRealSurface(tree, real, {{"is-snap-add-band", "true"}}, "0.05 0.95", "0.95 0.95"), "");
    CControlSurface* s = real.surface;
    const GraphCurve* summary = graph->curves[graph->curves.count - 1];
    ASSERT_TRUE(summary->isSummary);
    const double w = s->lastAreaRect.width, h = s->lastAreaRect.height;
    ASSERT_EQ(w, 1001.0);
    const CurvePoint on = summary->points[300];
    auto hintWithPointerAt = [&](double x, double y) {
        tree.move("ui.main.real", x, y);
        s->isPointerOutside = false;
        s->updateSnapHint();
        return std::pair {s->snapHint[0], s->snapHint[1]};
    };
    // 5 pixels above the curve: the summary's nearest point, as fractions.
    auto hint = hintWithPointerAt(on.x, on.y - 5.0);
    CurvePoint nearest;
    ASSERT_LE(graph->findNearestCurvePoint({on.x, on.y - 5.0}, nearest, false, 12.0), 5.0);
    EXPECT_DOUBLE_EQ(hint.first, nearest.x / w);
    EXPECT_DOUBLE_EQ(hint.second, 1.0 - nearest.y / h);
    EXPECT_NE(hint.first, 0.0);
    // Out of reach (more than 12 pixels): none.
    EXPECT_EQ(hintWithPointerAt(on.x, on.y - 40.0), (std::pair {0.0, 0.0}));

    // A point hovered: none, wherever the pointer is. (A move sets the
    // hover itself, so the point is hovered after it.)
    tree.move("ui.main.real", on.x, on.y - 5.0);
    s->hoveredPoints.add(PointPair {real.layer->layerIndex, 0});
    s->updateSnapHint();
    EXPECT_EQ((std::pair {s->snapHint[0], s->snapHint[1]}), (std::pair {0.0, 0.0}));
    s->hoveredPoints.clear();

    // A usable marker within 12 pixels of the curve point: none; at 20
    // pixels the hint is back.
    SurfacePoint& p = *real.points()->points[1];
    for (auto [dx, hinted] : {std::pair {8.0, false}, std::pair {20.0, true}}) {
        p.posX = p.rawPosX = (on.x + dx) / w;
        p.posY = p.rawPosY = 1.0 - (on.y - 5.0) / h;
        ASSERT_EQ(daxtest::takeText(s->layoutPointMarkers()), "");
        const PointMarker* marker = nullptr;
        for (int32_t i = 0; i < s->pointMarkers.count; ++i)
            if (s->pointMarkers[i]->point == 1)
                marker = s->pointMarkers[i];
        ASSERT_NE(marker, nullptr);
        ASSERT_NEAR(marker->x, on.x + dx, 1.5);
        hint = hintWithPointerAt(on.x, on.y - 5.0);
        EXPECT_EQ(hint.first != 0.0, hinted) << dx;
    }
}

TEST_F(GraphTest, AlternativeAndWeightedCurvesKeepTheirPlaces)
{
    ASSERT_EQ(tree.set("filter-type", 2), "");
    ASSERT_EQ(setAttr(graph, "filter-response-alt-summary", "ui.single"), "");
    ASSERT_EQ(setAttr(graph, "summary-alt-group", "0"), "");
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    graph->useWeights = true;
    graph->rangeDirty = true; // the alternative response gets the grid too
    ASSERT_TRUE(graph->prepareContent());
    // Alternative summary, main summary, weighted current, band, summary.
    ASSERT_EQ(graph->curves.count, 5);
    EXPECT_TRUE(graph->curves[0]->isAlternative);
    EXPECT_EQ(graph->curves[0]->colorSlot, CGraph::kSlotSummaryAlt);
    EXPECT_TRUE(graph->curves[1]->isSummary);
    EXPECT_EQ(graph->curves[2]->colorSlot, CGraph::kSlotWeighted);
    EXPECT_EQ(graph->curves[3]->bandIndex, 1);
    EXPECT_TRUE(graph->curves[4]->isSummary);
    EXPECT_EQ(graph->curves[4]->colorSlot, CGraph::kSlotSummary);
    // The nearest-point search leaves the alternative curves alone: on the
    // alternative summary (one band, 12 dB below the main one) nothing is
    // found.
    ASSERT_EQ(graph->curves[0]->points.count, 1001);
    CurvePoint nearest;
    const CurvePoint alt = graph->curves[0]->points[500];
    EXPECT_EQ(graph->findNearestCurvePoint(alt, nearest, false, 12.0), 12.0);
    EXPECT_EQ(nearest.x, 0.0);
}

TEST_F(GraphTest, AZeroLevelRulerMovesTheFillsFaintestRow)
{
    setGain(-12.0, 36.0);
    CAttrMap attrs;
    for (auto [k, v] : std::initializer_list<std::pair<const char*, const char*>> {{"placement", "overlay"},
             {"width", "30"}, {"height", "100%"}, {"hairline-lengths", "4 5 6 8"},
             {"ruler-stepping", "0.5/1/3 1/3/6 3/6/12"}, {"min-max", "ui.gain"}, {"ruled-view", "^graph"},
             {"label-size", "13"}})
        attrMapFindOrInsertCStr(attrs, k).setFromText(v);
    CObject* made = nullptr;
    daxtest::takeText(tree.root()->createChild(made, "ui:ruler", "zero-ruler", false, &attrs, nullptr));
    auto* ruler = dynamic_cast<CRuler*>(made);
    ASSERT_NE(ruler, nullptr);
    ASSERT_EQ(daxtest::takeText(ruler->updateRuler()), "");
    ASSERT_EQ(setAttr(graph, "zero-level-ruler", "ui.main.zero-ruler"), "");
    daxtest::CTestSurface* surface = tree.controlSurface();
    surface->colorizedBandsEnabled = true;
    ASSERT_EQ(setAttr(graph, "current-graph", "0"), "");
    ASSERT_TRUE(graph->prepareContent());
    // 0 dB lies three quarters down a -12..36 dB range.
    EXPECT_NEAR(graph->zeroLevel, 0.75, 0.01);
    ASSERT_FALSE(graph->spans[0].brush);
    EXPECT_EQ(graph->spans[0].kneePosition, graph->zeroLevel);
}

TEST_F(GraphTest, AnUnchangedFrameRebuildsNothing)
{
    ASSERT_EQ(setAttr(graph, "current-graph", "1"), "");
    ASSERT_TRUE(graph->prepareContent());
    const GraphCurve* first = graph->curves[0];
    const SpanFillOp* spans = graph->spans.items;
    ASSERT_TRUE(graph->prepareContent());
    EXPECT_EQ(graph->curves[0], first);
    EXPECT_EQ(graph->spans.items, spans);
    EXPECT_FALSE(tree.response()->curves[1]->isDirty);
}

} // namespace
