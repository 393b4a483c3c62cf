// The LED level meter in a window: lamp sizes at the window scale, the
// scale ruler's ends written by the meter, runs of lit lamps per stripe,
// the density display over time, the threshold knob's input, and both
// meters drawn at scale 1 and 2 against stored pixel hashes (the band meter
// in both its displays), and records past the stripes laid out; meters
// lying across are checked against a repaint of everything.
#include "ControlsTestSupport.h"

#include "Audio/AudioVizData.h"
#include "Other/LinearBitmap.h"
#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Meters/LevelMeter.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Visual/LevelMeterBase.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/View/PreparedLayer.h"
#include "UI/Lists/ValueList.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// The meters' palette colours.
void colorMeters(ControlsTree& t)
{
    t.color("LevelMeterPeak", 240, 240, 240);
    t.color("LevelMeterPeakRed", 255, 70, 50);
    t.color("LevelMeterThreshold", 250, 200, 60);
    t.color("LevelMeterZone1", 60, 200, 90);
    t.color("LevelMeterZone2", 230, 210, 50);
    t.color("LevelMeterZone3", 235, 60, 40);
    t.color("RulerLabel", 150, 160, 170);
}

struct MeterTree : ControlsTree {
    explicit MeterTree(double scale = 1.0) : ControlsTree("LevelMeters.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        colorMeters(*this);
        out = get<CLevelMeter>("ui.main.out-box.meter");
        bands = get<CLevelMeter>("ui.main.band-box.meter");
        EXPECT_TRUE(out && bands);
    }

    // A meter record of a linear level and peak, as the exchange hands it.
    static void feed(CLevelMeter* meter, const char* source, int32_t channel, int32_t band, double level,
        double peak, double time)
    {
        CAudioVizDataMeter r;
        r.channel = uint32_t(channel);
        r.index = uint32_t(band);
        r.level = level;
        r.peak = peak;
        r.time = time;
        meter->listeners[0]->onVizData(CString(source), &r);
    }

    CLevelMeter* out = nullptr;
    CLevelMeter* bands = nullptr;
};

double dbToLinear(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The window's picture against a repaint of everything.
void expectAWholeRepaintShowsTheSame(MeterTree& t)
{
    const uint64_t drawn = t.surface().hashRGB();
    t.root()->redraw();
    t.root()->redrawTree();
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.surface().hashRGB(), drawn);
}

// The output meter with a threshold marker at -18 dB and both channels at
// -30 dB, drawn.
void showOutputMeterWithThreshold(MeterTree& t)
{
    ASSERT_EQ(t.frame(), "");
    t.out->thresholds.findOrInsert(0)->value = -18.0;
    t.out->hasThresholdBridge = true;
    MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-30.0), dbToLinear(-20.0), 0.0);
    MeterTree::feed(t.out, "src.out", 1, 0, dbToLinear(-30.0), dbToLinear(-20.0), 0.0);
    ASSERT_EQ(t.frame(), "");
    ASSERT_EQ(t.frame(), "");
}

// Levels and peaks of both meters moving over 24 frames, each frame
// repainting only what changed (bandTimeStep > 0 fades the band meter's
// density lamps; moveThreshold moves the output meter's threshold at frame
// 10): the window must show what a repaint of everything shows.
void expectMovingLevelsMatchAWholeRepaint(MeterTree& t, double bandTimeStep, bool moveThreshold)
{
    for (int step = 0; step < 24; ++step) {
        const double a = -40.0 + 35.0 * std::sin(0.9 * step), b = -30.0 + 28.0 * std::cos(0.6 * step);
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(a), dbToLinear(a + 4.0 + step % 3), 0.0);
        MeterTree::feed(t.out, "src.out", 1, 0, dbToLinear(b), dbToLinear(b + 2.0), 0.0);
        if (moveThreshold && step == 10)
            t.out->thresholds.findOrInsert(0)->value = -6.0;
        for (int band = 0; band < 32; band += 1 + step % 3) {
            const double db = -60.0 + 50.0 * std::sin(0.2 * band + 0.7 * step) * std::sin(0.1 * band + 0.3);
            MeterTree::feed(t.bands, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3), bandTimeStep * step);
        }
        ASSERT_EQ(t.frame(), "");
    }
    expectAWholeRepaintShowsTheSame(t);
}

} // namespace

TEST(LevelMeter, LampsFollowTheWindowScaleAndWriteTheScaleRulersEnds)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        MeterTree::feed(t.out, "src.out", 0, 0, 0.5, 0.5, 0.0);
        ASSERT_EQ(t.frame(), "");
        // 4 units of lamp: 4 pixels at scale 1, 8 at scale 2.
        EXPECT_EQ(t.out->lampSize, int32_t(4 * scale));
        const double L = 120 * scale;
        EXPECT_EQ(t.out->lampCount, int32_t(std::ceil(L / (4 * scale))));
        auto* ruler = t.get<CRuler>("ui.main.out-box.scale");
        ASSERT_NE(ruler, nullptr);
        EXPECT_TRUE(ruler->isPosExternal);
        EXPECT_EQ(ruler->scale.pos0, 0.0);
        EXPECT_EQ(ruler->scale.pos1, L - 1);
    }
}

TEST(LevelMeter, ALampSizeBelowAPixelOrNotANumberIsRefused)
{
    MeterTree t(2.0);
    ASSERT_EQ(t.frame(), "");
    const int32_t lamps = t.out->lampCount;
    for (const char* size : {"0.2", "nan", "inf", "1e12"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(takeText(t.out->setAttribute(CString("lamp-size"), CString(size), true)), "");
        const std::string e = takeText(t.out->updateLamps());
        EXPECT_NE(e.find("Invalid lamp height."), std::string::npos) << e;
        EXPECT_EQ(t.out->lampCount, lamps);
        EXPECT_EQ(t.out->lampSize, 8);
    }
}

TEST(LevelMeter, EachStripeDrawsAFewRunsOfItsStrip)
{
    MeterTree t;
    // Two channels: one at -20 dB with its peak at -3, one silent record.
    MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-20), dbToLinear(-3), 0.0);
    MeterTree::feed(t.out, "src.out", 1, 0, 0.0, 0.0, 0.0);
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.out->stripeCount, 2);
    int32_t runs = 0, peaks = 0, unlit = 0;
    for (int32_t i = 0; i < t.out->drawItems.count; ++i) {
        const LevelMeterDrawItem& item = t.out->drawItems[i];
        if (item.hasOwnRegion) {
            ++runs;
            if (item.opacity == 0.1)
                ++unlit;
        } else {
            ++peaks;
        }
    }
    EXPECT_EQ(peaks, 2);
    EXPECT_LE(runs, 10);
    EXPECT_GE(unlit, 2);
    // A level that is not a number lights nothing, an infinite one all.
    for (double level : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        t.out->drawItems.count = 0;
        MeterTree::feed(t.out, "src.out", 0, 0, level, 0.0, 0.0);
        t.out->buildDrawItems();
        bool anyLit = false;
        for (int32_t i = 0; i < t.out->drawItems.count; ++i)
            if (t.out->drawItems[i].hasOwnRegion && t.out->drawItems[i].opacity > 0.1)
                anyLit = true;
        EXPECT_EQ(anyLit, std::isinf(level));
    }
}

