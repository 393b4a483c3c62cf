// The envelope panel of the product's main window as a user meets it: the
// point read-out over the curve editor (frequency and level with their
// units, while a point of the chosen curve is hovered and dragged), the
// Scale and Inv tools on the chosen curve, the two Copy buttons (a curve of
// another group, every curve of another group),
// and the channel-group selector and Underlay drop-down once the audio side
// has reported two channel groups.
#include "Audio/Product/ProductTestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Controls/Selectors/SelectorEQCurve.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Lists/ValueList.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "Other/ParamInterfaceClient.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dax;
using producttest::findIn;
using producttest::kSurface;
using producttest::Product;
using producttest::ProductEditor;

namespace {

const std::string kHead = "ui.main-window.envelope-head.";
const std::string kLabels = "ui.main-window.cs-container.control-surface-readouts.layer-labels.holder.readout.labels";

// An instance whose two stereo channels are in channel groups 1 and 2 (so
// the audio side reports two groups), with its main window, input on.
struct Panel {
    explicit Panel(double scale = 1.0) : editor(product.wrapper->rootObject, scale, true)
    {
        error = product.error + editor.error;
        if (!error.empty())
            return;
        product.setValues("io-params.grouping", {0, 1, 0, 0, 0, 0, 0, 0});
        product.start(48000.0);
        settle();
    }
    void settle()
    {
        editor.pump(10);
        error += editor.frame();
        editor.pump(2);
        error += editor.frame();
    }
    template <class T> T* get(const std::string& path) { return findIn<T>(editor, path); }
    std::string title(const std::string& path) { return daxtest::str(get<CObject>(path)->getAttrString("title")); }
    // The texts of a value list.
    std::vector<std::string> items(const std::string& path)
    {
        std::vector<std::string> out;
        if (auto* list = get<CValueList>(path))
            for (int32_t i = 0; i < list->values.count(); ++i)
                out.push_back(daxtest::str(list->values[i]));
        return out;
    }
    // The texts a pop-up list shows.
    static std::vector<std::string> shown(CTextView* list) { return producttest::paragraphs(list); }
    uint32_t undoPosition() { return get<CAudioInterfaceClient>("ui.interface-client")->undoPosition; }

    Product product;
    daxtest::LogCapture log;
    ProductEditor editor;
    std::string error;
};

} // namespace

