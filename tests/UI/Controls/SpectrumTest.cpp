// The spectrum view: which slot a record lands in, holds and deferred
// clears, the kinds' name checks, and live, secondary and static curves
// drawn at scale 1 and 2 against stored pixel hashes; the settings and
// stored spectra of views bound to real parameters.
#include "ControlsTestSupport.h"

#include "Audio/AudioVizData.h"
#include "Core/Memory/ByteBuffer.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Controls/Spectrum/SpectrumFiles.h"
#include "UI/Visual/SpectrumData.h"
#include "UI/Params/UIParam.h"
#include "support/TempFolder.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace daxtest;

namespace {

struct SpectrumTree : ControlsTree {
    explicit SpectrumTree(double scale = 1.0) : ControlsTree("Spectra.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Trace0", 90, 200, 250);
        color("Trace1", 250, 170, 60);
        color("SpectrumFillOpacity", 255, 255, 255, 0.35);
        color("SpectrumLineOpacity", 255, 255, 255, 1.0);
        color("SpectrumSecondaryOpacity", 255, 255, 255, 0.6);
        live = get<CSpectrum>("ui.main.live");
        imported = get<CSpectrum>("ui.main.imported");
        still = get<CSpectrum>("ui.main.static");
        EXPECT_TRUE(live && imported && still);
    }
    CSpectrum* live = nullptr;
    CSpectrum* imported = nullptr;
    CSpectrum* still = nullptr;
};

// A spectrum of 1025 bins at 48 kHz falling from `top` by `fall` per decade
// of bins.
void fillSpectrum(CAudioVizDataSpectrum& r, double top, double fall)
{
    r.setBinCount(1025);
    for (int32_t i = 0; i < 1025; ++i)
        r.bins[i] = top * std::pow(10.0, -fall * std::log10(1.0 + i) / 20.0) * (1.0 + 0.3 * std::sin(0.05 * i));
    r.frequencyScale = 48000.0;
    r.blockLength = 2048;
    r.mode = 2;
}

void send(CSpectrum* view, int32_t channel, int32_t exportSlot, double top = 0.5)
{
    CAudioVizDataSpectrum r;
    fillSpectrum(r, top, 12.0);
    r.channel = uint32_t(channel);
    r.exportSlot = exportSlot;
    view->onVizData(CString("src.spec"), &r);
}

int32_t slotsWithData(const CSpectrum* view)
{
    int32_t n = 0;
    for (uint8_t flag : view->traces[0]->channelHasData)
        n += flag != 0;
    return n;
}

} // namespace

TEST(Spectrum, RecordsFindTheirSlots)
{
    SpectrumTree t;
    ASSERT_EQ(t.frame(), "");
    // This instance's sources: the slot of the channel list's "2".
    send(t.live, 1, -1);
    ASSERT_EQ(t.live->traces[0]->slotCount(), 2);
    EXPECT_EQ(t.live->traces[0]->channelHasData[1], 1);
    EXPECT_EQ(slotsWithData(t.live), 1);
    // Channel 2 has no "3" in the list.
    send(t.live, 2, -1);
    EXPECT_EQ(slotsWithData(t.live), 1);

    // Export slot 3: channel 5 grows the slots to 6 and lands in slot 5.
    send(t.imported, 5, 3);
    ASSERT_EQ(t.imported->traces[0]->slotCount(), 6);
    EXPECT_EQ(t.imported->traces[0]->channelHasData[5], 1);
    // Another export slot, and channels past what a record may name, stay out.
    send(t.imported, 1, 2);
    send(t.imported, 300, 3);
    EXPECT_EQ(t.imported->traces[0]->slotCount(), 6);
    EXPECT_EQ(slotsWithData(t.imported), 1);
    // A static view takes no records.
    send(t.still, 0, -1);
    EXPECT_EQ(slotsWithData(t.still), 0);
}