// Records can name more channels or bands than the meter was laid out for,
// and a refused layout (a lamp size below a pixel) keeps the old stripes:
// the frames go on with those, the sources past them show nowhere, not even
// beside the meter, and the stripes that exist still light.
TEST(LevelMeter, SourcesPastTheLaidOutStripesShowNowhere)
{
    struct Case {
        const char* what;
        CLevelMeter* MeterTree::*meter;
        int32_t markers; // threshold markers, one per laid-out stripe
        void (*inRange)(MeterTree&);
        void (*past)(MeterTree&);
    };
    const Case cases[] = {
        {"channels 2 and 3 of the output meter", &MeterTree::out, 2,
            [](MeterTree& t) {
                for (int32_t k = 0; k < 4; ++k)
                    t.out->thresholds.findOrInsert(k)->value = -18.0;
                t.out->hasThresholdBridge = true;
                MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-20.0), dbToLinear(-10.0), 0.0);
                MeterTree::feed(t.out, "src.out", 1, 0, dbToLinear(-30.0), dbToLinear(-10.0), 0.0);
            },
            [](MeterTree& t) {
                MeterTree::feed(t.out, "src.out", 2, 0, dbToLinear(-3.0), dbToLinear(-1.0), 0.0);
                MeterTree::feed(t.out, "src.out", 3, 0, dbToLinear(-3.0), dbToLinear(-1.0), 0.0);
            }},
        {"bands 32 and 40 of the band meter", &MeterTree::bands, 0,
            [](MeterTree& t) {
                ASSERT_EQ(t.bands->setAttrInt(CString("is-density-mode"), 0, true), nullptr);
                for (int band = 0; band < 32; ++band)
                    MeterTree::feed(t.bands, "src.bands", 0, band, dbToLinear(-40.0 + band), dbToLinear(-6.0), 0.0);
            },
            [](MeterTree& t) {
                MeterTree::feed(t.bands, "src.bands", 0, 32, dbToLinear(-3.0), dbToLinear(-1.0), 0.0);
                MeterTree::feed(t.bands, "src.bands", 0, 40, dbToLinear(-3.0), dbToLinear(-1.0), 0.0);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same frames with and without the records past the stripes.
        uint64_t pictures[2] = {};
        for (int fed = 0; fed < 2; ++fed) {
            MeterTree t;
            CLevelMeter& m = *(t.*c.meter);
            ASSERT_EQ(t.frame(), "");
            c.inRange(t);
            ASSERT_EQ(t.frame(), "");
            ASSERT_EQ(t.frame(), "");
            const int32_t stripes = m.stripeCount;
            ASSERT_GT(stripes, 0);
            ASSERT_EQ(takeText(m.setAttribute(CString("lamp-size"), CString("0.2"), true)), "");
            m.isDirty = true;
            if (fed)
                c.past(t);
            ASSERT_EQ(t.frame(), "");
            ASSERT_EQ(t.frame(), "");
            pictures[fed] = t.surface().hashRGB();
            if (!fed)
                continue;
            const CLevelMeterListener& l = *m.listeners[0];
            ASSERT_GT(std::max(l.channelCount(), l.bandCount()), stripes);
            EXPECT_EQ(m.stripeCount, stripes);
            std::vector<int32_t> lit(size_t(stripes), 0);
            int32_t markers = 0;
            const CInlineArray<LevelMeterDrawItem, 1>& drawn = m.stepsOnScreen();
            for (int32_t i = 0; i < drawn.count; ++i) {
                const LevelMeterDrawItem& item = drawn[i];
                if (item.group == LevelMeterDrawItem::kMarkerGroup) {
                    ++markers;
                    continue;
                }
                ASSERT_GE(item.group, 0);
                ASSERT_LT(item.group, stripes) << "step " << i;
                if (item.hasOwnRegion && item.layer && item.opacity > 0.1)
                    lit[size_t(item.group)] = 1;
            }
            EXPECT_EQ(markers, c.markers);
            for (int32_t k = 0; k < stripes; ++k)
                EXPECT_EQ(lit[size_t(k)], 1) << "stripe " << k;
        }
        EXPECT_EQ(pictures[1], pictures[0]);
    }
}

TEST(LevelMeter, DensityDecaysAndFillsOverTime)
{
    MeterTree t;
    ASSERT_EQ(t.frame(), "");
    CLevelMeter* m = t.bands;
    // Band 3: -60 dB at 0 and 0.1 s, -6 dB at 0.2 s, -60 dB at 0.3 s.
    const double lo = dbToLinear(-60), hi = dbToLinear(-6);
    MeterTree::feed(m, "src.bands", 0, 3, lo, lo, 0.0);
    MeterTree::feed(m, "src.bands", 0, 3, lo, lo, 0.1);
    MeterTree::feed(m, "src.bands", 0, 3, hi, hi, 0.2);
    ASSERT_GT(m->densityLevels.size(), 3u);
    const std::vector<double>& values = m->densityLevels[3];
    ASSERT_EQ(int32_t(values.size()), m->lampCount);
    // A lamp half-way up was fully passed once: 0.1 s x 9 / sqrt(1 s).
    const size_t middle = size_t(m->lampCount / 2);
    EXPECT_NEAR(values[middle], 0.9, 1e-9);
    MeterTree::feed(m, "src.bands", 0, 3, lo, lo, 0.3);
    EXPECT_NEAR(values[middle], 0.9 * std::pow(10.0, -0.1) + 0.9, 1e-9);
    // A reset empties everything.
    m->onBandUpdate(0, -1, 0.0);
    EXPECT_TRUE(m->densityLevels.empty());
}

