// The built bundle's main window under X, as a user meets it in a Linux
// host: the X server's clicks, drags and wheel steps (XTest) on the
// controls of the host parameters "Gain" and "Bypass", a choice from the
// "Oversmp" drop-down's list, and the host's own wheel steps, each reach
// the host as one edit gesture
// (beginEdit, performEdit, endEdit) whose value the edit controller then
// reports; the window's pixels are the headless frame's at scale 1 and 2,
// but for the channel and group names the bundle's instance takes from its
// default buses (the headless fixture's wrapper has no buses to name them).
// Then the host steps of a session: a Session Bank preset from the preset
// pop-up arrives as a program change; a factory preset, A/B and a dragged
// curve point change the audio side and the state the host saves; a
// meter-timing knob changes the timing every instance shares. Drags that
// leave what they started on, or whose hidden pointer is wrapped at the
// screen's edge, go the way the hand goes and end with their release. Each
// tool window a title-frame button opens is, under X, the headless frame.
#include "../VST/BundleTestSupport.h"
#include "BundleEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"
#include "support/TempFolder.h"
#include "support/WritePng.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using editortest::bundleModule;

struct MainWindowHost : editortest::BundleEditor {
    // The host's window holds the view whole: X shows a child window only
    // inside its parent.
    explicit MainWindowHost(int width = 1000, int height = 700, int x = 20, int y = 20) : BundleEditor(bundleModule())
    {
        host = client.makeTopLevel(x, y, width, height);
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
    // The host gives the view a content scale; the view's answer.
    tresult setContentScale(float scale)
    {
        IPlugViewContentScaleSupport* support = nullptr;
        if (!view ||
            view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&support)) != kResultOk)
            return kNoInterface;
        const tresult answer = support->setContentScaleFactor(scale);
        support->release();
        return answer;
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
    // Clicks at a point and gives a window up to 3 s to go away; true when
    // it went.
    bool clickCloses(int x, int y, xcb_window_t window)
    {
        pointAt(x, y);
        client.click(1);
        client.sync();
        frame.loop.runUntil([&] { return !client.exists(window); }, 3000);
        return !client.exists(window);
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
    // The host's window moves into a top-level of its own, as a host's
    // track window sits in its main window; that top-level is returned.
    xcb_window_t nestHost()
    {
        int x = 0, y = 0;
        client.rootPosition(host, x, y);
        const xcb_get_geometry_reply_t g = client.geometry(host);
        const xcb_window_t top = client.makeTopLevel(x, y, g.width, g.height);
        xcb_reparent_window(client.conn, host, top, 0, 0);
        client.sync();
        return top;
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

// A left-button drag from (x0, y0) to (x1, y1) in the window, in six steps.
void drag(MainWindowHost& h, int x0, int y0, int x1, int y1)
{
    h.client.motion(h.originX + x0, h.originY + y0);
    h.client.sync();
    h.frame.loop.runFor(50);
    h.client.button(1, true);
    h.client.sync();
    h.frame.loop.runFor(50);
    for (int k = 1; k <= 6; ++k) {
        h.client.motion(h.originX + x0 + (x1 - x0) * k / 6, h.originY + y0 + (y1 - y0) * k / 6);
        h.client.sync();
        h.frame.loop.runFor(30);
    }
    h.client.button(1, false);
    h.client.sync();
}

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
        // The edits are read below: a click that went astray ends the test.
        ASSERT_EQ(kinds, "bpe");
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
        const std::string kinds =
            h.gesture([&] { drag(h, kGainThumbX, kGain.y, kGainThumbX + 30, kGain.y); });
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
        {1.0f, 12038723346051685769u},
        {2.0f, 11867624309551815977u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        MainWindowHost h(int(800 * c.scale), int(500 * c.scale));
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
        const std::string png = "VSTMainWindow-" + std::to_string(int(c.scale)) + ".png";
        daxtest::writePng(shown, size.getWidth(), size.getHeight(), png);
        EXPECT_EQ(hashRGB(shown), c.hash) << png;
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
    }
}

// ---------------------------------------------------------------- host steps

namespace {

const Spot kPresets {"", 230, 15};
const Spot kAB {"", 420, 15};
// The preset pop-up's lists: rows 15 points high at scale 1.
constexpr int kRow = 15;
// The factory program with saturation, fifth of the ten.
constexpr int kTubeDrive = 3;

// Every window under window, depth first.
void windowsUnder(x11test::TestClient& client, xcb_window_t window, std::vector<xcb_window_t>& out)
{
    for (xcb_window_t w : client.children(window)) {
        out.push_back(w);
        windowsUnder(client, w, out);
    }
}

// The windows under the root that were not in known, added to it.
std::vector<xcb_window_t> newWindows(x11test::TestClient& client, std::vector<xcb_window_t>& known)
{
    std::vector<xcb_window_t> now, added;
    windowsUnder(client, client.root, now);
    for (xcb_window_t w : now)
        if (std::find(known.begin(), known.end(), w) == known.end()) {
            added.push_back(w);
            known.push_back(w);
        }
    return added;
}

// A click on row of a pop-up list window.
void clickRow(MainWindowHost& h, xcb_window_t list, int row)
{
    int x = 0, y = 0;
    h.client.rootPosition(list, x, y);
    h.client.motion(x + 30, y + row * kRow + kRow / 2);
    h.client.sync();
    h.frame.loop.runFor(100);
    h.client.click(1);
    h.client.sync();
    h.frame.loop.runFor(400);
}

// "Presets" pressed, then the bank of that row in the banks' list, then the
// preset of that row in the bank's list, which opens beside it.
void choosePreset(MainWindowHost& h, int bank, int preset)
{
    std::vector<xcb_window_t> known;
    windowsUnder(h.client, h.client.root, known);
    h.pointAt(kPresets.x, kPresets.y);
    h.client.click(1);
    h.client.sync();
    h.frame.loop.runFor(400);
    const std::vector<xcb_window_t> banks = newWindows(h.client, known);
    ASSERT_EQ(banks.size(), 1u) << "the banks' list";
    clickRow(h, banks[0], bank);
    const std::vector<xcb_window_t> presets = newWindows(h.client, known);
    ASSERT_EQ(presets.size(), 1u) << "the bank's list";
    clickRow(h, presets[0], preset);
}

std::vector<uint8_t> savedState(editortest::BundleEditor& e)
{
    vsthost::HostStream s;
    EXPECT_EQ(e.component->getState(&s), kResultOk);
    return s.bytes;
}

// The normalised value of a program index.
double programValue(IEditController* controller, int program)
{
    ParameterInfo info {};
    controller->getParameterInfo(controller->getParameterCount() - 1, info);
    EXPECT_EQ(info.id, bundletest::kProgramId);
    return info.stepCount > 0 ? double(program) / info.stepCount : 0.0;
}

// What a fresh instance makes of a 440 Hz sine, loaded with a saved state
// (none: its defaults), then switched by the host to a program (-1: none):
// the left channel of its last block.
std::vector<float> freshOutput(const std::vector<uint8_t>* state, int program = -1)
{
    bundletest::Plugin p(bundleModule().factory());
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    if (state) {
        EXPECT_EQ(bundletest::loadState(p, *state), kResultOk);
    }
    if (program >= 0) {
        EXPECT_EQ(p.controller->setParamNormalized(bundletest::kProgramId, programValue(p.controller, program)),
            kResultTrue);
    }
    p.start(48000.0, 512);
    bundletest::Channels in = bundletest::channels(2, 512, 0.0f), out = bundletest::channels(2, 512, 0.0f);
    int64_t t = 0;
    for (int block = 0; block < 24; ++block) {
        for (int i = 0; i < 512; ++i, ++t)
            in[0][size_t(i)] = in[1][size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(t) / 48000.0));
        EXPECT_EQ(p.run(in, out, 512), kResultOk);
    }
    return out[0];
}

// The largest difference of a colour channel between two pictures.
int largestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int d = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(int((a[i] >> (8 * k)) & 0xffu) - int((b[i] >> (8 * k)) & 0xffu)));
    return d;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

} // namespace