// A curve chosen with its button, a point added on it and dragged: while
// the pointer is on the point, the read-out shows the point's frequency and
// level with their units; it hides when the pointer leaves the editor. The
// window is pictured during the drag's hover.
TEST(ProductEnvelopePanel, TheReadOutShowsThePointsFrequencyAndLevelWithUnits)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, "EnvelopeReadout-1.png", 13010133349045519045u},
        {2.0, "EnvelopeReadout-2.png", 7770646742674530065u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        Panel p(c.scale);
        ASSERT_EQ(p.error, "");
        auto* selector = p.get<CSelectorEQCurve>(kHead + "curves");
        auto* surface = p.get<CControlSurface>(kSurface);
        auto* labels = p.get<CView>(kLabels);
        ASSERT_TRUE(selector && surface && labels);
        ASSERT_EQ(selector->buttons.count, 6);
        EXPECT_EQ(producttest::clickView(p.editor, selector->buttons[1]), "");
        p.settle();
        ASSERT_EQ(p.product.values("param-group-mb.selected-curve")[0], 2.0);
        EXPECT_EQ(p.title(kLabels + ".x-descr"), "Hz");
        EXPECT_EQ(p.title(kLabels + ".y-descr"), "dB");
        EXPECT_FALSE(labels->isEffectivelyShown()) << "the pointer is not on the editor";

        // A point at 1 kHz on the flat +6 dB curve, lifted by 30 points.
        producttest::ViewPointer pointer {p.editor, surface};
        const ViewRect& plot = surface->plotRect;
        const double x = plot.x + std::log(1000.0 / 20.0) / std::log(1000.0) * (plot.width - 1.0);
        const double y = plot.y + (1.0 - 42.0 / 60.0) * (plot.height - 1.0);
        pointer.doubleClick(x, y);
        p.settle();
        ASSERT_EQ(p.product.values("param-group-mb.env-harm2").size(), 6u) << "three points";
        const double lift = 30.0 * p.editor.renderer->pixelRatio();
        pointer.dragBy(x, y, -lift);
        p.settle();
        const std::vector<double> curve = p.product.values("param-group-mb.env-harm2");
        ASSERT_EQ(curve.size(), 6u);
        const double level = producttest::dB(curve[3]);
        EXPECT_GT(level, 6.5);
        EXPECT_NEAR(curve[2], 1000.0, 10.0);

        EXPECT_TRUE(labels->isEffectivelyShown());
        // The level as the point's place on the surface gives it, with one
        // decimal.
        const std::string shownLevel = p.title(kLabels + ".y");
        EXPECT_NEAR(std::atof(shownLevel.c_str()), level, 0.15) << shownLevel;
        EXPECT_EQ(shownLevel.find('.'), shownLevel.size() - 2) << shownLevel;
        const std::string hz = p.title(kLabels + ".x");
        EXPECT_TRUE(hz == "1.00k" || hz == "1.01k" || hz == "999") << hz;
        EXPECT_EQ(p.title(kLabels + ".x-descr"), "Hz");
        EXPECT_EQ(p.title(kLabels + ".y-descr"), "dB");
        EXPECT_EQ(p.get<CView>(kLabels + ".y-descr")->getAttrDouble("opacity"), 1.0);
        EXPECT_EQ(p.get<CView>(kLabels + ".bw-descr")->getAttrDouble("opacity"), 0.0) << "a curve has no width";
        platform::HeadlessSurface* pixels = producttest::surfaceOf(p.get<CView>("ui.main-window"));
        ASSERT_NE(pixels, nullptr);
        daxtest::writePng(*pixels, c.png);
        EXPECT_EQ(pixels->hashRGB(), c.hash) << c.png;

        // Off the editor the read-out hides and keeps its texts.
        pointer.move(x, -40.0 * p.editor.renderer->pixelRatio());
        p.settle();
        EXPECT_FALSE(labels->isEffectivelyShown());
        EXPECT_EQ(p.title(kLabels + ".y"), shownLevel);
        EXPECT_EQ(producttest::faultLines(p.log.lines), "");
    }
}

namespace {

// A click at the middle of a view, through its window's input, as a user's
// mouse makes it.
void clickMiddle(ProductEditor& e, CView* view)
{
    producttest::ViewPointer pointer {e, view};
    const double x = view->area->areaRect.width / 2.0, y = view->area->areaRect.height / 2.0;
    pointer.move(x, y);
    pointer.press(x, y);
    pointer.release(x, y);
}

} // namespace

