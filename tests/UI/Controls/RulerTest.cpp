// Rulers drawn in a window at scale 1 and 2 against stored pixel hashes: a
// meter's dB scale with its labels, channel titles in their long forms, a
// logarithmic frequency scale and a spectrum dB scale at the right, whose
// hairlines stop short of the labels standing among them.
#include "ControlsTestSupport.h"

#include "UI/Controls/Meters/Ruler.h"
#include "UI/Window/HIDSnapshot.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

struct RulerTree : ControlsTree {
    explicit RulerTree(double scale) : ControlsTree("Rulers.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("RulerLabelText", 156, 156, 156);
        color("Text", 214, 214, 214);
    }
    // A ruler of the frequency ruler's kind below the graph, made after
    // the tree with attrs over those (a definition's ruler met at load),
    // with its label area; null when either could not be made.
    CRuler* addRuler(const char* name, const ViewAttrs& attrs)
    {
        ViewAttrs all {{"placement", "bottom"}, {"width", "100%"}, {"height", "20"}, {"hairline-lengths", "4 5 6 8"},
            {"ruler-size", "12"}, {"label-size", "22.0"}, {"label-shift", "2.0"}, {"label-format", "%.0f"},
            {"font-name", "shared::font.micro-sm"}, {"ruler-stepping", "1/2/5"}, {"min-max", "ui.freq-range"},
            {"ruled-view", "^graph"}, {"label-area-path", ".label-area"}, {"is-show-hairlines", "true"},
            {"is-show-labels", "true"}, {"is-hide-overlapping-labels", "true"}, {"color", "RulerLabelText"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CRuler* ruler = nullptr;
        EXPECT_EQ(addView(find("ui.main.graph-box"), "ui:ruler", name, all, &ruler), "") << name;
        if (!ruler)
            return nullptr;
        const ViewAttrs area {{"placement", "overlay"}, {"text-color", "Text"}, {"unclip-level", "1"}};
        CRulerArea* labels = nullptr;
        EXPECT_EQ(addView(ruler, "ui:ruler-area", "label-area", area, &labels), "") << name;
        return labels ? ruler : nullptr;
    }
    std::vector<std::string> texts(const char* ruler)
    {
        std::vector<std::string> out;
        auto* area = get<CRulerArea>((std::string(ruler) + ".label-area").c_str());
        if (area)
            for (const RulerLabelRecord* r : area->records)
                if (!r->text.isEmpty())
                    out.push_back(str(r->text));
        return out;
    }
};

} // namespace

TEST(RulerPictures, RulersAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "Rulers-1.png", 10598898843499243343ull},
             Case {2.0, "Rulers-2.png", 16856738850723738424ull}}) {
        SCOPED_TRACE(c.png);
        RulerTree t(c.scale);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        // Long channel titles fit their boxes; the frequency scale shows
        // thousands with a "k".
        EXPECT_EQ(t.texts("ui.main.meter-box.channels"), (std::vector<std::string> {"Left", "Right"}));
        const std::vector<std::string> freq = t.texts("ui.main.graph-box.freq");
        for (const char* text : {"20k", "20", "1k"})
            EXPECT_NE(std::find(freq.begin(), freq.end(), text), freq.end()) << text;
        const std::vector<std::string> db = t.texts("ui.main.meter-box.db");
        ASSERT_GE(db.size(), 3u);
        EXPECT_EQ(db[0], "6");
        EXPECT_EQ(db[1], "-60");
        EXPECT_EQ(db[2], "0");
        platform::HeadlessSurface& s = t.surface();
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash);
    }
}

