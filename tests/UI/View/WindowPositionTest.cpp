// Window positions kept by real window renderers on the headless window back
// end: a place the desktop gave a window is where it stays, a popup opens
// from where its window is now, a popup that grows flips above its opener,
// windows centred on or aligned to their opener follow their layout, and a
// stored position is found again at a new scale.
#include "ViewRenderSupport.h"

#include "Core/App/AppData.h"
#include "Platform/WindowInput.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;
using platform::PointRect;

namespace {

const char kStoredKey[] = "winpos-plugin-settings";

// No position of "settings" is stored while a test runs, nor after it.
struct NoStoredPosition {
    NoStoredPosition() { clear(); }
    ~NoStoredPosition() { clear(); }
    static void clear() { saveAppDataString(appDataLocal(), CString(kStoredKey), CString(), nullptr); }
};

struct PositionTree : NoStoredPosition, RenderTree {
    explicit PositionTree(void* hostWindow = nullptr) : RenderTree("WindowPosition.xml", 1.0, hostWindow) { }

    CWindowRenderer* rendererOf(const char* rootPath)
    {
        CObject* root = find(rootPath);
        return root ? dynamic_cast<CWindowRenderer*>(root->findObject(".window-renderer")) : nullptr;
    }
    platform::HeadlessWindow* window(const char* rootPath) { return windowOf(rendererOf(rootPath)); }
    PointRect content(const char* rootPath)
    {
        platform::HeadlessWindow* w = window(rootPath);
        return w ? w->contentRect() : PointRect {-1, -1, -1, -1};
    }
    // One render tick of a window, then the desktop's paints.
    std::string tick(const char* rootPath)
    {
        CWindowRenderer* r = rendererOf(rootPath);
        const std::string error = r ? takeText(r->runEvent(CString("render-timer"))) : "no window";
        windows.pump();
        return error;
    }
    std::string set(const char* path, const char* name, const char* value)
    {
        return takeText(find(path)->setAttribute(CString(name), CString(value), true));
    }
    // The window opener's popup "test:menu" below a view, as a drop-down
    // asks for it.
    std::string openMenuBelow(const char* path)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "popup-tag").setFromText(CString("test:menu"));
        return takeText(find(path)->runEventWithArgs(CString("popup-toggle"), args));
    }
    std::string scaleEvent(const char* rootPath, int32_t mode)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "mode").setInt(mode);
        return takeText(rendererOf(rootPath)->runEventWithArgs(CString("update-window-scale"), args));
    }
};

} // namespace

// The main window is centred on the 1920 x 1080 screen at (810, 440).
TEST(WindowPosition, AWindowTheDesktopMovedStaysThereWhenItsSizeChanges)
{
    PositionTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    ASSERT_EQ(t.content("ui.main.settings"), (PointRect {850, 470, 100, 60}));
    CWindowRenderer* settings = t.rendererOf("ui.main.settings");
    t.windows.moveBySystem(*t.window("ui.main.settings"), 700, 500);
    EXPECT_EQ(settings->getAttrDouble("x"), 700.0);
    EXPECT_EQ(settings->getAttrDouble("y"), 500.0);
    EXPECT_EQ(settings->getAttrDouble("actual-x"), 700.0);
    EXPECT_EQ(settings->getAttrDouble("actual-y"), 500.0);
    // Its content grows: the new size comes with the next render tick, at
    // the place the desktop gave the window.
    EXPECT_EQ(t.set("ui.main.settings", "width", "120"), "");
    EXPECT_EQ(t.tick("ui.main.settings"), "");
    EXPECT_EQ(t.content("ui.main.settings"), (PointRect {700, 500, 120, 60}));
}