// A preset of the Session Bank chosen from the preset pop-up is a program
// change of this instance: the host hears it as an edit of its program
// parameter and a changed program list, and the state it saves holds it.
TEST(VSTEditorMainWindow, ASessionBankPresetFromThePopUpReachesTheHostAsAProgramChange)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h;
    ASSERT_TRUE(h.attach());
    const double expected = programValue(h.controller, kTubeDrive);
    ASSERT_GT(expected, 0.0);
    h.handler.edits.clear();
    h.handler.programListChanges.clear();
    choosePreset(h, 0, kTubeDrive);
    h.frame.loop.runUntil([&] { return !h.handler.edits.empty() && h.handler.edits.back().kind == 'e'; }, 3000);
    std::string kinds;
    for (const auto& e : h.handler.edits) {
        kinds += e.kind;
        EXPECT_EQ(e.id, bundletest::kProgramId);
    }
    EXPECT_EQ(kinds, "bpe");
    if (kinds == "bpe") {
        EXPECT_DOUBLE_EQ(h.handler.edits[1].value, expected);
    }
    EXPECT_DOUBLE_EQ(h.controller->getParamNormalized(bundletest::kProgramId), expected);
    EXPECT_NE(std::find(h.handler.programListChanges.begin(), h.handler.programListChanges.end(),
                  std::make_pair(int32(bundletest::kProgramId), int32(-1))),
        h.handler.programListChanges.end());
    // The saved state brings a fresh instance to the same program.
    const std::vector<uint8_t> state = savedState(h);
    bundletest::Plugin fresh(bundleModule().factory());
    ASSERT_TRUE(fresh.ok());
    ASSERT_EQ(bundletest::loadState(fresh, state), kResultOk);
    EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(bundletest::kProgramId), expected);
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// A factory preset chosen from the pop-up changes what the audio side does,
// and the state the host saves carries it: a fresh instance given that state
// sounds as one the host switched to the same factory program.
TEST(VSTEditorMainWindow, AFactoryPresetFromThePopUpChangesTheSoundAndTheSavedState)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h;
    ASSERT_TRUE(h.attach());
    const std::vector<uint8_t> before = savedState(h);
    choosePreset(h, 1, kTubeDrive);
    h.frame.loop.runFor(300);
    const std::vector<uint8_t> after = savedState(h);
    EXPECT_NE(after, before);
    const std::vector<float> plain = freshOutput(nullptr);
    const std::vector<float> saved = freshOutput(&after);
    const std::vector<float> program = freshOutput(nullptr, kTubeDrive);
    EXPECT_GT(largestDifference(saved, plain), 1e-3);
    EXPECT_LT(largestDifference(saved, program), 1e-5);
}

// A/B: B starts as A was; what changes in B stays in B, and each switch
// brings the other state's parameters back on the audio side, to the host
// and into the state it saves.
TEST(VSTEditorMainWindow, ABSwitchesTheAudioSidesParametersAndTheSavedState)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h;
    ASSERT_TRUE(h.attach());
    const int64_t os = h.paramId("Oversmp");
    ASSERT_GE(os, 0);
    auto shown = [&] { return h.controller->getParamNormalized(ParamID(os)); };
    // The value a fresh instance reads from the state the host saves now.
    auto saved = [&] {
        const std::vector<uint8_t> state = savedState(h);
        bundletest::Plugin fresh(bundleModule().factory());
        EXPECT_TRUE(fresh.ok());
        EXPECT_EQ(bundletest::loadState(fresh, state), kResultOk);
        return fresh.controller->getParamNormalized(ParamID(os));
    };
    auto switchAB = [&] {
        h.pointAt(kAB.x, kAB.y);
        h.handler.edits.clear();
        h.client.click(1);
        h.client.sync();
        h.frame.loop.runFor(500);
    };
    const double a = shown();
    switchAB();
    EXPECT_DOUBLE_EQ(shown(), a) << "B starts as A";
    // In B, another oversampling choice from the drop-down's list.
    h.pointAt(kOversampling.x, kOversampling.y);
    h.client.click(1);
    h.client.sync();
    h.frame.loop.runFor(300);
    h.pointAt(kOversamplingFirstChoice.x, kOversamplingFirstChoice.y);
    EXPECT_EQ(h.gesture([&] { h.client.click(1); }), "bpe");
    const double b = shown();
    ASSERT_NE(b, a);
    EXPECT_DOUBLE_EQ(saved(), b);
    for (double expected : {a, b, a}) {
        switchAB();
        EXPECT_DOUBLE_EQ(shown(), expected);
        EXPECT_DOUBLE_EQ(saved(), expected);
        // The host hears the switched value as one edit.
        std::string kinds;
        for (const auto& e : h.handler.edits) {
            kinds += e.kind;
            EXPECT_EQ(e.id, ParamID(os));
        }
        ASSERT_EQ(kinds, "bpe");
        EXPECT_DOUBLE_EQ(h.handler.edits[1].value, expected);
    }
}