TEST(LevelMeter, OnlyAKnobAtTheTargetPathGetsTheMeterInput)
{
    MeterTree t;
    ASSERT_EQ(t.frame(), "");
    t.clear();
    const size_t callsBefore = t.windows.calls.size();
    // No thresholds: nothing is forwarded, a move still counts as one, and a
    // release after it moves no cursor.
    CAttrMap args;
    EXPECT_EQ(takeText(t.out->onMouseMove(args)), "");
    EXPECT_TRUE(t.out->movedSincePress);
    EXPECT_TRUE(t.out->movedSincePressR);
    EXPECT_EQ(takeText(t.out->onMouseRelease(args)), "");

    // With a threshold, a view at the path that is not a knob still gets
    // nothing.
    t.out->thresholds.findOrInsert(0)->value = -10.0;
    EXPECT_EQ(t.out->getTargetKnob(), nullptr);
    CAttrMap press, move;
    EXPECT_EQ(takeText(t.out->onMousePress(press)), "");
    EXPECT_FALSE(t.out->movedSincePress);
    EXPECT_EQ(takeText(t.out->onMouseMove(move)), "");
    EXPECT_EQ(t.last("knob-base mouse-press"), nullptr);
    EXPECT_EQ(t.last("knob-base mouse-move"), nullptr);
    EXPECT_EQ(move.count(), 0) << "no knob, no meter flags";
    for (size_t i = callsBefore; i < t.windows.calls.size(); ++i)
        EXPECT_NE(t.windows.calls[i].kind, platform::WindowCall::Kind::kMovePointer);
}

TEST(LevelMeter, ADragOnTheMeterTurnsItsThresholdKnobAndLeavesTheCursorOnTheMarker)
{
    ValueControlsTree t(1.0, "MeterKnob.xml");
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.loadError, "");
    const char* meterPath = "ui.main.meter-box.meter";
    auto* meter = t.get<CLevelMeter>(meterPath);
    auto* knob = t.get<CKnob>("ui.main.k1.knob-base");
    auto* groups = t.get<CValueList>("ui.main.meter-box.meter.listener.group-per-channel-values");
    auto* scale = t.get<CRuler>("ui.main.meter-box.scale");
    ASSERT_TRUE(meter && knob && groups && scale);
    // One channel in group 0: one threshold, from the knob's parameter.
    CStringList values;
    strListAddCStr(values, "0");
    ASSERT_EQ(messageOf(groups->setValues(values)), "");
    ASSERT_EQ(t.frame(), "");
    ASSERT_EQ(meter->thresholds.count(), 1);
    EXPECT_NEAR(meter->thresholds.find(0)->value, 0.5, 1e-9);
    ASSERT_EQ(meter->getTargetKnob(), knob);

    // A click without a move turns nothing.
    t.press(meterPath, 25, 100);
    t.release(meterPath, 25, 100);
    t.pump();
    EXPECT_FALSE(meter->movedSincePress);
    EXPECT_NEAR(t.norm("level", 0), 0.5, 1e-9);

    // Upwards on a vertical meter, far from the knob's disc: a relative drag
    // that raises the threshold.
    t.press(meterPath, 25, 100);
    EXPECT_EQ(knob->dragMode, 1);
    for (double y = 99; y >= 96; --y)
        t.move(meterPath, 25, y);
    t.release(meterPath, 25, 96);
    t.pump();
    const double raised = t.norm("level", 0);
    EXPECT_GT(raised, 0.5 + 0.01);
    EXPECT_LT(raised, 1.0);
    EXPECT_EQ(knob->dragMode, 0);
    ASSERT_EQ(meter->thresholds.count(), 1);
    const double threshold = meter->thresholds.find(0)->value;
    EXPECT_NEAR(threshold, raised, 0.005) << "the marker follows the parameter (shown to two decimals)";

    // The cursor was put on the marker (after whatever the knob did with it),
    // keeping its place across the meter.
    const platform::WindowCall* warp = nullptr;
    for (const platform::WindowCall& call : t.windows.calls)
        if (call.kind == platform::WindowCall::Kind::kMovePointer)
            warp = &call;
    ASSERT_NE(warp, nullptr);
    double x = 0.0, y = 0.0;
    t.pointIn(meterPath, 25, rulerValueToPosition(scale->scale, false, true, threshold), x, y);
    EXPECT_NEAR(warp->rect.x, x, 1e-6);
    EXPECT_NEAR(warp->rect.y, y, 1e-6);
    EXPECT_LT(warp->rect.y, y - rulerValueToPosition(scale->scale, false, true, threshold) +
                                rulerValueToPosition(scale->scale, false, true, 0.5))
        << "above where the old threshold was";
}

TEST(LevelMeter, MetersAtScaleOneAndTwo)
{
    // The band meter in its density display, then showing its levels.
    struct Case {
        double scale;
        bool density;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, true, "LevelMeters-1.png", 2622103786584355782ull},
             Case {2.0, true, "LevelMeters-2.png", 11327950514639998193ull},
             Case {1.0, false, "LevelMeters-Levels-1.png", 13845381107355957210ull},
             Case {2.0, false, "LevelMeters-Levels-2.png", 8218854182461319282ull}}) {
        SCOPED_TRACE(c.png);
        MeterTree t(c.scale);
        if (!c.density) {
            ASSERT_EQ(t.bands->setAttrInt(CString("is-density-mode"), 0, true), nullptr);
        }
        // The first frame lays the meters out, which starts the density anew.
        ASSERT_EQ(t.frame(), "");
        t.out->thresholds.findOrInsert(0)->value = -18.0;
        t.out->hasThresholdBridge = true;
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-9.5), dbToLinear(-2.5), 0.0);
        MeterTree::feed(t.out, "src.out", 1, 0, dbToLinear(-24.0), dbToLinear(1.5), 0.0);
        for (int step = 0; step < 6; ++step) {
            // The first records set the channel count, whose new layout
            // starts the density anew at the next frame.
            if (step == 1) {
                ASSERT_EQ(t.frame(), "");
            }
            for (int band = 0; band < 32; ++band) {
                const double db = -60.0 + 50.0 * std::sin(0.2 * band + 0.7 * step) * std::sin(0.1 * band + 0.3);
                MeterTree::feed(t.bands, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3), 0.05 * step);
            }
        }
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash);
    }
}

