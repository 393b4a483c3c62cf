// The product's main window over an instance, on the headless back end:
// built without a log line, it settles with no audio and no pointer, and
// its frame at scale 1 and 2 matches the stored pictures, at its default
// size and at the smallest the host may make it, where nothing of the title
// frame is cut or overlaps, and where the envelope editor, the band meters,
// the meter-timing knobs and the output meter each keep a place of their
// own, no caption or ruler label runs into another, a hairline or the field
// it names, or is cut, at any size and scale, each frequency label stands
// at its frequency, and the meters show idle lamps and the channels' names before
// any audio, and the curve tabs keep their words apart at fractional
// scales; with a signal through the instance its meters light, each band's
// stripe over its band's frequencies in every factory program and, right
// after a program switch, showing only what its new band measured. The
// curve selector lights the curve being edited in every colour scheme, and
// every lit title (the chosen curve and setting, "Bypass" on, the lit A/B
// letter) reads on its body whatever colours the user picks in the colour
// editor, whose "Background" is every window's own colour. Its controls
// of the host parameters "Gain", "Bypass" and "Oversmp" write the
// parameters, each edit one undo entry that the history panel's undo button
// takes back, the sound following; its buttons open the tool windows.
#include "ProductTestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"
#include "Core/ObjectTestSupport.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Controls/Graphs/GraphLogLines.h"
#include "UI/Params/MinMax.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Meters/LevelMeter.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Controls/Buttons/ButtonAB.h"
#include "UI/Controls/Selectors/Selector.h"
#include "UI/Presets/QuickPresetSelector.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/View.h"
#include "UI/View/ViewColorTable.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;
using producttest::clickParagraph;
using producttest::clickView;
using producttest::faultLines;
using producttest::findIn;
using producttest::frameOf;
using producttest::pressForList;
using producttest::send;
using producttest::windowOfTag;

namespace {

const char* const kPanel = "ui.main-window.preset-panel.";

platform::HeadlessSurface* mainSurface(ProductEditor& e)
{
    auto* window = e.renderer ? dynamic_cast<platform::HeadlessWindow*>(e.renderer->platformWindow()) : nullptr;
    return window ? &window->framebuffer() : nullptr;
}

// Frames until one paints nothing new; the number of frames that painted,
// or -1 when the window never stops painting.
int settle(ProductEditor& e, int limit = 200)
{
    for (int i = 0; i < limit; ++i) {
        const int32_t before = e.renderer->paintCounter;
        e.pump(1);
        EXPECT_EQ(e.frame(), "");
        if (e.renderer->paintCounter == before && i > 4)
            return i;
    }
    return -1;
}

// An instance with its editor, built while the log is watched.
struct MainWindow {
    // withInput: the headless pointer and keyboard for input through the
    // windows' translators (typing into a field).
    explicit MainWindow(double scale = 1.0, bool withInput = false)
        : editor(product.wrapper->rootObject, scale, withInput)
    {
        error = product.error + editor.error;
        editor.pump(20);
        logLines = log.lines;
    }
    Product product;
    daxtest::LogCapture log;
    ProductEditor editor;
    std::string error;
    std::vector<std::string> logLines;
};

// Gives the main window a size in points, as the editor does when the host
// resizes it.
std::string resize(ProductEditor& e, double width, double height)
{
    CView* root = e.renderer->rootView;
    std::string error = daxtest::takeText(root->setAttrDouble(CString("width"), width, true));
    error += daxtest::takeText(root->setAttrDouble(CString("height"), height, true));
    error += daxtest::takeText(root->updateViewArea());
    error += daxtest::takeText(e.renderer->applyWindowFrame());
    return error;
}

// The shown views under a view, depth first.
void shownViews(CObject* o, std::vector<CView*>& out)
{
    for (CObject* child : o->children) {
        auto* v = dynamic_cast<CView*>(child);
        if (!v || !v->isEffectivelyShown())
            continue;
        out.push_back(v);
        shownViews(v, out);
    }
}

// The first pair of a row's docked controls whose spans overlap, or "".
std::string overlapIn(CView* row)
{
    std::vector<CView*> docked;
    for (CObject* child : row->children) {
        auto* v = dynamic_cast<CView*>(child);
        const CString placement = v ? v->getAttrString("placement") : CString();
        if (v && v->isEffectivelyShown() && (placement == "left" || placement == "right"))
            docked.push_back(v);
    }
    for (size_t i = 0; i < docked.size(); ++i)
        for (size_t j = i + 1; j < docked.size(); ++j) {
            const ViewRect& a = docked[i]->lastAreaRect;
            const ViewRect& b = docked[j]->lastAreaRect;
            if (a.x < b.x + b.width && b.x < a.x + a.width)
                return daxtest::str(docked[i]->name) + " / " + daxtest::str(docked[j]->name);
        }
    return "";
}

} // namespace

TEST(ProductMainWindow, OpensWithoutALogLineSettlesAndMatchesItsPictures)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, "MainWindow-1.png", 11298287650651743048u},
        {2.0, "MainWindow-2.png", 922531712406533215u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        MainWindow w(c.scale);
        ASSERT_EQ(w.error, "");
        ASSERT_NE(w.editor.renderer, nullptr);
        EXPECT_EQ(faultLines(w.logLines), "");
        const int painted = settle(w.editor);
        EXPECT_GE(painted, 0) << "the window keeps painting with no audio and no pointer";
        EXPECT_EQ(faultLines(w.log.lines), "");
        platform::HeadlessSurface* surface = mainSurface(w.editor);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->pixelWidth(), int32_t(760 * c.scale));
        EXPECT_EQ(surface->pixelHeight(), int32_t(460 * c.scale));
        daxtest::writePng(*surface, c.png);
        EXPECT_EQ(surface->hashRGB(), c.hash) << c.png;
    }
}