// What a frame draws is kept for the next one only while nothing it was
// made from changes: a range changed after a frame moves the hairlines, a
// colour changed repaints them. (A tree made with the change cannot stand
// in for the expected picture: making it draws once before the change.)
TEST(RulerPictures, AChangeAfterAFrameIsDrawn)
{
    struct Change {
        const char* png;
        std::function<void(RulerTree&)> make;
        uint64_t hash;
    };
    const Change changes[] = {
        {"Rulers-range-2.png",
            [](RulerTree& t) {
                CObject* range = t.find("ui.db-range");
                ASSERT_NE(range, nullptr);
                freeErrorChain(range->setAttribute(CString("min"), CString("-30"), true));
            },
            8112515886874693242ull},
        {"Rulers-colour-2.png", [](RulerTree& t) { t.color("RulerLabelText", 240, 90, 40); }, 10509892320789880072ull},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.png);
        RulerTree t(2.0);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        c.make(t);
        // The update the change asks for may land after a frame's
        // preparation, so its redraw shows a few frames later (how many
        // depends on the build); a list kept stale never shows it.
        platform::HeadlessSurface& s = t.surface();
        for (int i = 0; i < 30 && s.hashRGB() != c.hash; ++i)
            ASSERT_EQ(t.frame(), "");
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash);
    }
}

// Channel titles are names wherever they stand, also where a channel is
// called by a number inside the ruler's range ("0", "1" on a range of 0 to
// 1): their labels keep the even spread and their order, where a value's
// place on the scale would swap them.
TEST(RulerPictures, ChannelTitlesThatReadAsNumbersKeepTheEvenSpread)
{
    RulerTree t(1.0);
    ASSERT_EQ(t.frame(), "");
    auto places = [&t] {
        std::vector<double> out;
        auto* area = t.get<CRulerArea>("ui.main.meter-box.channels.label-area");
        if (area)
            for (const RulerLabelRecord* r : area->records)
                if (!r->text.isEmpty())
                    out.push_back(r->boxX);
        return out;
    };
    const std::vector<double> named = places();
    ASSERT_EQ(named.size(), 2u);
    for (const auto& [path, title] : {std::pair {"ui.channels.l", "0"}, std::pair {"ui.channels.r", "1"}}) {
        CObject* item = t.find(path);
        ASSERT_NE(item, nullptr) << path;
        ASSERT_EQ(takeText(item->setAttribute(CString("content"), CString(title), true)), "") << path;
    }
    CObject* list = t.find("ui.channels");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(takeText(list->runEvent(CString("update-values"))), "");
    auto* ruler = t.get<CRuler>("ui.main.meter-box.channels");
    ASSERT_NE(ruler, nullptr);
    ruler->requestUpdate();
    ASSERT_EQ(t.frame(), "");
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.texts("ui.main.meter-box.channels"), (std::vector<std::string> {"0", "1"}));
    EXPECT_EQ(places(), named);
}