// The runs of one strip share one prepared layer, each blending it with a
// factor of its own: the draw a layer prepared at the run's opacity (the
// view's draw opacity and disabled state included) would make.
TEST(LevelMeter, EachRunBlendsItsStripAsALayerPreparedAtItsOwnOpacity)
{
    struct Case {
        const char* what;
        bool disabled;
        double drawOpacity;
    };
    const Case cases[] = {{"plain", false, 1.0}, {"disabled", true, 1.0}, {"drawn at 0.45", false, 0.45},
        {"drawn at 0.004", false, 0.004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterTree t(2.0);
        ASSERT_EQ(t.frame(), "");
        CLevelMeter& m = *t.bands;
        for (int step = 0; step < 8; ++step) {
            for (int band = 0; band < 32; ++band) {
                const double db = -50.0 + 40.0 * std::sin(0.3 * band + 0.5 * step);
                MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.05 * step);
            }
            ASSERT_EQ(t.frame(), "");
        }
        m.effectivelyDisabled = c.disabled;
        m.effectiveDrawOpacity = c.drawOpacity;
        m.redraw();
        ASSERT_EQ(t.frame(), "");
        std::vector<const PreparedLayer*> shared;
        int32_t runs = 0, drawn = 0;
        for (int32_t i = 0; i < m.drawItems.count; ++i) {
            const LevelMeterDrawItem& item = m.drawItems[i];
            if (!item.layer || !item.hasOwnRegion)
                continue;
            ++runs;
            ASSERT_TRUE(item.prepared && item.prepared->isReady && item.prepared->color) << i;
            if (std::find(shared.begin(), shared.end(), item.prepared) == shared.end())
                shared.push_back(item.prepared);
            LayerDrawOp own;
            setupLayerDrawOp(own, *item.layer, *item.prepared->color, true, item.opacity * c.drawOpacity);
            LayerDrawOp op = item.prepared->op;
            setLayerDrawFactor(op, item.blend);
            ASSERT_EQ(op.opacity, own.opacity) << "run " << i << " at " << item.opacity;
            if (own.opacity == 0)
                continue;
            ++drawn;
            EXPECT_EQ(op.translucent, own.translucent) << i;
            EXPECT_TRUE(op.layer == own.layer && op.entries == own.entries && op.width == own.width &&
                op.height == own.height && op.offsetX == own.offsetX && op.offsetY == own.offsetY &&
                op.bytesPerPixel == own.bytesPerPixel)
                << i;
        }
        EXPECT_GT(runs, 64);
        // One strip, or two where some stripes are a pixel thicker.
        EXPECT_LE(shared.size(), 2u);
        EXPECT_EQ(drawn > 0, c.drawOpacity > 0.01);

        // A draw opacity changed between the comparison at the frame's
        // start and its paint blends the compared runs at the new one.
        for (int band = 0; band < 32; ++band) {
            const double db = -50.0 + 40.0 * std::sin(0.3 * band + 4.0);
            MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.4);
        }
        ASSERT_EQ(takeText(t.main->runEvent(CString("render-timer"))), "");
        EXPECT_TRUE(m.hasFrameItems);
        m.effectiveDrawOpacity = c.drawOpacity == 1.0 ? 0.45 : 1.0;
        m.redraw();
        t.windows.pump();
        ASSERT_EQ(t.frame(), "");
        expectAWholeRepaintShowsTheSame(t);
    }
}

// The comparison of frames weighs the drawn runs and the new ones at the
// view's present draw opacity, whatever it was when the drawn ones were
// prepared: after a change of it alone, records that give the same steps
// repaint nothing, and the steps drawn blend at the new opacity.
TEST(LevelMeter, TheComparisonWeighsDrawnAndNewRunsAtThePresentDrawOpacity)
{
    MeterTree t(2.0);
    ASSERT_EQ(t.frame(), "");
    // The density display fills and fades over a few frames, each one
    // repainting what the comparison found; then a peak time so long that
    // it neither fills nor fades to speak of: each frame builds the runs of
    // the last one, at opacities that blend alike.
    CLevelMeter& m = *t.bands;
    int step = 0;
    auto feedBands = [&]() {
        for (int band = 0; band < 32; ++band) {
            const double db = -50.0 + 40.0 * std::sin(0.3 * band + (step < 6 ? 0.4 * step : 2.4));
            MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.025 * step);
        }
        ++step;
    };
    for (int i = 0; i < 16; ++i) {
        if (i == 6)
            m.peakTime = 1e300;
        feedBands();
        ASSERT_EQ(t.frame(), "");
    }
    for (double opacity : {0.45, 0.7, 1.0}) {
        SCOPED_TRACE(opacity);
        m.effectiveDrawOpacity = opacity;
        const int64_t tiles = t.tilesRendered();
        feedBands();
        ASSERT_EQ(t.frame(), "");
        EXPECT_EQ(t.tilesRendered(), tiles);
        // The steps on screen are the new ones, blended at the new opacity.
        int32_t runs = 0;
        for (int32_t i = 0; i < m.drawItems.count; ++i) {
            const LevelMeterDrawItem& item = m.drawItems[i];
            if (item.layer && item.hasOwnRegion && item.blend > 0) {
                ++runs;
                EXPECT_EQ(item.blend, opacityToFixed(item.opacity * opacity)) << i;
            }
        }
        EXPECT_GE(runs, 32);
    }
}

namespace {

// Each tile the meter meets, drawn whole, shows what it shows drawn one
// line across the axis at a time.
void expectTilesDrawAsLineByLine(ControlsTree& t, CLevelMeter& m)
{
    int32_t tilesDrawn = 0;
    for (RenderTile* tile : t.root()->sectorMap->tiles) {
        tile->target = &tile->blit;
        const PixelRect r = m.tileRect();
        const IntRect area = intersectRect(IntRect {int32_t(r.x) - tile->origin.x, int32_t(r.y) - tile->origin.y,
                                               int32_t(r.width), int32_t(r.height)},
            tile->area);
        if (area.isEmpty())
            continue;
        ++tilesDrawn;
        CLinearBitmap& b = tile->blit;
        const std::vector<uint8_t> before(b.pixels, b.pixels + size_t(b.stride) * size_t(b.height));
        tile->clip = area;
        m.drawContent(*tile);
        const std::vector<uint8_t> whole(b.pixels, b.pixels + before.size());
        std::copy(before.begin(), before.end(), b.pixels);
        if (m.isVertical) {
            for (int32_t y = area.y; y < area.bottom(); ++y) {
                tile->clip = IntRect {area.x, y, area.width, 1};
                m.drawContent(*tile);
            }
        } else {
            for (int32_t x = area.x; x < area.right(); ++x) {
                tile->clip = IntRect {x, area.y, 1, area.height};
                m.drawContent(*tile);
            }
        }
        const std::vector<uint8_t> lineByLine(b.pixels, b.pixels + before.size());
        EXPECT_NE(whole, before);
        EXPECT_TRUE(whole == lineByLine) << "tile at " << tile->origin.x << ", " << tile->origin.y;
    }
    EXPECT_GT(tilesDrawn, 0);
}

} // namespace

