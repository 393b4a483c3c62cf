// The product's meters end to end: an instance and its editor in one
// process, a sine through the instance, the editor's visualisation exchange
// pacing the requests, and the meters' listeners and models turning the
// records into readouts.
#include "Audio/Product/ProductTestSupport.h"

#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"
#include "UI/Controls/Meters/LevelMeter.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Visual/LevelMeterBase.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Lists/ValueList.h"
#include "UI/Visual/VizExchange.h"
#include "support/InterfaceFixture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using producttest::Product;
using producttest::ProductEditor;

namespace {

// A 1 kHz sine at 0.25 through the instance for 2 s of blocks, the editor
// pumped (and drawn) after each; the output's peak over the second half.
double sendSine(Product& p, ProductEditor& e, bool withFrames)
{
    e.pump(10);
    double peak = 0.0;
    for (int i = 0; i < 40; ++i) {
        const auto output = p.render(producttest::sine(2, 48000.0, 1000.0, 0.25, 2400));
        if (i >= 20)
            for (const auto& channel : output)
                for (float v : channel)
                    peak = std::fmax(peak, std::fabs(double(v)));
        e.pump(1);
        if (withFrames) {
            EXPECT_EQ(e.frame(), "");
        }
    }
    return peak;
}

TEST(ProductViz, ASineReachesTheMetersOfTheEditor)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    auto* exchange = dynamic_cast<dax::CVizExchange*>(e.root->findObject("ui.viz-exchange"));
    auto* ioDiff = dynamic_cast<dax::CValueList*>(e.root->findObject("ui.main-window.io-diff.value-list"));
    ASSERT_NE(exchange, nullptr);
    ASSERT_NE(ioDiff, nullptr);
    EXPECT_EQ(exchange->configuredFps, 40.0);
    EXPECT_NE(exchange->timer, nullptr);

    // An output model from a template of the test, as a meter view of the
    // editor holds one.
    static const std::string templates = daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(
        (daxtest::buildDir() + "/tests/definitions/ProductVizTemplates.xml").c_str(), false));
    ASSERT_EQ(templates, "");
    std::string error;
    dax::CObject* window = e.root->findObject("ui.main-window");
    auto* out = ifacetest::makeWithAttrs<dax::CLevelMeterBase>(window, "test:out-meter", "out-meter", {}, error);
    ASSERT_NE(out, nullptr) << error;
    ASSERT_EQ(out->listeners.count, 1);

    const double peak = sendSine(p, e, /*withFrames=*/false);
    ASSERT_GT(peak, 0.0);
    EXPECT_NEAR(out->sumPeakDb, 20.0 * std::log10(peak), 0.1);
    EXPECT_EQ(out->getAttrString("sum-peak"), dax::strFormatReal(dax::CString("%0.2f"), out->sumPeakDb, 32));

    // The I/O difference shows a number per channel.
    ASSERT_GE(ioDiff->values.count(), 1);
    for (int32_t c = 0; c < ioDiff->values.count(); ++c) {
        bool ok = false;
        dax::strToDouble(ioDiff->values[c], &ok);
        EXPECT_TRUE(ok) << daxtest::str(ioDiff->values[c]);
    }
    out->destroy();
}

// The per-band meters start with the 32 bands a record may carry and come
// back to them when the audio stops and the meters reset, rather than
// shrinking to one band until records come again.
TEST(ProductViz, TheBandMetersKeepTheirThirtyTwoBandsWhileSilent)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    auto* listener = dynamic_cast<dax::CLevelMeterListener*>(
        e.root->findObject("ui.main-window.bottom-panel.spectrum.band-meters.meter.listener"));
    ASSERT_NE(listener, nullptr);
    e.pump(4);
    EXPECT_EQ(listener->bandCount(), 32);
    ASSERT_GT(sendSine(p, e, /*withFrames=*/false), 0.0);
    // Past the inactivity timeout with no records: the meters reset.
    e.pump(20);
    EXPECT_EQ(listener->bandCount(), 32);
}

TEST(ProductViz, TheOutputMeterShowsASinesPeak)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    // The editor's output meter template, placed in the main window.
    std::string error;
    dax::CObject* window = e.root->findObject("ui.main-window");
    auto* box = ifacetest::makeWithAttrs<dax::CView>(window, "ui:meter-out", "meter-out", {{"placement", "right"}}, error);
    ASSERT_NE(box, nullptr) << error;
    auto* meter = dynamic_cast<dax::CLevelMeter*>(box->findObject(".meter"));
    auto* ruler = dynamic_cast<dax::CRuler*>(box->findObject(".ruler-scale"));
    ASSERT_TRUE(meter && ruler);
    // The peak-hold time every instance shares (1000 ms) is the density's
    // decay time in seconds; the display starts as the stored setting says.
    ASSERT_NE(meter->peakTimeParam, nullptr);
    e.pump(4);
    EXPECT_DOUBLE_EQ(meter->peakTime, 1.0);
    EXPECT_FALSE(meter->isDensityMode);

    const double peak = sendSine(p, e, /*withFrames=*/true);
    ASSERT_GT(peak, 0.0);
    ASSERT_EQ(meter->stripeCount, 2);
    EXPECT_NEAR(meter->sumPeakDb, 20.0 * std::log10(peak), 0.1);
    // Each stripe's peak lamp stands where the scale puts its channel's peak.
    int32_t peakLamps = 0;
    for (int32_t i = 0; i < meter->drawItems.count; ++i) {
        const dax::LevelMeterDrawItem& item = meter->drawItems[i];
        if (item.hasOwnRegion)
            continue;
        const int32_t k = peakLamps++;
        const double level = meter->listeners[0]->channelPeakDb[k];
        EXPECT_NEAR(level, 20.0 * std::log10(peak), 0.5);
        const double at = dax::rulerValueToPosition(ruler->scale, false, true, level);
        EXPECT_EQ(item.y, dax::roundHalfAwayToInt32(meter->lastAreaRect.y) + dax::roundAt128th(at) - meter->lampSize / 2);
    }
    EXPECT_EQ(peakLamps, 2);

    // The stored density setting switches every output meter.
    auto* density = dynamic_cast<dax::CSharedAttribute*>(e.root->findObject("ui.local-data.is-meter-density-mode"));
    ASSERT_NE(density, nullptr);
    ASSERT_EQ(daxtest::takeText(density->storeValue(dax::CString("true"))), "");
    e.pump(2);
    EXPECT_TRUE(meter->isDensityMode);
    ASSERT_EQ(daxtest::takeText(density->storeValue(dax::CString("false"))), "");
    e.pump(2);
    EXPECT_FALSE(meter->isDensityMode);
    box->destroy();
}

} // namespace
