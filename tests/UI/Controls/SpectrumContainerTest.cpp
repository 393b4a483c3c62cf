// The spectrum container: the views it makes for its entries, import slots
// that replace views, static entries shown from an enable of 0.5, and the
// synthetic reference curves.
#include "ControlsTestSupport.h"

#include "Audio/AudioVizData.h"
#include "UI/Controls/Spectrum.h"
#include "UI/Controls/SpectrumContainer.h"
#include "UI/SpectrumData.h"

#include <gtest/gtest.h>

#include <cmath>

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
