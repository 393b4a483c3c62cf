// The product's colour editor end to end at scale 1 and 2: pick "Border",
// drag on the square and the strip across several ticks, type a tone, undo
// from the audio side; at most one palette write (one undo entry) per tick,
// a view using the colour follows; every step's PNG and pixel hash.
#include "ColorEditorSupport.h"

#include "Audio/AudioInterfaceBase.h"
#include "support/RawParam.h"
#include "UI/Theme/DynamicPalette.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// One tick of the editor: the loop runs 0.07 s (the picker's timer is due)
// and the window draws a frame, which runs the interval timer.
std::string tick(ColorEditor& e)
{
    e.editor.pump(1);
    e.editor.clock.advance(0.02);
    std::string error = e.frame();
    e.editor.pump(2);
    return error;
}

dax::CAudioParam* paletteParam(ColorEditor& e)
{
    return e.product.wrapper->treeContext.paramCollector->getParam("plugin.modMain.uicolor-params.palette");
}

} // namespace

TEST(ColorEditorEndToEnd, DragTypeAndUndoFromTheAudioSide)
{
    for (const double scale : {1.0, 2.0}) {
        ColorEditor e(scale);
        ASSERT_EQ(e.error, "");
        ASSERT_GE(e.select("Border"), 0);
        CDynamicColor* border = e.color("Border");
        ASSERT_NE(border, nullptr);
        const std::string before = str(border->getAttrString("tone"));
        EXPECT_EQ(tick(e), "");
        // Every write of the palette comes back as one parameter update.
        auto* writes = ifacetest::countEvents(e.editor.root->findObject(CString("ui")), e.editor.palette,
            "palette-updated-from-param");
        CView* grad = e.part(".color-editor.grad-frame.grad");
        CView* spec = e.part(".color-editor.spec-frame.spec");

        // Three moves within one tick make one write; each later tick one more.
        e.press(grad, 200, 40);
        e.drag(grad, 210, 50);
        e.drag(grad, 220, 60);
        EXPECT_EQ(writes->count, 0) << "nothing reaches the palette before the tick";
        EXPECT_EQ(tick(e), "");
        // One write raises the same number of updates each time.
        const int perWrite = writes->count;
        EXPECT_GT(perWrite, 0);
        e.drag(grad, 230, 70);
        EXPECT_EQ(tick(e), "");
        EXPECT_EQ(writes->count, 2 * perWrite);
        EXPECT_EQ(tick(e), "");
        EXPECT_EQ(writes->count, 2 * perWrite) << "no edit, no write";
        e.release(grad, 230, 70);
        e.press(spec, 16, 100);
        e.drag(spec, 16, 120);
        EXPECT_EQ(tick(e), "");
        e.release(spec, 16, 120);
        EXPECT_EQ(writes->count, 3 * perWrite);
        const std::vector<uint8_t> draggedData = rawParamBytes(paletteParam(e));
        const std::string dragged = str(border->getAttrString("tone"));
        EXPECT_NE(dragged, before);
        EXPECT_EQ(e.tone(), dragged);
        writePng(e.surface(), (std::string("ColorEditor-drag-") + std::to_string(int(scale)) + ".png").c_str());
        const uint64_t draggedHash = e.surface().hashRGB();
        EXPECT_EQ(draggedHash, scale == 1.0 ? 7346034069255706983ull : 12257984360885391866ull);
        const CColor* draggedRamp = e.editor.palette->findColor(CString("Border"), 0.0);
        ASSERT_NE(draggedRamp, nullptr);
        ASSERT_NE(draggedRamp->table, nullptr);
        const int draggedBlue = draggedRamp->table[4 * 128 + 2];

        // The tone typed into the readout goes to the colour at once.
        CView* readout = e.readout();
        ASSERT_NE(readout, nullptr);
        e.press(readout, 10, 8);
        e.release(readout, 10, 8);
        e.key(platform::kKeySelectAll, false, false);
        for (const char c : std::string("3f3e2b"))
            e.key(c, false, false);
        e.key(platform::kKeyEnter, false, false);
        EXPECT_EQ(tick(e), "");
        EXPECT_EQ(str(border->getAttrString("tone")), "3f3e2b");
        EXPECT_NEAR(e.picker->hsvSaturation, 0.317460, 1e-6);
        EXPECT_NEAR(e.picker->hsvValue, 0.247059, 1e-6);
        // The colour's ramp (what every view using it draws) follows.
        CColor* ramp = e.editor.palette->findColor(CString("Border"), 0.0);
        ASSERT_NE(ramp, nullptr);
        ASSERT_NE(ramp->table, nullptr);
        EXPECT_NE(ramp->table[4 * 128 + 2], draggedBlue) << "a blue tone became a dark olive one";
        writePng(e.surface(), (std::string("ColorEditor-typed-") + std::to_string(int(scale)) + ".png").c_str());
        const uint64_t typedHash = e.surface().hashRGB();
        EXPECT_EQ(typedHash, scale == 1.0 ? 3711365521201278153ull : 7732252317280963536ull);
        EXPECT_NE(typedHash, draggedHash) << "the square, the strip and the fill follow the typed tone";

        // The audio side going back to the dragged palette (as its undo, a
        // preset or another instance would) brings colour and markers back.
        const double s = e.picker->hsvSaturation;
        setRawParamBytes(paletteParam(e), draggedData);
        e.editor.pump(4);
        EXPECT_EQ(tick(e), "");
        EXPECT_EQ(str(border->getAttrString("tone")), dragged);
        EXPECT_EQ(e.tone(), dragged);
        EXPECT_NE(e.picker->hsvSaturation, s);
        EXPECT_NE(e.surface().hashRGB(), typedHash);
        writePng(e.surface(), (std::string("ColorEditor-undone-") + std::to_string(int(scale)) + ".png").c_str());
        // At scale 1 the markers found again from the tone text land on the
        // pixels the drag left them on (the picture differs from the dragged
        // one only in the status line, which now shows the hint of the view
        // the pointer was over last); at scale 2 the square's marker moves by
        // one pixel (the tone keeps 8 bits a channel).
        EXPECT_EQ(e.surface().hashRGB(), scale == 1.0 ? 22941776302872476ull : 17633772470401460591ull);
        EXPECT_NE(e.surface().hashRGB(), typedHash);
    }
}