namespace {

// Where the curve selector's "2nd Harmonic" sits, and the first point of
// that curve at its default level.
const Spot kSecondHarmonic {"", 122, 89};
const Spot kFirstPoint {"", 42, 185};
// The integration-time knob of the meter settings.
const Spot kIntegration {"", 450, 392};

} // namespace

// A point of a curve chosen with the curve selector, dragged: the audio side
// uses the new curve, and the state the host saves carries it.
TEST(VSTEditorMainWindow, ACurvePointDraggedChangesTheCurveTheAudioSideUses)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h;
    ASSERT_TRUE(h.attach());
    const std::vector<uint8_t> before = savedState(h);
    h.pointAt(kSecondHarmonic.x, kSecondHarmonic.y);
    h.client.click(1);
    h.client.sync();
    h.frame.loop.runFor(300);
    drag(h, kFirstPoint.x, kFirstPoint.y, kFirstPoint.x, kFirstPoint.y - 40);
    h.frame.loop.runFor(500);
    const std::vector<uint8_t> after = savedState(h);
    EXPECT_NE(after, before);
    EXPECT_GT(largestDifference(freshOutput(&after), freshOutput(nullptr)), 1e-3);
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

namespace {

// The undo button of the history panel; the Scale button over the curve.
const Spot kUndo {"", 340, 15};
const Spot kScale {"", 185, 114};

// A press at (x, y) in the window, moves by (dx, dy) as a mouse makes them
// (from wherever the pointer is), the server queueing `queued` of them
// before the editor reads any, and the release wherever they end.
void relativeDrag(MainWindowHost& h, int x, int y, int steps, int dx, int dy, int queued)
{
    h.pointAt(x, y);
    h.client.button(1, true);
    h.frame.loop.runFor(80);
    for (int k = 0; k < steps; k += queued) {
        for (int q = 0; q < queued; ++q)
            h.client.motionBy(dx, dy);
        h.frame.loop.runFor(60);
    }
    h.client.button(1, false);
    h.frame.loop.runFor(500);
}

} // namespace

// A curve point dragged past the curve area ends with its release wherever
// that happens: when the drag's first move comes within 70 pixels of the
// screen's edge, so that the hidden pointer is wrapped to the far side of
// the screen, out of the editor, and when the hand takes the pointer out of
// the window. The point follows the whole way and the pointer comes back
// onto it; one undo takes the whole drag back; the pointer moved over the
// curve afterwards, no button held, moves nothing.
TEST(VSTEditorMainWindow, ACurvePointDragEndsWithItsReleaseOutsideTheCurveArea)
{
    X11_REQUIRE_DISPLAY();
    const struct {
        const char* what;
        int hostX, hostY;
        int steps, dy;
        int pointerY; // where the pointer comes back to: the point, held as at the press
    } cases[] = {
        {"wrapped at the screen's left edge", 20, 20, 8, -5, kFirstPoint.y - 40},
        // Up to the curve's top, 24 dB.
        {"taken out of the window", 200, 150, 20, -12, 131},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowHost h(760, 460, c.hostX, c.hostY);
        ASSERT_TRUE(h.attach());
        h.pointAt(kSecondHarmonic.x, kSecondHarmonic.y);
        h.client.click(1);
        h.frame.loop.runFor(300);
        const std::vector<uint8_t> before = savedState(h);
        relativeDrag(h, kFirstPoint.x, kFirstPoint.y, c.steps, 0, c.dy, 1);
        const std::vector<uint8_t> dragged = savedState(h);
        EXPECT_NE(dragged, before);
        int x = 0, y = 0;
        h.client.pointer(x, y);
        EXPECT_NEAR(x, h.originX + kFirstPoint.x, 2);
        EXPECT_NEAR(y, h.originY + c.pointerY, 2);
        h.pointAt(300, 250);
        for (int k = 0; k < 5; ++k) {
            h.client.motionBy(0, 5);
            h.frame.loop.runFor(40);
        }
        h.frame.loop.runFor(300);
        EXPECT_TRUE(savedState(h) == dragged) << "the pointer alone moved the curve";
        h.pointAt(kUndo.x, kUndo.y);
        h.client.click(1);
        h.frame.loop.runFor(500);
        EXPECT_TRUE(savedState(h) == before) << "one undo did not take the drag back";
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
    }
}

// The Gain slider dragged to the left from within 70 pixels of the screen's
// right edge: the first move wraps the hidden pointer to the far side of
// the screen, and the moves the server had queued before that arrive after
// it. The gain goes down as the same drag takes it down away from the edge,
// but for the queued move the wrap overtook; it never jumps back across the
// wrap.
TEST(VSTEditorMainWindow, AValueDragWrappedAtTheScreensEdgeGoesTheWayTheHandGoes)
{
    X11_REQUIRE_DISPLAY();
    const int steps = 8;
    double before = 0.0, lowered[2] = {0.0, 0.0};
    // Away from the edges, then with the thumb 44 pixels from the right edge.
    const int hostX[2] = {200, 1920 - 760};
    for (int k = 0; k < 2; ++k) {
        MainWindowHost h(760, 460, hostX[k], 150);
        ASSERT_TRUE(h.attach());
        const int64_t gainId = h.paramId("Gain");
        ASSERT_GE(gainId, 0);
        before = h.controller->getParamNormalized(ParamID(gainId));
        const std::string kinds = h.gesture([&] { relativeDrag(h, kGainThumbX, kGain.y, steps, -3, 0, 2); });
        EXPECT_EQ(kinds.front(), 'b') << kinds;
        EXPECT_EQ(kinds.find_first_not_of('p', 1), kinds.size() - 1) << kinds;
        EXPECT_EQ(kinds.back(), 'e') << kinds;
        lowered[k] = h.controller->getParamNormalized(ParamID(gainId));
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
    }
    ASSERT_LT(lowered[0], before);
    EXPECT_LT(lowered[1], before);
    EXPECT_NEAR(lowered[1], lowered[0], 2.0 * (before - lowered[0]) / steps);
}

