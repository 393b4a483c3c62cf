// End to end over an instance, with input through the translator every
// back end shares: three ganged knobs of the product's look, each bound to a
// parameter of each channel group. Drags with and without Shift, a double
// click, wheel steps, a Ctrl-ganged drag, an Alt drag over two groups and a
// typed adjustment are each one undo entry that the audio side undoes and
// the knobs show again; hovering shows the labels and the glow. Three knobs
// at 0, 0.5 and 1 with their zero marks, one glowing, at scale 1 and 2,
// against stored pixel hashes (written as PNG).
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Values/KnobLabels.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace dax;
using namespace daxtest;

namespace {

struct EndToEnd : ValueControlsTree {
    explicit EndToEnd(double scale = 1.0) : ValueControlsTree(scale, "Knobs.xml")
    {
        color("Knob", 90, 92, 96);
        color("KnobIndicator", 235, 235, 235);
        color("KnobHoverGlow", 255, 255, 255, 0.8);
        color("KnobPointer", 232, 232, 232);
        color("RulerLabelText", 150, 150, 150);
        color("Custom1", 255, 128, 0);
        color("KnobLabels", 40, 44, 52);
        color("Text", 220, 220, 220);
        color("Button", 70, 70, 70);
        k1 = get<CKnob>(kK1);
        k2 = get<CKnob>("ui.main.k2.knob-base");
        k3 = get<CKnob>("ui.main.k3.knob-base");
        EXPECT_EQ(frame(), "");
        entries = position();
    }
    static constexpr const char* kK1 = "ui.main.k1.knob-base";
    // One vertical drag on k1 by dy points (negative: up).
    void drag(double dy, platform::Modifiers modifiers = {})
    {
        press(kK1, 44, 36, platform::kButtonLeft, 1, modifiers);
        move(kK1, 44, 36 + dy / 2, modifiers);
        move(kK1, 44, 36 + dy, modifiers);
        release(kK1, 44, 36 + dy, platform::kButtonLeft, modifiers);
        pump();
    }
    size_t position() const { return base && base->history ? size_t(base->history->position) : 0; }
    // The entries applied since the last look.
    size_t newEntries()
    {
        pump();
        const size_t now = position();
        const size_t count = now - std::min(entries, now);
        entries = now;
        return count;
    }
    void undoLast()
    {
        undo();
        pump();
        entries = position();
    }
    CKnob *k1 = nullptr, *k2 = nullptr, *k3 = nullptr;
    size_t entries = 0;
};

} // namespace