// Each control of a host parameter, used as a user does, changes its
// parameter in one undo entry; the history panel's undo button brings the
// value back, and the blocks processed afterwards sound as before the edit.
TEST(ProductMainWindow, HostControlsEditTheirParametersInOneUndoEntryEach)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* client = findIn<CAudioInterfaceClient>(e, "ui.interface-client");
    ASSERT_NE(client, nullptr);
    auto* undo = findIn<CView>(e, std::string(kPanel) + "history.button-undo");
    ASSERT_NE(undo, nullptr);
    struct Case {
        const char* view;
        const char* param;
        const char* event; // "click" or a wheel step
        double delta;
    };
    const Case cases[] = {
        {"row-routing.gain", "gain", "mouse-wheel", 1.0},
        {"row-routing.gain", "gain", "mouse-wheel", -1.0},
        {"bypass", "bypass-enable", "click", 0.0},
    };
    // The output's last quarter for a 440 Hz sine rendered long enough for
    // the parameters' smoothing to end, and the largest difference of two.
    const auto sine = producttest::sine(2, 48000.0, 440.0, 0.25, 9600);
    const auto sound = [&] {
        const std::vector<float> out = w.product.render(sine)[0];
        return std::vector<float>(out.begin() + long(out.size() * 3 / 4), out.end());
    };
    const auto difference = [](const std::vector<float>& a, const std::vector<float>& b) {
        double d = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            d = std::max(d, double(std::fabs(a[i] - b[i])));
        return d;
    };
    // The filters' first start settles before anything is compared.
    sound();
    for (const Case& c : cases) {
        const std::string what = std::string(c.view) + " " + c.event + " " + std::to_string(c.delta);
        auto* view = findIn<CView>(e, std::string(kPanel) + c.view);
        ASSERT_NE(view, nullptr) << what;
        const double before = w.product.values(c.param)[0];
        const std::vector<float> soundBefore = sound();
        const uint32_t start = client->undoPosition;
        if (std::string(c.event) == "click") {
            EXPECT_EQ(send(view, "mouse-press", 5, 5) + send(view, "mouse-release", 5, 5), "") << what;
        } else {
            EXPECT_EQ(send(view, "mouse-wheel", 5, 5, c.delta), "") << what;
        }
        e.pump(4);
        const double after = w.product.values(c.param)[0];
        EXPECT_NE(after, before) << what;
        EXPECT_EQ(client->undoPosition, start + 1) << what;
        const double edited = difference(sound(), soundBefore);
        EXPECT_GT(edited, 1e-3) << what;
        EXPECT_EQ(send(undo, "mouse-press", 5, 5) + send(undo, "mouse-release", 5, 5), "") << what;
        e.pump(4);
        EXPECT_EQ(w.product.values(c.param)[0], before) << what;
        EXPECT_EQ(client->undoPosition, start) << what;
        const double undone = difference(sound(), soundBefore);
        EXPECT_LT(undone, 1e-5) << what;
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// A gain in dB as the gain's text shows it: one decimal.
std::string decibels(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "Gain" is kept per channel group. With two groups at different gains, an
// Alt-drag of its thumb shows each group with its own value above the slider
// and moves both by the same step in one undo entry; a plain drag moves the
// edited group alone and shows nothing.
TEST(ProductMainWindow, AnAltDragOnGainShowsAndMovesEveryGroup)
{
    Product product;
    ASSERT_EQ(product.error, "");
    daxtest::LogCapture log;
    ProductEditor e(product.wrapper->rootObject, 1.0, true);
    ASSERT_EQ(e.error, "");
    // A stereo host track whose two channels are in groups 1 and 2.
    product.wrapper->setHostChannelCounts(2, 0, 2);
    product.setValues("io-params.grouping", {0, 1, 0, 0, 0, 0, 0, 0});
    product.start(48000.0);
    e.pump(10);
    ASSERT_EQ(e.frame(), "");
    const std::string path = std::string(kPanel) + "row-routing.gain";
    auto* slider = findIn<CSimpleSlider>(e, path);
    auto* display = findIn<CMultiChangeDisplay>(e, path + ".multichange-display");
    auto* items = findIn<CView>(e, path + ".multichange-display.items");
    auto* client = findIn<CAudioInterfaceClient>(e, "ui.interface-client");
    ASSERT_TRUE(slider && display && items && client);

    struct Case {
        bool alt;
        bool bothMove;
    };
    // The gain is stored as a factor; the user reads and moves it in dB.
    auto gainDb = [&](int32_t group) { return producttest::dB(product.values("gain", group)[0]); };
    for (const Case c : {Case {true, true}, Case {false, false}}) {
        SCOPED_TRACE(c.alt ? "alt-drag" : "plain drag");
        product.setValues("gain", {producttest::lin(-6.0)}, 0);
        product.setValues("gain", {producttest::lin(3.0)}, 1);
        e.pump(4);
        ASSERT_EQ(e.frame(), "");
        const uint32_t start = client->undoPosition;
        platform::Modifiers m;
        m.isAlt = c.alt;
        double x = 0.0, y = 0.0;
        slider->thumbCentre(x, y);
        producttest::ViewPointer pointer {e, slider};
        pointer.move(x, y, m);
        pointer.press(x, y, 1, m);
        pointer.move(x + 10, y, m);
        e.pump(1);
        EXPECT_EQ(display->isShown(), c.alt);
        if (c.alt) {
            // One item a group: its label and its gain as it is now.
            ASSERT_EQ(items->children.count, 2);
            std::vector<std::string> shown;
            for (int32_t i = 0; i < items->children.count; ++i)
                shown.push_back(daxtest::str(items->children[i]->getAttrString("group-name")) + " " +
                    daxtest::str(items->children[i]->getAttrString("value")));
            EXPECT_EQ(shown, (std::vector<std::string> {"1 " + decibels(gainDb(0)), "2 " + decibels(gainDb(1))}));
            // Shown whole inside the window, once it has faded in.
            e.pump(10);
            EXPECT_EQ(e.frame(), "");
            const ViewRect& area = display->area->areaRect;
            const ViewRect& clip = display->area->clipRect;
            const ViewRect& window = e.renderer->rootView->area->areaRect;
            EXPECT_GT(area.width * area.height, 0.0);
            EXPECT_TRUE(clip.x == area.x && clip.y == area.y && clip.width == area.width && clip.height == area.height)
                << "cut to " << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height;
            EXPECT_TRUE(area.x >= window.x && area.y >= window.y && area.x + area.width <= window.x + window.width &&
                area.y + area.height <= window.y + window.height);
            EXPECT_EQ(display->getAttrDouble("opacity"), 1.0);
        }
        pointer.release(x + 10, y, m);
        e.pump(4);
        EXPECT_FALSE(display->isShown());
        const double step = gainDb(0) + 6.0;
        EXPECT_GT(step, 0.5);
        EXPECT_NEAR(gainDb(1), c.bothMove ? 3.0 + step : 3.0, 1e-6) << "group 2 keeps its distance";
        EXPECT_EQ(client->undoPosition, start + 1);
        client->setUndoHistoryPos(int32_t(start));
        e.pump(4);
        EXPECT_NEAR(gainDb(0), -6.0, 1e-9);
        EXPECT_NEAR(gainDb(1), 3.0, 1e-9);
    }
    EXPECT_EQ(faultLines(log.lines), "");
}

// The A/B button lights the letter of the state in force: the button gives
// each letter its colour, and the letters draw in it in either state.
TEST(ProductMainWindow, TheABLettersShowWhichStateIsOn)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* ab = findIn<CButtonAB>(e, std::string(kPanel) + "ab");
    auto* a = findIn<CView>(e, std::string(kPanel) + "ab.labels.a");
    auto* b = findIn<CView>(e, std::string(kPanel) + "ab.labels.b");
    ASSERT_TRUE(ab && a && b && e.palette);
    CColor* lit = e.palette->findColor(CString("Selection"), 0.0);
    CColor* unlit = e.palette->findColor(CString("ButtonAB"), 0.0);
    ASSERT_NE(lit, unlit);
    for (bool isA : {false, true, false}) {
        SCOPED_TRACE(isA ? "A" : "B");
        EXPECT_EQ(daxtest::takeText(ab->setABState(isA, false)), "");
        e.pump(2);
        EXPECT_EQ(a->colorTable->getSlotColor(0), isA ? lit : unlit);
        EXPECT_EQ(b->colorTable->getSlotColor(0), isA ? unlit : lit);
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// At the smallest size the host may give the window, and at the default
// and a wide one, every shown view of the title frame lies inside the
// window and no two controls of a row overlap, with the host's offline mark
// shown as well; the smallest size is pictured.
TEST(ProductMainWindow, NothingOfTheTitleFrameIsCutOrOverlapsAtAnyAllowedWidth)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    int32_t minWidth = 0, minHeight = 0;
    ASSERT_TRUE(w.product.wrapper->getMinWindowSize(minWidth, minHeight));
    EXPECT_EQ(minWidth, 600);
    EXPECT_EQ(minHeight, 400);
    auto* panel = findIn<CView>(e, "ui.main-window.preset-panel");
    ASSERT_NE(panel, nullptr);
    for (bool offline : {false, true}) {
        ASSERT_EQ(daxtest::takeText(findIn<CView>(e, std::string(kPanel) + "offline")
                                        ->setAttribute("is-hidden", offline ? "false" : "true", true)),
            "");
        for (double width : {double(minWidth), 760.0, 1200.0}) {
            const std::string what = std::to_string(int(width)) + (offline ? " offline" : "");
            EXPECT_EQ(resize(e, width, width == 760.0 ? 460.0 : double(minHeight)), "") << what;
            settle(e);
            std::vector<CView*> views;
            shownViews(panel, views);
            ASSERT_GT(views.size(), 40u) << what;
            for (CView* v : views) {
                const ViewRect& r = v->lastAreaRect;
                EXPECT_TRUE(r.x >= 0.0 && r.x + r.width <= width && r.y >= 0.0 && r.y + r.height <= 76.0)
                    << what << ": " << daxtest::str(v->getFullName()) << " at " << r.x << ", " << r.y << ", "
                    << r.width << " x " << r.height;
            }
            for (const char* row : {"", "row-routing", "row-windows"}) {
                auto* holder = *row ? findIn<CView>(e, std::string(kPanel) + row) : panel;
                ASSERT_NE(holder, nullptr) << row;
                EXPECT_EQ(overlapIn(holder), "") << what << " " << row;
            }
        }
    }
    ASSERT_EQ(daxtest::takeText(findIn<CView>(e, std::string(kPanel) + "offline")->setAttribute("is-hidden", "true", true)),
        "");
    EXPECT_EQ(resize(e, minWidth, minHeight), "");
    EXPECT_GE(settle(e), 0);
    platform::HeadlessSurface* surface = mainSurface(e);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->pixelWidth(), minWidth);
    EXPECT_EQ(surface->pixelHeight(), minHeight);
    daxtest::writePng(*surface, "MainWindow-smallest-1.png");
    EXPECT_EQ(surface->hashRGB(), 3208879929720830125u);
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// The envelope editor, the band meters over the spectrum with their rulers,
// the meter-timing knobs with their captions and range labels, and the
// output meter with its rulers: at the smallest size the host may give the
// window, at the default and at a wide one, at scale 1 and 2, each has a
// place of its own inside the window.
TEST(ProductMainWindow, NothingOfTheLowerHalfOverlapsOrIsCutAtAnyAllowedWidth)
{
    const char* const kViews[] = {
        "ruler-gain",
        "ruler-freq",
        "cs-container",
        "bottom-panel.spectrum.band-meters",
        "bottom-panel.spectrum.ruler-spectrum",
        "bottom-panel.spectrum.ruler-bands",
        "bottom-panel.meter-settings.integration.caption",
        "bottom-panel.meter-settings.integration.knob-base",
        "bottom-panel.meter-settings.integration.labels",
        "bottom-panel.meter-settings.release.caption",
        "bottom-panel.meter-settings.release.knob-base",
        "bottom-panel.meter-settings.release.labels",
        "bottom-panel.meter-settings.peak-time.caption",
        "bottom-panel.meter-settings.peak-time.knob-base",
        "bottom-panel.meter-settings.peak-time.labels",
        "output-meter.title",
        "output-meter.ruler-scale",
        "output-meter.ruler-channels",
        "output-meter.well",
    };
    for (double scale : {1.0, 2.0}) {
        MainWindow w(scale);
        ASSERT_EQ(w.error, "");
        ProductEditor& e = w.editor;
        int32_t minWidth = 0, minHeight = 0;
        ASSERT_TRUE(w.product.wrapper->getMinWindowSize(minWidth, minHeight));
        for (double width : {double(minWidth), 760.0, 1200.0}) {
            const double height = width == 760.0 ? 460.0 : double(minHeight);
            const std::string what = std::to_string(int(width)) + " at scale " + std::to_string(int(scale));
            EXPECT_EQ(resize(e, width, height), "") << what;
            settle(e);
            std::vector<std::pair<std::string, ViewRect>> placed;
            for (const char* name : kViews) {
                auto* v = findIn<CView>(e, std::string("ui.main-window.") + name);
                ASSERT_NE(v, nullptr) << name;
                ASSERT_TRUE(v->isEffectivelyShown()) << what << ": " << name;
                const ViewRect& r = v->lastAreaRect;
                EXPECT_TRUE(r.width >= 8.0 * scale && r.height >= 8.0 * scale) << what << ": " << name;
                EXPECT_TRUE(r.x >= 0.0 && r.x + r.width <= width * scale && r.y >= 0.0
                            && r.y + r.height <= height * scale)
                    << what << ": " << name << " at " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
                for (const auto& [other, o] : placed)
                    EXPECT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height
                                 && o.y < r.y + r.height)
                        << what << ": " << name << " overlaps " << other;
                placed.emplace_back(name, r);
            }
            // No label of a stepped level scale drawn over another: none
            // closer to the next than a label's size (the band meters' top
            // end and zero once were).
            for (const char* name : {"bottom-panel.spectrum.ruler-spectrum", "output-meter.ruler-scale"}) {
                auto* ruler = findIn<CRuler>(e, std::string("ui.main-window.") + name);
                ASSERT_NE(ruler, nullptr) << name;
                const CRulerScale& s = ruler->scale;
                EXPECT_GE(s.labelCount(), 2) << what << ": " << name;
                for (int32_t i = 0; i < s.labelCount(); ++i)
                    for (int32_t j = i + 1; j < s.labelCount(); ++j)
                        EXPECT_GE(std::fabs(s.label(i).position - s.label(j).position), s.labelSize * s.layoutScale)
                            << what << ": " << name << " " << daxtest::str(s.label(i).text) << " and "
                            << daxtest::str(s.label(j).text);
            }
        }
        EXPECT_EQ(faultLines(w.log.lines), "") << scale;
    }
}

// A signal through the instance lights the band meters over the spectrum
// and the output meter: lamps lit up to each level, the lamps above it
// unlit; the window with its meters lit is pictured.
TEST(ProductMainWindow, TheMetersLightWithASignalThroughTheInstance)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    // 200 Hz and 2 kHz, 0.2 each, in blocks of 50 ms, a frame drawn after
    // each block.
    auto signal = producttest::sine(2, 48000.0, 200.0, 0.2, 2400);
    const auto high = producttest::sine(2, 48000.0, 2000.0, 0.2, 2400);
    for (size_t c = 0; c < signal.size(); ++c)
        for (size_t i = 0; i < signal[c].size(); ++i)
            signal[c][i] += high[c][i];
    settle(e);
    for (int i = 0; i < 40; ++i) {
        w.product.render(signal);
        e.pump(1);
        ASSERT_EQ(e.frame(), "") << i;
    }
    auto* out = findIn<CLevelMeter>(e, "ui.main-window.output-meter.well.meter");
    auto* bands = findIn<CLevelMeter>(e, "ui.main-window.bottom-panel.spectrum.band-meters.meter");
    ASSERT_TRUE(out && bands);
    // Stripes with lamps lit (a run at full strength) and with unlit ones.
    const auto stripes = [](const CLevelMeter* m, bool lit) {
        std::vector<int32_t> found;
        for (int32_t i = 0; i < m->drawItems.count; ++i) {
            const LevelMeterDrawItem& item = m->drawItems[i];
            const bool match = lit ? item.opacity > 0.99 : item.opacity < 0.11;
            if (item.hasOwnRegion && match && (found.empty() || found.back() != item.group))
                found.push_back(item.group);
        }
        return found;
    };
    EXPECT_EQ(out->stripeCount, 2);
    EXPECT_EQ(stripes(out, false).size(), 2u);
    EXPECT_GE(bands->stripeCount, 8);
    EXPECT_GE(stripes(bands, true).size(), 2u);
    EXPECT_GE(stripes(bands, false).size(), size_t(bands->stripeCount) / 2);
    // Under the output meter each stripe carries the name of the edited
    // group's input it shows, at its middle: "L;1" shows "L" (here the
    // instance's inputs have no names, so "?").
    auto* channels = findIn<CRuler>(e, "ui.main-window.output-meter.ruler-channels");
    auto* names = findIn<CValueList>(e, "ui.main-window.output-meter.well.meter.audio-in-channel-labels");
    ASSERT_TRUE(channels && names);
    ASSERT_EQ(names->values.count(), 2);
    ASSERT_EQ(channels->scale.labelCount(), 2);
    const double width = out->lastAreaRect.width;
    for (int32_t i = 0; i < 2; ++i) {
        const CString expected = CString("?;") + strConstructFromInt(i + 1);
        EXPECT_EQ(daxtest::str(names->values[i]), daxtest::str(expected)) << i;
        EXPECT_EQ(daxtest::str(channels->scale.label(i).text), daxtest::str(expected)) << i;
        EXPECT_NEAR(channels->scale.label(i).position, width * (0.25 + 0.5 * i), 0.5) << i;
    }
    platform::HeadlessSurface* surface = mainSurface(e);
    ASSERT_NE(surface, nullptr);
    daxtest::writePng(*surface, "MainWindow-lit-1.png");
    EXPECT_EQ(surface->hashRGB(), 4503455198024410541u);
    EXPECT_EQ(faultLines(w.log.lines), "");
}