// The host moves its window, and with it the embedded main window, without
// a word to the editor: a popup asked for then still opens below its view,
// from where the window is now. The position timer only refreshes the
// origin; "update-window-origin" also writes it into the attributes.
TEST(WindowPosition, APopupOpensFromWhereItsWindowIsNow)
{
    int host = 0;
    PositionTree t(&host);
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CWindowRenderer* main = t.renderer;
    ASSERT_TRUE(main->isEmbedded);
    t.windows.moveBySystem(*t.window("ui.main"), 400, 300);
    ASSERT_EQ(t.openMenuBelow("ui.main.top"), "");
    CObject* menu = t.find("ui.main.top.popup-1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getAttrDouble("window-x"), 400.0);
    EXPECT_EQ(menu->getAttrDouble("window-y"), 320.0);
    EXPECT_EQ(t.content("ui.main.top.popup-1"), (PointRect {400, 320, 60, 40}));

    t.windows.moveBySystem(*t.window("ui.main"), 420, 310);
    const double written = main->getAttrDouble("actual-x");
    EXPECT_EQ(takeText(main->runEvent(CString("update-actual-pos-timer"))), "");
    EXPECT_EQ(main->actualX(), 420.0);
    EXPECT_EQ(main->getAttrDouble("actual-x"), written);
    EXPECT_EQ(takeText(main->runEvent(CString("update-window-origin"))), "");
    EXPECT_EQ(main->getAttrDouble("actual-x"), 420.0);
    EXPECT_EQ(main->getAttrDouble("actual-y"), 310.0);
}

// A popup below a view near the screen's bottom grows past the 50 points
// kept free there: it moves above the view, its bottom edge on the view's
// top edge.
TEST(WindowPosition, APopupThatGrowsPastTheScreenBottomFlipsAboveItsOpener)
{
    PositionTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    t.windows.moveBySystem(*t.window("ui.main"), 810, 700);
    ASSERT_EQ(t.openMenuBelow("ui.main.top"), "");
    EXPECT_EQ(t.content("ui.main.top.popup-1"), (PointRect {810, 720, 60, 40}));
    EXPECT_EQ(t.tick("ui.main.top.popup-1"), "");

    EXPECT_EQ(t.set("ui.main.top.popup-1", "height", "400"), "");
    EXPECT_EQ(t.tick("ui.main.top.popup-1"), "");
    EXPECT_EQ(t.content("ui.main.top.popup-1"), (PointRect {810, 300, 60, 400}));
}

// A window centred on the window it was opened from is centred again when
// its layout changes, on that window where it is now.
TEST(WindowPosition, AWindowCentredOnItsOpenerStaysCentredAsItsLayoutChanges)
{
    PositionTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(t.set("ui.main.centred", "width", "120"), "");
    EXPECT_EQ(t.tick("ui.main.centred"), "");
    EXPECT_EQ(t.content("ui.main.centred"), (PointRect {900, 515, 120, 50}));

    t.windows.moveBySystem(*t.window("ui.main"), 100, 100);
    EXPECT_EQ(t.set("ui.main.centred", "width", "100"), "");
    EXPECT_EQ(t.tick("ui.main.centred"), "");
    EXPECT_EQ(t.content("ui.main.centred"), (PointRect {200, 175, 100, 50}));
}

// A window aligned automatically is aligned again when its size changes:
// "center" on the top view's window, from its base position (500, 300),
// the view 20 pixels high at the top of a 300 x 200 window.
TEST(WindowPosition, AnAutomaticAlignmentFollowsTheWindowsSize)
{
    PositionTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    struct Case {
        const char* width;
        PointRect content;
    };
    for (const Case& c : {Case {"140", {580, 355, 140, 50}}, Case {"100", {600, 355, 100, 50}}}) {
        EXPECT_EQ(t.set("ui.main.auto", "width", c.width), "");
        EXPECT_EQ(t.tick("ui.main.auto"), "");
        EXPECT_EQ(t.content("ui.main.auto"), c.content) << c.width;
    }
}

// The scale selector's round: every window stores its position, the scale
// changes, every window recomputes its scale. The settings window, 40 and
// 30 points from the main window before, is 80 and 60 from it at twice the
// scale, and goes there with its new size at the next render tick.
TEST(WindowPosition, AStoredPositionIsFoundAgainAtANewScale)
{
    PositionTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    ASSERT_EQ(t.content("ui.main"), (PointRect {810, 440, 300, 200}));
    CWindowRenderer* settings = t.rendererOf("ui.main.settings");
    CAttrMap move;
    attrMapFindOrInsertCStr(move, "x").setDouble(860.0);
    attrMapFindOrInsertCStr(move, "y").setDouble(480.0);
    EXPECT_EQ(takeText(settings->runEventWithArgs(CString("mouse-move"), move)), "");

    for (const char* window : {"ui.main", "ui.main.settings"})
        EXPECT_EQ(t.scaleEvent(window, 1), "") << window;
    CString stored;
    loadAppDataString(stored, appDataLocal(), CString(kStoredKey), CString());
    EXPECT_EQ(str(stored), "40 30");
    attrMapFindOrInsertCStr(t.root->attributes, "VisualScale").setDouble(2.0);
    for (const char* window : {"ui.main", "ui.main.settings"})
        EXPECT_EQ(t.scaleEvent(window, 2), "") << window;
    EXPECT_EQ(settings->getAttrDouble("x"), 890.0);
    EXPECT_EQ(settings->getAttrDouble("y"), 500.0);
    // The pointer moving over the window before the new frame is given does
    // not take the new place back.
    platform::PointerInput pointer;
    pointer.action = platform::PointerInput::Action::kMove;
    pointer.x = 870;
    pointer.y = 490;
    platform::deliverPointer(*t.window("ui.main.settings"), pointer);
    EXPECT_EQ(t.tick("ui.main.settings"), "");
    EXPECT_EQ(t.content("ui.main.settings"), (PointRect {890, 500, 200, 120}));
}