TEST(KnobEndToEnd, EveryKnobGestureIsOneEntryTheAudioSideUndoes)
{
    EndToEnd t;
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.loadError, "");
    ASSERT_TRUE(t.k1 && t.k2 && t.k3);
    t.setNorm("eq-gain", 0, 0, 0.5);
    t.setNorm("bipolar", 0, 0, 0.5);
    t.newEntries();
    struct Gesture {
        const char* what;
        std::function<void()> run;
        bool ganged;
    };
    double plain = 0.0;
    const Gesture gestures[] = {
        {"drag", [&] { t.drag(-2); }, false},
        {"fine drag", [&] { t.drag(-2, shiftHeld()); }, false},
        {"wheel twice", [&] {
             t.wheel(EndToEnd::kK1, 1.0, 44, 36);
             t.wheel(EndToEnd::kK1, 1.0, 44, 36);
         },
            false},
        {"ctrl drag", [&] {
             platform::Modifiers ctrl;
             ctrl.isCtrl = true;
             t.drag(-2, ctrl);
         },
            true},
        {"typed", [&] {
             CAttrMap args;
             attrMapFindOrInsertCStr(args, "delta").setText(CString("0,25"));
             ASSERT_EQ(takeText(t.k1->runEventWithArgs(CString("adjust-value"), args)), "");
         },
            false},
    };
    for (const Gesture& g : gestures) {
        g.run();
        EXPECT_EQ(t.newEntries(), 1u) << g.what;
        const double now = t.values("level")[0];
        EXPECT_NE(now, 0.5) << g.what;
        EXPECT_NEAR(t.k1->value, now, 1e-9) << g.what;
        EXPECT_EQ(t.values("eq-gain")[0] != 0.5, g.ganged) << g.what;
        EXPECT_EQ(t.values("bipolar")[0] != 0.0, g.ganged) << g.what;
        if (g.ganged) {
            EXPECT_NEAR(t.values("eq-gain")[0] - 0.5, now - 0.5, 1e-9) << g.what;
        }
        const std::string what = g.what;
        if (what == "drag")
            plain = now - 0.5;
        if (what == "fine drag") {
            EXPECT_LT(std::fabs(now - 0.5), std::fabs(plain)) << g.what;
        }
        if (what == "typed") {
            EXPECT_NEAR(now, 0.25, 1e-9);
        }
        t.undoLast();
        EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9) << g.what;
        EXPECT_NEAR(t.k1->value, 0.5, 1e-9) << g.what;
        EXPECT_NEAR(t.values("eq-gain")[0], 0.5, 1e-9) << g.what;
        EXPECT_NEAR(t.k2->value, 0.5, 1e-9) << g.what;
        EXPECT_NEAR(t.values("bipolar")[0], 0.0, 1e-9) << g.what;
    }

    // A double click resets, as one entry.
    t.setNorm("level", 0, 0, 0.8);
    t.newEntries();
    t.press(EndToEnd::kK1, 44, 36);
    t.release(EndToEnd::kK1, 44, 36);
    t.press(EndToEnd::kK1, 44, 36, platform::kButtonLeft, 2);
    t.release(EndToEnd::kK1, 44, 36);
    EXPECT_EQ(t.newEntries(), 1u);
    EXPECT_NEAR(t.norm("level", 0), 0.5, 1e-9);
    t.undoLast();
    EXPECT_NEAR(t.values("level")[0], 0.8, 1e-9);
    EXPECT_NEAR(t.k1->value, 0.8, 1e-9);
}

// k1's controller delays its writes to 15 a second (as the product's knob
// controllers do): a Ctrl-drag moves the ganged k2 by what k1 writes, tick
// by tick and at the release, within the gesture's one entry.
TEST(KnobEndToEnd, AGangedKnobFollowsWhatADelayingMasterWrites)
{
    EndToEnd t;
    ASSERT_TRUE(t.k1 && t.k1->controller);
    ASSERT_EQ(takeText(t.k1->controller->setAttribute(CString("update-fps"), CString("15"), true)), "");
    ASSERT_NE(t.k1->controller->updateTimer, nullptr);
    t.setNorm("level", 0, 0, 0.5);
    t.setNorm("eq-gain", 0, 0, 0.5);
    t.newEntries();
    platform::Modifiers ctrl;
    ctrl.isCtrl = true;
    t.press(EndToEnd::kK1, 44, 36, platform::kButtonLeft, 1, ctrl);
    for (int i = 1; i <= 3; ++i) {
        t.move(EndToEnd::kK1, 44, 36 - i, ctrl);
        // The controller's timer writes what the move asked for.
        t.pump(1);
        const double moved = t.values("level")[0] - 0.5;
        EXPECT_NE(moved, 0.0) << i;
        EXPECT_NEAR(t.values("eq-gain")[0] - 0.5, moved, 1e-9) << "during the drag, move " << i;
    }
    // The last move is written as the gesture ends, before any tick.
    t.move(EndToEnd::kK1, 44, 32, ctrl);
    t.release(EndToEnd::kK1, 44, 32, platform::kButtonLeft, ctrl);
    t.pump();
    const double moved = t.values("level")[0] - 0.5;
    EXPECT_GT(std::fabs(moved), 0.0);
    EXPECT_NEAR(t.values("eq-gain")[0] - 0.5, moved, 1e-9) << "after the release";
    EXPECT_NEAR(t.k2->value, t.values("eq-gain")[0], 1e-9);
    EXPECT_EQ(t.newEntries(), 1u);
    t.undoLast();
    EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9);
    EXPECT_NEAR(t.values("eq-gain")[0], 0.5, 1e-9);
}