namespace {

// Where the Gain slider's thumb lies on one axis of the screen.
enum class Place { kNearStart, kMiddle, kNearEnd };

// A drag of the Gain slider's thumb to the left by `steps` moves of 3
// pixels, with the editor placed so that the thumb lies 30 pixels from the
// screen's edges named (in the middle of the screen in a direction named
// neither). A tablet, a remote desktop or a touch screen reports where the
// device is, wherever the program warped the pointer to (absolute XTest
// moves); a mouse moves the pointer from where it is (relative moves).
struct EdgeDrag {
    const char* what;
    Place across, down;
    bool relative;
    int steps;
};

// The absolute drags stay on the screen; the relative ones run on past the
// left edge, which only the wrap lets them do. The middle of the screen
// comes first for each kind.
const EdgeDrag kEdgeDrags[] = {
    {"the middle of the screen", Place::kMiddle, Place::kMiddle, false, 8},
    {"the middle of the screen, a mouse", Place::kMiddle, Place::kMiddle, true, 12},
    {"the left edge", Place::kNearStart, Place::kMiddle, false, 8},
    {"the right edge", Place::kNearEnd, Place::kMiddle, false, 8},
    {"the top edge", Place::kMiddle, Place::kNearStart, false, 8},
    {"the bottom edge", Place::kMiddle, Place::kNearEnd, false, 8},
    {"the top left corner", Place::kNearStart, Place::kNearStart, false, 8},
    {"the top right corner", Place::kNearEnd, Place::kNearStart, false, 8},
    {"the bottom left corner", Place::kNearStart, Place::kNearEnd, false, 8},
    {"the bottom right corner", Place::kNearEnd, Place::kNearEnd, false, 8},
    {"the left edge, a mouse run past it", Place::kNearStart, Place::kMiddle, true, 12},
    {"the bottom left corner, a mouse run past its left edge", Place::kNearStart, Place::kNearEnd, true, 12},
};

// The host's window's place on one axis of the screen (size pixels long)
// that puts the thumb (thumb pixels into the window, which is window pixels
// long) at place.
int hostPlace(Place place, int size, int window, int thumb)
{
    const int fromEdge = 30;
    switch (place) {
    case Place::kNearStart:
        return fromEdge - thumb;
    case Place::kNearEnd:
        return size - 1 - fromEdge - thumb;
    case Place::kMiddle:
        break;
    }
    return (size - window) / 2;
}

// Presses at (x, y) of the window and drags by `steps` moves of dx pixels,
// each waited for until the editor has passed a new value on to the host
// (at most two seconds), then releases.
void stepDrag(MainWindowHost& h, int x, int y, int steps, int dx, bool relative)
{
    h.pointAt(x, y);
    h.client.button(1, true);
    h.client.sync();
    h.frame.loop.runFor(80);
    for (int k = 1; k <= steps; ++k) {
        const size_t edits = h.handler.edits.size();
        if (relative)
            h.client.motionBy(dx, 0);
        else
            h.client.motion(h.originX + x + k * dx, h.originY + y);
        h.client.sync();
        h.frame.loop.runUntil([&] { return h.handler.edits.size() > edits; }, 2000);
    }
    h.client.button(1, false);
    h.client.sync();
}

} // namespace

// The Gain slider dragged with the editor at each edge and corner of the
// screen, where a drag's first move wraps the hidden pointer to the far
// side of the screen: a pointer that does not follow the warp (absolute
// moves) is not taken as a drag across the screen; Gain moves by the same
// amount as the same drag moves it in the middle of the screen, and never
// further on the way. A mouse, which follows the warp, drags on past the
// screen's edge as it would away from it.
TEST(VSTEditorMainWindow, AValueDragAtTheScreensEdgesMovesAsInTheMiddle)
{
    X11_REQUIRE_DISPLAY();
    const int windowWidth = 760, windowHeight = 460, dx = -3;
    double middle[2] = {-1.0, -1.0}; // absolute, relative
    int screenWidth = 0, screenHeight = 0;
    {
        x11test::TestClient probe;
        screenWidth = probe.screen->width_in_pixels;
        screenHeight = probe.screen->height_in_pixels;
    }
    for (const EdgeDrag& row : kEdgeDrags) {
        SCOPED_TRACE(row.what);
        MainWindowHost h(windowWidth, windowHeight, hostPlace(row.across, screenWidth, windowWidth, kGainThumbX),
            hostPlace(row.down, screenHeight, windowHeight, kGain.y));
        ASSERT_TRUE(h.attach());
        const int64_t gainId = h.paramId("Gain");
        ASSERT_GE(gainId, 0);
        const double before = h.controller->getParamNormalized(ParamID(gainId));
        const std::string kinds =
            h.gesture([&] { stepDrag(h, kGainThumbX, kGain.y, row.steps, dx, row.relative); });
        ASSERT_GE(kinds.size(), 3u) << kinds;
        EXPECT_EQ(kinds.front(), 'b') << kinds;
        EXPECT_EQ(kinds.find_first_not_of('p', 1), kinds.size() - 1) << kinds;
        const double after = h.controller->getParamNormalized(ParamID(gainId));
        double furthest = 0.0;
        for (const auto& e : h.handler.edits)
            if (e.kind == 'p')
                furthest = std::max(furthest, std::fabs(e.value - before));
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
        double& reference = middle[row.relative ? 1 : 0];
        if (reference < 0.0) {
            ASSERT_LT(after, before) << "the drag to the left lowers Gain";
            reference = before - after;
            continue;
        }
        // A step's worth of Gain, in the middle: a third of it is the
        // tolerance.
        const double step = reference / row.steps;
        EXPECT_NEAR(before - after, reference, step / 3.0) << "Gain from " << before << " to " << after;
        EXPECT_LE(furthest, reference + step / 3.0) << "Gain went further on the way";
    }
}