namespace {

const char* const kBandMeter = "ui.main-window.bottom-panel.spectrum.band-meters.meter";

// Chooses a program of the session bank as a user does: the "Presets"
// pop-up, its first bank's row, then the program's row in the list that
// opens beside it; the name of the program in force afterwards. The host
// goes on processing (50 ms of silence, the editor pumped and drawn), and
// the program's bands are laid out on the audio side; without goOn neither
// goes on after the click, and the caller plays on.
std::string chooseProgram(MainWindow& w, int32_t program, bool goOn = true)
{
    ProductEditor& e = w.editor;
    auto* button = findIn<CView>(e, std::string(kPanel) + "presets");
    CTextView* banks = button ? pressForList(e, button) : nullptr;
    if (!banks)
        return "no banks list";
    EXPECT_EQ(send(button, "mouse-release", 5, 5), "");
    EXPECT_EQ(clickParagraph(e, banks, 0), "");
    EXPECT_EQ(e.frame(), "");
    CView* sub = producttest::openedWindow(e, banks);
    auto* programs = sub ? dynamic_cast<CTextView*>(sub->findObject(CString(".list"))) : nullptr;
    if (!programs || programs->wrapper->paragraphCount() <= program)
        return "no program " + std::to_string(program);
    EXPECT_EQ(clickParagraph(e, programs, program), "");
    if (goOn) {
        e.pump();
        w.product.render(std::vector<std::vector<float>>(2, std::vector<float>(2400, 0.0f)));
        e.pump(1);
        EXPECT_EQ(e.frame(), "");
    }
    CAudioParamRegistry* registry = w.product.wrapper->paramRegistry;
    return daxtest::str(registry->getProgramName(registry->getCurrentProgram()));
}

// Seconds of a sine of freq at -12 dBFS through the instance at 48 kHz, in
// pieces of 50 ms, the editor pumped and drawn after each; afterPiece, when
// given, looks at the window after each piece (its number from 0).
void playSine(MainWindow& w, double freq, double seconds,
              const std::function<void(size_t)>& afterPiece = nullptr)
{
    constexpr size_t kPiece = 2400;
    const auto signal = producttest::sine(2, 48000.0, freq, 0.25, size_t(std::lround(seconds * 20.0)) * kPiece);
    std::vector<std::vector<float>> piece(signal.size(), std::vector<float>(kPiece));
    for (size_t at = 0; at < signal[0].size(); at += kPiece) {
        for (size_t c = 0; c < signal.size(); ++c)
            std::copy_n(signal[c].begin() + long(at), kPiece, piece[c].begin());
        w.product.render(piece);
        w.editor.pump(1);
        ASSERT_EQ(w.editor.frame(), "") << at;
        if (afterPiece)
            afterPiece(at / kPiece);
    }
}

// The stripe of a band meter lit highest, as drawn: each stripe's lamps
// weighed by how far they are lit (an unlit lamp shows at 10 %, a lit one
// at 100 %), and the window pixels across that its strip covers.
struct LitStripe {
    int32_t stripe = -1;
    int32_t first = 0; // the first pixel across
    int32_t end = 0;   // one past the last
    double lit = 0.0;  // lamp pixels lit
};
std::vector<LitStripe> litStripes(const CLevelMeter& m)
{
    std::vector<LitStripe> stripes;
    for (int32_t i = 0; i < m.drawItems.count; ++i) {
        const LevelMeterDrawItem& item = m.drawItems[i];
        // The runs of lamps: a strip drawn in a region of its own.
        if (!item.layer || !item.hasOwnRegion || item.group >= LevelMeterDrawItem::kMarkerGroup)
            continue;
        if (stripes.size() <= size_t(item.group))
            stripes.resize(size_t(item.group) + 1);
        LitStripe& s = stripes[size_t(item.group)];
        s.stripe = item.group;
        s.first = item.x + item.layer->offsetX;
        s.end = s.first + item.layer->width;
        s.lit += item.rect[3] * std::max(0.0, (item.opacity - 0.1) / 0.9);
    }
    return stripes;
}
LitStripe highestStripe(const CLevelMeter& m)
{
    LitStripe best;
    for (const LitStripe& s : litStripes(m))
        if (s.stripe >= 0 && s.lit > best.lit)
            best = s;
    return best;
}

// The main window's band meter, the instance processing at 48 kHz and the
// window settled; null when the meter is missing.
CLevelMeter* bandMeterAt48k(MainWindow& w)
{
    w.product.start(48000.0);
    settle(w.editor);
    return findIn<CLevelMeter>(w.editor, kBandMeter);
}

// Where the well of the band meters draws its line of a frequency: the
// window pixel across, from the well's frequency range.
int32_t lineOf(ProductEditor& e, double freq)
{
    auto* lines = findIn<CGraphLogLines>(e, "ui.main-window.bottom-panel.spectrum.band-meters.graph-log-lines");
    const CMinMax* range = lines ? lines->minMaxFreq.resolve() : nullptr;
    if (!range)
        return -1;
    const ViewRect& p = lines->lastAreaRect;
    return roundHalfAwayToInt32(p.x + range->valueToFraction(freq) * (p.width - 1.0));
}

} // namespace

