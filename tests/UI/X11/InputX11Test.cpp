// Input on X11 reaching views: XTest moves, presses, wheel steps, extra
// buttons and keys on the embedded main window of the input routing fixture
// (InputRouting.xml) arrive at the views the routing picks, with their
// arguments, positions in the views' own pixels.
#include "InputRoutingSupport.h"
#include "X11TreeSupport.h"

#include "Core/Objects/ClassInfo.h"
#include "UI/View/ViewArea.h"
#include "support/TestClasses.h"

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace dax;
using namespace daxtest;
using namespace x11test;

namespace {

const ClassTable x11InputClasses[] = {
    {"test:input-view", &createObjectOfClass<CInputView>, &CInputView::initClassInfo},
    {"test:drag-input-view", &createObjectOfClass<CDragInputView>, &CInputView::initClassInfo},
    {"", nullptr, nullptr},
};

struct InputTree : EditorTree {
    explicit InputTree(void* parentWindow)
        : EditorTree((registerRenderTestClasses(), withTestClasses(x11InputClasses, "InputRouting.xml")), parentWindow)
    {
    }
    CView* view(const char* path) { return dynamic_cast<CView*>(find(path)); }
};

class InputOnX11 : public X11TreeTest {
protected:
    void releaseTree() override
    {
        tree.reset();
        inputLog().clear();
    }

    void load()
    {
        inputLog().clear();
        tree = std::make_unique<InputTree>(handleOf(host));
        ASSERT_EQ(tree->loadError, "");
        CObject* root = tree->find("ui.main");
        ASSERT_NE(root, nullptr);
        main = dynamic_cast<CWindowRenderer*>(root->findObject(".window-renderer"));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(main->isEmbedded);
        ASSERT_TRUE(loop.runUntil([&] { return main->paintCounter >= 1; }, 3000));
        // Nothing is open or under the mouse when a test starts.
        tree->shared->setPopup(nullptr, nullptr);
        loop.runFor(20);
        inputLog().clear();
    }

    // The root pixel of the point (dx, dy) of a view of the main window.
    void rootPoint(const char* path, int dx, int dy, int& x, int& y)
    {
        CView* v = tree->view(path);
        ASSERT_TRUE(v && v->area) << path;
        x = kHostX + static_cast<int>(v->area->areaRect.x) + dx;
        y = kHostY + static_cast<int>(v->area->areaRect.y) + dy;
    }

    void moveTo(const char* path, int dx, int dy)
    {
        int x = 0, y = 0;
        rootPoint(path, dx, dy, x, y);
        client->motion(x, y);
    }

    // Runs the poll loop until a view logged what (its count-th such event).
    const InputEntry* waitFor(const std::string& what, size_t count = 1)
    {
        auto seen = [&] {
            size_t n = 0;
            for (const InputEntry& e : inputLog())
                n += e.what == what;
            return n;
        };
        if (!loop.runUntil([&] { return seen() >= count; }, 3000))
            return nullptr;
        for (auto it = inputLog().rbegin(); it != inputLog().rend(); ++it)
            if (it->what == what)
                return &*it;
        return nullptr;
    }

    std::unique_ptr<InputTree> tree;
    CWindowRenderer* main = nullptr;
};

} // namespace

TEST_F(InputOnX11, PointerInputReachesTheViewsInTheirOwnPixels)
{
    ASSERT_NO_FATAL_FAILURE(load());
    moveTo("ui.main.panel", 10, 150);
    const InputEntry* move = waitFor("panel mouse-move");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->numbers.at("x"), 10.0);
    EXPECT_EQ(move->numbers.at("y"), 150.0);

    client->button(1, true);
    const InputEntry* press = waitFor("panel mouse-press");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->numbers.at("x"), 10.0);
    EXPECT_EQ(press->numbers.at("y"), 150.0);
    EXPECT_EQ(press->numbers.at("is-double-click"), 0.0);
    client->button(1, false);
    const InputEntry* release = waitFor("panel mouse-release");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->numbers.at("x"), 10.0);

    // A second click at once is a double click.
    client->click(1);
    const InputEntry* twice = waitFor("panel mouse-press", 2);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->numbers.at("is-double-click"), 1.0);
    ASSERT_NE(waitFor("panel mouse-release", 2), nullptr);

    // Wheel steps: button 4 up, button 5 down, one step each.
    client->click(4);
    const InputEntry* up = waitFor("panel mouse-wheel");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->numbers.at("delta"), 1.0);
    client->click(5);
    const InputEntry* down = waitFor("panel mouse-wheel", 2);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->numbers.at("delta"), -1.0);

    // The right button, and the extra button "back" (X button 8) on the
    // panel's child.
    moveTo("ui.main.panel.inner", 20, 25);
    client->click(3);
    const InputEntry* right = waitFor("inner mouse-press-r");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->numbers.at("x"), 20.0);
    EXPECT_EQ(right->numbers.at("y"), 25.0);
    ASSERT_NE(waitFor("inner mouse-release-r"), nullptr);
    client->click(8);
    const InputEntry* extra = waitFor("inner mouse-xbutton-press");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->numbers.at("xbutton"), 2.0);
    ASSERT_NE(waitFor("inner mouse-xbutton-release"), nullptr);
}