// The runs a tile part meets are gathered and drawn with one set-up, in
// batches: a stripe fading lamp by lamp has more runs than a batch holds.
// Drawn one line across the axis at a time (a stripe meets each in one run
// at most) every batch is a single run, so the picture drawn whole must
// equal it.
TEST(LevelMeter, RunsGatheredIntoBatchesDrawAsLineByLine)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        ASSERT_EQ(t.frame(), "");
        CLevelMeter& m = *t.bands;
        for (int step = 0; step < 8; ++step) {
            for (int band = 0; band < 32; ++band) {
                const double db = -50.0 + 40.0 * std::sin(0.3 * band + 0.5 * step);
                MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.05 * step);
            }
            ASSERT_EQ(t.frame(), "");
        }
        int32_t mostRuns = 0, runs = 0, group = -1;
        for (int32_t i = 0; i < m.drawItems.count; ++i) {
            const LevelMeterDrawItem& item = m.drawItems[i];
            runs = item.group == group ? runs : 0;
            group = item.group;
            runs += item.layer && item.hasOwnRegion && item.blend > 0 ? 1 : 0;
            mostRuns = std::max(mostRuns, runs);
        }
        EXPECT_GT(mostRuns, 8);
        expectTilesDrawAsLineByLine(t, m);
    }
}

// A listener's expiry runs on an interval timer that ticks with its
// window's frames: the frames, not the records, make channels expire.
TEST(LevelMeterExpiry, ChannelsExpireOnTheWindowsFrames)
{
    ProductControlsTree t("MeterExpiry.xml");
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(t.joinError, "");
    ASSERT_EQ(t.addView(t.find("ui"), "ui:viz-exchange", "viz-exchange",
                  {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:timer"}, {"fps", "40"},
                      {"inactive-timeout", "1.0"}}),
        "");
    CLevelMeterBase* m = nullptr;
    ASSERT_EQ(t.addView(t.root(), "test:expiring-meter", "expiring", {}, &m), "");
    ASSERT_NE(m, nullptr);
    auto* l = t.get<CLevelMeterListener>("ui.main.expiring.listener");
    ASSERT_NE(l, nullptr);
    const auto feed = [&](int32_t channel, double level) {
        CAudioVizDataMeter r;
        r.channel = uint32_t(channel);
        r.level = level;
        r.peak = level;
        l->onVizData(CString("src.expiring"), &r);
    };
    const auto hasData = [&](int32_t channel) {
        bool has = false;
        l->getChannelDb(channel, true, has);
        return has;
    };
    // The timer ticks at most every 0.35 s: at 0.4 and 0.8 s below.
    feed(0, 0.5);
    t.clock.advance(0.2);
    ASSERT_EQ(t.frame(), "");
    feed(1, 0.25);
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-6.0"));
    t.clock.advance(0.2);
    EXPECT_TRUE(hasData(0)) << "no frame yet";
    ASSERT_EQ(t.frame(), "");
    EXPECT_FALSE(hasData(0));
    EXPECT_TRUE(hasData(1));
    t.clock.advance(0.2);
    ASSERT_EQ(t.frame(), "");
    EXPECT_TRUE(hasData(1)) << "between ticks";
    t.clock.advance(0.2);
    ASSERT_EQ(t.frame(), "");
    EXPECT_FALSE(hasData(1));
    EXPECT_EQ(m->getAttrString("sum-peak"), CString("-inf"));
}

// A repaint covers the lamps whose light changed, not the runs they belong
// to: a level moving by less than a lamp repaints a lamp or two of its own
// stripe, and the band meter's stripes repaint apart, so that a tile keeps
// them as separate parts instead of their union.
TEST(LevelMeter, ARepaintCoversTheLampsThatChangedWithinTheirStripe)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.bands->setAttrInt(CString("is-density-mode"), 0, true), nullptr);
        auto feedBands = [&t](double db) {
            for (int band = 0; band < 32; ++band)
                MeterTree::feed(t.bands, "src.bands", 0, band, dbToLinear(db - band * 0.25), dbToLinear(db), 0.0);
        };
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-30.0), dbToLinear(-20.0), 0.0);
        MeterTree::feed(t.out, "src.out", 1, 0, dbToLinear(-30.0), dbToLinear(-20.0), 0.0);
        feedBands(-30.0);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        auto startFrame = [&t]() { return takeText(t.main->notifyListeners(CString("render"), false)); };

        // Channel 0 a decibel up: about half a lamp, so the lamp at the
        // level and perhaps the next one, in stripe 0 alone.
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-29.0), dbToLinear(-20.0), 0.0);
        ASSERT_EQ(startFrame(), "");
        ASSERT_EQ(t.out->dirtyRects.count, 1);
        const ViewRect& r = t.out->dirtyRects[0];
        EXPECT_LE(r.height, 2.0 * t.out->lampSize);
        // Stripe 0 starts at the view's rounded edge and may be widened.
        EXPECT_GE(r.x, t.out->lastAreaRect.x - 0.5);
        EXPECT_LE(r.x + r.width, t.out->lastAreaRect.x + t.out->stripeThickness + 1.5);
        ASSERT_EQ(t.frame(), "");

        // Every band a decibel up: one rectangle per stripe, none reaching
        // into a neighbour's pixels.
        feedBands(-29.0);
        ASSERT_EQ(startFrame(), "");
        ASSERT_EQ(t.bands->dirtyRects.count, 32);
        std::vector<IntRect> pixels;
        for (const ViewRect& d : t.bands->dirtyRects) {
            EXPECT_LE(d.height, 2.0 * t.bands->lampSize);
            pixels.push_back(enclosingRect(d.x, d.y, d.x + d.width, d.y + d.height));
        }
        for (size_t a = 0; a < pixels.size(); ++a)
            for (size_t b = a + 1; b < pixels.size(); ++b)
                EXPECT_TRUE(intersectRect(pixels[a], pixels[b]).isEmpty()) << a << " meets " << b;
        ASSERT_EQ(t.frame(), "");

        // Levels moving frame after frame, repainted lamp by lamp.
        expectMovingLevelsMatchAWholeRepaint(t, 0.0, false);
    }
}