// The band meters stand each band over its frequencies: in every factory
// program, whatever its band count and its lowest and highest band, a 1 kHz
// sine lights highest the stripe over the well's 1 kHz line (1 kHz lies
// near the edge between two bands, so a pixel beside the stripe counts:
// the equal stripes of a layout over the whole axis stand within a pixel
// of their bands), and a program of fewer bands shows only its own bands'
// stripes as soon as it is chosen.
TEST(ProductMainWindow, TheBandMetersLightOneKilohertzInEveryFactoryProgram)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    CLevelMeter* meter = bandMeterAt48k(w);
    ASSERT_NE(meter, nullptr);
    const int32_t line = lineOf(e, 1000.0);
    ASSERT_GT(line, 0);
    const int32_t programs = w.product.wrapper->paramRegistry->getProgramCount();
    ASSERT_EQ(programs, 10);
    for (int32_t program = 0; program < programs; ++program) {
        const std::string name = chooseProgram(w, program);
        SCOPED_TRACE(name);
        const size_t bands = w.product.values("param-group-mb.freqs").size();
        ASSERT_GE(bands, 16u);
        EXPECT_EQ(meter->stripeCount, int32_t(bands)) << "at the first frame after the choice";
        playSine(w, 1000.0, 1.0);
        EXPECT_EQ(meter->stripeCount, int32_t(bands));
        const LitStripe s = highestStripe(*meter);
        EXPECT_TRUE(s.first - 1 <= line && line <= s.end)
            << "the stripe lit highest, " << s.stripe << ", covers pixels " << s.first << " to " << s.end - 1
            << "; the 1 kHz line is at " << line;
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// A sine swept over a layout that covers part of the axis (Bass Weight's
// bands stop at 5 kHz, Bright Air's start at 200 Hz): at each band's own
// frequency, from the lowest band to the highest, the stripe lit highest is
// that band's, and the well's line of that frequency runs through it.
TEST(ProductMainWindow, TheBandMetersFollowASweepOverANarrowLayout)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    CLevelMeter* meter = bandMeterAt48k(w);
    ASSERT_NE(meter, nullptr);
    // Bright Air's three highest bands make no harmonic below the Nyquist
    // frequency at 48 kHz, and show nothing.
    const struct {
        int32_t program;
        const char* name;
        std::vector<size_t> bands;
    } layouts[] = {
        {4, "r463:Bass Weight", {0, 5, 10, 15, 20, 25, 31}},
        {6, "r463:Bright Air", {0, 5, 10, 15, 20, 25, 28}},
    };
    for (const auto& layout : layouts) {
        ASSERT_EQ(chooseProgram(w, layout.program), layout.name);
        SCOPED_TRACE(layout.name);
        const std::vector<double> freqs = w.product.values("param-group-mb.freqs");
        ASSERT_EQ(freqs.size(), 32u);
        for (const size_t band : layout.bands) {
            playSine(w, freqs[band], 0.5);
            const LitStripe s = highestStripe(*meter);
            const int32_t at = lineOf(e, freqs[band]);
            EXPECT_EQ(s.stripe, int32_t(band));
            EXPECT_TRUE(s.first <= at && at < s.end)
                << freqs[band] << " Hz at " << at << "; the stripe lit highest, " << s.stripe << ", covers pixels "
                << s.first << " to " << s.end - 1;
        }
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

namespace {

// The stripes a band meter leaves dark: a flag per stripe.
std::vector<bool> darkStripes(const CLevelMeter& m)
{
    std::vector<bool> dark(size_t(std::max(m.stripeCount, 0)), true);
    for (const LitStripe& s : litStripes(m))
        if (s.stripe >= 0 && size_t(s.stripe) < dark.size() && s.lit > 0.0)
            dark[size_t(s.stripe)] = false;
    return dark;
}

// The stripes lit of those that dark flags, as "stripe (Hz of its band):
// lamp pixels lit" items; empty when none is.
std::string litOf(const CLevelMeter& m, const std::vector<bool>& dark, const std::vector<double>& freqs)
{
    std::string out;
    for (const LitStripe& s : litStripes(m))
        if (s.stripe >= 0 && size_t(s.stripe) < dark.size() && dark[size_t(s.stripe)] && s.lit > 0.0)
            out += " " + std::to_string(s.stripe) + " (" +
                   std::to_string(size_t(s.stripe) < freqs.size() ? std::lround(freqs[size_t(s.stripe)]) : 0L) +
                   " Hz): " + std::to_string(std::lround(s.lit));
    return out;
}

} // namespace

// Right after a program switch each stripe shows only what its own band
// measured: from Default to Subtle Glue and back, a 1 kHz sine going on
// through the switch, the frames after it light no stripe that the
// program's settled meter leaves dark (the bands far below and above 1 kHz;
// the old program's values once showed at the new bands' places for up to a
// second), while the band of 1 kHz lights within 250 ms (the switch is
// handed over to the spare tree, whose meters post once it is heard) and
// its stripe, over the 1 kHz line, ends lit highest.
TEST(ProductMainWindow, TheBandMetersShowOnlyTheNewBandsRightAfterAProgramSwitch)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    CLevelMeter* meter = bandMeterAt48k(w);
    ASSERT_NE(meter, nullptr);
    const int32_t line = lineOf(e, 1000.0);
    ASSERT_GT(line, 0);
    const struct {
        int32_t program;
        const char* name;
    } programs[] = {{9, "r463:Subtle Glue"}, {0, "r463:Default"}};
    // Each program's settled meter, the other one's last: the stripes it
    // leaves dark and the band it lights highest.
    std::vector<bool> settledDark[2];
    int32_t settledTop[2] = {};
    for (int32_t p : {0, 1}) {
        ASSERT_EQ(chooseProgram(w, programs[p].program), programs[p].name);
        playSine(w, 1000.0, 1.5);
        settledDark[p] = darkStripes(*meter);
        settledTop[p] = highestStripe(*meter).stripe;
        ASSERT_GE(std::count(settledDark[p].begin(), settledDark[p].end(), true), 8) << programs[p].name;
    }
    for (int32_t p : {0, 1}) {
        ASSERT_EQ(chooseProgram(w, programs[p].program, false), programs[p].name);
        SCOPED_TRACE(programs[p].name);
        const std::vector<double> freqs = w.product.values("param-group-mb.freqs");
        const std::vector<bool>& dark = settledDark[p];
        double litAtOneKilohertz = 0.0;
        playSine(w, 1000.0, 1.5, [&](size_t piece) {
            EXPECT_EQ(litOf(*meter, dark, freqs), "") << "after " << (piece + 1) * 50 << " ms";
            if (piece == 4)
                for (const LitStripe& l : litStripes(*meter))
                    if (l.stripe == settledTop[p])
                        litAtOneKilohertz = l.lit;
        });
        EXPECT_EQ(meter->stripeCount, int32_t(freqs.size()));
        EXPECT_GT(litAtOneKilohertz, 0.0) << "band " << settledTop[p] << "'s stripe after 250 ms";
        const LitStripe top = highestStripe(*meter);
        EXPECT_TRUE(top.first - 1 <= line && line <= top.end)
            << "the stripe lit highest, " << top.stripe << ", covers pixels " << top.first << " to " << top.end - 1
            << "; the 1 kHz line is at " << line;
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// Each button of the title frame that opens a tool window opens it, and a
// second click closes it, with nothing logged.
TEST(ProductMainWindow, TheWindowButtonsOpenTheirWindows)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    const std::pair<const char*, const char*> buttons[] = {
        {"row-windows.color-editor", "ui:uicolor-editor"},
        {"row-windows.settings", "ui:win-settings"},
        {"row-windows.global-settings", "ui:win-global-settings"},
        {"row-windows.change-log", "ui:win-change-log"},
        {"row-routing.channel-labels", "ui:win-channel-labels"},
        {"row-routing.group-names", "ui:win-group-names"},
        {"row-routing.routing-window", "ui:win-routing"},
    };
    for (const auto& [path, tag] : buttons) {
        daxtest::LogCapture log;
        auto* button = findIn<CView>(e, std::string(kPanel) + path);
        ASSERT_NE(button, nullptr) << path;
        EXPECT_EQ(windowOfTag(e, button, tag), nullptr) << path;
        EXPECT_EQ(clickView(e, button), "") << path;
        EXPECT_EQ(e.frame(), "") << path;
        CView* window = windowOfTag(e, button, tag);
        ASSERT_NE(window, nullptr) << path;
        EXPECT_EQ(clickView(e, button), "") << path;
        EXPECT_EQ(windowOfTag(e, button, tag), nullptr) << path << " stays open";
        EXPECT_EQ(faultLines(log.lines), "") << path;
    }
}

// "Oversmp" is a drop-down: a press opens the list of its choices, a click
// on one writes the parameter in one undo entry, and the button shows it.
TEST(ProductMainWindow, TheOversamplingDropDownListsItsChoicesAndAPickReachesTheParameter)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* client = findIn<CAudioInterfaceClient>(e, "ui.interface-client");
    auto* button = findIn<CView>(e, std::string(kPanel) + "row-windows.oversampling.object0.button");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(button, nullptr);
    const std::vector<std::string> choices = {"Auto", "1X", "2X", "4X", "8X"};
    const double before = w.product.values("oversampling")[0];
    EXPECT_EQ(daxtest::str(button->getAttrString("title")), choices[size_t(before)]);
    for (int32_t pick : {4, 0, 2}) {
        SCOPED_TRACE(choices[size_t(pick)]);
        const uint32_t start = client->undoPosition;
        CTextView* list = pressForList(e, button);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> shown;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i)
            shown.push_back(daxtest::str(list->wrapper->paragraphAt(i).sourceText));
        EXPECT_EQ(shown, choices);
        EXPECT_EQ(clickParagraph(e, list, pick), "");
        e.pump(4);
        EXPECT_EQ(w.product.values("oversampling")[0], double(pick));
        EXPECT_EQ(client->undoPosition, start + 1);
        EXPECT_EQ(daxtest::str(button->getAttrString("title")), choices[size_t(pick)]);
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// With "Mouse wheel on lists" on, the wheel over a drop-down steps through
// its choices, the steps in a row merged into one undo entry that takes them
// all back; with it off the wheel leaves the drop-down alone.
TEST(ProductMainWindow, TheWheelStepsADropDownWhenWheelOnListsIsOn)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* client = findIn<CAudioInterfaceClient>(e, "ui.interface-client");
    auto* button = findIn<CView>(e, std::string(kPanel) + "row-windows.oversampling.object0.button");
    auto* setting = findIn<CSharedAttribute>(e, "ui.global-data.is-mouse-wheel-on-lists");
    ASSERT_TRUE(client && button && setting);
    auto store = [&](const char* value) {
        EXPECT_EQ(daxtest::takeText(setting->setAttribute(CString("is-mouse-wheel-on-lists"), CString(value), true)),
            "");
        e.pump(2);
    };
    const char* const choices[] = {"Auto", "1X", "2X", "4X", "8X"};
    w.product.setValues("oversampling", {1});
    e.pump(4);
    const uint32_t start = client->undoPosition;
    struct Case {
        bool on;
        double delta;
        double expected; // the choice after the step
    };
    const Case cases[] = {
        {false, -1.0, 1}, // off: nothing moves
        {true, -1.0, 2},  // down: the next choice
        {true, -1.0, 3},
        {true, 1.0, 2},   // up: the one before
        {false, 1.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on " : "off ") + std::to_string(c.delta));
        store(c.on ? "true" : "false");
        EXPECT_EQ(send(button, "mouse-wheel", 5, 5, c.delta), "");
        e.pump(4);
        EXPECT_EQ(w.product.values("oversampling")[0], c.expected);
        EXPECT_EQ(daxtest::str(button->getAttrString("title")), choices[size_t(c.expected)]);
    }
    EXPECT_EQ(client->undoPosition, start + 1);
    client->setUndoHistoryPos(int32_t(start));
    e.pump(4);
    EXPECT_EQ(w.product.values("oversampling")[0], 1.0);
    EXPECT_EQ(daxtest::str(button->getAttrString("title")), "1X");
    store("false"); // the stored default, for the tests after this one
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// The meter-timing knobs' range labels show their parameters' ranges, and
// the Scale button shows the scale in percent while it is held.
TEST(ProductMainWindow, TheKnobsShowTheirRangesAndScaleShowsItsPercentWhileHeld)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    // The labels start empty; the knobs fill them from their range lists.
    const struct {
        const char* knob;
        const char* low;
        const char* high;
    } knobs[] = {{"integration", "0", "5000"}, {"release", "0", "5000"}, {"peak-time", "1", "10000"}};
    for (const auto& k : knobs) {
        const std::string at = std::string("ui.main-window.bottom-panel.meter-settings.") + k.knob + ".labels.";
        auto* low = findIn<CView>(e, at + "label-min");
        auto* high = findIn<CView>(e, at + "label-max");
        ASSERT_TRUE(low && high) << k.knob;
        EXPECT_EQ(daxtest::str(low->getAttrString("title")), k.low) << k.knob;
        EXPECT_EQ(daxtest::str(high->getAttrString("title")), k.high) << k.knob;
    }
    const std::string tools = "ui.main-window.envelope-head.tools.special-controls.";
    auto* scale = findIn<CView>(e, tools + "scale");
    auto* readout = findIn<CView>(e, tools + "scale-readout-anchor.scale-readout");
    ASSERT_TRUE(scale && readout);
    EXPECT_FALSE(readout->isEffectivelyShown());
    EXPECT_EQ(send(scale, "mouse-press", 5, 5), "");
    e.pump(2);
    EXPECT_TRUE(readout->isEffectivelyShown());
    EXPECT_EQ(daxtest::str(readout->findObject(CString(".label"))->getAttrString("title")), "100%");
    EXPECT_EQ(send(scale, "mouse-release", 5, 5), "");
    e.pump(2);
    EXPECT_FALSE(readout->isEffectivelyShown());
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// Under each meter-timing knob its value: the pointer on it lights the knob
// as on the knob itself (its notifier tells the knob), and a wheel step on
// it changes the parameter.
TEST(ProductMainWindow, TheKnobsValuesLightTheKnobAndTakeWheelSteps)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    // The knobs and their parameters' defaults in milliseconds.
    const std::pair<const char*, const char*> knobs[] = {{"integration", "100"}, {"release", "500"}, {"peak-time", "1000"}};
    for (const auto& [name, shown] : knobs) {
        const std::string at = std::string("ui.main-window.bottom-panel.meter-settings.") + name + ".knob-base";
        auto* knob = findIn<CKnob>(e, at);
        auto* readout = findIn<CReadOut>(e, at + ".readout");
        auto* notifier = findIn<CView>(e, at + ".readout.notifier");
        ASSERT_TRUE(knob && readout && notifier) << name;
        auto* uiParam = findIn<CUIParam>(e, at + ".ui-param");
        ASSERT_NE(uiParam, nullptr) << name;
        const double value = uiParam->getValue(0, -1).values[0];
        EXPECT_EQ(daxtest::str(readout->wrapper->paragraphAt(0).text), shown) << name;
        EXPECT_FALSE(knob->readoutHovered) << name;
        EXPECT_EQ(send(notifier, "mouse-enter", 5, 5), "") << name;
        EXPECT_TRUE(knob->readoutHovered) << name;
        EXPECT_EQ(send(notifier, "mouse-exit", 5, 5), "") << name;
        EXPECT_FALSE(knob->readoutHovered) << name;
        EXPECT_EQ(send(readout, "mouse-wheel", 5, 5, 1.0), "") << name;
        e.pump(4);
        const UIParamValue turned = uiParam->getValue(0, -1);
        EXPECT_GT(turned.values[0], value) << name;
        EXPECT_NE(daxtest::str(readout->wrapper->paragraphAt(0).text), shown) << name;
        // The timing is shared by every instance and stored: later tests of
        // this program expect the defaults back.
        UIParamValue back = turned;
        back.values[0] = value;
        uiParam->setValue(0, -1, back);
        e.pump(4);
        EXPECT_EQ(daxtest::str(readout->wrapper->paragraphAt(0).text), shown) << name;
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

namespace {

using producttest::paragraphs;

// The channel-group selector's pop-up lists the groups by name, and the
// undo history names a Gain edit by the parameter's name and its group.
TEST(ProductMainWindow, TheGroupListAndTheHistoryShowNamesNotRawItems)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* group = findIn<CView>(e, std::string(kPanel) + "row-routing.group-selector.value-selector.object0.button");
    ASSERT_NE(group, nullptr);
    const std::vector<std::string> groups = paragraphs(pressForList(e, group));
    ASSERT_FALSE(groups.empty());
    for (const std::string& item : groups)
        EXPECT_EQ(item.find(';'), std::string::npos) << item;
    auto* gain = findIn<CView>(e, std::string(kPanel) + "row-routing.gain");
    auto* history = findIn<CView>(e, std::string(kPanel) + "history.button-select");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(send(gain, "mouse-wheel", 5, 5, 1.0), "");
    e.pump(4);
    const std::vector<std::string> entries = paragraphs(pressForList(e, history));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().rfind("Gain change (", 0), 0u) << entries.back();
    EXPECT_EQ(faultLines(w.log.lines), "");
}

} // namespace

namespace {

// How far apart two pixels are, channel by channel.
int32_t rgbDistance(uint32_t a, uint32_t b)
{
    int32_t d = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
        d += std::abs(int32_t((a >> shift) & 255) - int32_t((b >> shift) & 255));
    return d;
}

// The first and last rows a button's body paints: the rows where its middle
// column (where its top and bottom edges run straight, away from rounded
// corners) differs from the gap left of it by more than the light's slow
// change across a few pixels.
std::pair<int32_t, int32_t> paintedRows(const platform::HeadlessSurface& s, const IntRect& r, int32_t scale)
{
    const int32_t inside = r.x + r.width / 2, gap = r.x - 2 * scale;
    int32_t first = -1, last = -1;
    for (int32_t y = r.y - 4 * scale; y < r.y + r.height + 4 * scale; ++y)
        if (rgbDistance(s.rgbAt(inside, y), s.rgbAt(gap, y)) > 24) {
            first = first < 0 ? y : first;
            last = y;
        }
    return {first, last};
}

// The A/B button is as high as the buttons beside it in its row, and its
// body is one colour from end to end: the state shows in its lit letter, not
// in a lit half (which stood out above and below its neighbours too).
TEST(ProductMainWindow, TheABButtonLinesUpWithItsNeighboursAndNoHalfIsLit)
{
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        MainWindow w(scale);
        ASSERT_EQ(w.error, "");
        ProductEditor& e = w.editor;
        EXPECT_GE(settle(e), 0);
        platform::HeadlessSurface* surface = mainSurface(e);
        auto* ab = findIn<CView>(e, std::string(kPanel) + "ab");
        auto* copy = findIn<CView>(e, std::string(kPanel) + "ab-copy");
        ASSERT_TRUE(surface && ab && copy);
        const IntRect abRect = ab->updateRegions[1]->clippedRect;
        const auto abRows = paintedRows(*surface, abRect, scale);
        const auto copyRows = paintedRows(*surface, copy->updateRegions[1]->clippedRect, scale);
        ASSERT_GE(copyRows.first, 0);
        EXPECT_EQ(abRows, copyRows);
        // Above the letters, near either end of the body.
        const int32_t y = abRows.first + 4 * scale;
        EXPECT_LE(rgbDistance(surface->rgbAt(abRect.x + 3 * scale, y),
                      surface->rgbAt(abRect.x + abRect.width - 4 * scale, y)),
            9);
        // Clicked to B and back to A.
        for (const char* state : {"B", "A"}) {
            EXPECT_EQ(clickView(e, ab), "") << state;
            EXPECT_GE(settle(e), 0) << state;
            EXPECT_EQ(paintedRows(*surface, abRect, scale), copyRows) << state;
            EXPECT_LE(rgbDistance(surface->rgbAt(abRect.x + 3 * scale, y),
                          surface->rgbAt(abRect.x + abRect.width - 4 * scale, y)),
                9)
                << state;
        }
        EXPECT_EQ(faultLines(w.log.lines), "");
    }
}

// The relative luminance of a pixel, as contrast guidelines reckon it.
double luminance(uint32_t rgb)
{
    auto channel = [](uint32_t v) {
        const double c = double(v & 255) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb >> 16);
}

// Picks colour scheme k from the scheme selector's pop-up list, as a user
// does; its name, empty when no list opened.
std::string pickScheme(ProductEditor& e, CQuickPresetSelector* scheme, int32_t k)
{
    const std::string name = daxtest::str(scheme->sharedNames[k]);
    dax::CTextView* list = pressForList(e, scheme);
    EXPECT_NE(list, nullptr) << name;
    if (!list)
        return "";
    EXPECT_EQ(clickParagraph(e, list, k), "") << name;
    e.pump();
    return name;
}

// A button's title against its body: the body at the button's left end,
// where no letter is, against the title's pixel that differs from it most.
double titleContrast(const platform::HeadlessSurface& s, CView* button, int32_t scale)
{
    const IntRect r = button->updateRegions[1]->clippedRect;
    const double body = luminance(s.rgbAt(r.x + 3 * scale, r.y + r.height / 2));
    double text = body;
    for (int32_t y = r.y + 2 * scale; y < r.y + r.height - 2 * scale; ++y)
        for (int32_t x = r.x + 6 * scale; x < r.x + r.width - 6 * scale; ++x) {
            const double l = luminance(s.rgbAt(x, y));
            if (std::fabs(l - body) > std::fabs(text - body))
                text = l;
        }
    return (std::max(body, text) + 0.05) / (std::min(body, text) + 0.05);
}

// While the host's "Bypass" is on, the bypass button's title reads on its
// lit body (4.5:1 at least) in every colour scheme the product ships, each
// picked from the scheme's pop-up list, at scale 1 and 2; off, it keeps the
// light title of the other buttons. Gray with bypass on is pictured.
TEST(ProductMainWindow, TheBypassTitleReadsOnItsLitBodyInEveryScheme)
{
    struct Case {
        int32_t scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1, "MainWindow-bypass-1.png", 18186181952936165674u},
        {2, "MainWindow-bypass-2.png", 14964180151986352499u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        MainWindow w(c.scale);
        ASSERT_EQ(w.error, "");
        ProductEditor& e = w.editor;
        platform::HeadlessSurface* surface = mainSurface(e);
        auto* bypass = findIn<CView>(e, std::string(kPanel) + "bypass");
        auto* scheme = findIn<CQuickPresetSelector>(e, std::string(kPanel) + "row-windows.color-scheme");
        ASSERT_TRUE(surface && bypass && scheme);
        EXPECT_GE(settle(e), 0);
        const double off = titleContrast(*surface, bypass, c.scale);
        EXPECT_GE(off, 4.5) << "off";
        EXPECT_EQ(clickView(e, bypass), "");
        ASSERT_EQ(w.product.values("bypass-enable")[0], 1.0);
        const int32_t schemes = scheme->sharedNames.count();
        EXPECT_EQ(schemes, 15);
        for (int32_t k = schemes - 1; k >= 0; --k) {
            const std::string name = pickScheme(e, scheme, k);
            ASSERT_NE(name, "");
            EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), name);
            EXPECT_GE(settle(e), 0) << name;
            EXPECT_GE(titleContrast(*surface, bypass, c.scale), 4.5) << name;
        }
        // The last one picked is the first, the default scheme.
        daxtest::writePng(*surface, c.png);
        EXPECT_EQ(surface->hashRGB(), c.hash) << c.png;
        EXPECT_EQ(clickView(e, bypass), "");
        EXPECT_GE(settle(e), 0);
        EXPECT_NEAR(titleContrast(*surface, bypass, c.scale), off, 0.01) << "off again";
        EXPECT_EQ(faultLines(w.log.lines), "");
    }
}

} // namespace

