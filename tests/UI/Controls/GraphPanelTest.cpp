// End to end: the response graph of four bands (three band-pass biquads
// and a 65-tap FIR low-pass, their values from bridges), its grid and the
// half-sample-rate lines, bands colorized with one selected and the others
// at half opacity, drawn by the window renderer with render workers on the
// headless back end at scale 1 and 2 and halfway through a highlight
// fade, each frame compared with its stored pixel hash and written as PNG.
#include "GraphTestSupport.h"

#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct PanelTree : GraphTree {
    explicit PanelTree(double scale) : GraphTree(scale, "GraphPanel.xml")
    {
        EXPECT_EQ(loadError, "");
        dressGraph();
        // Render workers whatever the machine.
        if (main)
            main->processors = 8;
        setRates(44100.0, 88200.0);
        feedBridge("freq", {90.0, 1000.0, 5000.0, 8000.0});
        feedBridge("gain", {9.0, -8.0, 5.0, 0.0});
        feedBridge("bw", {1.0, 0.5, 2.0, 1.0});
        feedBridge("length", {0.0, 0.0, 0.0, 0.00106});
        feedBridge("beta", {6.0, 6.0, 6.0, 6.0});
        feedBridge("type", {1.0, 1.0, 1.0, 2.0});
        CTestSurface* s = controlSurface();
        s->colorizedBandsEnabled = true;
        s->positions = {0.2, 0.5, 0.75, 0.85};
        graph()->onColorizedBandsEnableChanged();
    }
};

} // namespace

TEST(GraphPanel, DrawsTheBandsAtScaleOneAndTwoAndMidFade)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
        const char* fadePng;
        uint64_t fadeHash;
    };
    for (const Case c : {Case {1.0, "GraphPanel-1.png", 3241483614228202245ull, "GraphPanel-fade-1.png", 15982964425615104327ull},
             Case {2.0, "GraphPanel-2.png", 16649302886977945808ull, "GraphPanel-fade-2.png", 603059193079849483ull}}) {
        PanelTree t(c.scale);
        CFilterResponse* bands = t.get<CFilterResponse>("ui.bands");
        ASSERT_NE(bands, nullptr);
        ASSERT_EQ(bands->curveCount(), 4);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(640 * c.scale));
        // One value per device pixel column; the FIR band has 65 taps.
        ASSERT_NE(bands->getResponse(3), nullptr);
        EXPECT_EQ(bands->getResponse(3)->count, int32_t(640 * c.scale));
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;

        // Band 2 becomes current later than the set-up's grace: halfway
        // through the fade band 1 and band 2 meet at three quarters.
        t.clock.advance(1.0);
        EXPECT_EQ(t.frame(), "");
        CGraph* g = t.graph();
        ASSERT_EQ(daxtest::takeText(g->setAttribute(CString("current-graph"), CString("2"), true)), "");
        ASSERT_TRUE(g->isFading);
        t.setTime(g->fadeStartTime + 0.05);
        g->onFadeTimer();
        EXPECT_NEAR(g->fadeProgress, 0.5, 1e-9);
        t.clock.advance(0.05);
        EXPECT_EQ(t.frame(), "");
        writePng(t.surface(), c.fadePng);
        EXPECT_EQ(t.surface().hashRGB(), c.fadeHash) << c.fadePng;
    }
}