TEST(LevelMeter, NewValuesRepaintWhatChangedAndMatchAWholeRepaint)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        showOutputMeterWithThreshold(t);

        // The window starts a frame: the meters compare what records came.
        auto startFrame = [&t]() { return takeText(t.main->notifyListeners(CString("render"), false)); };

        // A small move of one channel repaints a band of the meter around
        // the old and the new level, not the whole meter; the records of a
        // frame are compared once, when it starts.
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-29.0), dbToLinear(-20.0), 0.0);
        EXPECT_EQ(t.out->dirtyRects.count, 0);
        ASSERT_EQ(startFrame(), "");
        EXPECT_FALSE(t.out->isFullyDirty);
        ASSERT_EQ(t.out->dirtyRects.count, 1);
        EXPECT_LT(t.out->dirtyRects[0].height, t.out->lastAreaRect.height / 4.0);
        // The same values again change nothing.
        ASSERT_EQ(t.frame(), "");
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-29.0), dbToLinear(-20.0), 0.0);
        ASSERT_EQ(startFrame(), "");
        EXPECT_FALSE(t.out->isFullyDirty);
        EXPECT_EQ(t.out->dirtyRects.count, 0);
        // A layout waiting for the next frame repaints everything, and so
        // does the density display's first record.
        t.out->isDirty = true;
        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-28.0), dbToLinear(-20.0), 0.0);
        EXPECT_TRUE(t.out->isFullyDirty);
        ASSERT_EQ(t.frame(), "");
        MeterTree::feed(t.bands, "src.bands", 0, 3, dbToLinear(-20.0), dbToLinear(-17.0), 0.05);
        EXPECT_TRUE(t.bands->isFullyDirty);
        ASSERT_EQ(t.frame(), "");
        // Later its fading lamps repaint their stripes only: band 3's and
        // those of the 28 bands after it, which show it while they have no
        // data of their own (a record decays and fills by the time step
        // measured before it).
        MeterTree::feed(t.bands, "src.bands", 0, 3, dbToLinear(-21.0), dbToLinear(-17.0), 0.1);
        ASSERT_EQ(t.frame(), "");
        MeterTree::feed(t.bands, "src.bands", 0, 3, dbToLinear(-22.0), dbToLinear(-17.0), 0.15);
        ASSERT_EQ(startFrame(), "");
        EXPECT_FALSE(t.bands->isFullyDirty);
        ASSERT_EQ(t.bands->dirtyRects.count, 29);
        for (const ViewRect& r : t.bands->dirtyRects)
            EXPECT_LT(r.width, t.bands->lastAreaRect.width / 16.0);
        ASSERT_EQ(t.frame(), "");

        // Levels, peaks, a threshold and the density moving frame after
        // frame.
        expectMovingLevelsMatchAWholeRepaint(t, 0.05, true);
    }
}

TEST(LevelMeter, AFrameDrawsTheStepsComparedAtItsStartUnlessTheyChangedSince)
{
    // What changes between the window's "render" (where the meters compare
    // their records and keep the steps for the drawing) and the paint.
    struct Case {
        const char* what;
        void (*change)(MeterTree&);
    };
    const Case cases[] = {
        {"nothing", [](MeterTree&) {}},
        {"a threshold", [](MeterTree& t) {
             t.out->thresholds.findOrInsert(0)->value = -3.0;
             t.out->redraw();
         }},
        {"a record", [](MeterTree& t) {
             MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-8.0), dbToLinear(-2.0), 0.0);
         }},
        {"the scale's range", [](MeterTree& t) {
             t.out->rulerScale.resolve()->scale.maxValue += 6.0;
             t.out->redraw();
         }},
        {"the disabled state", [](MeterTree& t) {
             t.out->effectivelyDisabled = true;
             t.out->redraw();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterTree t(2.0);
        showOutputMeterWithThreshold(t);

        MeterTree::feed(t.out, "src.out", 0, 0, dbToLinear(-20.0), dbToLinear(-12.0), 0.0);
        ASSERT_EQ(takeText(t.main->runEvent(CString("render-timer"))), "");
        EXPECT_TRUE(t.out->hasFrameItems);
        c.change(t);
        t.windows.pump();
        EXPECT_FALSE(t.out->hasFrameItems);
        ASSERT_EQ(t.frame(), "");
        expectAWholeRepaintShowsTheSame(t);
    }
}

// The density display's runs split and merge from frame to frame, and a
// run that stays as it was keeps the update region it had: every step must
// draw through a region of its own that holds its own rectangle, and what
// the comparison found of its pixels must be where it draws.
TEST(LevelMeter, EveryStepDrawsThroughARegionHoldingItsOwnRectangle)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        ASSERT_EQ(t.frame(), "");
        CLevelMeter& m = *t.bands;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            for (int band = 0; band < 32; band += 1 + step % 2) {
                const double db = -55.0 + 45.0 * std::sin(0.25 * band + 0.4 * step);
                MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.025 * step);
            }
            ASSERT_EQ(t.frame(), "");
            const IntRect view = m.updateRegions[0]->clippedRect;
            std::vector<int32_t> used;
            // The steps last drawn and their regions.
            ASSERT_TRUE(m.hasDrawnItems);
            const CInlineArray<LevelMeterDrawItem, 1>& drawn = m.stepsOnScreen();
            for (int32_t i = 0; i < drawn.count; ++i) {
                const LevelMeterDrawItem& item = drawn[i];
                if (!item.hasOwnRegion)
                    continue;
                ASSERT_LT(i, m.drawRegions.count);
                const int32_t region = m.drawRegions[i];
                used.push_back(region);
                IntRect own = viewPixelRect(item.rect[0], item.rect[1], item.rect[2], item.rect[3]);
                own.x += viewPixel(m.lastAreaRect.x);
                own.y += viewPixel(m.lastAreaRect.y);
                const IntRect want = intersectRect(own, view);
                const IntRect& got = m.updateRegions[region]->clippedRect;
                ASSERT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width && got.height == want.height)
                    << "step " << i << " region " << region;
                if (item.pixelsEpoch == m.pixelsEpoch && item.layer) {
                    const IntRect& found = item.comparedPixels;
                    ASSERT_TRUE(found.x == item.pixels.x && found.y == item.pixels.y &&
                        found.width == item.pixels.width && found.height == item.pixels.height)
                        << "step " << i;
                }
            }
            std::sort(used.begin(), used.end());
            EXPECT_TRUE(std::adjacent_find(used.begin(), used.end()) == used.end()) << "two steps share a region";
        }
        expectAWholeRepaintShowsTheSame(t);
    }
}