TEST(Spectrum, AClearWhileHeldRunsAtRelease)
{
    SpectrumTree t;
    ASSERT_EQ(t.frame(), "");
    send(t.live, 0, -1);
    CAttrMap hold;
    attrMapFindOrInsertCStr(hold, "source").setText(CString("ui.main.hold"));
    attrMapFindOrInsertCStr(hold, "state").setInt(0);
    ASSERT_EQ(takeText(t.live->onFreeze(hold)), "");
    EXPECT_TRUE(t.live->isHeld);
    send(t.live, 1, -1);
    EXPECT_EQ(slotsWithData(t.live), 1);
    t.live->clearData();
    EXPECT_TRUE(t.live->clearPending);
    EXPECT_EQ(slotsWithData(t.live), 1);

    CAttrMap release;
    attrMapFindOrInsertCStr(release, "source").setText(CString("ui.main.hold"));
    attrMapFindOrInsertCStr(release, "state").setInt(1);
    ASSERT_EQ(takeText(t.live->onFreeze(release)), "");
    EXPECT_FALSE(t.live->isHeld);
    EXPECT_FALSE(t.live->clearPending);
    EXPECT_EQ(slotsWithData(t.live), 0);

    // A group change ends a hold and puts the hold button up.
    ASSERT_EQ(takeText(t.live->onFreeze(hold)), "");
    ASSERT_EQ(takeText(t.live->onGroupChange()), "");
    EXPECT_FALSE(t.live->isHeld);
    EXPECT_EQ(t.find("ui.main.hold")->getAttrInt("is-active"), 0);

    // A source that does not exist, or is no button, is an error.
    for (const char* source : {"ui.nothing", "ui.swatch"}) {
        CAttrMap wrong;
        attrMapFindOrInsertCStr(wrong, "source").setText(CString(source));
        EXPECT_NE(takeText(t.live->onFreeze(wrong)), "") << source;
    }
}

TEST(Spectrum, StaticViewsTakeNoSourceAndLiveOnesNeedOne)
{
    SpectrumTree t;
    struct Case {
        bool isStatic;
        const char* vizName;
        const char* message;
    };
    const Case cases[] = {
        {true, "src.spec", "Visual object name is defined for static spectrum."},
        {false, "", "Visual object name is not defined."},
    };
    for (const Case& c : cases) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "is-static").setInt(c.isStatic ? 1 : 0);
        attrMapFindOrInsertCStr(attrs, "viz-name").setText(CString(c.vizName));
        CObject* made = nullptr;
        const std::string e = takeText(t.root()->createChild(made, "ui:spectrum", "bad", false, &attrs, nullptr));
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
        EXPECT_EQ(made, nullptr);
    }
}

TEST(Spectrum, WritingAFileNeedsASpectrum)
{
    SpectrumTree t;
    ASSERT_EQ(t.frame(), "");
    TempFolder dir;
    const std::string path = dir.write("kept.aspc", "old");
    // A static view that never loaded anything has no slot to write.
    ASSERT_EQ(t.still->traces[0]->slotCount(), 0);
    EXPECT_NE(takeText(CSpectrum::writeToFile(t.still, CString(path.c_str()))).find("holds no spectrum"),
        std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.aspc"});
    // A live view's first slot, with its group and channel names.
    send(t.live, 0, -1);
    ASSERT_EQ(takeText(CSpectrum::writeToFile(t.live, CString(path.c_str()))), "");
    ByteBuffer bytes;
    ASSERT_EQ(takeText(readSpectrumFile(CString(path.c_str()), bytes)), "");
    CSpectrumData data;
    ASSERT_EQ(data.loadFromBuffer(bytes), nullptr);
    EXPECT_EQ(data.pointCount, 1025);
    EXPECT_EQ(daxtest::str(data.groupName), "Main");
    EXPECT_EQ(daxtest::str(data.channelNames), "L+R");
}

TEST(Spectrum, CurvesAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "Spectra-1.png", 14515369799929057665ull},
             Case {2.0, "Spectra-2.png", 8309594643069516983ull}}) {
        SCOPED_TRACE(c.png);
        SpectrumTree t(c.scale);
        ASSERT_EQ(t.frame(), "");
        // Live: two channels, filled; imported: a secondary line; static: a
        // stored curve, antialiased.
        t.live->isFilled = true;
        send(t.live, 0, -1, 0.5);
        send(t.live, 1, -1, 0.3);
        send(t.imported, 0, 3, 0.05);
        CAudioVizDataSpectrum stored;
        fillSpectrum(stored, 0.02, 3.0);
        t.still->resizeChannelSlots(1);
        t.still->traces[0]->channelRecords[0].reset(static_cast<CAudioVizDataSpectrum*>(stored.clone()));
        t.still->traces[0]->channelHasData[0] = 1;
        t.still->isAntialiased = true;
        t.still->needsRecompute = true;
        t.still->redraw();
        ASSERT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash);
    }
}

// ---------------------------------------------------------------- bound to parameters