// The curve tools as a user takes them to the chosen curve: Scale dragged
// up spreads the curve's levels about the middle of their spread, its
// percent shown beside the tools while it is held; Inv turns the levels
// upside down about that middle, about 0 dB on the Out Gain curve. The
// frequencies stay. Each is one undo entry that the history panel's undo
// button takes back, and each acts on the chosen curve alone. With no curve
// chosen the tools are greyed and using them changes nothing.
TEST(ProductEnvelopePanel, ScaleAndInvWorkOnTheChosenCurveInOneUndoEntryEach)
{
    const char* const curves[] = {"env-ingain", "env-harm2", "env-harm3", "env-harm4", "env-sat", "env-outgain"};
    struct Case {
        int32_t button;
        const char* param;
        std::vector<double> levels; // dB at 20 Hz, 2 kHz and 20 kHz
        double about; // the level the tools work about
    };
    const Case cases[] = {
        {1, "env-harm2", {-3.0, 9.0, -6.0}, 1.5},
        {2, "env-harm3", {10.0, 0.0, -4.0}, 3.0},
        // The Out Gain curve's tools work about 0 dB.
        {5, "env-outgain", {3.0, -1.0, -6.0}, 0.0},
    };
    Panel p;
    ASSERT_EQ(p.error, "");
    const std::string tools = kHead + "tools.special-controls.";
    auto* selector = p.get<CSelectorEQCurve>(kHead + "curves");
    auto* scale = p.get<CView>(tools + "scale");
    auto* invert = p.get<CView>(tools + "invert");
    auto* shown = p.get<CView>(tools + "scale-readout-anchor.scale-readout");
    auto* undo = p.get<CView>("ui.main-window.preset-panel.history.button-undo");
    ASSERT_TRUE(selector && scale && invert && shown && undo);
    ASSERT_EQ(selector->buttons.count, 6);
    for (const Case& c : cases) {
        std::vector<double> curve;
        for (size_t i = 0; i < c.levels.size(); ++i)
            curve.insert(curve.end(), {i == 0 ? 20.0 : i == 1 ? 2000.0 : 20000.0, producttest::lin(c.levels[i])});
        p.product.setValues(std::string("param-group-mb.") + c.param, curve);
    }
    p.settle();
    auto allCurves = [&] {
        std::vector<std::vector<double>> out;
        for (const char* name : curves)
            out.push_back(p.product.values(std::string("param-group-mb.") + name));
        return out;
    };
    // The edited curve's levels, its frequencies and every other curve as
    // they were.
    auto levelsOf = [&](const Case& c, const std::vector<std::vector<double>>& before) {
        std::vector<double> out;
        const std::vector<std::vector<double>> now = allCurves();
        for (size_t k = 0; k < now.size(); ++k) {
            if (curves[k] != std::string(c.param)) {
                EXPECT_EQ(now[k], before[k]) << curves[k] << " changed with " << c.param;
                continue;
            }
            EXPECT_EQ(now[k].size(), before[k].size()) << c.param;
            for (size_t i = 0; i + 1 < now[k].size() && i + 1 < before[k].size(); i += 2) {
                EXPECT_NEAR(now[k][i], before[k][i], 1e-6 * before[k][i]) << c.param << ": a frequency moved";
                out.push_back(producttest::dB(now[k][i + 1]));
            }
        }
        return out;
    };
    auto expectLevels = [](const std::vector<double>& got, const std::vector<double>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 0.02) << what << " point " << i;
    };

    const double pt = p.editor.renderer->pixelRatio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        clickMiddle(p.editor, selector->buttons[c.button]);
        p.settle();
        ASSERT_EQ(p.product.values("param-group-mb.selected-curve")[0], c.button + 1.0);
        EXPECT_TRUE(scale->isEnabledWithAncestors() && invert->isEnabledWithAncestors());
        const std::vector<std::vector<double>> before = allCurves();
        const uint32_t start = p.undoPosition();

        // Scale held and dragged up by 40 points: the percent shows while it
        // is held.
        producttest::ViewPointer pointer {p.editor, scale};
        const double x = scale->area->areaRect.width / 2.0, y = scale->area->areaRect.height / 2.0;
        pointer.move(x, y);
        pointer.press(x, y);
        p.settle();
        EXPECT_TRUE(shown->isEffectivelyShown());
        for (int k = 1; k <= 4; ++k) {
            pointer.move(x, y - 10.0 * pt * k);
            p.settle();
        }
        const std::string percent = p.title(tools + "scale-readout-anchor.scale-readout.label");
        EXPECT_TRUE(shown->isEffectivelyShown());
        pointer.release(x, y - 40.0 * pt);
        p.settle();
        EXPECT_FALSE(shown->isEffectivelyShown());
        ASSERT_FALSE(percent.empty());
        EXPECT_EQ(percent.back(), '%') << percent;
        const double f = std::atof(percent.c_str()) / 100.0;
        EXPECT_GT(f, 1.05) << percent;
        std::vector<double> want;
        for (double level : c.levels)
            want.push_back((level - c.about) * f + c.about);
        const std::vector<double> scaled = levelsOf(c, before);
        ASSERT_EQ(scaled.size(), want.size());
        // The percent shown is rounded to a whole one.
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(scaled[i], want[i], 0.006 * std::fabs(c.levels[i] - c.about) + 0.02) << "point " << i;
        EXPECT_EQ(p.undoPosition(), start + 1) << "the drag is one undo entry";
        clickMiddle(p.editor, undo);
        p.settle();
        expectLevels(levelsOf(c, before), c.levels, "Scale undone");
        EXPECT_EQ(p.undoPosition(), start);

        // Inv: upside down about the same level.
        clickMiddle(p.editor, invert);
        p.settle();
        want.clear();
        for (double level : c.levels)
            want.push_back(2.0 * c.about - level);
        expectLevels(levelsOf(c, before), want, "inverted");
        EXPECT_EQ(p.undoPosition(), start + 1);
        clickMiddle(p.editor, undo);
        p.settle();
        expectLevels(levelsOf(c, before), c.levels, "Inv undone");
        EXPECT_EQ(p.undoPosition(), start);
    }

    // The chosen curve's button again: no curve, the tools greyed.
    clickMiddle(p.editor, selector->buttons[cases[2].button]);
    p.settle();
    ASSERT_EQ(p.product.values("param-group-mb.selected-curve")[0], 0.0);
    EXPECT_FALSE(scale->isEnabledWithAncestors() || invert->isEnabledWithAncestors());
    const std::vector<std::vector<double>> before = allCurves();
    const uint32_t start = p.undoPosition();
    clickMiddle(p.editor, invert);
    producttest::ViewPointer pointer {p.editor, scale};
    pointer.dragBy(5.0, 5.0, -40.0 * pt);
    p.settle();
    EXPECT_FALSE(shown->isEffectivelyShown());
    EXPECT_TRUE(allCurves() == before);
    EXPECT_EQ(p.undoPosition(), start);
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}