// With the keyboard on a view: a, Return, Ctrl+Z and Shift+Insert arrive as
// the view's key presses, the shortcuts already translated.
TEST_F(InputOnX11, KeysReachTheViewWithTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(load());
    moveTo("ui.main.edit", 10, 40);
    client->click(1);
    ASSERT_NE(waitFor("edit mouse-release"), nullptr);
    ASSERT_EQ(str(tree->shared->keyFocusView), "ui.main.edit");
    struct Case {
        uint32_t modifier; // 0: none
        uint32_t keysym;
        double keycode, ctrl, shift;
    } const cases[] = {
        {0, XKB_KEY_a, 'a', 0, 0},
        {0, XKB_KEY_Return, 0xE006, 0, 0},
        {XKB_KEY_Control_L, XKB_KEY_z, 0xE018, 1, 0}, // undo
        {XKB_KEY_Shift_L, XKB_KEY_Insert, 0xE017, 0, 1}, // paste
    };
    size_t presses = 0;
    for (const Case& c : cases) {
        if (c.modifier)
            client->key(c.modifier, true);
        client->tap(c.keysym);
        if (c.modifier)
            client->key(c.modifier, false);
        const InputEntry* key = waitFor("edit key-press", ++presses);
        ASSERT_NE(key, nullptr) << std::hex << c.keysym;
        EXPECT_EQ(key->numbers.at("keycode"), c.keycode) << std::hex << c.keysym;
        EXPECT_EQ(key->numbers.at("is-ctrl"), c.ctrl) << std::hex << c.keysym;
        EXPECT_EQ(key->numbers.at("is-shift"), c.shift) << std::hex << c.keysym;
    }
}

// Composed characters: a spare key code mapped to dead_acute, then e, is one
// key press of 0xE9, and so is Multi_key ' e; a key whose character lies
// beyond the basic plane types nothing (a key code holds no surrogate pair).
TEST_F(InputOnX11, DeadKeysAndMultiKeyTypeOneComposedCharacter)
{
    ASSERT_NO_FATAL_FAILURE(load());
    moveTo("ui.main.edit", 10, 40);
    client->click(1);
    ASSERT_NE(waitFor("edit mouse-release"), nullptr);
    const uint32_t emoji = 0x01000000 + 0x1F600;
    for (uint32_t sym : {uint32_t(XKB_KEY_dead_acute), uint32_t(XKB_KEY_Multi_key), emoji})
        ASSERT_NE(client->mapSpareKey(sym), 0) << std::hex << sym;
    // The editor's connection follows the new map.
    loop.runFor(200);
    inputLog().clear();
    const std::vector<uint32_t> taps = {
        XKB_KEY_dead_acute, XKB_KEY_e, XKB_KEY_Multi_key, XKB_KEY_apostrophe, XKB_KEY_e, emoji, XKB_KEY_a};
    for (uint32_t sym : taps)
        client->tap(sym);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            for (const InputEntry& e : inputLog())
                if (e.what == "edit key-press" && e.numbers.at("keycode") == 'a')
                    return true;
            return false;
        },
        3000));
    // Presses without a character (none here but the emoji's) type nothing.
    std::vector<double> typed;
    for (const InputEntry& e : inputLog())
        if (e.what == "edit key-press" && e.numbers.at("keycode") != 0)
            typed.push_back(e.numbers.at("keycode"));
    EXPECT_EQ(typed, (std::vector<double> {0xE9, 0xE9, 'a'}));
}

