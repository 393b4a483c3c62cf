// The window drag frame: a drag moves its window by the pointer's whole
// offset, whatever the number of moves; a press and release constrains; a
// window whose root view is not draggable never moves; a cancel or a move
// without the button ends the drag. The status line changes edges; the
// error window copies its message.
#include "ControlsTestSupport.h"

#include "Core/App/Clipboard.h"
#include "UI/Controls/Buttons/WinDrag.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct DragTree : ControlsTree {
    explicit DragTree(const char* tag = "test:tool-window") : ControlsTree("Buttons.xml")
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(addView(root(), tag, "tool", {}, &tool), "");
        renderer = rendererOf("ui.main.tool");
        EXPECT_EQ(frame(), "");
        toolFrame();
        clear();
    }
    // The tool window's own frame (moves find their views in its tiles);
    // its position is read again.
    void toolFrame()
    {
        if (renderer) {
            EXPECT_EQ(takeText(renderer->runEvent(CString("render-timer"))), "");
            EXPECT_EQ(takeText(renderer->updateActualPos(true)), "");
        }
        windows.pump();
    }
    double attr(const char* name) const { return renderer ? renderer->getAttrDouble(name) : -1; }
    void pressAt(double x, double y) { leftAt(renderer, platform::PointerInput::Action::kButton, x, y, true, true); }
    void releaseAt(double x, double y)
    {
        leftAt(renderer, platform::PointerInput::Action::kButton, x, y, false, false);
    }
    void moveTo(double x, double y, bool left = true)
    {
        leftAt(renderer, platform::PointerInput::Action::kMove, x, y, false, left);
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& entry : all())
            n += entry == what;
        return n;
    }
    CWinDrag* tool = nullptr;
    CWindowRenderer* renderer = nullptr;
};

} // namespace

TEST(WinDrag, ADragMovesTheWindowByThePointersWholeOffset)
{
    for (int moves : {1, 3, 7}) {
        DragTree t;
        ASSERT_NE(t.renderer, nullptr);
        ASSERT_DOUBLE_EQ(t.attr("actual-x"), 200);
        ASSERT_DOUBLE_EQ(t.attr("actual-y"), 100);
        double x = 0, y = 0;
        t.pointIn("ui.main.tool.inner", 10, 20, x, y);
        t.pressAt(x, y);
        for (int i = 1; i <= moves; ++i)
            t.moveTo(x + 30.0 * i / moves, y - 10.0 * i / moves);
        EXPECT_DOUBLE_EQ(t.attr("x"), 230) << moves;
        EXPECT_DOUBLE_EQ(t.attr("y"), 90) << moves;
        EXPECT_EQ(t.count("log record"), moves) << "the inner frame's mouse-move commands";
        t.releaseAt(x + 30, y - 10);
        EXPECT_FALSE(t.tool->findObject(CString(".inner")) == nullptr);
        EXPECT_DOUBLE_EQ(t.attr("x"), 230);
        EXPECT_DOUBLE_EQ(t.attr("y"), 90);
    }
}

TEST(WinDrag, TheReleaseKeepsTheWindowOnTheScreen)
{
    DragTree t;
    ASSERT_NE(t.renderer, nullptr);
    double x = 0, y = 0;
    t.pointIn("ui.main.tool.inner", 10, 20, x, y);
    // A press and release without a move leave a window on the screen where
    // it is.
    t.pressAt(x, y);
    t.releaseAt(x, y);
    t.toolFrame();
    EXPECT_DOUBLE_EQ(t.attr("actual-x"), 200);
    EXPECT_DOUBLE_EQ(t.attr("actual-y"), 100);
    // Dragged above the top of the screen, it comes back at the release.
    t.pressAt(x, y);
    for (int i = 1; i <= 15; ++i)
        t.moveTo(x, y - 10.0 * i);
    EXPECT_DOUBLE_EQ(t.attr("y"), -50);
    t.releaseAt(x, y - 150);
    // Where the window is asked to go.
    EXPECT_DOUBLE_EQ(t.attr("x"), 200);
    EXPECT_DOUBLE_EQ(t.attr("y"), 0);
}

TEST(WinDrag, AWindowThatIsNotDraggableNeverMoves)
{
    DragTree t("test:fixed-window");
    ASSERT_NE(t.renderer, nullptr);
    double x = 0, y = 0;
    t.pointIn("ui.main.tool.inner", 10, 20, x, y);
    t.pressAt(x, y);
    t.moveTo(x + 30, y - 10);
    t.releaseAt(x + 30, y - 10);
    EXPECT_DOUBLE_EQ(t.attr("actual-x"), 200);
    EXPECT_DOUBLE_EQ(t.attr("actual-y"), 100);
    EXPECT_EQ(t.count("log record"), 0) << "no mouse-move commands";
}

// The release can go elsewhere (another window took it, the host kept it):
// the frame no longer follows the pointer after a cancel or once a move
// comes without the button.
TEST(WinDrag, ACancelOrAMoveWithoutTheButtonEndsTheDrag)
{
    for (bool cancel : {true, false}) {
        DragTree t;
        ASSERT_NE(t.renderer, nullptr);
        double x = 0, y = 0;
        t.pointIn("ui.main.tool.inner", 10, 20, x, y);
        t.pressAt(x, y);
        t.moveTo(x + 5, y + 5);
        EXPECT_DOUBLE_EQ(t.attr("x"), 205);
        if (cancel) {
            EXPECT_EQ(takeText(t.tool->findObject(CString(".inner"))->runEvent(CString("mouse-cancel"))), "");
        } else {
            t.moveTo(x + 6, y + 6, /*left=*/false);
        }
        EXPECT_FALSE(dynamic_cast<CWinDrag*>(t.tool->findObject(CString(".inner")))->isDraggingWindow()) << cancel;
        t.moveTo(x + 40, y + 40);
        EXPECT_DOUBLE_EQ(t.attr("x"), 205) << cancel;
        EXPECT_DOUBLE_EQ(t.attr("y"), 105) << cancel;
    }
}

TEST(StatusLine, MovesToTheOtherEdgeOnEveryEntry)
{
    struct Case {
        const char* placement;
        const char* after;
    };
    const Case cases[] = {{"bottom", "top"}, {"top", "bottom"}, {"overlay", "bottom"}, {"left", "bottom"}};
    ControlsTree t("Buttons.xml");
    int n = 0;
    for (const Case& c : cases) {
        CView* line = nullptr;
        const std::string name = "line" + std::to_string(n++);
        ASSERT_EQ(t.addView(t.root(), "ui:status-line-controller", name.c_str(),
                      {{"placement", c.placement}, {"width", "100%"}, {"height", "14"}}, &line),
            "");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(takeText(line->runEvent(CString("mouse-enter"))), "");
        EXPECT_EQ(str(line->getAttrString("placement")), c.after) << c.placement;
        EXPECT_TRUE(line->isStateActive(CString("hover")) || !line->stateData) << c.placement;
    }
}

TEST(WinErrorMessage, CopiesItsMessageToTheClipboard)
{
    ControlsTree t("Buttons.xml");
    for (const char* message : {"Disk full.\nNothing was saved.", ""}) {
        CView* window = nullptr;
        ASSERT_EQ(t.addView(t.root(), "ui:win-error-message", "error", {}, &window), "");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(takeText(window->setAttribute(CString("title-message"), CString(message), true)), "");
        setClipboardText(CString("before"));
        EXPECT_EQ(takeText(window->runEvent(CString("copy-to-clipboard"))), "");
        CString text;
        getClipboardText(text);
        EXPECT_EQ(str(text), message);
        window->destroy();
    }
}