namespace {

// The luminance of a button's body: its left end, where no letter is.
double bodyLuminance(const platform::HeadlessSurface& s, CView* button)
{
    const IntRect r = button->updateRegions[1]->clippedRect;
    return luminance(s.rgbAt(r.x + 3, r.y + r.height / 2));
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The curve selector's row shows which curve the envelope editor edits: the
// chosen curve's button is lit against the five others, which all look
// alike, in every colour scheme the product ships; a click on another curve
// moves the light there, and a click on the chosen one chooses none, the row
// then lit nowhere.
TEST(ProductMainWindow, TheChosenCurveIsLitInEveryScheme)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    platform::HeadlessSurface* surface = mainSurface(e);
    auto* scheme = findIn<CQuickPresetSelector>(e, std::string(kPanel) + "row-windows.color-scheme");
    ASSERT_TRUE(surface && scheme);
    std::vector<CView*> buttons;
    for (int32_t i = 0; i < 6; ++i)
        buttons.push_back(findIn<CView>(e, "ui.main-window.envelope-head.curves.button" + std::to_string(i)));
    for (CView* b : buttons)
        ASSERT_NE(b, nullptr);
    auto selected = [&] { return w.product.values("param-group-mb.selected-curve")[0]; };
    // Which buttons are lit: a body set apart from the row's darkest by 3:1
    // and more, the unlit ones within a hair of each other.
    auto lit = [&](const std::string& what) {
        EXPECT_GE(settle(e), 0) << what;
        std::vector<double> l;
        for (CView* b : buttons)
            l.push_back(bodyLuminance(*surface, b));
        const double darkest = *std::min_element(l.begin(), l.end());
        std::vector<int32_t> out;
        for (int32_t i = 0; i < 6; ++i) {
            const double c = contrast(l[size_t(i)], darkest);
            if (c >= 3.0)
                out.push_back(i);
            else
                EXPECT_LT(c, 1.05) << what << ": button " << i << " neither lit nor like the others";
        }
        return out;
    };
    // Clicked as a user does: another curve, then the chosen one again.
    for (const int32_t pick : {2, 0, 5}) {
        const std::string what = "curve " + std::to_string(pick);
        EXPECT_EQ(clickView(e, buttons[size_t(pick)]), "") << what;
        EXPECT_EQ(selected(), pick + 1) << what;
        EXPECT_EQ(lit(what), std::vector<int32_t> {pick}) << what;
    }
    EXPECT_EQ(clickView(e, buttons[5]), "");
    EXPECT_EQ(selected(), 0.0);
    EXPECT_EQ(lit("none"), std::vector<int32_t> {});
    EXPECT_EQ(clickView(e, buttons[1]), "");
    // In every scheme, picked from the scheme's pop-up list; the first, the
    // default, last.
    const int32_t schemes = scheme->sharedNames.count();
    EXPECT_EQ(schemes, 15);
    for (int32_t k = schemes - 1; k >= 0; --k) {
        const std::string name = pickScheme(e, scheme, k);
        ASSERT_NE(name, "");
        EXPECT_EQ(lit(name), std::vector<int32_t> {1}) << name;
        // The chosen curve's title as its caption draws it, over the lit body.
        auto* title = dynamic_cast<CView*>(buttons[1]->findObject(CString(".caption")));
        ASSERT_TRUE(title && title->colorTable) << name;
        const CColor* text = title->colorTable->getSlotColor(0);
        ASSERT_TRUE(text && text->entries()) << name;
        const uint8_t* top = text->entries() + 4 * (CColor::kEntryCount - 1);
        const double ink = luminance(top[0] | uint32_t(top[1]) << 8 | uint32_t(top[2]) << 16);
        EXPECT_GE(contrast(ink, bodyLuminance(*surface, buttons[1])), 4.5) << name;
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// How a title reads on its body as drawn: the body's pixel against the
// pixel of the title's text that differs from it most.
double drawnTitleContrast(const platform::HeadlessSurface& s, CCaption* title, uint32_t body)
{
    const ViewRect t = title->textRun.textRect();
    const double under = luminance(body);
    double ink = under;
    for (int32_t y = int32_t(t.y); y < int32_t(std::ceil(t.y + t.height)); ++y)
        for (int32_t x = int32_t(t.x); x < int32_t(std::ceil(t.x + t.width)); ++x) {
            const double l = luminance(s.rgbAt(x, y));
            if (std::fabs(l - under) > std::fabs(ink - under))
                ink = l;
        }
    return contrast(ink, under);
}

// A colour picked in the colour editor as a user picks it: its item of the
// list clicked, its "Web Color" field clicked, all of it selected, the tone
// typed and Enter pressed. The error's text, "" on success.
std::string pickColour(ProductEditor& e, CView* editor, const char* name, const char* tone)
{
    auto* items = findIn<CValueList>(e, "ui.palette.color-list");
    auto* list = dynamic_cast<CTextView*>(editor->findObject(CString(".color-picker.color-selector.list")));
    auto* field = dynamic_cast<CView*>(
        editor->findObject(CString(".color-picker.color-editor.color-frame.tone-editor.editbox.readout")));
    if (!items || !list || !field)
        return "no colour editor";
    const std::string tail = std::string(";") + name;
    int32_t index = -1;
    for (int32_t i = 0; i < items->values.count() && index < 0; ++i) {
        const std::string item = daxtest::str(items->values[i]);
        if (item.size() > tail.size() && item.compare(item.size() - tail.size(), tail.size(), tail) == 0)
            index = i;
    }
    if (index < 0)
        return std::string("no item ") + name;
    std::string error = clickParagraph(e, list, index);
    producttest::ViewPointer pointer {e, field};
    pointer.move(10, 6);
    pointer.press(10, 6);
    pointer.release(10, 6);
    e.pump(1);
    if (!pointer.key(platform::kKeySelectAll))
        return error + "no keyboard";
    pointer.type(tone);
    pointer.key(platform::kKeyEnter);
    e.pump(2);
    return error;
}

// Colours the user picks in the colour editor, light and dark, leave every
// lit button's title readable on its lit body, 4.5:1 at least as drawn: the
// chosen curve, "Bypass" while on and the lit letter of A/B in the main
// window, and the chosen frame rate and oversampling of the settings
// window. "Background" is the lit titles' own colour (the dark one of every
// scheme) and the A/B well's: a light or mid-grey one made the titles
// vanish into their bodies (cb8989: 1.13:1 on the chosen curve). So do the
// colour schemes, each picked from its pop-up list, the default last.
TEST(ProductMainWindow, ALitTitleReadsOnItsBodyWhateverColoursTheUserPicks)
{
    // At a host's scale 2, where the letters' stems are whole pixels of ink.
    const int32_t scale = 2;
    MainWindow w(scale, true);
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    platform::HeadlessSurface* surface = mainSurface(e);
    auto* tab = findIn<CView>(e, "ui.main-window.envelope-head.curves.button2");
    auto* bypass = findIn<CView>(e, std::string(kPanel) + "bypass");
    auto* ab = findIn<CView>(e, std::string(kPanel) + "ab");
    auto* scheme = findIn<CQuickPresetSelector>(e, std::string(kPanel) + "row-windows.color-scheme");
    auto* colours = findIn<CView>(e, std::string(kPanel) + "row-windows.color-editor");
    auto* settingsButton = findIn<CView>(e, std::string(kPanel) + "row-windows.settings");
    ASSERT_TRUE(surface && tab && bypass && ab && scheme && colours && settingsButton);
    // Lit as a user lights them: a curve chosen, the host's bypass on; A/B
    // shows A.
    EXPECT_EQ(clickView(e, tab), "");
    EXPECT_EQ(clickView(e, bypass), "");
    ASSERT_EQ(w.product.values("param-group-mb.selected-curve")[0], 3.0);
    ASSERT_EQ(w.product.values("bypass-enable")[0], 1.0);
    EXPECT_EQ(clickView(e, settingsButton), "");
    CView* settings = windowOfTag(e, settingsButton, "ui:win-settings");
    EXPECT_EQ(clickView(e, colours), "");
    CView* editor = windowOfTag(e, colours, "ui:uicolor-editor");
    ASSERT_TRUE(settings && editor);
    platform::HeadlessSurface* settingsSurface = producttest::surfaceOf(settings);
    ASSERT_NE(settingsSurface, nullptr);
    auto caption = [](CObject* o, const char* path) { return dynamic_cast<CCaption*>(o->findObject(CString(path))); };
    auto body = [&](const platform::HeadlessSurface& s, CView* v) {
        const IntRect r = v->updateRegions[1]->clippedRect;
        return s.rgbAt(r.x + 3 * scale, r.y + r.height / 2);
    };
    auto everyLitTitleReads = [&] {
        EXPECT_GE(settle(e), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frameOf(e, settings), "");
        const struct {
            const char* name;
            CCaption* title;
            uint32_t body;
        } lit[] = {
            {"curve", caption(tab, ".caption"), body(*surface, tab)},
            {"bypass", caption(bypass, ".caption"), body(*surface, bypass)},
            {"A", caption(ab, ".labels.a"), body(*surface, ab)},
        };
        for (const auto& l : lit) {
            ASSERT_NE(l.title, nullptr) << l.name;
            EXPECT_GE(drawnTitleContrast(*surface, l.title, l.body), 4.5) << l.name << " on " << std::hex << l.body;
        }
        for (const char* row : {".fps.selector", ".oversampling.selector"}) {
            auto* selector = dynamic_cast<CSelector*>(settings->findObject(CString(row)));
            ASSERT_TRUE(selector && selector->activeIndex >= 0) << row;
            CView* chosen = selector->buttons[selector->activeIndex];
            const uint32_t under = body(*settingsSurface, chosen);
            EXPECT_GE(drawnTitleContrast(*settingsSurface, caption(chosen, ".caption"), under), 4.5)
                << row << " on " << std::hex << under;
        }
    };
    const struct {
        const char* colour;
        const char* tone;
    } picks[] = {
        {"Back", "cb8989"}, // "Background", the pink of the report
        {"Back", "ffffff"},
        {"Back", "a3a3a3"}, // the lit buttons' own grey
        {"Back", "767676"}, // where black and white read alike
        {"Back", "000000"},
        {"Back", "262626"}, // the default again
        {"Button", "ededed"}, // buttons near white, the lit ones whiter
        {"Button", "0a0a0a"}, // near black, the lit ones mid grey
        {"BypassOn", "1e1e1e"}, // "Bypass on" as dark as the title
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(std::string(p.colour) + " " + p.tone);
        EXPECT_EQ(pickColour(e, editor, p.colour, p.tone), "");
        EXPECT_EQ(daxtest::str(e.palette->colorsByName.find(CString(p.colour))->value->getAttrString("tone")), p.tone);
        everyLitTitleReads();
    }
    for (int32_t k = scheme->sharedNames.count() - 1; k >= 0; --k) {
        const std::string name = pickScheme(e, scheme, k);
        SCOPED_TRACE(name);
        ASSERT_NE(name, "");
        everyLitTitleReads();
    }
    EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), "Gray");
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// "Background", picked in the colour editor, is every window's own colour
// where no control draws: the main window's (the envelope editor's too,
// under its light-to-dark gradient, whose middle row shows it as it is), an
// open tool window's and the colour editor's own.
TEST(ProductMainWindow, TheBackgroundTheUserPicksIsEveryWindowsOwn)
{
    MainWindow w(1.0, true);
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* scheme = findIn<CQuickPresetSelector>(e, std::string(kPanel) + "row-windows.color-scheme");
    auto* colours = findIn<CView>(e, std::string(kPanel) + "row-windows.color-editor");
    auto* settingsButton = findIn<CView>(e, std::string(kPanel) + "row-windows.settings");
    auto* envelope = findIn<CView>(e, "ui.main-window.cs-container");
    ASSERT_TRUE(scheme && colours && settingsButton && envelope);
    EXPECT_EQ(clickView(e, settingsButton), "");
    EXPECT_EQ(clickView(e, colours), "");
    CView* settings = windowOfTag(e, settingsButton, "ui:win-settings");
    CView* editor = windowOfTag(e, colours, "ui:uicolor-editor");
    ASSERT_TRUE(settings && editor);
    // A window's bottom-right corner, far from its light.
    auto corner = [](CView* root) {
        const platform::HeadlessSurface* s = producttest::surfaceOf(root);
        return s ? s->rgbAt(s->pixelWidth() - 2, s->pixelHeight() - 2) : 0u;
    };
    // The envelope editor's middle row, right of the window's light.
    auto envelopeMiddle = [&] {
        const IntRect r = envelope->updateRegions[1]->clippedRect;
        return mainSurface(e)->rgbAt(r.x + r.width - 20, r.y + r.height / 2);
    };
    // Red in the low byte, as the surface reads.
    auto rgb = [](uint32_t tone) { return (tone >> 16 & 255) | (tone & 0xff00) | (tone & 255) << 16; };
    for (const uint32_t tone : {0xcb8989u, 0x0a3050u, 0xf0f0f0u}) {
        char text[8];
        std::snprintf(text, sizeof text, "%06x", tone);
        SCOPED_TRACE(text);
        EXPECT_EQ(pickColour(e, editor, "Back", text), "");
        EXPECT_GE(settle(e), 0);
        for (CView* root : {settings, editor})
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(frameOf(e, root), "");
        EXPECT_EQ(corner(e.renderer->rootView), rgb(tone)) << "main window";
        EXPECT_LE(rgbDistance(envelopeMiddle(), rgb(tone)), 3) << "envelope editor";
        EXPECT_EQ(corner(settings), rgb(tone)) << "settings";
        EXPECT_EQ(corner(editor), rgb(tone)) << "colour editor";
    }
    EXPECT_EQ(pickScheme(e, scheme, 0), "Gray");
    EXPECT_EQ(faultLines(w.log.lines), "");
}

} // namespace

namespace {

// Whether r lies inside in (to a millionth of a pixel).
bool inside(const ViewRect& r, const ViewRect& in)
{
    const double e = 1e-6;
    return r.x >= in.x - e && r.y >= in.y - e && r.x + r.width <= in.x + in.width + e &&
        r.y + r.height <= in.y + in.height + e;
}

// Before the host has processed any audio (its stereo bus arranged and
// processing started, no block yet), the output meter shows a stripe of idle lamps per
// channel of the edited group, each named under it, inside the meter's panel;
// so do the band meters, one stripe a band.
TEST(ProductMainWindow, TheMetersShowTheirIdleLampsAndChannelNamesBeforeAnyAudio)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    w.product.arrangeStereo();
    w.product.start(48000.0, 2);
    EXPECT_GE(settle(e), 0);
    auto* out = findIn<CLevelMeter>(e, "ui.main-window.output-meter.well.meter");
    auto* bands = findIn<CLevelMeter>(e, "ui.main-window.bottom-panel.spectrum.band-meters.meter");
    auto* panel = findIn<CView>(e, "ui.main-window.output-meter");
    auto* names = findIn<CRulerArea>(e, "ui.main-window.output-meter.ruler-channels.label-area");
    ASSERT_TRUE(out && bands && panel && names);
    // Every stripe drawn, all its lamps unlit.
    const auto idleStripes = [](const CLevelMeter* m) {
        std::vector<int32_t> found;
        for (int32_t i = 0; i < m->drawItems.count; ++i) {
            const LevelMeterDrawItem& item = m->drawItems[i];
            EXPECT_LT(item.opacity, 0.11) << i;
            if (item.hasOwnRegion && item.opacity > 0.0 && (found.empty() || found.back() != item.group))
                found.push_back(item.group);
        }
        return found;
    };
    EXPECT_EQ(out->stripeCount, 2);
    EXPECT_EQ(idleStripes(out), (std::vector<int32_t> {0, 1}));
    EXPECT_EQ(bands->stripeCount, 32);
    EXPECT_EQ(idleStripes(bands).size(), 32u);
    // "L" under the left stripe, "R" under the right one, whole.
    std::vector<std::string> shown;
    const ViewRect& meter = out->lastAreaRect;
    for (const RulerLabelRecord* record : names->records) {
        if (record->text.isEmpty())
            continue;
        shown.push_back(daxtest::str(record->text));
        const ViewRect text = record->textRect();
        const double middle = text.x + text.width * 0.5;
        EXPECT_NEAR(middle, meter.x + meter.width * (shown.size() == 1 ? 0.25 : 0.75), 1.0) << shown.back();
        EXPECT_TRUE(inside(text, names->area->clipRect)) << shown.back();
        EXPECT_TRUE(inside(text, panel->lastAreaRect)) << shown.back();
    }
    EXPECT_EQ(shown, (std::vector<std::string> {"L", "R"}));
    EXPECT_EQ(faultLines(w.log.lines), "");
}

// The value a frequency text names, in Hz: "500", "4.32k"; false when the
// text names none.
bool frequencyOf(const std::string& text, double& hz)
{
    const bool thousands = !text.empty() && text.back() == 'k';
    const std::string number = thousands ? text.substr(0, text.size() - 1) : text;
    bool ok = false;
    hz = strToDouble(CString(number.c_str()), &ok) * (thousands ? 1000.0 : 1.0);
    return ok && !number.empty();
}

// Every frequency label stands at its frequency, on both frequency rulers
// of the logarithmic axis: with the pointer over the envelope editor
// straight above a label's centre, the editor's own read-out of the
// frequency there is within 2 % of the label's value; under the band
// meters, the frequency the well's grid and the bands' stripes put at the
// label's centre (the band meters have no read-out of their own) is too.
// At a small size and a large one.
TEST(ProductMainWindow, EachFrequencyLabelStandsAtItsFrequency)
{
    MainWindow w(1.0, true);
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* surface = findIn<CView>(e, "ui.main-window.cs-container.control-surface");
    auto* curveLabels = findIn<CRulerArea>(e, "ui.main-window.ruler-freq.label-area");
    auto* bandLabels = findIn<CRulerArea>(e, "ui.main-window.bottom-panel.spectrum.ruler-bands.label-area");
    auto* well = findIn<CGraphLogLines>(e, "ui.main-window.bottom-panel.spectrum.band-meters.graph-log-lines");
    auto* readout = findIn<CCaption>(
        e, "ui.main-window.cs-container.control-surface-readouts.layer-labels.holder.readout.labels.x");
    ASSERT_TRUE(surface && curveLabels && bandLabels && well && readout);
    const CMinMax* range = well->minMaxFreq.resolve();
    ASSERT_NE(range, nullptr);
    producttest::ViewPointer pointer {e, surface};
    const std::pair<double, double> sizes[] = {{760, 460}, {2400, 1500}};
    for (const auto& [width, height] : sizes) {
        const std::string at = std::to_string(int(width)) + "x" + std::to_string(int(height));
        ASSERT_EQ(resize(e, width, height), "") << at;
        EXPECT_GE(settle(e), 0) << at;
        const auto centres = [](const CRulerArea* labels) {
            std::vector<std::pair<std::string, double>> out;
            for (const RulerLabelRecord* record : labels->records)
                if (!record->text.isEmpty()) {
                    const ViewRect text = record->textRect();
                    out.emplace_back(daxtest::str(record->text), text.x + text.width * 0.5);
                }
            return out;
        };
        const ViewRect& plot = surface->area->areaRect;
        const auto curve = centres(curveLabels);
        EXPECT_GE(curve.size(), 8u) << at;
        for (const auto& [text, x] : curve) {
            double value = 0.0, read = 0.0;
            ASSERT_TRUE(frequencyOf(text, value)) << at << ": " << text;
            pointer.move(x - plot.x, plot.height * 0.5);
            e.pump(2);
            const std::string shown = daxtest::str(readout->getAttrString("title"));
            ASSERT_TRUE(frequencyOf(shown, read)) << at << ": " << text << " reads \"" << shown << "\"";
            EXPECT_NEAR(read, value, value * 0.02)
                << at << ": the read-out over the curve area's label \"" << text << "\" at " << x;
        }
        const ViewRect& grid = well->lastAreaRect;
        const auto bands = centres(bandLabels);
        EXPECT_GE(bands.size(), 8u) << at;
        for (const auto& [text, x] : bands) {
            double value = 0.0;
            ASSERT_TRUE(frequencyOf(text, value)) << at << ": " << text;
            const double read = range->fractionToValue((x - grid.x) / (grid.width - 1.0));
            EXPECT_NEAR(read, value, value * 0.02)
                << at << ": the band meters' frequency at their label \"" << text << "\" at " << x;
        }
    }
    EXPECT_EQ(faultLines(w.log.lines), "");
}

} // namespace