// The head's Copy copies a curve of another group into the edited curve;
// the group Copy copies every curve of another group, with its switches,
// into the edited group. Each is one undo entry and shows "OK" for a
// moment; the edited group's own item cannot be picked.
TEST(ProductEnvelopePanel, EachCopyTakesItsCurvesFromAnotherGroupInOneUndoEntry)
{
    Panel p;
    ASSERT_EQ(p.error, "");
    auto* client = p.get<CParamInterfaceClient>("ui.interface-client");
    ASSERT_NE(client, nullptr);
    p.product.setValues("param-group-mb.selected-curve", {2});
    const std::vector<double> harm2 = {20, producttest::lin(-3), 2000, producttest::lin(9), 20000, producttest::lin(-6)};
    const std::vector<double> harm3 = {20, producttest::lin(12), 20000, producttest::lin(-12)};
    p.product.setValues("param-group-mb.env-harm2", harm2, 1);
    p.product.setValues("param-group-mb.env-harm3", harm3, 1);
    p.product.setValues("param-group-mb.mute2", {1}, 1);
    p.settle();
    auto same = [](const std::vector<double>& got, const std::vector<double>& want) {
        if (got.size() != want.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::fabs(got[i] - want[i]) > 1e-6 * std::max(1.0, std::fabs(want[i])))
                return false;
        return true;
    };

    // The curve Copy: its list is the curve selector's copy list.
    auto* copy = p.get<CView>(kHead + "tools.special-controls.copy");
    ASSERT_NE(copy, nullptr);
    const std::vector<double> ownHarm3 = p.product.values("param-group-mb.env-harm3", 0);
    uint32_t start = p.undoPosition();
    CTextView* list = producttest::pressForList(p.editor, copy);
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> items = Panel::shown(list);
    ASSERT_EQ(items, p.items(kHead + "curves.copy-list"));
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[8], "2: 2nd Harmonic;34");
    EXPECT_EQ(producttest::clickParagraph(p.editor, list, 8), "");
    EXPECT_EQ(p.title(kHead + "tools.special-controls.copy"), "OK");
    p.settle();
    EXPECT_EQ(p.title(kHead + "tools.special-controls.copy"), "Copy");
    EXPECT_TRUE(same(p.product.values("param-group-mb.env-harm2", 0), harm2));
    EXPECT_TRUE(same(p.product.values("param-group-mb.env-harm3", 0), ownHarm3)) << "only the edited curve";
    EXPECT_EQ(p.undoPosition(), start + 1);

    // The group Copy: its list names the groups, the edited one not available.
    auto* groupCopy = p.get<CView>(kHead + "tools.group-copy.copy");
    ASSERT_NE(groupCopy, nullptr);
    EXPECT_EQ(p.product.values("param-group-mb.mute2", 0)[0], 0.0);
    start = p.undoPosition();
    list = producttest::pressForList(p.editor, groupCopy);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Panel::shown(list), (std::vector<std::string> {"[N/A]1;1", "2;2"}));
    // The edited group's own item does nothing.
    EXPECT_EQ(producttest::clickParagraph(p.editor, list, 0), "");
    p.settle();
    EXPECT_EQ(p.undoPosition(), start);
    list = producttest::pressForList(p.editor, groupCopy);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(producttest::clickParagraph(p.editor, list, 1), "");
    EXPECT_EQ(p.title(kHead + "tools.group-copy.copy"), "OK");
    p.settle();
    EXPECT_TRUE(same(p.product.values("param-group-mb.env-harm3", 0), harm3));
    EXPECT_EQ(p.product.values("param-group-mb.mute2", 0)[0], 1.0);
    EXPECT_EQ(p.undoPosition(), start + 1);
    ASSERT_GE(client->undoTitles.count(), int32_t(start + 2));
    EXPECT_EQ(daxtest::str(client->undoTitles[int32_t(start + 1)]), "Group 2 to 1 copy");
    // Undo takes the whole group copy back.
    client->setUndoHistoryPos(int32_t(start));
    p.settle();
    EXPECT_TRUE(same(p.product.values("param-group-mb.env-harm3", 0), ownHarm3));
    EXPECT_EQ(p.product.values("param-group-mb.mute2", 0)[0], 0.0);
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}

