// End to end over an instance, with input through the translator every
// back end shares: the slider in the product's look bound to a parameter of
// each channel group (dragged with and without Shift, reset by a double
// click, stepped by the wheel, Alt-dragged over two groups), every gesture
// one undo entry that the audio side undoes; a scrolled view with both bars
// (thumb drag, paging and the arrows' step repeat under the hand clock,
// the wheel). The
// window at scale 1 and 2, in the product's image sets, against its stored
// pixel hashes (written as PNG).
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/ScrollerBar.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Lists/ValueList.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

constexpr const char* kSlider = "ui.main.slider";

struct EndToEnd : ValueControlsTree {
    explicit EndToEnd(double scale = 1.0) : ValueControlsTree(scale)
    {
        color("CSSliderBar", 200, 200, 210);
        color("CSSliderBar_Hover", 240, 240, 250);
        color("CSSliderBarPit", 90, 110, 140);
        color("CSSliderBarPit_Hover", 90, 110, 140);
        color("Shadow", 0, 0, 0);
        color("Shadow_Hover", 0, 0, 0);
        color("ScrollerBar", 90, 90, 90);
        color("ScrollerBarEdge", 110, 110, 110);
        color("ScrollerBar_Hilite", 130, 130, 130);
        color("ScrollerBarEdge_Hilite", 150, 150, 150);
        slider = get<CSimpleSlider>(kSlider);
        EXPECT_EQ(frame(), "");
        entries = position();
    }
    // The thumb's centre in the slider's points.
    void thumb(double& x, double& y)
    {
        slider->thumbCentre(x, y);
        x /= slider->totalScale();
        y /= slider->totalScale();
    }
    // One drag of the thumb by dx points.
    void dragThumb(double dx, platform::Modifiers modifiers = {})
    {
        double x = 0.0, y = 0.0;
        thumb(x, y);
        press(kSlider, x, y, platform::kButtonLeft, 1, modifiers);
        move(kSlider, x + dx, y, modifiers);
        release(kSlider, x + dx, y, platform::kButtonLeft, modifiers);
        pump();
    }
    size_t position() const { return base && base->history ? size_t(base->history->position) : 0; }
    // The entries applied since the last look (an undone one is replaced).
    std::vector<std::string> newEntries()
    {
        pump();
        const std::vector<std::string> all = historyTitles();
        const size_t now = position();
        std::vector<std::string> out(all.begin() + std::min(entries, now), all.begin() + now);
        entries = now;
        return out;
    }
    void undoLast()
    {
        undo();
        pump();
        entries = position();
    }
    CSimpleSlider* slider = nullptr;
    size_t entries = 0;
};

} // namespace

TEST(ValueControlsEndToEnd, EverySliderGestureIsOneEntryTheAudioSideUndoes)
{
    EndToEnd t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.slider, nullptr);
    EXPECT_DOUBLE_EQ(t.slider->value, 0.5);
    struct Gesture {
        const char* what;
        std::function<void()> run;
        double expected;
    };
    const Gesture gestures[] = {
        {"drag", [&] { t.dragThumb(2); }, 0.7},
        {"fine drag", [&] { t.dragThumb(3, shiftHeld()); }, 0.7},
        {"wheel twice", [&] {
             t.wheel(kSlider, 1.0, 20, 15);
             t.wheel(kSlider, 1.0, 20, 15);
         },
            0.9},
    };
    for (const Gesture& g : gestures) {
        g.run();
        EXPECT_EQ(t.newEntries(), std::vector<std::string>({"Level change (1)"})) << g.what;
        EXPECT_NEAR(t.values("level")[0], g.expected, 1e-9) << g.what;
        EXPECT_NEAR(t.slider->value, g.expected, 1e-9) << g.what;
        t.undoLast();
        EXPECT_NEAR(t.values("level")[0], 0.5, 1e-9) << g.what;
        EXPECT_NEAR(t.slider->value, 0.5, 1e-9) << g.what;
    }

    // A double click on the thumb resets it.
    t.setNorm("level", 0, 0, 0.8);
    t.newEntries();
    ASSERT_EQ(t.frame(), "");
    double x = 0.0, y = 0.0;
    t.thumb(x, y);
    t.press(kSlider, x, y);
    t.release(kSlider, x, y);
    t.press(kSlider, x, y, platform::kButtonLeft, 2);
    t.release(kSlider, x, y);
    EXPECT_EQ(t.newEntries().size(), 1u);
    EXPECT_NEAR(t.norm("level", 0), 0.5, 1e-9);
    t.undoLast();
    EXPECT_NEAR(t.values("level")[0], 0.8, 1e-9);
}