namespace {

// One line of text the main window shows: a caption's measured text or a
// ruler's label, where it stands and what it may be drawn in (its view's
// clip), in window pixels; once a frame has laid it out, the pixels its
// letters draw (ink), and the button it titles, if any.
struct ShownLabel {
    std::string name;
    ViewRect text;
    ViewRect clip;
    ViewRect ink;
    bool isInked = false;
    const CView* button = nullptr;
};

// The pixels the letters of a laid-out text draw: each glyph's layer as
// the window's scale draws it, at the glyph's place; the copies of a shadow,
// laid before the text, left out.
bool letterInk(const CCaptionTextRun& run, ViewRect& ink)
{
    if (!run.font)
        return false;
    std::vector<const CImageLayer*> glyphs;
    CString colorName;
    for (int32_t p = 0; p < run.text.length(); ++p) {
        CImageLayer* glyph = nullptr;
        run.nextGlyph(*run.font, p, glyph, colorName);
        if (glyph)
            glyphs.push_back(glyph);
    }
    const int32_t first = run.runs.count - int32_t(glyphs.size());
    if (glyphs.empty() || first < 0)
        return false;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const ScaledGeometry g = glyphs[k]->computeScaledGeometry(run.scale);
        const CCaptionTextRun::GlyphRun& at = run.runs[first + int32_t(k)];
        if (g.width <= 0 || g.height <= 0)
            continue;
        x0 = std::min(x0, double(at.x + g.offsetX));
        y0 = std::min(y0, double(at.y + g.offsetY));
        x1 = std::max(x1, double(at.x + g.offsetX + g.width));
        y1 = std::max(y1, double(at.y + g.offsetY + g.height));
    }
    ink = ViewRect {x0, y0, x1 - x0, y1 - y0};
    return x1 > x0;
}