TEST(ColorEditorEndToEnd, ClosingMidDragLeavesNothingBehind)
{
    ColorEditor e;
    ASSERT_EQ(e.error, "");
    ASSERT_GE(e.select("Panel"), 0);
    CView* grad = e.part(".color-editor.grad-frame.grad");
    e.press(grad, 50, 50);
    e.drag(grad, 60, 60);
    EXPECT_TRUE(e.picker->isDraggingGrad);
    CObject* window = e.get<CObject>("ui.uicolor-editor");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(takeText(window->runEvent(CString("close-window"))), "");
    e.editor.pump(4);
    EXPECT_EQ(e.get<CColorPicker>("ui.uicolor-editor.color-picker"), nullptr);
    EXPECT_EQ(e.editor.frame(), "");
}

TEST(ColorEditorEndToEnd, ANewToneTextReplacesTheOldOne)
{
    ColorEditor retitled, fresh;
    ASSERT_EQ(retitled.error + fresh.error, "");
    for (ColorEditor* e : {&retitled, &fresh}) {
        ASSERT_GE(e->select("Border"), 0);
        EXPECT_EQ(tick(*e), "");
    }
    for (const char* title : {"a0b1c2", "d3e4f5", "777777", "3f3e2b"}) {
        EXPECT_EQ(takeText(retitled.readout()->setAttribute(CString("title"), CString(title), true)), "");
        EXPECT_EQ(tick(retitled), "");
    }
    EXPECT_EQ(takeText(fresh.readout()->setAttribute(CString("title"), CString("3f3e2b"), true)), "");
    EXPECT_EQ(tick(fresh), "");
    writePng(retitled.surface(), "ColorEditor-retitled-1.png");
    writePng(fresh.surface(), "ColorEditor-fresh-1.png");
    EXPECT_EQ(retitled.surface().hashRGB(), fresh.surface().hashRGB());
}

// The colour list is longer than its frame: the wheel over it and its bar
// reach the last colour and come back to the first.
TEST(ColorEditorEndToEnd, TheWheelAndTheBarReachEveryColour)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ColorEditor e(scale);
        ASSERT_EQ(e.error, "");
        auto* list = e.part<CTextView>(".color-selector.list");
        ASSERT_NE(list, nullptr);
        CView* bar = e.part(".color-selector.list.scroller-v.bar");
        ASSERT_NE(bar, nullptr) << "the list has its vertical bar";
        EXPECT_EQ(tick(e), "");
        auto offset = [&] { return list->area->cell(kCellOffsetY); };
        const double ratio = list->area->cell(kCellRatioY);
        EXPECT_LT(ratio, 0.5) << "99 items do not fit";
        EXPECT_NEAR(offset(), 0.0, 1e-9);
        // One notch towards the user moves the list up by a few lines.
        e.wheel(list, 50, 100, -1.0);
        EXPECT_EQ(tick(e), "");
        const double one = offset();
        EXPECT_GT(one, 0.0);
        EXPECT_LT(one, ratio);
        for (int i = 0; i < 100; ++i)
            e.wheel(list, 50, 100, -1.0);
        EXPECT_EQ(tick(e), "");
        EXPECT_NEAR(offset() + ratio, 1.0, 1e-6) << "the last colour is shown";
        writePng(e.surface(), (std::string("ColorEditor-scrolled-") + std::to_string(int(scale)) + ".png").c_str());
        EXPECT_EQ(e.surface().hashRGB(), scale == 1.0 ? 3468461784243468868ull : 10736817240021512744ull);
        for (int i = 0; i < 100; ++i)
            e.wheel(list, 50, 100, 1.0);
        EXPECT_EQ(tick(e), "");
        EXPECT_NEAR(offset(), 0.0, 1e-9);
        // The bar's thumb dragged to the bottom shows the end too.
        const double height = bar->area->areaRect.height / bar->area->scale();
        e.press(bar, 6, 10);
        e.drag(bar, 6, 10 + height / 2);
        e.drag(bar, 6, 10 + height);
        e.release(bar, 6, 10 + height);
        EXPECT_EQ(tick(e), "");
        EXPECT_NEAR(offset() + ratio, 1.0, 1e-6);
    }
}