// The Scale button held and dragged up off it: the scale it shows beside
// the curve's buttons while it is held goes with the release.
TEST(VSTEditorMainWindow, TheScaleButtonsDragEndsWithItsReleaseOffTheButton)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(760, 460, 200, 150);
    ASSERT_TRUE(h.attach());
    h.pointAt(kSecondHarmonic.x, kSecondHarmonic.y);
    h.client.click(1);
    h.frame.loop.runFor(300);
    // Where the scale shows, right of Reset.
    auto readout = [&] { return h.client.readPixels(h.child, 345, 104, 60, 20); };
    h.pointAt(kScale.x, kScale.y);
    const std::vector<uint32_t> hidden = readout();
    h.client.button(1, true);
    ASSERT_TRUE(h.frame.loop.runUntil([&] { return readout() != hidden; }, 3000))
        << "no scale shown while Scale is held";
    for (int k = 0; k < 12; ++k) {
        h.client.motionBy(0, -3);
        h.frame.loop.runFor(40);
    }
    h.client.button(1, false);
    EXPECT_TRUE(h.frame.loop.runUntil([&] { return readout() == hidden; }, 3000)) << "the scale is still shown";
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// A meter-settings knob turned in one instance's editor changes the meter
// timing every instance shares: the other instance's knob shows the same.
TEST(VSTEditorMainWindow, AMeterTimingKnobChangesEveryInstancesTiming)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost one(1000, 500, 20, 20);
    MainWindowHost two(1000, 500, 20, 560);
    ASSERT_TRUE(one.attach());
    ASSERT_TRUE(two.attach());
    auto runBoth = [&](int ms) {
        for (int t = 0; t < ms; t += 40) {
            one.frame.loop.runFor(20);
            two.frame.loop.runFor(20);
        }
        one.client.sync();
        two.client.sync();
    };
    auto knob = [&](MainWindowHost& h) {
        return h.client.readPixels(h.child, kIntegration.x - 44, kIntegration.y - 44, 88, 88);
    };
    // The pointer away from both: nothing hovered.
    auto away = [&] {
        one.client.motion(1900, 1060);
        one.client.sync();
        runBoth(400);
    };
    away();
    const std::vector<uint32_t> before = knob(two);
    ASSERT_EQ(knob(one), before);
    drag(one, kIntegration.x, kIntegration.y, kIntegration.x, kIntegration.y - 40);
    away();
    // The turned knob, and the other instance's once its editor has heard
    // from its audio side: the same turn (the knob that was held keeps a
    // faint highlight).
    const std::vector<uint32_t> turned = knob(one);
    EXPECT_GT(largestChannelDifference(turned, before), 64);
    for (int t = 0; t < 3000 && largestChannelDifference(knob(two), before) <= 64; t += 100)
        runBoth(100);
    EXPECT_GT(largestChannelDifference(knob(two), before), 64);
    EXPECT_LE(largestChannelDifference(knob(two), turned), 16);
    // The timing belongs to every instance of the process, those of later
    // tests too, whose pictures show it: a double click on the knob puts
    // its default back, and both instances show the knob as before.
    one.client.motion(one.originX + kIntegration.x, one.originY + kIntegration.y);
    one.client.sync();
    runBoth(100);
    one.client.click(1);
    one.client.click(1);
    one.client.sync();
    away();
    for (int t = 0; t < 3000 && largestChannelDifference(knob(two), before) > 16; t += 100)
        runBoth(100);
    EXPECT_LE(largestChannelDifference(knob(two), before), 16);
    one.client.pump();
    EXPECT_EQ(one.client.errors, 0);
}

// ------------------------------------------------------------ tool windows

namespace {

// The title frame's buttons that open a tool window (points at scale 1),
// and the window's picture: the hashes of the same window's headless frame
// (ProductWindows/ProductWindowPicture.EachOpensFromItsTemplateQuietlyAndIsPictured),
// except the routing, channel-label and group-name windows, which show the
// names of the bundle's default buses ("L", "STEREO") where the headless
// fixture knows none.
struct ToolWindow {
    const char* name;
    int x, y;
    uint64_t hash1, hash2;
};
const ToolWindow kToolWindows[] = {
    {"routing", 158, 38, 6342142033142921918u, 1780723874354071767u},
    {"channel-labels", 206, 38, 16064355239341666927u, 4439065968996295801u},
    {"group-names", 259, 38, 9248112011043348102u, 1941775436622947585u},
    {"color-editor", 209, 62, 16190778911068144895u, 13794106705876892001u},
    {"settings", 267, 62, 8595686906817905485u, 4982429392535324167u},
    {"global-settings", 324, 62, 17440704045916987422u, 16975558957504728954u},
    {"change-log", 390, 62, 8760939474039262446u, 10488061880139982450u},
};

} // namespace

// Each window a button of the title frame opens gets a window of its own
// under X, whose pixels, once it settles, are the headless frame of that
// window at scale 1 and 2; a second click closes it.
TEST(VSTEditorMainWindow, EachToolWindowIsTheHeadlessFrameUnderX)
{
    X11_REQUIRE_DISPLAY();
    for (int scale : {1, 2}) {
        MainWindowHost h(800 * scale, 500 * scale);
        ASSERT_NE(h.view, nullptr);
        IPlugViewContentScaleSupport* support = nullptr;
        ASSERT_EQ(h.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&support)),
            kResultOk);
        EXPECT_EQ(support->setContentScaleFactor(float(scale)), kResultTrue);
        support->release();
        ASSERT_TRUE(h.attach());
        for (const ToolWindow& w : kToolWindows) {
            SCOPED_TRACE(std::string(w.name) + " at scale " + std::to_string(scale));
            std::vector<xcb_window_t> known;
            windowsUnder(h.client, h.client.root, known);
            h.pointAt(w.x * scale, w.y * scale);
            h.client.click(1);
            h.client.sync();
            std::vector<xcb_window_t> added;
            for (int t = 0; t < 3000 && added.empty(); t += 100) {
                h.frame.loop.runFor(100);
                h.client.sync();
                added = newWindows(h.client, known);
            }
            ASSERT_EQ(added.size(), 1u);
            // The pointer away, so that nothing in the new window is
            // hovered; then frames until two reads a while apart agree.
            h.client.motion(1900, 1060);
            h.client.sync();
            const xcb_get_geometry_reply_t g = h.client.geometry(added[0]);
            std::vector<uint32_t> shown, last;
            for (int t = 0; t < 6000 && (shown.empty() || shown != last); t += 400) {
                last = shown;
                h.frame.loop.runFor(400);
                h.client.sync();
                shown = h.client.readPixels(added[0], 0, 0, g.width, g.height);
            }
            ASSERT_EQ(shown.size(), size_t(g.width) * size_t(g.height));
            const std::string png = std::string("VSTWin-") + w.name + "-" + std::to_string(scale) + ".png";
            daxtest::writePng(shown, g.width, g.height, png);
            EXPECT_EQ(hashRGB(shown), scale == 1 ? w.hash1 : w.hash2) << png;
            EXPECT_TRUE(h.clickCloses(w.x * scale, w.y * scale, added[0])) << "a second click closes it";
        }
        h.client.pump();
        EXPECT_EQ(h.client.errors, 0);
    }
}