void shownLabels(CObject* o, std::vector<ShownLabel>& out, std::vector<const CRuler*>* rulers = nullptr,
    const CView* button = nullptr)
{
    for (CObject* child : o->children) {
        auto* v = dynamic_cast<CView*>(child);
        if (!v || !v->isEffectivelyShown() || v->effectiveOpacity <= 0.0)
            continue;
        const std::string name = daxtest::str(v->getFullName());
        const auto add = [&](const std::string& what, const CCaptionTextRun& run) {
            ShownLabel label;
            label.name = what;
            label.text = run.textRect();
            label.clip = v->area->clipRect;
            label.isInked = letterInk(run, label.ink);
            label.button = button;
            out.push_back(label);
        };
        if (auto* caption = dynamic_cast<CCaption*>(v); caption && !caption->textRun.text.isEmpty())
            add(name, caption->textRun);
        if (auto* labels = dynamic_cast<CRulerArea*>(v))
            for (const RulerLabelRecord* record : labels->records)
                if (!record->text.isEmpty())
                    add(name + " \"" + daxtest::str(record->text) + "\"", *record);
        if (auto* ruler = dynamic_cast<CRuler*>(v); ruler && rulers)
            rulers->push_back(ruler);
        shownLabels(v, out, rulers, dynamic_cast<CButton*>(v) ? v : button);
    }
}