// Fading density lamps change most stripes of the band meter along the same
// lamps each frame: the tiles over it draw those stripes as a few wide parts
// (no two sharing a pixel) instead of one narrow part per stripe, and the
// window still shows what a repaint of everything shows.
TEST(LevelMeter, StripesFadingSideBySideAreDrawnInWidePartsAsAWholeRepaintDraws)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        ASSERT_EQ(t.frame(), "");
        CLevelMeter& m = *t.bands;
        const IntRect view = m.updateRegions[0]->clippedRect;
        int32_t widest = 0;
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE(step);
            for (int band = 0; band < 32; ++band) {
                const double db = -50.0 + 40.0 * std::sin(0.15 * band + 0.35 * step);
                MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 3.0), 0.025 * step);
            }
            ASSERT_EQ(t.frame(), "");
            for (const RenderTile* tile : t.root()->sectorMap->tiles) {
                if (!tile->clipFromCache)
                    continue;
                for (int32_t i = 0; i < tile->clipParts.count; ++i) {
                    const IntRect& p = tile->clipParts[i];
                    for (int32_t j = i + 1; j < tile->clipParts.count; ++j)
                        ASSERT_TRUE(intersectRect(p, tile->clipParts[j]).isEmpty()) << "two parts share a pixel";
                    const IntRect inView =
                        intersectRect(IntRect {p.x + tile->origin.x, p.y + tile->origin.y, p.width, p.height}, view);
                    widest = std::max(widest, inView.width);
                }
            }
        }
        EXPECT_GE(widest, 3 * m.stripeThickness);
        expectAWholeRepaintShowsTheSame(t);
    }
}

// Density lamps lit by falling levels fade out over many frames, a record
// on every band each frame: the lamps in the dim tail whose factor moves
// without moving a byte are left out of the repaint. A twin tree fed the
// same records repaints everything each frame; both windows must show the
// same picture after every frame.
TEST(LevelMeter, FadingDensityFramesShowWhatAWholeRepaintShowsEveryFrame)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale), whole(scale);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(whole.frame(), "");
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE(step);
            for (MeterTree* tree : {&t, &whole}) {
                for (int band = 0; band < 32; ++band) {
                    // Moving levels at first, then falling to silence; one
                    // band keeps a low level, so its lamps keep gaining a
                    // little.
                    const double moving = -45.0 + 35.0 * std::sin(0.3 * band + 0.5 * step);
                    const double db = step < 25 ? moving : band == 7 ? -52.0 : -45.0 - 4.0 * (step - 25);
                    MeterTree::feed(
                        tree->bands, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 6.0), 0.025 * step);
                }
                const double a = step < 25 ? -20.0 + 15.0 * std::sin(0.7 * step) : -20.0 - 3.0 * (step - 25);
                MeterTree::feed(tree->out, "src.out", 0, 0, dbToLinear(a), dbToLinear(a + 5.0), 0.0);
                MeterTree::feed(tree->out, "src.out", 1, 0, dbToLinear(a - 3.0), dbToLinear(a + 2.0), 0.0);
            }
            ASSERT_EQ(t.frame(), "");
            whole.root()->redraw();
            whole.root()->redrawTree();
            ASSERT_EQ(whole.frame(), "");
            ASSERT_EQ(t.surface().hashRGB(), whole.surface().hashRGB());
        }
    }
}

// Density meters lying across, their lamps from the left and (inverted) from
// the right: fading frames, each repainting only what changed, show what a
// repaint of everything shows; the runs of their stripes follow one another
// each way along the axis, and a tile drawn whole shows what it shows drawn
// column by column.
TEST(LevelMeter, MetersLyingAcrossShowWhatAWholeRepaintShowsFrameByFrame)
{
    struct AcrossTree : ControlsTree {
        explicit AcrossTree(double scale) : ControlsTree("LevelMetersAcross.xml", scale)
        {
            EXPECT_EQ(loadError, "");
            colorMeters(*this);
            meters[0] = get<CLevelMeter>("ui.main.upper-box.meter");
            meters[1] = get<CLevelMeter>("ui.main.lower-box.meter");
            EXPECT_TRUE(meters[0] && meters[1]);
        }
        CLevelMeter* meters[2] = {};
    };
    const char* const sources[2] = {"src.upper", "src.lower"};
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        AcrossTree t(scale), whole(scale);
        ASSERT_TRUE(t.meters[0] && t.meters[1] && whole.meters[0] && whole.meters[1]);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(whole.frame(), "");
        // The ordered runs' directions seen per meter ([0]: ascending, [1]:
        // descending).
        bool ordered[2][2] = {};
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            for (AcrossTree* tree : {&t, &whole})
                for (int k = 0; k < 2; ++k)
                    for (int band = 0; band < 16; ++band) {
                        const double moving = -40.0 + 34.0 * std::sin(0.4 * band + 0.5 * step + k);
                        const double db = step < 30 ? moving : -40.0 - 3.0 * (step - 30);
                        MeterTree::feed(tree->meters[k], sources[k], 0, band, dbToLinear(db), dbToLinear(db + 6.0),
                            0.025 * step);
                    }
            ASSERT_EQ(t.frame(), "");
            whole.root()->redraw();
            whole.root()->redrawTree();
            ASSERT_EQ(whole.frame(), "");
            ASSERT_EQ(t.surface().hashRGB(), whole.surface().hashRGB());
            for (int k = 0; k < 2; ++k)
                for (const CLevelMeter::DrawGroup& group : t.meters[k]->drawGroups)
                    if (group.order != 0)
                        ordered[k][group.order > 0 ? 0 : 1] = true;
            if (step == 20)
                for (CLevelMeter* m : t.meters)
                    expectTilesDrawAsLineByLine(t, *m);
        }
        EXPECT_TRUE(ordered[0][0]);
        EXPECT_FALSE(ordered[0][1]);
        EXPECT_TRUE(ordered[1][1]);
        EXPECT_FALSE(ordered[1][0]);
    }
}

namespace {

// The regions steps take over from their matched twins, by the rule of the
// general case: matched steps keep their twin's region, the others take
// the regions left in order, the rest stay behind them. The meter skips
// that work when every match is at its own place, and takes the pixels the
// comparison found instead of reading the regions again; over a run of
// fading density frames (runs splitting and merging now and then) its
// regions must be the rule's, and each step's pixels its region's, after
// every frame.
std::vector<int32_t> regionsByTheGeneralRule(const std::vector<int32_t>& before, const std::vector<int32_t>& matches)
{
    std::vector<uint8_t> taken(before.size(), 0);
    for (int32_t q : matches)
        if (q >= 0)
            taken[size_t(q)] = 1;
    size_t next = 0;
    auto nextFree = [&]() {
        while (next < before.size() && taken[next])
            ++next;
        return next < before.size() ? before[next++] : -1;
    };
    std::vector<int32_t> after;
    for (int32_t q : matches)
        after.push_back(q >= 0 ? before[size_t(q)] : nextFree());
    for (int32_t region = nextFree(); region >= 0; region = nextFree())
        after.push_back(region);
    return after;
}

// The pixels step i of those drawn last gets from its region (or the
// view's) within its layer's bounds.
IntRect regionPixelsOf(const CLevelMeter& m, int32_t i)
{
    const LevelMeterDrawItem& item = m.stepsOnScreen()[i];
    const IntRect r =
        item.hasOwnRegion ? m.updateRegions[m.drawRegions[i]]->clippedRect : m.updateRegions[0]->clippedRect;
    if (!item.layer)
        return r;
    const CImageLayer& layer = *item.layer;
    return intersectRect(r, IntRect {item.x + layer.offsetX, item.y + layer.offsetY, layer.width, layer.height});
}

} // namespace

