// The spectrum container: the views it makes for its entries, import slots
// that replace views, static entries shown from an enable of 0.5, and the
// synthetic reference curves; its roles bound to real parameters: colours,
// import slots and labels, the underlay group, static slots filled by
// reference curves and captures.
#include "ControlsTestSupport.h"

#include "Audio/AudioVizData.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Controls/Spectrum/SpectrumContainer.h"
#include "UI/Visual/SpectrumData.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

struct ContainerTree : ControlsTree {
    ContainerTree() : ControlsTree("Spectra.xml")
    {
        EXPECT_EQ(loadError, "");
        box = get<CSpectrumContainer>("ui.main.box");
        EXPECT_NE(box, nullptr);
    }
    CSpectrumContainer* box = nullptr;
};

} // namespace

TEST(SpectrumContainer, TheLiveEntryGetsAMainAndASecondaryView)
{
    ContainerTree t;
    ASSERT_NE(t.box->liveEntry.mainView, nullptr);
    ASSERT_NE(t.box->liveEntry.secondaryView, nullptr);
    EXPECT_FALSE(t.box->liveEntry.mainView->isSecondary);
    EXPECT_TRUE(t.box->liveEntry.secondaryView->isSecondary);
    EXPECT_EQ(daxtest::str(t.box->liveEntry.secondaryView->vizName), "src.extra");
    // Without "group-selector-extra" no underlay; an import slot without a
    // slot number has no views.
    EXPECT_EQ(t.box->underlayEntry.mainView, nullptr);
    ASSERT_EQ(t.box->importEntries.size(), 1u);
    EXPECT_EQ(t.box->importEntries[0]->mainView, nullptr);
    EXPECT_FALSE(t.box->liveSpectrumHasData(0));
    EXPECT_FALSE(t.box->liveSpectrumHasData(2));
    EXPECT_FALSE(t.box->liveSpectrumHasData(-1));
    EXPECT_EQ(takeText(t.box->captureLiveSpectrum(0, 5)), "");
    EXPECT_EQ(t.box->getStaticSpectrumView(2), nullptr);
    EXPECT_EQ(t.box->getStaticSpectrumView(-1), nullptr);
}

TEST(SpectrumContainer, AnotherImportSlotReplacesTheViews)
{
    ContainerTree t;
    t.box->applyImportSlots({2});
    ASSERT_EQ(takeText(t.box->syncAllSpectra()), "");
    SpectrumEntry& entry = *t.box->importEntries[0];
    CSpectrum* first = entry.mainView;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->exportSlot, 1);
    EXPECT_TRUE(first->isImportSlot);
    ASSERT_NE(entry.secondaryView, nullptr);

    // The same slot again: the views stay.
    ASSERT_EQ(takeText(t.box->syncAllSpectra()), "");
    EXPECT_EQ(entry.mainView, first);

    // Slot 2 -> 3: new views for export slot 2.
    t.box->applyImportSlots({3});
    ASSERT_EQ(takeText(t.box->syncAllSpectra()), "");
    ASSERT_NE(entry.mainView, nullptr);
    EXPECT_NE(entry.mainView, first);
    EXPECT_EQ(entry.mainView->exportSlot, 2);
    EXPECT_EQ(entry.builtForSlot, 2);

    // 0 disables the entry: no views.
    t.box->applyImportSlots({0, 1});
    ASSERT_EQ(takeText(t.box->syncAllSpectra()), "");
    EXPECT_EQ(entry.mainView, nullptr);
    EXPECT_EQ(entry.secondaryView, nullptr);
    ASSERT_EQ(t.box->importEntries.size(), 2u);
    EXPECT_NE(t.box->importEntries[1]->mainView, nullptr);
}