// Chooses the user's interface size (0.8 for 80 %) as the size selector
// does: the stored setting, then the windows' rescale.
std::string setInterfaceSize(ProductEditor& e, double size)
{
    auto* stored = findIn<CSharedAttribute>(e, "ui.local-data.ui-scale");
    if (!stored)
        return "no stored interface size";
    std::string error = daxtest::takeText(stored->storeValue(strFromFixedPoint(roundHalfAwayToInt64(size * 1e4), 4)));
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "mode").setInt(2);
    error += daxtest::takeText(e.renderer->runEventWithArgs(CString("update-window-scale"), args));
    return error;
}

bool overlap(const ViewRect& a, const ViewRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// How far apart two rectangles stand: the wider of the gaps between them
// across and down (negative where they overlap on both).
double gapBetween(const ViewRect& a, const ViewRect& b)
{
    const double across = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
    const double down = std::max(b.y - (a.y + a.height), a.y - (b.y + b.height));
    return std::max(across, down);
}

std::string describe(const ViewRect& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f x %.2f)", r.x, r.y, r.width, r.height);
    return text;
}

// The pixels of a hairline as its ruler last drew it.
ViewRect hairlinePixels(const CRuler::DrawnHairline& line)
{
    return ViewRect {double(std::min(line.ax, line.bx)), double(std::min(line.ay, line.by)),
        double(std::abs(line.bx - line.ax) + 1), double(std::abs(line.by - line.ay) + 1)};
}

// Every caption and ruler label of the main window stands whole inside what
// its view may draw, and none runs into another: at the smallest size, the
// default, a large and a very large one; at the interface sizes 80 % and
// 125 % and at a host's scale of 2. As drawn, the letters of each keep a gap
// of 3 pixels at scale 1, scaled with it, from those of every other and from
// every hairline of the rulers (the captions of one button read as one
// title: "A", the arrow and "B" of the copy button), and a caption beside
// the field it names keeps the gap from the field.
TEST(ProductMainWindow, NoLabelRunsIntoAnotherOrATickOrIsCutAtAnySizeAndScale)
{
    struct Scale {
        double interface; // the user's interface size
        double host; // the host's content scale
    };
    const Scale scales[] = {{0.8, 1.0}, {1.0, 1.0}, {1.25, 1.0}, {1.0, 2.0}};
    const std::pair<double, double> sizes[] = {{600, 400}, {760, 460}, {1400, 900}, {2400, 1500}};
    // Captions and the fields they name.
    const std::pair<const char*, const char*> fields[] = {
        {"envelope-head.tools.underlay-selector.caption", "envelope-head.tools.underlay-selector.sel"},
        {"envelope-head.tools.group-copy.caption", "envelope-head.tools.group-copy.copy"},
        {"preset-panel.row-routing.group-caption", "preset-panel.row-routing.group-selector"},
        {"preset-panel.row-routing.gain-caption", "preset-panel.row-routing.gain"},
        {"preset-panel.row-windows.oversampling-caption", "preset-panel.row-windows.oversampling"},
    };
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto interfaceSize = [&](double size) { EXPECT_EQ(setInterfaceSize(e, size), ""); };
    for (const Scale& s : scales) {
        // The scale changes at the smallest size: the one frame it draws is
        // small.
        EXPECT_EQ(resize(e, sizes[0].first, sizes[0].second), "");
        interfaceSize(s.interface);
        e.windows.setBackingScale(s.host);
        EXPECT_EQ(e.frame(), "");
        const double scale = s.interface * s.host;
        ASSERT_DOUBLE_EQ(e.renderer->rootView->windowScale(), scale);
        // Whole pixels: 3 at 80 %, 4 at 125 %.
        const double gap = std::ceil(3.0 * scale - 1e-9);
        for (const auto& [width, height] : sizes) {
            const std::string what = std::to_string(int(width)) + "x" + std::to_string(int(height)) + " at " +
                std::to_string(scale);
            EXPECT_EQ(resize(e, width, height), "") << what;
            // The layout and what it posts.
            platform::mainLoop().runPending();
            std::vector<ShownLabel> labels;
            shownLabels(e.renderer->rootView, labels);
            EXPECT_GT(labels.size(), 60u) << what;
            for (size_t i = 0; i < labels.size(); ++i) {
                const ShownLabel& a = labels[i];
                EXPECT_TRUE(inside(a.text, a.clip))
                    << what << ": " << a.name << " " << describe(a.text) << " cut by " << describe(a.clip);
                for (size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(overlap(a.text, labels[j].text))
                        << what << ": " << a.name << " " << describe(a.text) << " runs into " << labels[j].name << " "
                        << describe(labels[j].text);
            }
            // As a frame draws them.
            EXPECT_EQ(e.frame(), "") << what;
            labels.clear();
            std::vector<const CRuler*> rulers;
            shownLabels(e.renderer->rootView, labels, &rulers);
            int32_t hairlines = 0;
            for (size_t i = 0; i < labels.size(); ++i) {
                const ShownLabel& a = labels[i];
                EXPECT_TRUE(a.isInked) << what << ": " << a.name;
                for (size_t j = i + 1; j < labels.size(); ++j) {
                    const ShownLabel& b = labels[j];
                    if (a.button && a.button == b.button)
                        continue;
                    EXPECT_GE(gapBetween(a.ink, b.ink), gap) << what << ": " << a.name << " " << describe(a.ink)
                                                             << " and " << b.name << " " << describe(b.ink);
                }
                for (const CRuler* ruler : rulers)
                    for (const CRuler::DrawnHairline& line : ruler->hairlinesAsDrawn()) {
                        hairlines += i == 0;
                        EXPECT_GE(gapBetween(a.ink, hairlinePixels(line)), gap)
                            << what << ": " << a.name << " " << describe(a.ink) << " and a hairline of "
                            << daxtest::str(ruler->name) << " " << describe(hairlinePixels(line));
                    }
            }
            EXPECT_GT(hairlines, 20) << what;
            for (const auto& [captionPath, fieldPath] : fields) {
                auto* caption = findIn<CCaption>(e, std::string("ui.main-window.") + captionPath);
                auto* field = findIn<CView>(e, std::string("ui.main-window.") + fieldPath);
                ASSERT_TRUE(caption && field) << captionPath;
                ViewRect ink;
                ASSERT_TRUE(letterInk(caption->textRun, ink)) << what << ": " << captionPath;
                EXPECT_GE(gapBetween(ink, field->lastAreaRect), gap)
                    << what << ": " << captionPath << " " << describe(ink) << " and its field "
                    << describe(field->lastAreaRect);
            }
        }
    }
    interfaceSize(1.0); // the stored default, for the tests after this one
    EXPECT_EQ(faultLines(w.log.lines), "");
}

} // namespace

namespace {

// Where one laid-out glyph puts ink, in window pixels; a blank glyph (a
// space) puts none.
struct GlyphInk {
    double left = 0.0, right = 0.0;
    bool blank = false;
};

std::vector<GlyphInk> glyphInks(const CCaptionTextRun& run)
{
    std::vector<GlyphInk> out;
    for (const CCaptionTextRun::GlyphRun& g : run.runs) {
        const CImageLayer* glyph = g.layer ? g.layer->layer : nullptr;
        if (!glyph)
            continue;
        const double r = run.scale / glyph->scale;
        out.push_back({g.x + glyph->offsetX * r, g.x + (glyph->offsetX + glyph->width) * r, glyph->width <= 0});
    }
    return out;
}

// The curve selector's tabs ("2nd Harmonic", "Out Gain") keep their words
// apart at every interface size: between two words at least two pixel
// columns that no glyph's ink reaches, and a gap at least a pixel wider than
// the widest between two letters of the tab. Each tab's layout ends where
// its measure, which sizes the tab, says it does.
TEST(ProductMainWindow, TheCurveTabsKeepTheirWordsApartAtEveryInterfaceSize)
{
    struct Scale {
        double interface; // the user's interface size
        double host; // the host's content scale
    };
    const Scale scales[] = {{0.8, 1.0}, {1.25, 1.0}, {1.5, 1.0}, {0.8, 1.25}, {0.8, 2.0}, {1.25, 1.5}};
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    std::vector<CCaption*> tabs;
    for (int32_t i = 0; i < 6; ++i)
        tabs.push_back(
            findIn<CCaption>(e, "ui.main-window.envelope-head.curves.button" + std::to_string(i) + ".caption"));
    for (CCaption* tab : tabs)
        ASSERT_NE(tab, nullptr);
    int32_t wordGaps = 0;
    for (const Scale& s : scales) {
        EXPECT_EQ(setInterfaceSize(e, s.interface), "");
        e.windows.setBackingScale(s.host);
        EXPECT_GE(settle(e), 0);
        ASSERT_DOUBLE_EQ(e.renderer->rootView->windowScale(), s.interface * s.host);
        for (CCaption* tab : tabs) {
            const CCaptionTextRun& run = tab->textRun;
            const std::string what = daxtest::str(run.text) + " at " + std::to_string(run.scale);
            const std::vector<GlyphInk> ink = glyphInks(run);
            ASSERT_EQ(ink.size(), size_t(run.text.length())) << what;
            double widestLetterGap = 0.0;
            for (size_t k = 0; k + 1 < ink.size(); ++k)
                if (!ink[k].blank && !ink[k + 1].blank)
                    widestLetterGap = std::max(widestLetterGap, ink[k + 1].left - ink[k].right);
            for (size_t k = 1; k + 1 < ink.size(); ++k) {
                if (!ink[k].blank)
                    continue;
                ++wordGaps;
                const GlyphInk& before = ink[k - 1];
                const GlyphInk& after = ink[k + 1];
                EXPECT_GE(std::floor(after.left + 1e-6) - std::ceil(before.right - 1e-6), 2.0)
                    << what << ": ink ends at " << before.right << ", starts again at " << after.left;
                EXPECT_GE(after.left - before.right, widestLetterGap + 1.0 - 1e-9)
                    << what << ": widest gap between letters " << widestLetterGap;
            }
            // The last glyph is laid where the measured width, less its
            // advance rounded, puts it.
            const CImageLayer* last = run.runs[run.runs.count - 1].layer->layer;
            const double lastAdvance = std::round(last->advance * run.scale / last->scale);
            EXPECT_NEAR(run.runs[run.runs.count - 1].x, run.textRect().x + run.textWidth - lastAdvance, 0.5 + 1e-6)
                << what;
        }
    }
    EXPECT_EQ(wordGaps, 4 * int32_t(std::size(scales))); // three "... Harmonic" and "Out Gain"
    EXPECT_EQ(setInterfaceSize(e, 1.0), ""); // the stored default, for the tests after this one
    e.windows.setBackingScale(1.0);
    EXPECT_EQ(faultLines(w.log.lines), "");
}

} // namespace