TEST(ValueControlsEndToEnd, AnAltDragWritesEveryListedGroupAsOneEntry)
{
    EndToEnd t;
    t.setNorm("level", 0, 0, 0.2);
    t.setNorm("level", 1, 0, 0.5);
    t.newEntries();
    auto* groups = t.get<CValueList>("ui.main.slider.multichange-display.active-audio-groups");
    ASSERT_NE(groups, nullptr);
    CStringList items;
    strListAddCStr(items, "Main;1");
    strListAddCStr(items, "Side;2");
    ASSERT_EQ(takeText(groups->setValues(items)), "");
    ASSERT_EQ(t.frame(), "");
    t.dragThumb(1, altHeld());
    EXPECT_EQ(t.newEntries().size(), 1u);
    EXPECT_NEAR(t.values("level", 0)[0], 0.3, 1e-9);
    EXPECT_NEAR(t.values("level", 1)[0], 0.6, 1e-9);
    EXPECT_NEAR(t.norm("level", 2), 0.5, 1e-9) << "not listed";
    t.undoLast();
    EXPECT_NEAR(t.values("level", 0)[0], 0.2, 1e-9);
    EXPECT_NEAR(t.values("level", 1)[0], 0.5, 1e-9);
}

TEST(ValueControlsEndToEnd, BothBarsOfAScrolledViewDragPageStepAndWheel)
{
    EndToEnd t;
    auto* scroll = t.get<CView>("ui.main.scroll");
    auto* v = t.get<CScrollerBar>("ui.main.scroll.scroller-v.bar");
    auto* h = t.get<CScrollerBar>("ui.main.scroll.scroller-h.bar");
    ASSERT_TRUE(scroll && v && h);
    ASSERT_LT(v->ratio, 1.0);
    ASSERT_LT(h->ratio, 1.0);
    const char* vPath = "ui.main.scroll.scroller-v.bar";
    const double length = v->trackLength();
    // The thumb dragged down by 10 points.
    const double* body = v->partRects[CScrollerBar::kPartBody];
    const double grabY = body[1] + body[3] / 2;
    t.press(vPath, 10, grabY);
    EXPECT_EQ(v->dragPart, CScrollerBar::kPartBody);
    t.move(vPath, 10, grabY + 10);
    t.release(vPath, 10, grabY + 10);
    EXPECT_NEAR(v->offset, 10 / length, 1e-9);
    EXPECT_NEAR(scroll->getAttrDouble("offset-y"), v->offset, 1e-12);
    // A press below the thumb pages down and repeats until the thumb holds
    // the pointer.
    const double pageFrom = v->offset;
    t.press(vPath, 10, length - 4);
    EXPECT_NEAR(v->offset, std::min(1.0 - v->ratio, pageFrom + 0.9 * v->ratio), 1e-9);
    for (int i = 0; i < 100; ++i)
        t.step(0.01);
    t.release(vPath, 10, length - 4);
    EXPECT_LE(v->offset, (length - 4) / length);
    EXPECT_GE(v->offset + v->ratio, (length - 4) / length);
    // The wheel over the bar scrolls half a visible page back.
    const double before = v->offset;
    t.wheel(vPath, 1.0, 10, 20);
    EXPECT_LT(v->offset, before);
    EXPECT_NEAR(scroll->getAttrDouble("offset-y"), v->offset, 1e-12);
    // The horizontal bar's arrow: a tenth of a page at once, then the
    // repeat while it is held, nothing after its release.
    const char* next = "ui.main.scroll.scroller-h.button-next";
    t.press(next, 8, 8);
    const double first = h->offset;
    EXPECT_NEAR(first, 0.1 * h->ratio, 1e-9);
    EXPECT_TRUE(h->isRepeating);
    for (int i = 0; i < 30; ++i)
        t.step(0.01);
    t.release(next, 8, 8);
    EXPECT_FALSE(h->isRepeating);
    const double held = h->offset;
    EXPECT_GT(held, first);
    EXPECT_NEAR(scroll->getAttrDouble("offset-x"), held, 1e-12);
    for (int i = 0; i < 30; ++i)
        t.step(0.01);
    EXPECT_DOUBLE_EQ(h->offset, held);
    // The other arrow steps back.
    t.press("ui.main.scroll.scroller-h.button-prev", 8, 8);
    t.release("ui.main.scroll.scroller-h.button-prev", 8, 8);
    EXPECT_NEAR(h->offset, held - 0.1 * h->ratio, 1e-9);
}

TEST(ValueControlsEndToEnd, LooksAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "ValueControls-1.png", 6089436162352211656ull},
             Case {2.0, "ValueControls-2.png", 482636041083817997ull}}) {
        EndToEnd t(c.scale);
        t.setNorm("level", 0, 0, 0.3);
        auto* v = t.get<CScrollerBar>("ui.main.zoomed-v.bar");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(takeText(t.get<CView>("ui.main.zoomed")->setAttrDouble(CString("ratio-y"), 0.1, true)), "");
        ASSERT_EQ(takeText(v->updateFromScrolledView()), "");
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(600 * c.scale));
        daxtest::writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;
    }
}