// Titles that name values stand at their values' places only where the
// scale has such a place inside its range: on a logarithmic range no title
// at or below zero has one, however wide the range (past a ratio of 1e9
// "0" and "-5" came within a billionth of its width of the minimum and
// stood at infinity, hidden, or at no number, drawn at the left end);
// such titles, and one beyond the range, keep the even spread from the
// maximum end. Titles at the ends and inside stand at their values.
TEST(RulerPictures, TitlesStandAtTheirValuesOnlyInsideTheScale)
{
    struct Title {
        const char* text;
        double t; // its worked place from the minimum end, or -1: spread
    };
    struct Case {
        double min, max;
        bool isLog;
        Title first, second;
    };
    const Case cases[] = {
        {1.0, 1e9, true, {"1", -1.0}, {"0", -1.0}},
        {1.0, 2e9, true, {"1", -1.0}, {"0", -1.0}},
        {10.0, 1e10, true, {"-5", -1.0}, {"10k", -1.0}},
        {10.0, 2e10, true, {"-5", -1.0}, {"10k", -1.0}},
        {1.0, 1e12, true, {"0", -1.0}, {"1k", -1.0}},
        {1.0, 1e12, true, {"-5", -1.0}, {"1", -1.0}},
        {1.0, 1e9, true, {"1", -1.0}, {"2000000k", -1.0}},
        {1.0, 1e9, true, {"1k", 1.0 / 3.0}, {"1000000", 2.0 / 3.0}},
        {1.0, 1e12, true, {"1", 0.0}, {"1000000000k", 1.0}},
        {0.0, 1.0, false, {"0", 0.0}, {"1", 1.0}},
        {-10.0, 10.0, false, {"-5", 0.25}, {"10", 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first.text) + ", " + c.second.text + " on " + std::to_string(c.min) + " to " +
                     std::to_string(c.max) + (c.isLog ? " (log)" : ""));
        RulerTree t(1.0);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.addView(t.find("ui"), "ui:min-max", "range",
                      {{"min", std::to_string(c.min)}, {"max", std::to_string(c.max)}, {"scale-power", "1"},
                          {"is-log", c.isLog ? "true" : "false"}}),
            "");
        for (const auto& [path, title] : {std::pair {"ui.channels.l", c.first.text}, std::pair {"ui.channels.r", c.second.text}}) {
            CObject* item = t.find(path);
            ASSERT_NE(item, nullptr) << path;
            ASSERT_EQ(takeText(item->setAttribute(CString("content"), CString(title), true)), "") << path;
        }
        CObject* list = t.find("ui.channels");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(takeText(list->runEvent(CString("update-values"))), "");
        CRuler* ruler = t.addRuler("titles", {{"min-max", "ui.range"}, {"is-labels-linear", "true"},
                                                 {"titles", "ui.channels"}, {"is-show-hairlines", "false"}});
        ASSERT_NE(ruler, nullptr);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        EXPECT_EQ(t.texts("ui.main.graph-box.titles"), (std::vector<std::string> {c.first.text, c.second.text}));
        const CRulerScale& s = ruler->scale;
        ASSERT_GT(s.pos0, 100.0);
        ASSERT_EQ(s.pos1, 0.0);
        ASSERT_EQ(s.labelCount(), 2);
        // The maximum stands at pos0, the minimum at pos1 = 0; the spread
        // puts the first title at the maximum end.
        const Title titles[] = {c.first, c.second};
        for (int32_t i = 0; i < 2; ++i) {
            const double expected = titles[i].t < 0.0 ? s.pos0 * (1.0 - i) : s.pos0 * titles[i].t;
            EXPECT_NEAR(s.label(i).position, expected, 1e-6) << titles[i].text;
        }
    }
}

// A label shifted billions of pixels away from its ruler, either way, or
// as long as billions of pixels, at scale 1 and at 4 (where the points are
// scaled on the way), or of a size that is not a number or below nothing:
// the ruler lays its labels out, measures their ink and the window its
// changed rectangle without leaving the int32 range (the behaviour
// checker's build stops where it would). A size set on a ruler and one a
// definition gives a ruler at load alike, and the latter keeps the stepping
// choice's distance to the size taken.
TEST(RulerPictures, LabelsShiftedFarOutAreLaidOutWithinRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale;
        const char* attr;
        double value;
    };
    const Case cases[] = {{1.0, "label-shift", 3e9}, {1.0, "label-shift", -3e9}, {4.0, "label-shift", 1e9},
        {4.0, "label-shift", -1e9}, {1.0, "label-shift", 1e300}, {1.0, "label-size", 1e10},
        {4.0, "label-size", 3e9}, {1.0, "label-size", 1e300}, {1.0, "label-size", nan},
        {1.0, "label-size", -1e10}, {4.0, "label-size", -3e9}};
    for (const Case& c : cases) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", c.value);
        const std::string text = number;
        SCOPED_TRACE(std::string(c.attr) + " " + text + " at scale " + std::to_string(c.scale));
        RulerTree t(c.scale);
        ASSERT_EQ(t.frame(), "");
        for (const char* ruler : {"ui.main.meter-box.db", "ui.main.graph-box.freq", "ui.main.meter-box.channels"}) {
            CObject* r = t.find(ruler);
            ASSERT_NE(r, nullptr) << ruler;
            // As a definition's text, or as a number set in code where no
            // text reads as it.
            ErrorChain* set = std::isnan(c.value) ? r->setAttrDouble(CString(c.attr), c.value, true)
                                                  : r->setAttribute(CString(c.attr), CString(text.c_str()), true);
            ASSERT_EQ(takeText(set), "") << ruler;
        }
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        RulerTree atLoad(c.scale);
        ASSERT_EQ(atLoad.frame(), "");
        CRuler* far = atLoad.addRuler("far", {{c.attr, text}});
        ASSERT_NE(far, nullptr);
        // The stepping's choice keeps its distance of 1.6 labels, of the
        // size the ruler takes.
        EXPECT_DOUBLE_EQ(far->scale.minLabelDistance, 1.6 * far->scale.labelSize);
        ASSERT_EQ(atLoad.frame(), "");
        ASSERT_EQ(atLoad.frame(), "");
    }
}