TEST(SpectrumUIParams, TheBridgedSettingsReachTheViews)
{
    SpectraParamsTree t;
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.loadError, "");
    auto* live = t.get<CSpectrum>("ui.main.live");
    auto* still = t.get<CSpectrum>("ui.main.static");
    ASSERT_TRUE(live && still);
    // The five bridge attributes made ui-params that bound themselves.
    ASSERT_TRUE(live->slopeParam && live->smoothingParam && live->offsetParam && live->align0dbParam &&
        live->antialiasParam && live->filledParam);
    EXPECT_EQ(live->slopeParam->parent, live);
    EXPECT_EQ(str(live->smoothingParam->getShortName()), "ui-param-smoothing");
    EXPECT_EQ(still->slopeParam, nullptr);

    const SpectrumTrace& trace = *live->traces[0];
    live->needsRecompute = false;
    t.setPlain("slope", 0, 0, 3.0);
    EXPECT_EQ(trace.slope, 3.0);
    EXPECT_TRUE(live->needsRecompute);
    // The smoothing table ends at 15, whatever the parameter allows.
    t.setPlain("smoothing", 0, 0, 20.0);
    EXPECT_EQ(trace.smoothing, SpectrumTrace::kMaxSmoothing);
    t.setPlain("smoothing", 0, 0, 4.0);
    EXPECT_EQ(trace.smoothing, 4);
    t.setPlain("offset", 0, 0, 2.0);
    EXPECT_EQ(trace.offsetMode, 2);
    t.setPlain("align0db", 0, 0, 1.0);
    EXPECT_TRUE(trace.alignZeroDb);
    t.setPlain("antialias", 0, 0, 0.5);
    EXPECT_TRUE(live->isAntialiased);
    // One filled-display parameter: the live view's fill and the static
    // view's own.
    t.setPlain("filled", 0, 0, 1.0);
    EXPECT_TRUE(live->isFilled);
    EXPECT_TRUE(still->isStaticFilled);
    EXPECT_FALSE(still->isFilled);

    // The next frame draws with them: offset mode 2 puts the curve's mean in
    // the middle of the view.
    send(live, 0, -1);
    ASSERT_EQ(t.frame(), "");
    EXPECT_FALSE(live->needsRecompute);
    ASSERT_GT(trace.points.size(), 1u);
    double mean = 0.0;
    for (const SpectrumPoint& p : trace.points)
        mean += p.y;
    mean /= double(trace.points.size());
    EXPECT_NEAR(mean, trace.topY + (trace.bottomY - trace.topY) / 2.0, 1e-6);
}

TEST(SpectrumUIParams, StoredSpectraTravelThroughValueData)
{
    SpectraParamsTree t;
    ASSERT_EQ(t.error, "");
    auto* live = t.get<CSpectrum>("ui.main.live");
    auto* still = t.get<CSpectrum>("ui.main.static");
    auto* data = t.get<CUIParam>("ui.main.box.ui-param-static-data");
    ASSERT_TRUE(live && still && data);

    // Before any record the view has nothing to store and says so by no
    // error.
    ASSERT_EQ(takeText(live->storeToUIParam(data, 1)), "");
    t.pump();
    EXPECT_EQ(data->getValueData(1, 0).size, 0u);

    send(live, 0, -1, 0.5);
    send(live, 1, -1, 0.25);
    live->recomputeTraces();
    ASSERT_EQ(takeText(live->storeToUIParam(data, 1)), "");
    t.pump();
    CSpectrumData stored;
    ASSERT_EQ(takeText(stored.loadFromBuffer(data->getValueData(1, 0))), "");
    EXPECT_EQ(str(stored.groupName), "Main");
    EXPECT_EQ(str(stored.channelNames), "L+R");
    EXPECT_EQ(stored.pointCount, 1025);
    EXPECT_EQ(stored.fftSize, 2048);
    EXPECT_EQ(stored.sampleRate, 48000.0);

    // Shown by a static view: one slot, the merged curve to within a level
    // code.
    ASSERT_EQ(takeText(still->loadFromUIParam(data, 1)), "");
    still->recomputeTraces();
    ASSERT_EQ(still->traces[0]->slotCount(), 1);
    ASSERT_TRUE(still->hasData());
    EXPECT_EQ(str(still->groupName), "Main");
    EXPECT_EQ(str(still->channelNames), "L+R");
    for (int32_t k : {1, 10, 100, 1000})
        EXPECT_NEAR(still->traces[0]->merged->bins[k], live->traces[0]->merged->bins[k], 320.0 / 4095.0 / 2.0) << k;

    // An element without data leaves the slot without data.
    ASSERT_EQ(takeText(still->loadFromUIParam(data, 0)), "");
    EXPECT_EQ(still->traces[0]->channelHasData[0], 0);

    // Bytes that are no spectrum: an error, and the slot stays as it was.
    ASSERT_EQ(takeText(still->loadFromUIParam(data, 1)), "");
    CRawData junk(3);
    junk.data[0] = 1;
    t.bridge("static-data")->setValueData(0, 0, 0, junk);
    t.pump();
    ASSERT_EQ(data->getValueData(0, 0).size, 3u);
    EXPECT_NE(takeText(still->loadFromUIParam(data, 0)), "");
    EXPECT_EQ(still->traces[0]->channelHasData[0], 1);
    EXPECT_EQ(still->traces[0]->channelRecords[0]->binCount, 1025);
    EXPECT_EQ(str(still->groupName), "Main");
}