// The drop-down gesture across two X windows: the press on the opener grabs
// the pointer for the main window, the release lands over the menu's own
// window and picks its item, in the item's pixels.
TEST_F(InputOnX11, TheDropDownGesturePicksAnItemOfThePopupWindow)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto* menu = dynamic_cast<CWindowRenderer*>(tree->find("ui.main.opener.menu.window-renderer"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(loop.runUntil([&] { return menu->paintCounter >= 1; }, 3000));
    int menuX = 0, menuY = 0;
    client->rootPosition(idOf(menu), menuX, menuY);

    auto* opener = dynamic_cast<CInputView*>(tree->find("ui.main.opener"));
    ASSERT_NE(opener, nullptr);
    opener->onPressHook = [this, opener, menu]() {
        tree->shared->setPopup(opener, menu);
        return static_cast<ErrorChain*>(nullptr);
    };
    moveTo("ui.main.opener", 5, 100);
    client->button(1, true);
    ASSERT_NE(waitFor("opener mouse-press"), nullptr);
    client->motion(menuX + 30, menuY + 20);
    client->button(1, false);
    const InputEntry* picked = waitFor("item mouse-release");
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->numbers.at("x"), 30.0);
    EXPECT_EQ(picked->numbers.at("y"), 20.0);
    tree->shared->setPopup(nullptr, nullptr);
}

namespace {

// Asks the window opener, through the view's "popup-toggle", for a popup
// below the view; returns the popup's renderer.
CWindowRenderer* togglePopupBelow(EditorTree& tree, const char* path)
{
    // The popup is placed from where the window is when it is asked for.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "popup-tag").setFromText(CString("test:popup-list"));
    CObject* v = tree.find(path);
    EXPECT_NE(v, nullptr) << path;
    if (!v)
        return nullptr;
    EXPECT_EQ(takeText(v->runEventWithArgs(CString("popup-toggle"), args)), "");
    const std::string popup = std::string(path) + ".popup-1.window-renderer";
    return dynamic_cast<CWindowRenderer*>(tree.find(popup.c_str()));
}

} // namespace

// A popup asked for from a view of the embedded main window opens on the
// root below that view: where the same request puts it on the headless back
// end when the main window lies where the host's window is.
TEST_F(InputOnX11, APopupFromTheWindowOpenerOpensWhereTheHeadlessBackEndPutsIt)
{
    const char* anchor = "ui.main.panel.inner";
    double headlessX = -1, headlessY = -1;
    ViewRect anchorRect;
    {
        platform::WindowBackend* installed = platform::windowBackend();
        platform::HeadlessWindowBackend windows;
        platform::setWindowBackend(&windows);
        {
            InputTree headless(nullptr);
            EXPECT_EQ(headless.loadError, "");
            auto* headlessMain = dynamic_cast<CWindowRenderer*>(headless.find("ui.main.window-renderer"));
            CView* v = headless.view(anchor);
            if (headlessMain && headlessMain->platformWindow() && v && v->area) {
                windows.pump();
                headlessMain->platformWindow()->setFrame(platform::PointRect {kHostX, kHostY, 400, 200});
                anchorRect = v->area->areaRect;
                CWindowRenderer* popup = togglePopupBelow(headless, anchor);
                if (popup && popup->platformWindow()) {
                    const platform::PointRect r = popup->platformWindow()->contentRect();
                    headlessX = r.x;
                    headlessY = r.y;
                }
            }
        }
        platform::setWindowBackend(installed);
    }
    // Below the view: its left edge, its bottom edge, from the window's origin.
    ASSERT_EQ(headlessX, kHostX + anchorRect.x);
    ASSERT_EQ(headlessY, kHostY + anchorRect.y + anchorRect.height);
    ASSERT_GT(anchorRect.x, 0.0);
    ASSERT_GT(anchorRect.height, 0.0);

    ASSERT_NO_FATAL_FAILURE(load());
    CWindowRenderer* popup = togglePopupBelow(*tree, anchor);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(idOf(popup), XCB_WINDOW_NONE);
    ASSERT_TRUE(loop.runUntil([&] { return popup->paintCounter >= 1; }, 3000));
    settle();
    int x = 0, y = 0;
    client->rootPosition(idOf(popup), x, y);
    EXPECT_EQ(x, headlessX);
    EXPECT_EQ(y, headlessY);
    const xcb_get_geometry_reply_t g = client->geometry(idOf(popup));
    EXPECT_EQ(g.width, 60);
    EXPECT_EQ(g.height, 40);
    tree->shared->setPopup(nullptr, nullptr);
}