namespace {

// How far apart two pixel rectangles stand: the wider of the gaps between
// them across and down (negative where they overlap on both).
int32_t gapBetween(const IntRect& a, const IntRect& b)
{
    const int32_t across = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
    const int32_t down = std::max(b.y - (a.y + a.height), a.y - (b.y + b.height));
    return std::max(across, down);
}

} // namespace

// The fixture's labels stand among their rulers' hairlines (a label shift
// of 2 against hairlines reaching 11 pixels out). A hairline beside a
// label's text stops 3 pixels short of it at scale 1 (6 at scale 2), or is
// left out when the label leaves it no room; the others keep their lengths,
// and every hairline still starts at the ruled view.
TEST(RulerPictures, HairlinesStopShortOfTheLabelsBesideThem)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        RulerTree t(scale);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        const int32_t gap = int32_t(3.0 * scale);
        int32_t shortened = 0;
        for (const char* path : {"ui.main.meter-box.db", "ui.main.graph-box.freq", "ui.main.graph-box.gain"}) {
            SCOPED_TRACE(path);
            auto* ruler = t.get<CRuler>(path);
            auto* area = t.get<CRulerArea>((std::string(path) + ".label-area").c_str());
            ASSERT_TRUE(ruler && area);
            std::vector<IntRect> inks;
            for (const RulerLabelRecord* record : area->records)
                if (IntRect ink; !record->text.isEmpty() && record->inkRect(ink))
                    inks.push_back(ink);
            ASSERT_GE(inks.size(), 4u);
            // The lengths a hairline may have whole.
            std::vector<int32_t> whole;
            for (int32_t length : ruler->hairlineLengths)
                whole.push_back(int32_t(std::lround(length * scale)));
            std::vector<int32_t> drawnAt;
            for (const CRuler::DrawnHairline& line : ruler->hairlinesAsDrawn()) {
                drawnAt.push_back(line.along);
                const IntRect pixels {std::min(line.ax, line.bx), std::min(line.ay, line.by),
                    std::abs(line.bx - line.ax) + 1, std::abs(line.by - line.ay) + 1};
                const int32_t length = std::max(pixels.width, pixels.height);
                int32_t nearest = INT32_MAX;
                for (const IntRect& ink : inks) {
                    EXPECT_GE(gapBetween(pixels, ink), gap)
                        << "hairline at " << line.along << " and the label at " << ink.x << ", " << ink.y;
                    nearest = std::min(nearest, gapBetween(pixels, ink));
                }
                // Cut no shorter than the gap asks.
                if (std::find(whole.begin(), whole.end(), length) == whole.end()) {
                    ++shortened;
                    EXPECT_EQ(nearest, gap) << "hairline at " << line.along << " cut to " << length;
                }
            }
            // A hairline left out had a label beside it.
            int32_t leftOut = 0;
            for (const auto& level : ruler->rulerDrawMap)
                for (const RulerPoint& p : level) {
                    const int32_t along = ruler->isVertical ? p.y : p.x;
                    if (std::find(drawnAt.begin(), drawnAt.end(), along) != drawnAt.end())
                        continue;
                    ++leftOut;
                    bool beside = false;
                    for (const IntRect& ink : inks) {
                        const int32_t lo = ruler->isVertical ? ink.y : ink.x;
                        const int32_t hi = lo + (ruler->isVertical ? ink.height : ink.width);
                        beside = beside || (along >= lo - gap && along < hi + gap);
                    }
                    EXPECT_TRUE(beside) << "hairline at " << along << " left out";
                }
            EXPECT_GT(leftOut, 0);
            EXPECT_GT(drawnAt.size(), 0u);
        }
        EXPECT_GT(shortened, 0);
    }
}