TEST(SpectrumContainer, StaticEntriesShowFromHalfEnabled)
{
    ContainerTree t;
    for (double enable : {0.49, 0.5}) {
        SCOPED_TRACE(enable);
        t.box->applyStaticSettings(0, enable, 1.0, -3.0);
        SpectrumEntry& entry = *t.box->staticEntries[0];
        ASSERT_EQ(takeText(t.box->syncSpectrum(entry)), "");
        ASSERT_NE(entry.mainView, nullptr);
        EXPECT_TRUE(entry.mainView->isStatic);
        EXPECT_EQ(entry.secondaryView, nullptr);
        EXPECT_EQ(entry.mainView->getAttrInt("is-hidden"), enable >= 0.5 ? 0 : 1);
        EXPECT_EQ(entry.mainView->getAttrInt("color-index"), 1);
        EXPECT_EQ(entry.mainView->traces[0]->gainShift, -3.0);
    }
    EXPECT_EQ(t.box->getStaticSpectrumView(0), t.box->staticEntries[0]->mainView);
}

TEST(SpectrumContainer, ReferenceCurves)
{
    CAudioVizDataSpectrum flat;
    ASSERT_TRUE(referenceCurve(0, flat));
    ASSERT_EQ(flat.binCount, 2049);
    EXPECT_EQ(flat.frequencyScale, 44100.0);
    EXPECT_EQ(flat.blockLength, 4096);
    EXPECT_EQ(flat.mode, 2);
    EXPECT_EQ(flat.timeScale, 60.0);
    for (int32_t i = 0; i < 2049; i += 256)
        EXPECT_EQ(flat.bins[i], -45.0);
    // Stored as the container stores it: group "1", channels "C", dB values.
    CSpectrumData data;
    data.setFromSpectrum(flat, CString("1"), CString("C"), /*valuesAreLinear=*/false);
    CAudioVizDataSpectrum back;
    CString group, names;
    data.getSpectrum(back, group, names);
    EXPECT_EQ(daxtest::str(group), "1");
    EXPECT_EQ(daxtest::str(names), "C");
    EXPECT_NEAR(20.0 * std::log10(back.bins[100]), -45.0, 320.0 / 4095.0);

    // -3 dB per octave through -45 dB at 1 kHz; C-weighting near 0 dB less
    // its offset at 1 kHz; bin 0 repeats bin 1.
    CAudioVizDataSpectrum slope, weighted;
    ASSERT_TRUE(referenceCurve(1, slope));
    const double binOf1k = 1000.0 * 4096.0 / 44100.0;
    const int32_t b = int32_t(std::lround(binOf1k));
    EXPECT_NEAR(slope.bins[b], -45.0 - 3.0 * std::log2(b * 44100.0 / 4096.0 / 1000.0), 1e-9);
    EXPECT_EQ(slope.bins[0], slope.bins[1]);
    ASSERT_TRUE(referenceCurve(6, weighted));
    EXPECT_NEAR(weighted.bins[b], -44.94, 0.1);
    for (int32_t kind : {-1, 8}) {
        CAudioVizDataSpectrum none;
        EXPECT_FALSE(referenceCurve(kind, none));
        EXPECT_EQ(none.binCount, 0);
    }
    // Without its ui-param the container stores nothing and reports nothing.
    ContainerTree t;
    EXPECT_EQ(takeText(t.box->storeReferenceCurve(0, 0)), "");
    EXPECT_EQ(takeText(t.box->storeReferenceCurve(0, 8)), "");
}

// ---------------------------------------------------------------- bound to parameters

namespace {

struct BoundContainer : SpectraParamsTree {
    BoundContainer()
    {
        EXPECT_EQ(error, "");
        EXPECT_EQ(loadError, "");
        box = get<CSpectrumContainer>("ui.main.box");
        importLabels = find("ui.import-labels");
        staticLabels = find("ui.static-labels");
        EXPECT_TRUE(box && importLabels && staticLabels);
    }
    std::vector<std::string> labels(CObject* list, const char* attr)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->children.count; ++i)
            out.push_back(str(list->children[i]->getAttrString(attr)));
        return out;
    }
    CSpectrumContainer* box = nullptr;
    CObject* importLabels = nullptr;
    CObject* staticLabels = nullptr;
};

using Texts = std::vector<std::string>;

} // namespace

