// The simple slider: its thumb's place and hit box, drags at twice the
// controller's speed with the cursor put back on the grab point, the reset
// by double click, the wheel, the multi-change display on Alt (not for a
// parameter every group shares), and no input without its controller.
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// Serves both as the lookup path for get() and as the target that press(), move(), release() and
// wheel() take.
constexpr const char* kPlain = "ui.main.plain";
constexpr const char* kSlider = "ui.main.slider";

// Renders one frame on construction, so a test finds the thumb already placed. Every test here
// uses the default scale of 1.0.
struct SliderTree : ValueControlsTree {
    explicit SliderTree(double scale = 1.0) : ValueControlsTree(scale)
    {
        plain = get<CSimpleSlider>(kPlain);
        slider = get<CSimpleSlider>(kSlider);
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(frame(), "");
    }
    // The thumb's centre in the slider's points.
    static double centreX(CSimpleSlider* s)
    {
        double x = 0.0, y = 0.0;
        s->thumbCentre(x, y);
        // thumbCentre() gives scaled coordinates; press() and move() are fed points, hence the
        // division.
        return x / s->totalScale();
    }
    CSimpleSlider* plain = nullptr;
    CSimpleSlider* slider = nullptr;
};

} // namespace

TEST(SimpleSlider, TheThumbTravelsTheLengthLessItsOwn)
{
    SliderTree t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.plain, nullptr);
    // 200 wide, a 20-point thumb at 0.5: travel 180, centre at base + 100.
    EXPECT_DOUBLE_EQ(t.plain->value, 0.5);
    EXPECT_DOUBLE_EQ(t.plain->travel, 180.0);
    // Half the thumb plus the value's share of the travel: 10 + 0.5 * 180 = 100.
    EXPECT_EQ(t.plain->thumbPos[0] - t.plain->base[0], 100);
    EXPECT_EQ(t.plain->thumbPos[1] - t.plain->base[1], 6);
    EXPECT_DOUBLE_EQ(t.plain->getAttrDouble("compact-width"), 20.0);
    EXPECT_DOUBLE_EQ(t.plain->getAttrDouble("compact-height"), 12.0);
    // 80 % of the thumb hits.
    double cx = 0.0, cy = 0.0;
    t.plain->thumbCentre(cx, cy);
    EXPECT_TRUE(t.plain->hitsThumb(cx + 0.4 * 20, cy));
    // The hit box reaches 8 points sideways and 4.8 up and down from the centre. This is its
    // corner, so the area is a rectangle; 9 or 5.4 points away misses, though the thumb itself
    // extends to 10 and 6.
    EXPECT_TRUE(t.plain->hitsThumb(cx - 0.4 * 20, cy + 0.4 * 12));
    EXPECT_FALSE(t.plain->hitsThumb(cx + 0.45 * 20, cy));
    EXPECT_FALSE(t.plain->hitsThumb(cx, cy - 0.45 * 12));

    // A value equal to the shown one within the tolerance changes nothing.
    t.plain->isFullyDirty = false;
    auto* p = t.get<CUIParam>("ui.main.plain.ui-param");
    ASSERT_NE(p, nullptr);
    // The flag was cleared just above and the parameter still holds 0.5, so only this call could
    // set it again.
    ASSERT_EQ(takeText(t.plain->onUIParamChange(p, 0, 1)), "");
    EXPECT_FALSE(t.plain->isFullyDirty);
    t.setNorm("shared-level", 0, 0, 1.0);
    EXPECT_DOUBLE_EQ(t.plain->value, 1.0);
    EXPECT_EQ(t.frame(), "");
    // At the top value the centre is 10 + 180 = 190, which puts the thumb's right edge exactly at
    // 200.
    EXPECT_EQ(t.plain->thumbPos[0] - t.plain->base[0], 190);
}

TEST(SimpleSlider, ADragMovesTwiceTheControllersValuePerPointAndReturnsTheCursor)
{
    SliderTree t;
    CUIParamController* k = t.plain->controller;
    k->sensitivity = 3.0; // not the slider's business
    // A press beside the thumb does nothing.
    t.press(kPlain, 100 + 0.45 * 20, 6);
    EXPECT_FALSE(k->isDragging());
    t.release(kPlain, 100 + 0.45 * 20, 6);

    // Grabs the thumb 3 points right of its centre at 100; this offset must survive the drag.
    t.press(kPlain, 103, 8);
    ASSERT_TRUE(k->isDragging());
    EXPECT_DOUBLE_EQ(k->drag.dragFactor, 2.0 * 0.05);
    t.move(kPlain, 105, 8);
    // Two points at 0.1 each: 0.5 + 0.2 = 0.7. The off-centre press itself adds nothing.
    EXPECT_NEAR(t.plain->value, 0.7, 1e-9);
    t.move(kPlain, 106, 8, shiftHeld()); // a point at 2/3
    EXPECT_NEAR(t.plain->value, 0.7 + 0.1 * 2.0 / 3.0, 1e-9);
    t.release(kPlain, 106, 8);
    EXPECT_FALSE(k->isDragging());
    // The cursor stands on the spot of the thumb it grabbed.
    double x = 0.0, y = 0.0;
    // The value is now about 0.767, so the thumb's centre is near 10 + 138 = 148 and the cursor
    // belongs near 151, not at 106 where the mouse was released. The tolerance of 0.51 allows for
    // rounding to a whole pixel.
    t.pointIn(kPlain, SliderTree::centreX(t.plain) + 3, 8, x, y);
    EXPECT_NEAR(t.input.state.x, x, 0.51);
    EXPECT_NEAR(t.input.state.y, y, 0.51);
    EXPECT_NEAR(SliderTree::centreX(t.plain), 10 + (0.7 + 0.1 * 2.0 / 3.0) * 180, 0.51);
}