namespace {

// A window property's bytes as the X server holds them, and their type.
struct Property {
    std::string bytes;
    xcb_atom_t type = XCB_ATOM_NONE;
};

Property readProperty(x11test::TestClient& client, xcb_window_t window, xcb_atom_t name)
{
    Property out;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        client.conn, xcb_get_property(client.conn, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!p)
        return out;
    out.type = p->type;
    const int bytes = xcb_get_property_value_length(p);
    out.bytes.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(std::max(bytes, 0)));
    std::free(p);
    return out;
}

xcb_window_t transientFor(x11test::TestClient& client, xcb_window_t window)
{
    const Property p = readProperty(client, window, XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_window_t w = XCB_WINDOW_NONE;
    if (p.bytes.size() == sizeof w)
        std::memcpy(&w, p.bytes.data(), sizeof w);
    return w;
}

// Mapped, and not covered whole by a window above it: no window above it
// in the root's stacking order holds its rectangle.
bool inSight(x11test::TestClient& client, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        client.conn, xcb_get_window_attributes(client.conn, window), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!viewable)
        return false;
    const xcb_get_geometry_reply_t g = client.geometry(window);
    const std::vector<xcb_window_t> stack = client.children(client.root);
    auto it = std::find(stack.begin(), stack.end(), window);
    for (++it; it < stack.end(); ++it) {
        xcb_get_window_attributes_reply_t* b = xcb_get_window_attributes_reply(
            client.conn, xcb_get_window_attributes(client.conn, *it), nullptr);
        const bool shown = b && b->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(b);
        const xcb_get_geometry_reply_t o = client.geometry(*it);
        if (shown && o.x <= g.x && o.y <= g.y && o.x + o.width >= g.x + g.width && o.y + o.height >= g.y + g.height)
            return false;
    }
    return true;
}

// The nine tool windows of the title frame: the button that opens each
// (points at scale 1) and the title the desktop shows.
struct NamedToolWindow {
    int x, y;
    const char* title;
};
const NamedToolWindow kNamedToolWindows[] = {
    {293, 15, "Preset Manager"},
    {102, 38, "Routing Presets"},
    {158, 38, "Routing"},
    {206, 38, "Channel Labels"},
    {259, 38, "Group Names"},
    {209, 62, "UI Color Editor"},
    {267, 62, "Settings"},
    {324, 62, "Global Settings"},
    {390, 62, "What's New"},
};