TEST(SpectrumContainerUIParams, ImportColoursAndSlotsFollowTheirUIParams)
{
    BoundContainer t;
    ASSERT_TRUE(t.box->importColorParam && t.box->importSlotsParam && t.box->underlayGroupParam &&
        t.box->staticColorParam && t.box->staticDataParam && t.box->staticEnableParam && t.box->staticNameParam &&
        t.box->staticShiftParam);

    // Element 0 colours the live views, element 1 the underlay (which has
    // no views without "group-selector-extra").
    t.setPlain("import-color", 0, 0, 2.0);
    EXPECT_EQ(t.box->liveEntry.colorIndex, 2);
    ASSERT_TRUE(t.box->liveEntry.mainView && t.box->liveEntry.secondaryView);
    EXPECT_EQ(t.box->liveEntry.mainView->getAttrInt("color-index"), 2);
    EXPECT_EQ(t.box->liveEntry.secondaryView->getAttrInt("color-index"), 2);
    EXPECT_EQ(t.box->underlayEntry.colorIndex, 1);
    EXPECT_EQ(t.box->underlayEntry.mainView, nullptr);

    // Import slot 2 shows export slot 1 and gets a label; without a slot
    // name (no "opt2=") the label counts as filled.
    t.setPlain("import-slots", 0, 0, 2.0);
    ASSERT_EQ(t.box->importEntries.size(), 1u);
    const SpectrumEntry& entry = *t.box->importEntries[0];
    EXPECT_TRUE(entry.isEnabled);
    EXPECT_TRUE(entry.isImported);
    EXPECT_EQ(entry.exportSlot, 1);
    ASSERT_NE(entry.mainView, nullptr);
    EXPECT_EQ(entry.mainView->exportSlot, 1);
    EXPECT_NE(entry.secondaryView, nullptr);
    t.pump();
    EXPECT_EQ(t.labels(t.importLabels, "is-filled"), Texts({"1"}));

    // New slot names apply the slots again: the views stay, the label is
    // made anew.
    CSpectrum* view = entry.mainView;
    ASSERT_EQ(takeText(t.box->runEvent(CString("update-slot-names"))), "");
    t.pump();
    EXPECT_EQ(entry.mainView, view);
    EXPECT_EQ(t.importLabels->children.count, 1);

    // 0: no views and no label.
    t.setPlain("import-slots", 0, 0, 0.0);
    EXPECT_FALSE(entry.isEnabled);
    EXPECT_EQ(entry.mainView, nullptr);
    EXPECT_EQ(entry.secondaryView, nullptr);
    t.pump();
    EXPECT_EQ(t.importLabels->children.count, 0);

    // With "use-underlay" the underlay takes the live colour of the channel
    // group that its ui-param names (counted from 1; 0: colour 0).
    t.box->useUnderlay = true;
    t.setPlain("import-color", 1, 0, 5.0);
    t.setPlain("underlay-group", 0, 0, 2.0);
    EXPECT_EQ(t.box->underlayEntry.colorIndex, 5);
    t.setPlain("underlay-group", 0, 0, 0.0);
    EXPECT_EQ(t.box->underlayEntry.colorIndex, 0);
    // ... and cannot do without that ui-param.
    t.box->underlayGroupParam = nullptr;
    const std::string e = takeText(t.box->onUIParamChange(t.box->importColorParam, 0, 0));
    EXPECT_NE(e.find("Unable to find underlay group UI parameter."), std::string::npos) << e;
}