TEST(LevelMeter, FadingDensityFramesGiveTheStepsTheRegionsOfTheGeneralRuleAndTheirPixels)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MeterTree t(scale);
        ASSERT_EQ(t.frame(), "");
        CLevelMeter& m = *t.bands;
        int checked = 0, inPlace = 0, moved = 0;
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(step);
            for (int band = 0; band < 32; ++band) {
                const double moving = -45.0 + 35.0 * std::sin(0.3 * band + 0.5 * step);
                const double db = step < 40 ? moving : band % 5 == 2 ? moving - 10.0 : -45.0 - 3.0 * (step - 40);
                MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 6.0), 0.025 * step);
            }
            const std::vector<int32_t> before(m.drawRegions.begin(), m.drawRegions.end());
            const int64_t regionCount = m.updateRegions.count;
            ASSERT_EQ(t.frame(), "");
            // Every step drawn has the pixels its region (or the view's)
            // gives within its layer's bounds.
            const CInlineArray<LevelMeterDrawItem, 1>& drawn = m.stepsOnScreen();
            for (int32_t i = 0; i < drawn.count; ++i) {
                ASSERT_TRUE(!drawn[i].hasOwnRegion || i < m.drawRegions.count);
                ASSERT_TRUE(drawn[i].pixels == regionPixelsOf(m, i)) << "step " << i;
            }
            // Only frames whose steps all found their regions among the
            // ones there were (matched, nothing added) are the rule's.
            if (m.frameMatches.size() != size_t(m.drawItems.count) || m.updateRegions.count != regionCount ||
                before.size() < m.frameMatches.size())
                continue;
            ++checked;
            bool atOwnPlace = true;
            for (size_t i = 0; i < m.frameMatches.size(); ++i)
                atOwnPlace = atOwnPlace && (m.frameMatches[i] < 0 || size_t(m.frameMatches[i]) == i);
            (atOwnPlace ? inPlace : moved) += 1;
            const std::vector<int32_t> after(m.drawRegions.begin(), m.drawRegions.end());
            ASSERT_EQ(after, regionsByTheGeneralRule(before, m.frameMatches));
        }
        EXPECT_GE(checked, 80);
        EXPECT_GE(inPlace, 20);
        EXPECT_GE(moved, 20);
        expectAWholeRepaintShowsTheSame(t);
    }
}

// A peak lamp has no region of its own: once a frame's steps have taken
// their regions, none of its peak lamps keeps the match the comparison
// found for it, so no region goes to it, also in frames where runs shift.
TEST(LevelMeter, PeakLampsKeepNoMatchOnceTheStepsTookTheirRegions)
{
    MeterTree t(2.0);
    ASSERT_EQ(t.frame(), "");
    CLevelMeter& m = *t.out;
    int withPeaks = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        // Levels that hold for a few frames, then move.
        const double a = -30.0 + 20.0 * std::sin(0.7 * (step / 3)), b = -24.0 + 15.0 * std::cos(0.5 * (step / 4));
        MeterTree::feed(&m, "src.out", 0, 0, dbToLinear(a), dbToLinear(a + 5.0), 0.025 * step);
        MeterTree::feed(&m, "src.out", 1, 0, dbToLinear(b), dbToLinear(b + 5.0), 0.025 * step);
        ASSERT_EQ(t.frame(), "");
        // Only frames drawn with the steps the comparison built (each found
        // in the present epoch) take the regions of their matches.
        bool compared = m.drawnInDrawItems && m.frameMatches.size() == size_t(m.drawItems.count);
        for (int32_t i = 0; i < m.drawItems.count; ++i)
            compared = compared && m.drawItems[i].pixelsEpoch == m.pixelsEpoch;
        if (!compared)
            continue;
        bool peak = false;
        for (int32_t i = 0; i < m.drawItems.count; ++i)
            if (!m.drawItems[i].hasOwnRegion) {
                peak = true;
                EXPECT_LT(m.frameMatches[size_t(i)], 0) << "step " << i;
            }
        withPeaks += peak ? 1 : 0;
    }
    EXPECT_GE(withPeaks, 10);
}

// The steps compared at the window's "render" keep the pixels found there
// only while the view's region is the one they were found in: a region
// clipped anew before the paint gives the steps its own pixels.
TEST(LevelMeter, StepsComparedBeforeTheViewsRegionChangedTakeTheirRegionsPixels)
{
    MeterTree t(2.0);
    ASSERT_EQ(t.frame(), "");
    CLevelMeter& m = *t.bands;
    for (int step = 0; step < 3; ++step) {
        for (int band = 0; band < 32; ++band) {
            const double db = -40.0 + 30.0 * std::sin(0.3 * band + 0.5 * step);
            MeterTree::feed(&m, "src.bands", 0, band, dbToLinear(db), dbToLinear(db + 6.0), 0.025 * step);
        }
        ASSERT_EQ(t.frame(), "");
    }
    MeterTree::feed(&m, "src.bands", 0, 3, dbToLinear(-6.0), dbToLinear(-3.0), 0.1);
    ASSERT_EQ(takeText(t.main->runEvent(CString("render-timer"))), "");
    ASSERT_TRUE(m.hasFrameItems);
    // The view's region shrinks and its regions are clipped again, as a
    // layout pass does, with the view in place.
    IntRect view = m.updateRegions[0]->clippedRect;
    view.width -= 7;
    view.height -= 9;
    m.updateRegions[0]->setRect(view);
    for (int32_t i = 2; i < m.updateRegions.count; ++i)
        m.updateRegions[i]->clip();
    t.windows.pump();
    ASSERT_TRUE(m.hasDrawnItems);
    const CInlineArray<LevelMeterDrawItem, 1>& drawn = m.stepsOnScreen();
    int32_t cut = 0;
    for (int32_t i = 0; i < drawn.count; ++i) {
        ASSERT_TRUE(drawn[i].pixels == regionPixelsOf(m, i)) << "step " << i;
        cut += drawn[i].pixels != drawn[i].comparedPixels;
    }
    EXPECT_GT(cut, 0);
}