// The groups come with the editor; with the two groups reported, the channel-group selector shows the edited
// group and a click edits the other (a list of two flips); the Underlay drop-down of
// the chosen curve lists every curve of both groups and a pick shows that
// curve under the edited one, in one undo entry.
TEST(ProductEnvelopePanel, TheGroupSelectorAndTheUnderlayListTheReportedGroups)
{
    const std::string selectorButton = "ui.main-window.preset-panel.row-routing.group-selector.value-selector.object0.button";
    const std::string underlayButton = kHead + "tools.underlay-selector.sel.object0.button";
    {
        // In process the audio side's group report reaches the client while
        // the editor is built: the default routing's one group at once.
        Product fresh;
        ProductEditor e(fresh);
        ASSERT_EQ(fresh.error + e.error, "");
        EXPECT_EQ(daxtest::str(findIn<CObject>(e, selectorButton)->getAttrString("title")), "1");
        EXPECT_EQ(daxtest::str(findIn<CObject>(e, underlayButton)->getAttrString("title")), "---");
    }
    Panel p;
    ASSERT_EQ(p.error, "");
    auto* groups = p.get<CParamGroupSelector>("ui.groupsel");
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(p.title(selectorButton), "1");
    EXPECT_EQ(groups->getActiveGroup(), 0);

    // The Underlay of the 2nd harmonic: none, then group 2's Threshold.
    p.product.setValues("param-group-mb.selected-curve", {2});
    p.settle();
    EXPECT_EQ(p.title(underlayButton), "---");
    const uint32_t start = p.undoPosition();
    CTextView* list = producttest::pressForList(p.editor, p.get<CView>(underlayButton));
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> items = Panel::shown(list);
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0], "---");
    EXPECT_EQ(items[2], "[N/A]1: 2nd Harmonic");
    EXPECT_EQ(items[8], "2: Threshold");
    EXPECT_EQ(producttest::clickParagraph(p.editor, list, 8), "");
    p.settle();
    EXPECT_EQ(p.product.values("param-group-mb.underlay-curve", 0)[1], 33.0);
    EXPECT_EQ(p.undoPosition(), start + 1);
    EXPECT_EQ(p.title(underlayButton), "2: Threshold");
    EXPECT_EQ(daxtest::str(p.get<CObject>(kSurface + ".group-underlay.ui-param-xy")->getAttrString("bridge")),
        "ui.env-ingain-bridge");

    // The group selector: with two groups a click flips to the other.
    EXPECT_EQ(producttest::clickView(p.editor, p.get<CView>(selectorButton)), "");
    p.settle();
    EXPECT_EQ(groups->getActiveGroup(), 1);
    EXPECT_EQ(p.title(selectorButton), "2");
    EXPECT_EQ(p.title(underlayButton), "---") << "group 2's 2nd harmonic has no underlay";
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}