namespace {

struct ReadoutRulerTree : ControlsTree {
    ReadoutRulerTree() : ControlsTree("RulerReadouts.xml")
    {
        EXPECT_EQ(loadError, "");
        color("Text", 214, 214, 214);
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(frame(), "");
        left = get<CRuler>("ui.main.box.left");
        maxed = get<CRuler>("ui.main.graph-box.maxed");
        EXPECT_TRUE(left && maxed);
    }
    CView* view(const char* path) { return get<CView>(path); }
    CRuler* left = nullptr;
    CRuler* maxed = nullptr;
};

} // namespace

TEST(RulerReadouts, LabelsAsReadoutsTakeTheLabelBoxes)
{
    ReadoutRulerTree t;
    ASSERT_NE(t.left, nullptr);
    const int32_t n = t.left->scale.labelCount();
    ASSERT_GE(n, 3);
    ASSERT_EQ(t.left->labelReadouts.count, n);
    const ViewRect total = t.view("ui.main.box.meter")->lastAreaRect;
    // The first label is the maximum's, "6" at the top: a box of ruler size
    // by label size, label shift plus ruler size left of the meter.
    CView* first = t.left->labelReadouts[0];
    EXPECT_EQ(first->getAttrString("title"), CString("6"));
    EXPECT_EQ(first->getAttrInt("element"), 0);
    EXPECT_EQ(first->getAttrString("tab-group"), CString("rulers"));
    EXPECT_EQ(first->opacity, 1.0);
    EXPECT_EQ(first->lastAreaRect.x, total.x - 22.0);
    EXPECT_EQ(first->lastAreaRect.y, total.y - 6.0);
    EXPECT_EQ(first->lastAreaRect.width, 20.0);
    EXPECT_EQ(first->lastAreaRect.height, 13.0);
    EXPECT_EQ(t.left->labelReadouts[1]->getAttrString("title"), CString("-60"));
    // Fewer labels: the readouts beyond them hide, none is made again.
    ASSERT_EQ(takeText(t.left->setAttribute(CString("ruler-stepping"), CString("20/30/60"), true)), "");
    ASSERT_EQ(t.frame(), "");
    const int32_t fewer = t.left->scale.labelCount();
    ASSERT_LT(fewer, n);
    EXPECT_EQ(t.left->labelReadouts.count, n);
    for (int32_t i = fewer; i < n; ++i)
        EXPECT_EQ(t.left->labelReadouts[i]->opacity, 0.0) << i;
}

TEST(RulerReadouts, MinAndMaxReadoutsShowWhileHoveredOrEdited)
{
    ReadoutRulerTree t;
    CView* maxReadout = t.view("ui.main.box.left.readout-max");
    CView* minReadout = t.view("ui.main.box.left.readout-min");
    ASSERT_TRUE(maxReadout && minReadout);
    EXPECT_EQ(maxReadout->opacity, 0.0);
    EXPECT_EQ(minReadout->opacity, 0.0);
    // Placed at the labels of the two ends.
    const ViewRect total = t.view("ui.main.box.meter")->lastAreaRect;
    EXPECT_EQ(maxReadout->lastAreaRect.x, total.x - 22.0);
    EXPECT_EQ(maxReadout->lastAreaRect.y, total.y - 6.0);
    EXPECT_EQ(minReadout->lastAreaRect.y, total.y + total.height - 1.0 - 6.0);

    // The mouse over the ruler shows both; leaving hides them.
    t.move("ui.main.box.left", 5, 40);
    ASSERT_EQ(t.frame(), "");
    EXPECT_TRUE(t.left->isHovered);
    EXPECT_EQ(maxReadout->opacity, 1.0);
    EXPECT_EQ(minReadout->opacity, 1.0);
    t.move("ui.main.box.meter", 20, 40);
    ASSERT_EQ(t.frame(), "");
    EXPECT_FALSE(t.left->isHovered);
    EXPECT_EQ(maxReadout->opacity, 0.0);

    // An edit box over a title keeps them shown until it closes.
    CView* title = t.view("ui.main.box.left.readout-min.readout");
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(takeText(title->notifyListeners(CString("editbox-shown"), false)), "");
    ASSERT_EQ(t.frame(), "");
    EXPECT_TRUE(t.left->isReadoutEditing);
    EXPECT_EQ(minReadout->opacity, 1.0);
    ASSERT_EQ(takeText(title->notifyListeners(CString("editbox-hidden"), false)), "");
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(minReadout->opacity, 0.0);
}