// Clicks the button at (x, y) and waits for one new window under the root
// (none: XCB_WINDOW_NONE).
xcb_window_t openByButton(MainWindowHost& h, int x, int y)
{
    std::vector<xcb_window_t> known;
    windowsUnder(h.client, h.client.root, known);
    h.pointAt(x, y);
    h.client.click(1);
    h.client.sync();
    std::vector<xcb_window_t> added;
    for (int t = 0; t < 3000 && added.empty(); t += 100) {
        h.frame.loop.runFor(100);
        h.client.sync();
        added = newWindows(h.client, known);
    }
    return added.size() == 1 ? added[0] : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

// In a host whose window for the editor sits inside its main window, each
// tool window tells the desktop its title and the product's class, and is
// transient for the host's main window, so that a window manager titles it,
// keeps it off the task list and above the host.
TEST(VSTEditorMainWindow, EachToolWindowIsNamedAndTransientForTheHostsTopLevel)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(800, 500);
    ASSERT_NE(h.view, nullptr);
    const xcb_window_t top = h.nestHost();
    ASSERT_TRUE(h.attach());
    const xcb_atom_t netWmName = h.client.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = h.client.atom("UTF8_STRING");
    for (const NamedToolWindow& w : kNamedToolWindows) {
        SCOPED_TRACE(w.title);
        const xcb_window_t tool = openByButton(h, w.x, w.y);
        ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
        const Property name = readProperty(h.client, tool, XCB_ATOM_WM_NAME);
        EXPECT_EQ(name.bytes, w.title);
        EXPECT_EQ(name.type, xcb_atom_t(XCB_ATOM_STRING));
        const Property netName = readProperty(h.client, tool, netWmName);
        EXPECT_EQ(netName.bytes, w.title);
        EXPECT_EQ(netName.type, utf8);
        EXPECT_EQ(readProperty(h.client, tool, XCB_ATOM_WM_CLASS).bytes, std::string("varnelle\0Varnelle\0", 18));
        EXPECT_EQ(transientFor(h.client, tool), top);
        EXPECT_TRUE(h.clickCloses(w.x, w.y, tool)) << "its button closes it";
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// A tool window the user cannot see, because another window covers it or
// the window manager minimised it (unmapped it), comes back to the front at
// a click on its button instead of closing; the next click closes it.
TEST(VSTEditorMainWindow, AToolWindowOutOfSightComesBackAtItsButton)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(800, 500);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const NamedToolWindow& settings = kNamedToolWindows[6];
    const struct {
        const char* what;
        bool cover;
    } cases[] = {{"covered by another window", true}, {"minimised by the window manager", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t tool = openByButton(h, settings.x, settings.y);
        ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
        h.frame.loop.runFor(300);
        h.client.sync();
        ASSERT_TRUE(inSight(h.client, tool));
        xcb_window_t cover = XCB_WINDOW_NONE;
        if (c.cover) {
            int x = 0, y = 0;
            h.client.rootPosition(tool, x, y);
            const xcb_get_geometry_reply_t g = h.client.geometry(tool);
            cover = h.client.makeTopLevel(x, y, g.width, g.height);
        } else {
            xcb_unmap_window(h.client.conn, tool);
        }
        h.client.sync();
        h.frame.loop.runFor(200);
        ASSERT_FALSE(inSight(h.client, tool));
        h.pointAt(settings.x, settings.y);
        h.client.click(1);
        h.client.sync();
        h.frame.loop.runFor(600);
        h.client.sync();
        ASSERT_TRUE(h.client.exists(tool)) << "the click closed the window";
        EXPECT_TRUE(inSight(h.client, tool));
        EXPECT_TRUE(h.clickCloses(settings.x, settings.y, tool)) << "the next click closes it";
        if (cover != XCB_WINDOW_NONE)
            xcb_destroy_window(h.client.conn, cover);
        h.client.sync();
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// The host gives the editor another content scale while a tool window is
// open: the tool window takes it as the main window does, at its size in
// points times the new scale, and keeps below the button that opened it,
// which moved with the main window's content. Opened at scale 2 it is
// there from its first picture on; at 1 and back at 2 it has half and then
// its first size and place.
TEST(VSTEditorMainWindow, AnOpenToolWindowTakesTheHostsNewContentScale)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(1600, 1000);
    ASSERT_NE(h.view, nullptr);
    IPlugViewContentScaleSupport* support = nullptr;
    ASSERT_EQ(
        h.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&support)), kResultOk);
    EXPECT_EQ(support->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_TRUE(h.attach());
    const NamedToolWindow& settings = kNamedToolWindows[6];
    const xcb_window_t tool = openByButton(h, settings.x * 2, settings.y * 2);
    ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
    h.frame.loop.runFor(600);
    h.client.sync();
    const xcb_get_geometry_reply_t first = h.client.geometry(tool);
    int firstX = 0, firstY = 0;
    h.client.rootPosition(tool, firstX, firstY);
    // The button is 20 points high.
    EXPECT_GE(firstY - h.originY, (settings.y + 10) * 2) << "below its button";
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(support->setContentScaleFactor(float(scale)), kResultTrue);
        const auto sized = [&] {
            h.client.sync();
            const xcb_get_geometry_reply_t g = h.client.geometry(tool);
            return g.width * 2 == first.width * scale && g.height * 2 == first.height * scale;
        };
        EXPECT_TRUE(h.frame.loop.runUntil(sized, 6000))
            << h.client.geometry(tool).width << "x" << h.client.geometry(tool).height;
        int x = 0, y = 0;
        h.client.rootPosition(tool, x, y);
        EXPECT_EQ((x - h.originX) * 2, (firstX - h.originX) * scale);
        EXPECT_EQ((y - h.originY) * 2, (firstY - h.originY) * scale);
        EXPECT_GE(y - h.originY, (settings.y + 10) * scale) << "below its button";
    }
    support->release();
    EXPECT_TRUE(h.clickCloses(settings.x * 2, settings.y * 2, tool));
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

namespace {

// The settings window opened by its button, as a user opens it, and the UI
// scale picked in it: its scale button, then a row of the list it opens (0
// is 80 %, 2 100 %, 4 125 %, 5 150 %). Points are the windows' at scale 1;
// shown is the scale the settings window is drawn at. The host's answer to
// the resize a pick brings is waited for.
struct SettingsScale {
    explicit SettingsScale(MainWindowHost& host) : h(host) { windowsUnder(h.client, h.client.root, known); }
    // The windows that appear after a click, waited for.
    std::vector<xcb_window_t> appearing()
    {
        std::vector<xcb_window_t> added;
        for (int t = 0; t < 6000 && added.empty(); t += 100) {
            h.frame.loop.runFor(100);
            h.client.sync();
            added = newWindows(h.client, known);
        }
        h.frame.loop.runFor(200);
        return added;
    }
    // A click on the settings button; false when not one window came.
    bool open()
    {
        h.pointAt(267, 62);
        h.client.click(1);
        h.client.sync();
        const std::vector<xcb_window_t> added = appearing();
        window = added.size() == 1 ? added[0] : xcb_window_t(XCB_WINDOW_NONE);
        return window != XCB_WINDOW_NONE;
    }
    void choose(double shown, int row)
    {
        const size_t before = h.frame.resizes.size();
        int x = 0, y = 0;
        h.client.rootPosition(window, x, y);
        h.client.motion(x + int(181 * shown), y + int(81 * shown));
        h.client.sync();
        h.frame.loop.runFor(200);
        h.client.click(1);
        h.client.sync();
        const std::vector<xcb_window_t> list = appearing();
        ASSERT_EQ(list.size(), 1u) << "the scale list";
        h.client.rootPosition(list[0], x, y);
        h.client.motion(x + int(20 * shown), y + int((row + 0.5) * kRow * shown));
        h.client.sync();
        h.frame.loop.runFor(200);
        h.client.click(1);
        h.client.sync();
        h.frame.loop.runUntil([&] { return h.frame.resizes.size() > before; }, 6000);
        h.frame.loop.runFor(400);
    }
    MainWindowHost& h;
    std::vector<xcb_window_t> known;
    xcb_window_t window = XCB_WINDOW_NONE;
};

} // namespace

// The UI scale chosen in the settings window while the editor is open in a
// host: the editor asks the host for its new size at once (resizeView) and
// its window takes it; chosen back, the host is asked for the old size.
TEST(VSTEditorMainWindow, TheUIScaleChosenInSettingsResizesTheOpenEditor)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(1200, 800);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    ViewRect start;
    ASSERT_EQ(h.view->getSize(&start), kResultTrue);
    SettingsScale settings(h);
    ASSERT_TRUE(settings.open()) << "the settings window";
    const size_t resizesBefore = h.frame.resizes.size();
    settings.choose(1.0, 4); // 125%
    ASSERT_EQ(h.frame.resizes.size(), resizesBefore + 1);
    const ViewRect wanted = h.frame.resizes.back();
    EXPECT_EQ(wanted.getWidth(), int32(std::lround(start.getWidth() * 1.25)));
    EXPECT_EQ(wanted.getHeight(), int32(std::lround(start.getHeight() * 1.25)));
    ViewRect now;
    h.view->getSize(&now);
    EXPECT_EQ(now.getWidth(), wanted.getWidth());
    EXPECT_EQ(now.getHeight(), wanted.getHeight());
    h.client.sync();
    xcb_get_geometry_reply_t g = h.client.geometry(h.child);
    EXPECT_EQ(int(g.width), wanted.getWidth());
    EXPECT_EQ(int(g.height), wanted.getHeight());
    settings.choose(1.25, 2); // 100%, as the tests after this one expect
    ASSERT_EQ(h.frame.resizes.size(), resizesBefore + 2);
    EXPECT_EQ(h.frame.resizes.back().getWidth(), start.getWidth());
    EXPECT_EQ(h.frame.resizes.back().getHeight(), start.getHeight());
    h.client.sync();
    g = h.client.geometry(h.child);
    EXPECT_EQ(int(g.width), start.getWidth());
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// The editor made large by its host (1600 x 1000 on the 1920 x 1080
// screen), then a larger UI scale picked in the settings window: the size
// asked of the host fits the screen, one factor for both sides so that the
// editor keeps its proportions, and the editor's window takes it, its
// bottom row and right column on the screen. From 100 % to 125 % and 150 %,
// and from 80 % to 125 % (a window of 2000 x 1250 points at 80 %).
TEST(VSTEditorMainWindow, TheSizeAskedAtALargerUIScaleFitsTheScreen)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(1920, 1080, 0, 0);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    SettingsScale settings(h);
    ASSERT_TRUE(settings.open()) << "the settings window";
    const struct {
        int fromRow;
        double from;
        int toRow;
        double to;
        int32 width, height; // asked of the host
    } cases[] = {
        // 1600 x 1000 points: x 0.864 is 1382 x 864 at 125 %.
        {2, 1.0, 4, 1.25, 1728, 1080},
        // x 0.72: 1152 x 720 at 150 %.
        {2, 1.0, 5, 1.5, 1728, 1080},
        // 2000 x 1250 points: x 0.6912 is 1382 x 864 at 125 %.
        {0, 0.8, 4, 1.25, 1728, 1080},
    };
    double shown = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        if (c.from != shown)
            settings.choose(shown, c.fromRow);
        ViewRect large(0, 0, 1600, 1000);
        ASSERT_EQ(h.view->onSize(&large), kResultTrue);
        h.frame.loop.runFor(200);
        const size_t before = h.frame.resizes.size();
        settings.choose(c.from, c.toRow);
        shown = c.to;
        ASSERT_EQ(h.frame.resizes.size(), before + 1);
        EXPECT_EQ(h.frame.resizes.back().getWidth(), c.width);
        EXPECT_EQ(h.frame.resizes.back().getHeight(), c.height);
        h.client.sync();
        const xcb_get_geometry_reply_t g = h.client.geometry(h.child);
        EXPECT_EQ(int(g.width), c.width);
        EXPECT_EQ(int(g.height), c.height);
    }
    settings.choose(shown, 2); // 100%, as the tests after this one expect
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// The editor made large by its host (1600 x 1000 pixels on the 1920 x 1080
// screen), then the host's content scale raised: the size asked of the host
// fits the screen's pixels, keeping the editor's proportions, but never
// below the smallest editor, 600 x 400 points (at 3, 1800 x 1200 pixels).
TEST(VSTEditorMainWindow, TheSizeAskedAtALargerContentScaleFitsTheScreen)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(1920, 1080, 0, 0);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const struct {
        float scale;
        int32 width, height; // asked of the host
    } cases[] = {
        // 1536 x 864 points of room: 1600 x 1000 x 0.864 is 1382 x 864.
        {1.25f, 1728, 1080},
        // 960 x 540: x 0.54, 864 x 540.
        {2.0f, 1728, 1080},
        // 640 x 360: x 0.36 would be 576 x 360.
        {3.0f, 1800, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(h.setContentScale(1.0f), kResultTrue);
        ViewRect large(0, 0, 1600, 1000);
        ASSERT_EQ(h.view->onSize(&large), kResultTrue);
        h.frame.loop.runFor(200);
        const size_t before = h.frame.resizes.size();
        EXPECT_EQ(h.setContentScale(c.scale), kResultTrue);
        ASSERT_EQ(h.frame.resizes.size(), before + 1);
        EXPECT_EQ(h.frame.resizes.back().getWidth(), c.width);
        EXPECT_EQ(h.frame.resizes.back().getHeight(), c.height);
        h.frame.loop.runFor(400);
        h.client.sync();
        const xcb_get_geometry_reply_t g = h.client.geometry(h.child);
        EXPECT_EQ(int(g.width), c.width);
        EXPECT_EQ(int(g.height), c.height);
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// A tool window the user moved into the screen's bottom-right corner, then
// the host's content scale doubled: the window takes its new size (twice
// its pixels) and keeps its whole frame on the screen, moved back only as
// far as it has to go, where keeping its offset from its button would put
// it off the screen.
TEST(VSTEditorMainWindow, AToolWindowThatGrowsAtANewContentScaleStaysWholeOnTheScreen)
{
    X11_REQUIRE_DISPLAY();
    MainWindowHost h(800, 500);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const NamedToolWindow& settings = kNamedToolWindows[6];
    const xcb_window_t tool = openByButton(h, settings.x, settings.y);
    ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
    h.frame.loop.runFor(600);
    h.client.sync();
    const xcb_get_geometry_reply_t first = h.client.geometry(tool);
    const uint32_t corner[] = {uint32_t(1920 - first.width - 10), uint32_t(1080 - first.height - 10)};
    xcb_configure_window(h.client.conn, tool, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    h.client.sync();
    h.frame.loop.runFor(600);
    EXPECT_EQ(h.setContentScale(2.0f), kResultTrue);
    const auto grown = [&] {
        h.client.sync();
        const xcb_get_geometry_reply_t g = h.client.geometry(tool);
        return g.width == first.width * 2 && g.height == first.height * 2;
    };
    EXPECT_TRUE(h.frame.loop.runUntil(grown, 6000));
    h.frame.loop.runFor(400);
    int x = 0, y = 0;
    h.client.rootPosition(tool, x, y);
    EXPECT_EQ(x + first.width * 2, 1920) << "its right edge on the screen's";
    EXPECT_EQ(y + first.height * 2, 1080) << "its bottom edge on the screen's";
    EXPECT_TRUE(h.clickCloses(settings.x * 2, settings.y * 2, tool));
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}