TEST(SimpleSlider, DoubleClickResetsAndTheWheelSteps)
{
    SliderTree t;
    t.setNorm("shared-level", 0, 0, 0.8);
    // The frame moves the thumb to 0.8 before its centre is read; a press at the old place would
    // miss it.
    ASSERT_EQ(t.frame(), "");
    const double cx = SliderTree::centreX(t.plain);
    t.press(kPlain, cx, 6);
    t.release(kPlain, cx, 6);
    // The last argument is the click count. The second press resets the value instead of starting
    // another drag.
    t.press(kPlain, cx, 6, platform::kButtonLeft, 2);
    EXPECT_FALSE(t.plain->controller->isDragging());
    t.release(kPlain, cx, 6);
    t.pump();
    EXPECT_DOUBLE_EQ(t.plain->value, 0.5);
    // The parameter itself must take the reset, not just the slider's copy.
    EXPECT_DOUBLE_EQ(t.values("shared-level")[0], 0.5);
    // The pointer is at 50 while the thumb is back at 100, so the wheel works away from the thumb.
    // One step adds 0.2.
    t.wheel(kPlain, 1.0, 50, 6);
    EXPECT_NEAR(t.plain->value, 0.7, 1e-9);
}

TEST(SimpleSlider, AltLinksTheGroupsOfAPerGroupParameterOnly)
{
    SliderTree t;
    auto* shared = t.get<CMultiChangeDisplay>("ui.main.plain.multichange-display");
    auto* display = t.get<CMultiChangeDisplay>("ui.main.slider.multichange-display");
    // Both displays exist, so the different outcomes below come from the parameters and not from a
    // missing child.
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(display, nullptr);
    const double cx = SliderTree::centreX(t.plain);
    t.press(kPlain, cx, 6, platform::kButtonLeft, 1, altHeld());
    // Alt does not block the drag of a shared parameter; it only links nothing.
    EXPECT_TRUE(t.plain->controller->isDragging());
    EXPECT_FALSE(shared->isShown());
    EXPECT_FALSE(t.plain->controller->linkedGroupsEnabled);
    t.release(kPlain, cx, 6);

    ASSERT_NE(t.slider, nullptr);
    double sx = 0.0, sy = 0.0;
    t.slider->thumbCentre(sx, sy);
    t.press(kSlider, sx, sy, platform::kButtonLeft, 1, altHeld());
    ASSERT_TRUE(t.slider->controller->isDragging());
    EXPECT_TRUE(display->isShown());
    EXPECT_TRUE(t.slider->controller->linkedGroupsEnabled);
    t.release(kSlider, sx, sy);
    EXPECT_FALSE(display->isShown());
    EXPECT_FALSE(t.slider->controller->linkedGroupsEnabled);
}

TEST(SimpleSlider, WithoutItsControllerTheSliderIgnoresInput)
{
    SliderTree t;
    // Kept to check afterwards that no drag began, and to put the controller back before the tree
    // is destroyed.
    CUIParamController* k = t.plain->controller;
    t.plain->controller = nullptr;
    const double cx = SliderTree::centreX(t.plain);
    // Right on the thumb, where the press would start a drag if the controller were set.
    t.press(kPlain, cx, 6);
    t.move(kPlain, cx + 5, 6);
    t.release(kPlain, cx + 5, 6);
    t.wheel(kPlain, 1.0, 50, 6);
    EXPECT_FALSE(k->isDragging());
    EXPECT_DOUBLE_EQ(t.plain->value, 0.5);
    t.plain->controller = k;
}

TEST(SimpleSlider, AHiddenShadowIsNeitherPreparedNorDrawn)
{
    SliderTree t;
    ASSERT_NE(t.slider, nullptr);
    // Without this check, the zero count at the end could also mean that the shadow never had
    // anything prepared.
    EXPECT_GT(t.slider->prepared[CSimpleSlider::kShadow].count, 0);
    ASSERT_EQ(takeText(t.slider->setAttribute(CString("ui-style-shadow-hidden"), CString("true"), true)), "");
    EXPECT_TRUE(t.slider->shadowHidden);
    // The prepared shadow is dropped when the next frame is rendered, so the count is read only
    // after it.
    ASSERT_EQ(t.frame(), "");
    EXPECT_EQ(t.slider->prepared[CSimpleSlider::kShadow].count, 0);
}