TEST(SpectrumContainerUIParams, StaticSlotsFollowTheirUIParams)
{
    BoundContainer t;
    const SpectrumEntry& first = *t.box->staticEntries[0];
    const SpectrumEntry& second = *t.box->staticEntries[1];

    // A reference curve stored in slot 1 enables it; its view shows the
    // curve and its label comes with the slot's name and colour. Slot 0 has
    // a hidden view and no label.
    ASSERT_EQ(takeText(t.box->storeReferenceCurve(1, 0)), "");
    t.pump();
    EXPECT_EQ(t.values("static-enable"), std::vector<double>({0.0, 1.0}));
    ASSERT_NE(second.mainView, nullptr);
    EXPECT_TRUE(second.isVisible);
    second.mainView->recomputeTraces();
    ASSERT_TRUE(second.mainView->hasData());
    const CAudioVizDataSpectrum& curve = *second.mainView->traces[0]->merged;
    ASSERT_EQ(curve.binCount, 2049);
    EXPECT_EQ(curve.blockLength, 4096);
    EXPECT_EQ(curve.frequencyScale, 44100.0);
    for (int32_t k : {0, 1, 1024, 2048})
        EXPECT_NEAR(curve.bins[k], -45.0, 320.0 / 4095.0 / 2.0) << k;
    EXPECT_EQ(str(second.mainView->groupName), "1");
    EXPECT_EQ(str(second.mainView->channelNames), "C");
    ASSERT_NE(first.mainView, nullptr);
    EXPECT_EQ(first.mainView->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(t.labels(t.staticLabels, "title"), Texts({"Second"}));
    EXPECT_EQ(t.labels(t.staticLabels, "color"), Texts({"Trace1"}));

    // Kinds past the table store nothing.
    const ByteBuffer before = t.box->staticDataParam->getValueData(1, 0);
    for (int32_t kind : {8, -1})
        EXPECT_EQ(takeText(t.box->storeReferenceCurve(1, kind)), "");
    t.pump();
    const ByteBuffer after = t.box->staticDataParam->getValueData(1, 0);
    ASSERT_EQ(after.size, before.size);
    EXPECT_EQ(std::memcmp(after.data, before.data, before.size), 0);

    // The live spectrum captured into slot 0: both slots labelled.
    CSpectrum* live = t.box->liveEntry.mainView;
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(takeText(t.box->captureLiveSpectrum(0, 0)), "") << "nothing to capture yet";
    t.pump();
    EXPECT_EQ(t.values("static-enable"), std::vector<double>({0.0, 1.0}));
    CAudioVizDataSpectrum r;
    r.setBinCount(513);
    for (int32_t i = 0; i < 513; ++i)
        r.bins[i] = 0.1;
    r.frequencyScale = 48000.0;
    r.blockLength = 1024;
    r.mode = 2;
    live->onVizData(CString("src.spec"), &r);
    live->recomputeTraces();
    ASSERT_TRUE(t.box->liveSpectrumHasData(0));
    ASSERT_EQ(takeText(t.box->captureLiveSpectrum(0, 0)), "");
    t.pump();
    EXPECT_EQ(t.values("static-enable"), std::vector<double>({1.0, 1.0}));
    ASSERT_TRUE(first.isVisible);
    first.mainView->recomputeTraces();
    ASSERT_TRUE(first.mainView->hasData());
    EXPECT_EQ(first.mainView->traces[0]->merged->binCount, 513);
    EXPECT_NEAR(first.mainView->traces[0]->merged->bins[100], -20.0, 0.04);
    EXPECT_EQ(t.labels(t.staticLabels, "title"), Texts({"First", "Second"}));
    EXPECT_EQ(t.labels(t.staticLabels, "color"), Texts({"Trace0", "Trace1"}));

    // An enable of 0.49 hides slot 0 and takes its label away; 0.5 shows it.
    t.setPlain("static-enable", 0, 0, 0.49);
    EXPECT_FALSE(first.isVisible);
    EXPECT_EQ(first.mainView->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(t.labels(t.staticLabels, "title"), Texts({"Second"}));
    t.setPlain("static-enable", 0, 0, 0.5);
    EXPECT_EQ(t.labels(t.staticLabels, "title"), Texts({"First", "Second"}));

    // Shift and colour of slot 1 reach its view and its label.
    t.setPlain("static-shift", 0, 1, -3.0);
    EXPECT_EQ(second.gainShift, -3.0);
    EXPECT_EQ(second.mainView->traces[0]->gainShift, -3.0);
    t.setPlain("static-color", 0, 1, 2.0);
    EXPECT_EQ(second.mainView->getAttrInt("color-index"), 2);
    EXPECT_EQ(t.labels(t.staticLabels, "color"), Texts({"Trace0", "Trace2"}));
}