TEST(KnobEndToEnd, AnAltDragWritesEveryListedGroupAsOneEntry)
{
    EndToEnd t;
    t.setNorm("level", 0, 0, 0.2);
    t.setNorm("level", 1, 0, 0.5);
    t.newEntries();
    auto* groups = t.get<CValueList>("ui.main.k1.knob-base.multichange-display.active-audio-groups");
    ASSERT_NE(groups, nullptr);
    CStringList items;
    strListAddCStr(items, "Main;1");
    strListAddCStr(items, "Side;2");
    ASSERT_EQ(takeText(groups->setValues(items)), "");
    ASSERT_EQ(t.frame(), "");
    t.drag(-2, altHeld());
    EXPECT_EQ(t.newEntries(), 1u);
    const double d = t.values("level", 0)[0] - 0.2;
    EXPECT_GT(d, 0.0);
    EXPECT_NEAR(t.values("level", 1)[0], 0.5 + d, 1e-9);
    EXPECT_NEAR(t.norm("level", 2), 0.5, 1e-9) << "not listed";
    t.undoLast();
    EXPECT_NEAR(t.values("level", 0)[0], 0.2, 1e-9);
    EXPECT_NEAR(t.values("level", 1)[0], 0.5, 1e-9);
}

TEST(KnobEndToEnd, HoveringShowsTheLabelsAndTheGlow)
{
    EndToEnd t;
    t.move(EndToEnd::kK1, 44, 36);
    for (int i = 0; i < 8; ++i) {
        t.step(0.025);
        ASSERT_EQ(t.frame(), "");
    }
    EXPECT_DOUBLE_EQ(t.k1->glowLevel, 1.0);
    ASSERT_NE(t.k1->labelsView, nullptr);
    EXPECT_EQ(t.k1->labelsView->labelViews.count, 7);
    EXPECT_TRUE(t.k1->labelsView->isEffectivelyShown());
    CCaption* first = t.k1->labelsView->labelViews[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(str(first->getAttrString("title")), "0.0");
    EXPECT_GT(first->area->areaRect.width, 0.0);
    EXPECT_TRUE(first->isEffectivelyShown());
    EXPECT_NEAR(t.k1->labelsView->effectiveOpacity, 1.0, 1e-9);
    // The labels view takes its backdrop's size, centred on the knob, and
    // holds its captions.
    const ViewRect& l = t.k1->labelsView->area->areaRect;
    const ViewRect& k = t.k1->area->areaRect;
    EXPECT_DOUBLE_EQ(l.width, 110.0);
    EXPECT_NEAR(l.x + l.width / 2, k.x + k.width / 2, 0.5);
    EXPECT_NEAR(l.y + l.height / 2, k.y + k.height / 2, 0.5);
    EXPECT_GT(first->lastClipRect.width, 0.0);
}

TEST(KnobEndToEnd, LooksAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "Knobs-1.png", 5632465516145021673ull},
             Case {2.0, "Knobs-2.png", 18306367468224548291ull}}) {
        EndToEnd t(c.scale);
        // The trim knobs stand at 0, 0.5 and 1, each with its zero mark; the
        // middle one glows (its labels shown).
        t.move("ui.main.t1.knob-base", 44, 36);
        for (int i = 0; i < 10; ++i) {
            t.step(0.025);
            ASSERT_EQ(t.frame(), "");
        }
        auto* middle = t.get<CKnob>("ui.main.t1.knob-base");
        ASSERT_NE(middle, nullptr);
        EXPECT_DOUBLE_EQ(middle->glowLevel, 1.0);
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(600 * c.scale));
        daxtest::writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;
    }
}
