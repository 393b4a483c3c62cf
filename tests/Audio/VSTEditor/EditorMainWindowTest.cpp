// The built bundle's main window under X, as a user meets it in a Linux
// host: the X server's clicks, drags and wheel steps (XTest) on the
// controls of the host parameters "Gain" and "Bypass", a choice from the
// "Oversmp" drop-down's list, and the host's own wheel steps, each reach
// the host as one edit gesture
// (beginEdit, performEdit, endEdit) whose value the edit controller then
// reports; the window's pixels are the headless frame's.
#include "BundleEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The bundle's preferences live in a folder of the test's own: the stored
// colour scheme and meter timing of the user never change the pictures.
vsthost::PluginModule& module()
{
    static daxtest::TempFolder prefs;
    static vsthost::PluginModule m;
    if (!m.handle()) {
        setenv("XDG_CONFIG_HOME", (prefs / "cfg").c_str(), 1);
        m.open(VARNELLE_BUNDLE);
    }
    return m;
}

struct MainWindowHost : editortest::BundleEditor {
    MainWindowHost() : BundleEditor(module())
    {
        host = client.makeTopLevel(20, 20, 1000, 700);
        client.sync();
    }
    // The view leaves the host's window before the test's connection goes.
    ~MainWindowHost() { close(); }
    bool attach()
    {
        if (!view || view->attached(reinterpret_cast<void*>(uintptr_t(host)), "X11EmbedWindowID") != kResultOk)
            return false;
        // The interface client learns the parameters, the window paints.
        frame.loop.runFor(600);
        client.sync();
        std::vector<xcb_window_t> kids = client.children(host);
        if (kids.size() != 1)
            return false;
        child = kids[0];
        client.rootPosition(child, originX, originY);
        return true;
    }
    // The host's id of a parameter by its title, -1 when there is none.
    int64_t paramId(const char* title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info {};
            controller->getParameterInfo(i, info);
            std::string t;
            for (const char16* c = info.title; *c; ++c)
                t += char(*c);
            if (t == title)
                return info.id;
        }
        return -1;
    }
    void pointAt(int x, int y)
    {
        client.motion(originX + x, originY + y);
        client.sync();
        frame.loop.runFor(80);
    }
    // Runs a gesture and waits for its edits to end.
    std::string gesture(const std::function<void()>& run)
    {
        handler.edits.clear();
        run();
        client.sync();
        frame.loop.runUntil([&] { return !handler.edits.empty() && handler.edits.back().kind == 'e'; }, 3000);
        frame.loop.runFor(100);
        std::string kinds;
        for (const auto& e : handler.edits)
            kinds += e.kind;
        return kinds;
    }
    x11test::TestClient client;
    xcb_window_t host = 0;
    xcb_window_t child = 0;
    int originX = 0, originY = 0;
};

// Where the controls sit in the main window (points at scale 1).
struct Spot {
    const char* param;
    int x, y;
};
// Left on the slider, clear of where Bypass's hint shows.
const Spot kGain {"Gain", 660, 38};
// The gain slider's thumb at 0 dB.
const int kGainThumbX = 716;
const Spot kBypass {"Bypass", 728, 14};
const Spot kOversampling {"Oversmp", 730, 62};
// The first item of the list the drop-down opens under itself.
const Spot kOversamplingFirstChoice {"Oversmp", 712, 81};

} // namespace