// A step through the Underlay drop-down's items (what the wheel and the
// extra mouse buttons send: a pick marked to be combined) is one undo entry
// named after the edited group, and undoing it brings the curve back. A
// combined pick on the channel-group selector chooses the group and leaves
// no entry of its own.
TEST(ProductEnvelopePanel, ACombinedPickOnTheDropDownsIsOneUndoEntryOfTheEditedGroup)
{
    const std::string selector = "ui.main-window.preset-panel.row-routing.group-selector.value-selector";
    const std::string underlay = kHead + "tools.underlay-selector.sel";
    Panel p;
    ASSERT_EQ(p.error, "");
    auto* client = p.get<CAudioInterfaceClient>("ui.interface-client");
    auto* groups = p.get<CParamGroupSelector>("ui.groupsel");
    ASSERT_TRUE(client && groups);
    auto combinedPick = [&](const std::string& array, int32_t index) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "combine-changes").setInt(1);
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        const std::string error =
            daxtest::takeText(p.get<CObject>(array + ".object0.button")->runEventWithArgs(CString("popup-result"), args));
        p.settle();
        return error;
    };

    // The 2nd harmonic's Underlay, group 2's Threshold (item 8), picked as
    // the wheel steps: one entry, for group 1's underlay.
    p.product.setValues("param-group-mb.selected-curve", {2});
    p.settle();
    const std::vector<double> before = p.product.values("param-group-mb.underlay-curve", 0);
    const uint32_t start = p.undoPosition();
    EXPECT_EQ(combinedPick(underlay, 8), "");
    EXPECT_EQ(p.product.values("param-group-mb.underlay-curve", 0)[1], 33.0);
    EXPECT_EQ(p.title(underlay + ".object0.button"), "2: Threshold");
    ASSERT_EQ(p.undoPosition(), start + 1);
    ASSERT_GT(client->undoTitles.count(), int32_t(start + 1));
    const std::string title = daxtest::str(client->undoTitles[int32_t(start + 1)]);
    EXPECT_NE(title.find("(1)"), std::string::npos) << title;
    client->setUndoHistoryPos(int32_t(start));
    p.settle();
    EXPECT_EQ(p.product.values("param-group-mb.underlay-curve", 0), before);
    EXPECT_EQ(p.title(underlay + ".object0.button"), "---");

    // The group selector: a combined pick of group 2's item chooses it.
    EXPECT_EQ(combinedPick(selector, 1), "");
    EXPECT_EQ(groups->getActiveGroup(), 1);
    EXPECT_EQ(p.undoPosition(), start);
    EXPECT_EQ(p.title(selector + ".object0.button"), "2");
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}

// A right click copies the frequency under the pointer when the surface is
// set to: the note saying so appears over the curve editor and goes when its
// timer ticks.
TEST(ProductEnvelopePanel, ACopiedFrequencyIsNotedOverTheCurveEditor)
{
    Panel p;
    ASSERT_EQ(p.error, "");
    auto* surface = p.get<CControlSurface>(kSurface);
    ASSERT_NE(surface, nullptr);
    surface->copyFreqToClipboard = true;
    EXPECT_EQ(producttest::send(surface, "mouse-press-r", 100, 50), "");
    const std::string note = "ui.main-window.cs-container.freq-notify";
    ASSERT_NE(p.get<CView>(note), nullptr);
    EXPECT_EQ(p.title(note), "Frequency copied");
    p.editor.pump(50);
    EXPECT_EQ(p.get<CView>(note), nullptr) << "gone after its two seconds";
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}

// The curve editor's list of filter types, opened as the surface opens it:
// "Remove filter", then a rule that sets it apart from the types.
TEST(ProductEnvelopePanel, TheFilterListBeginsWithRemoveAndARule)
{
    Panel p;
    ASSERT_EQ(p.error, "");
    auto* surface = p.get<CControlSurface>(kSurface);
    ASSERT_NE(surface, nullptr);
    const std::string path = kSurface + ".group-main.filter-mode-values";
    ASSERT_NE(p.get<CValueList>(path), nullptr);
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "popup-tag").setFromText(surface->getAttrString("popup-list-tag"));
    attrMapFindOrInsertCStr(args, "popup-text-source").setFromText(CString(path.c_str()));
    attrMapFindOrInsertCStr(args, "popup-inner-border").setFromText(CString("LR6"));
    attrMapFindOrInsertCStr(args, "is-local-popup").setInt(1);
    ASSERT_EQ(daxtest::takeText(surface->runEventWithArgs(CString("popup-toggle"), args)), "");
    p.settle();
    CView* popup = producttest::openedWindow(p.editor, surface);
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> shown = Panel::shown(list);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "[B]Remove filter[/B]");
    EXPECT_FALSE(list->wrapper->isSeparator(0));
    EXPECT_TRUE(list->wrapper->isSeparator(1)) << shown[1];
    EXPECT_EQ(producttest::faultLines(p.log.lines), "");
}