TEST(RulerReadouts, AMaxedRulerIsHoveredNearItsReadoutsOnItsTimer)
{
    ReadoutRulerTree t;
    CView* maxReadout = t.view("ui.main.graph-box.maxed.readout-max");
    ASSERT_NE(maxReadout, nullptr);
    // No thickness; the readout inside the view: one unit left, two down.
    EXPECT_EQ(t.maxed->lastAreaRect.width, 0.0);
    const ViewRect graph = t.view("ui.main.graph-box.graph")->lastAreaRect;
    EXPECT_EQ(maxReadout->lastAreaRect.x, graph.x + 2.0 - 1.0);
    EXPECT_EQ(maxReadout->lastAreaRect.y, graph.y - 6.0 + 2.0);
    EXPECT_EQ(maxReadout->lastAreaRect.width, 20.0 + 6.0);
    // The mouse within the threshold (4) of the readout, then beyond it.
    const ViewRect r = maxReadout->lastAreaRect;
    struct Case {
        double dx, dy;
        bool hovered;
    } cases[] = {{r.width + 3.0, 5.0, true}, {r.width + 5.0, 5.0, false}, {5.0, 5.0, true}};
    for (const Case& c : cases) {
        t.move("ui.main.graph-box.graph", r.x - graph.x + c.dx, r.y - graph.y + c.dy);
        ASSERT_EQ(t.frame(), "");
        ASSERT_EQ(t.frame(), "");
        EXPECT_EQ(t.maxed->isHovered, c.hovered) << c.dx;
        EXPECT_EQ(maxReadout->opacity, c.hovered ? 1.0 : 0.0) << c.dx;
    }
}

namespace {

struct HeldDrag : CHIDInfoUpdateHandler {
    void handleCursorMoved() override {}
};

} // namespace

TEST(RulerReadouts, TheHoverTimerPausesWhileTheWindowIsOffScreenOrADragRuns)
{
    // Each pause set and cleared again on the ruler's window.
    struct Case {
        const char* name;
        std::function<void(ReadoutRulerTree&, bool)> pause;
    };
    HeldDrag drag;
    const Case cases[] = {
        {"window not shown", [](ReadoutRulerTree& t, bool on) { t.main->isShown = !on; }},
        {"window closing", [](ReadoutRulerTree& t, bool on) { t.main->isClosing = on; }},
        {"drag in progress",
            [&drag](ReadoutRulerTree& t, bool on) {
                CHIDSnapshot* input = t.maxed->getHIDSnapshot();
                ASSERT_NE(input, nullptr);
                if (on)
                    input->addActiveDrag(&drag);
                else
                    input->removeActiveDrag(&drag);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadoutRulerTree t;
        ASSERT_NE(t.main, nullptr);
        CView* maxReadout = t.view("ui.main.graph-box.maxed.readout-max");
        ASSERT_NE(maxReadout, nullptr);
        const ViewRect graph = t.view("ui.main.graph-box.graph")->lastAreaRect;
        const ViewRect r = maxReadout->lastAreaRect;
        auto tick = [&t] { return takeText(t.maxed->runEvent(CString("hover-update-timer"))); };
        t.move("ui.main.graph-box.graph", r.x - graph.x + 5.0, r.y - graph.y + 5.0);
        ASSERT_EQ(tick(), "");
        ASSERT_TRUE(t.maxed->isHovered);
        // The mouse leaves while paused: the readouts stay as they were.
        t.move("ui.main.graph-box.graph", r.x - graph.x + r.width + 20.0, r.y - graph.y + 5.0);
        c.pause(t, true);
        ASSERT_EQ(tick(), "");
        EXPECT_TRUE(t.maxed->isHovered);
        // Resumed, the next tick sees where the mouse is.
        c.pause(t, false);
        ASSERT_EQ(tick(), "");
        EXPECT_FALSE(t.maxed->isHovered);
        ASSERT_EQ(t.frame(), "");
        EXPECT_EQ(maxReadout->opacity, 0.0);
    }
}