TEST(VSTEditorMainWindow, ClicksDragsAndWheelStepsOnTheHostControlsAreOneGestureEach)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    // One gesture of one parameter: begin, performs, end, all of the
    // control's parameter, the last value what the controller now reports.
    auto check = [&](const Spot& s, const std::string& kinds, const char* what) {
        const int64_t id = h.paramId(s.param);
        ASSERT_GE(id, 0) << s.param;
        ASSERT_GE(kinds.size(), 3u) << what;
        EXPECT_EQ(kinds.front(), 'b') << what;
        EXPECT_EQ(kinds.back(), 'e') << what;
        EXPECT_EQ(kinds.substr(1, kinds.size() - 2).find_first_not_of('p'), std::string::npos) << what << kinds;
        for (const auto& e : h.handler.edits)
            EXPECT_EQ(int64_t(e.id), id) << what;
        const double last = h.handler.edits[h.handler.edits.size() - 2].value;
        EXPECT_NEAR(h.controller->getParamNormalized(ParamID(id)), last, 1e-9) << what;
    };

    // Bypass: a click switches it on, another off.
    h.pointAt(kBypass.x, kBypass.y);
    for (double expected : {1.0, 0.0}) {
        const std::string kinds = h.gesture([&] { h.client.click(1); });
        EXPECT_EQ(kinds, "bpe");
        check(kBypass, kinds, "bypass click");
        EXPECT_DOUBLE_EQ(h.handler.edits[1].value, expected);
    }

    // Gain: wheel steps from X and from the host, up and down.
    const int64_t gainId = h.paramId("Gain");
    ASSERT_GE(gainId, 0);
    h.pointAt(kGain.x, kGain.y);
    struct Step {
        const char* what;
        std::function<void()> run;
        int direction;
    };
    const Step steps[] = {
        {"XTest wheel up", [&] { h.client.click(4); }, 1},
        {"XTest wheel down", [&] { h.client.click(5); }, -1},
        {"onWheel(+1)", [&] { EXPECT_EQ(h.view->onWheel(1.0f), kResultTrue); }, 1},
        {"onWheel(-1)", [&] { EXPECT_EQ(h.view->onWheel(-1.0f), kResultTrue); }, -1},
    };
    for (const Step& s : steps) {
        const double before = h.controller->getParamNormalized(ParamID(gainId));
        const std::string kinds = h.gesture(s.run);
        EXPECT_EQ(kinds, "bpe") << s.what;
        check(kGain, kinds, s.what);
        const double after = h.controller->getParamNormalized(ParamID(gainId));
        EXPECT_GT((after - before) * s.direction, 0.0) << s.what;
    }
    // A drag to the right raises the gain in one gesture.
    {
        const double before = h.controller->getParamNormalized(ParamID(gainId));
        const std::string kinds = h.gesture([&] {
            h.client.motion(h.originX + kGainThumbX, h.originY + kGain.y);
            h.client.sync();
            h.frame.loop.runFor(50);
            h.client.button(1, true);
            h.client.sync();
            h.frame.loop.runFor(50);
            for (int dx = 5; dx <= 30; dx += 5) {
                h.client.motion(h.originX + kGainThumbX + dx, h.originY + kGain.y);
                h.client.sync();
                h.frame.loop.runFor(30);
            }
            h.client.button(1, false);
        });
        check(kGain, kinds, "drag");
        EXPECT_GT(h.controller->getParamNormalized(ParamID(gainId)), before);
    }

    // Oversmp: a click opens its list, a click on the first choice ("Auto")
    // picks it in one gesture; the list closes.
    const int64_t osId = h.paramId("Oversmp");
    ASSERT_GE(osId, 0);
    {
        const double before = h.controller->getParamNormalized(ParamID(osId));
        ASSERT_NE(before, 0.0);
        h.pointAt(kOversampling.x, kOversampling.y);
        h.client.click(1);
        h.client.sync();
        h.frame.loop.runFor(300);
        h.pointAt(kOversamplingFirstChoice.x, kOversamplingFirstChoice.y);
        const std::string kinds = h.gesture([&] { h.client.click(1); });
        EXPECT_EQ(kinds, "bpe");
        check(kOversampling, kinds, "oversampling choice");
        EXPECT_EQ(h.controller->getParamNormalized(ParamID(osId)), 0.0);
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

namespace {

// The picture the headless main window gives (the product's tests store
// it): the same hash over red, green and blue.
uint64_t hashRGB(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int k = 0; k < 3; ++k) {
            h ^= (p >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

} // namespace

TEST(VSTEditorMainWindow, ItsPixelsAreTheHeadlessFrame)
{
    X11_REQUIRE_DISPLAY();
    const struct {
        float scale;
        uint64_t hash;
    } cases[] = {
        {1.0f, 2533770650200965903u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        MainWindowHost h;
        ASSERT_NE(h.view, nullptr);
        // The pointer far from the window: nothing hovered.
        h.client.motion(1900, 1060);
        h.client.sync();
        IPlugViewContentScaleSupport* scale = nullptr;
        ASSERT_EQ(h.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)),
            kResultOk);
        EXPECT_EQ(scale->setContentScaleFactor(c.scale), kResultTrue);
        scale->release();
        ASSERT_TRUE(h.attach());
        h.frame.loop.runFor(1500);
        h.client.sync();
        ViewRect size;
        ASSERT_EQ(h.view->getSize(&size), kResultTrue);
        ASSERT_EQ(size.getWidth(), int32(760 * c.scale));
        ASSERT_EQ(size.getHeight(), int32(460 * c.scale));
        const std::vector<uint32_t> shown = h.client.readPixels(h.child, 0, 0, size.getWidth(), size.getHeight());
        ASSERT_EQ(shown.size(), size_t(size.getWidth()) * size_t(size.getHeight()));
        EXPECT_EQ(hashRGB(shown), c.hash);
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
    }
}
