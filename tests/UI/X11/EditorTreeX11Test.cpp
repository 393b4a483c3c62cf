// Editor trees through the window renderer on a real display: the scene of
// the window renderer's tests (WindowScene.xml: a main window and a popup)
// with the test client's top-level window as the tree root's
// "ParentWindow", the X11 back end running through the test's poll loop
// alone. The pictures read back through the test client's connection are
// compared with what the same tree shows on the headless back end.
#include "ViewRenderSupport.h"
#include "X11TreeSupport.h"

#include "Platform/Headless/HeadlessWindow.h"
#include "UI/Theme/DynamicPalette.h"

using namespace dax;
using namespace daxtest;
using namespace x11test;

namespace {

// The scene of the window renderer's tests with its palette colours, image
// set and font; with a host window, embedded in it.
struct Scene : EditorTree {
    explicit Scene(void* parentWindow = nullptr)
        : EditorTree((registerRenderTestClasses(), "WindowScene.xml"), parentWindow)
    {
        main = view("ui.main");
        dressScene(*this);
    }
    CView* view(const char* path) { return dynamic_cast<CView*>(find(path)); }
    CView* main = nullptr;
};

// A change made to a scene after its first frame, shown by one render tick.
using Change = void (*)(Scene&);

// The main window and the popup of the scene on the headless back end,
// after its first frame and, given a change, after the frame that shows it.
std::pair<Picture, Picture> headlessPictures(Change change = nullptr)
{
    platform::WindowBackend* installed = platform::windowBackend();
    platform::HeadlessWindowBackend windows;
    platform::setWindowBackend(&windows);
    std::pair<Picture, Picture> out;
    {
        Scene tree;
        auto* main = dynamic_cast<CWindowRenderer*>(tree.find("ui.main.window-renderer"));
        auto* popup = dynamic_cast<CWindowRenderer*>(tree.find("ui.main.frame.popup.window-renderer"));
        EXPECT_EQ(tree.loadError, "");
        if (main && popup) {
            startFade(tree.view("ui.main.fade"), 0.5);
            windows.pump();
            if (change) {
                change(tree);
                // A new size shows at one tick, its picture at the next.
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(takeText(main->runEvent(CString("render-timer"))), "");
                    windows.pump();
                }
            }
            auto* mainWindow = static_cast<platform::HeadlessWindow*>(main->platformWindow());
            auto* popupWindow = static_cast<platform::HeadlessWindow*>(popup->platformWindow());
            out.first = pictureOf(mainWindow->framebuffer());
            out.second = pictureOf(popupWindow->framebuffer());
        }
    }
    platform::setWindowBackend(installed);
    return out;
}

class EditorTreeOnX11 : public X11TreeTest {
protected:
    void releaseTree() override { tree.reset(); }

    // Loads the scene embedded in the host's window; its first frame comes
    // with the windows' first exposes.
    void load()
    {
        tree = std::make_unique<Scene>(handleOf(host));
        ASSERT_EQ(tree->loadError, "");
        renderer = dynamic_cast<CWindowRenderer*>(tree->find("ui.main.window-renderer"));
        popup = dynamic_cast<CWindowRenderer*>(tree->find("ui.main.frame.popup.window-renderer"));
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(popup, nullptr);
        startFade(tree->view("ui.main.fade"), 0.5);
    }

    bool waitForFirstFrames()
    {
        return loop.runUntil([&] { return renderer->paintCounter >= 1 && popup->paintCounter >= 1; }, 3000);
    }

    void tick() { X11TreeTest::tick(*tree); }

    std::unique_ptr<Scene> tree;
    CWindowRenderer* renderer = nullptr;
    CWindowRenderer* popup = nullptr;
};

} // namespace

TEST_F(EditorTreeOnX11, TheMainWindowIsAChildOfTheHostWindowAndShowsTheHeadlessPicture)
{
    const auto [expectedMain, expectedPopup] = headlessPictures();
    ASSERT_EQ(expectedMain.width, 240);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(renderer->isEmbedded);
    const xcb_window_t mainId = idOf(renderer), popupId = idOf(popup);
    EXPECT_EQ(client->children(host), std::vector<xcb_window_t> {mainId});
    // The popup is a window of its own on the root, not inside the host's.
    int popupX = 0, popupY = 0;
    client->rootPosition(popupId, popupX, popupY);
    EXPECT_EQ(popupX, 300);
    EXPECT_EQ(popupY, 200);
    ASSERT_TRUE(popupX + expectedPopup.width <= kHostX || popupY + expectedPopup.height <= kHostY)
        << "the popup would cover the editor's window";
    int mainX = 0, mainY = 0;
    client->rootPosition(mainId, mainX, mainY);
    EXPECT_EQ(mainX, kHostX);
    EXPECT_EQ(mainY, kHostY);

    ASSERT_TRUE(waitForFirstFrames());
    EXPECT_EQ(renderer->paintCounter, 1);
    expectShows(mainId, expectedMain, "main window");
    expectShows(popupId, expectedPopup, "popup");
}

// A render tick after a change repaints the tiles it touched, and the window
// shows what the headless back end shows after the same change.
TEST_F(EditorTreeOnX11, RenderTicksThroughTheTimerfdRepaintWhatChanged)
{
    const Change fadeCurve = [](Scene& t) {
        EXPECT_EQ(takeText(t.view("ui.main.curve")->setAttribute("opacity", "0.25", true)), "");
    };
    const Picture changed = headlessPictures(fadeCurve).first;
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(waitForFirstFrames());
    const int32_t paints = renderer->paintCounter;
    const int64_t tiles = renderer->tilesRendered;
    const int32_t allTiles = tree->main->sectorMap->tiles.count;
    // Nothing changed: ticks paint nothing.
    tick();
    EXPECT_EQ(renderer->paintCounter, paints);
    fadeCurve(*tree);
    EXPECT_EQ(renderer->paintCounter, paints) << "nothing is painted inside the change";
    tick();
    ASSERT_TRUE(loop.runUntil([&] { return renderer->paintCounter > paints; }, 2000));
    EXPECT_GT(renderer->tilesRendered, tiles);
    EXPECT_LT(renderer->tilesRendered - tiles, allTiles) << "only the curve's tiles";
    expectShows(idOf(renderer), changed, "main window after the change");
}

// Render threads write their tiles into the window's shared image while it
// is still theirs: a change of every tile of a wide window, drawn by
// several threads, shows the picture the headless back end shows.
void makeWide(Scene& t)
{
    EXPECT_EQ(takeText(t.view("ui.main")->setAttribute("width", "1200", true)), "");
    EXPECT_EQ(takeText(t.view("ui.main")->setAttribute("height", "400", true)), "");
}

void newBackground(Scene& t)
{
    auto* palette = dynamic_cast<CDynamicPalette*>(t.find("ui.palette"));
    ASSERT_NE(palette, nullptr);
    palette->defineColor(CString("Back")).setLinear(200, 120, 40);
    EXPECT_EQ(takeText(palette->colorsChanged()), "");
}

TEST_F(EditorTreeOnX11, RenderThreadsWriteTheirTilesIntoTheWindow)
{
    const Picture expected = headlessPictures([](Scene& t) { makeWide(t), newBackground(t); }).first;
    ASSERT_EQ(expected.width, 1200);
    const uint32_t hostFrame[] = {100, 420, 1300, 500};
    xcb_configure_window(client->conn, host,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, hostFrame);
    client->sync();
    ASSERT_NO_FATAL_FAILURE(load());
    renderer->processors = 24;
    ASSERT_TRUE(waitForFirstFrames());
    makeWide(*tree);
    tick();
    tick();
    ASSERT_EQ(client->geometry(idOf(renderer)).width, 1200);
    const int64_t tiles = renderer->tilesRendered;
    const int32_t paints = renderer->paintCounter;
    newBackground(*tree);
    tick();
    // A busy machine may draw the picture over several passes; it is shown
    // once whole.
    ASSERT_TRUE(loop.runUntil([&] { return renderer->paintCounter > paints; }, 3000));
    EXPECT_EQ(renderer->tilesRendered - tiles, tree->main->sectorMap->tiles.count) << "every tile drawn again";
    EXPECT_GE(renderer->lastPaintThreads, 1);
    expectShows(idOf(renderer), expected, "main window drawn by several threads");
}

TEST_F(EditorTreeOnX11, ASizeChangeResizesTheChildWindow)
{
    const Change wider = [](Scene& t) {
        EXPECT_EQ(takeText(t.view("ui.main")->setAttribute("width", "300", true)), "");
    };
    const Picture expected = headlessPictures(wider).first;
    ASSERT_EQ(expected.width, 300);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(waitForFirstFrames());
    const xcb_window_t mainId = idOf(renderer);
    wider(*tree);
    tick();
    ASSERT_TRUE(loop.runUntil([&] { return client->geometry(mainId).width == 300; }, 2000));
    tick();
    EXPECT_EQ(client->geometry(mainId).height, 160);
    EXPECT_EQ(client->children(host), std::vector<xcb_window_t> {mainId}) << "the same child, resized";
    expectShows(mainId, expected, "main window after the size change");
}

TEST_F(EditorTreeOnX11, RemovingTheTreeDestroysEveryWindowOfOursAndLeavesTheHosts)
{
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(waitForFirstFrames());
    const xcb_window_t ours[] = {idOf(renderer), idOf(popup)};
    for (xcb_window_t id : ours)
        ASSERT_TRUE(client->exists(id));
    tree.reset();
    settle();
    for (xcb_window_t id : ours)
        EXPECT_FALSE(client->exists(id)) << id;
    EXPECT_TRUE(client->exists(host));
    EXPECT_TRUE(client->children(host).empty());
}

// The host destroys its window before it takes the editor down: the editor
// hears of it once, and everything it does until its tree goes (ticks,
// changes, paints) reaches no lost window and raises no X error.
TEST_F(EditorTreeOnX11, AHostWindowDestroyedFirstLeavesTheEditorHarmlessUntilItsTreeGoes)
{
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(waitForFirstFrames());
    const xcb_window_t popupId = idOf(popup);
    // Paints still under way when the host destroys its window would race
    // with it (a put to a window the server has just destroyed): let them end.
    loop.runFor(50);
    settle();
    xcb_destroy_window(client->conn, host);
    client->sync();
    // The renderer may go with its root view once its window closed.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            auto* main = dynamic_cast<CWindowRenderer*>(tree->find("ui.main.window-renderer"));
            return !main || !main->isWindowOpen();
        },
        2000))
        << "the main window learns that the host's window is gone";
    for (int i = 0; i < 3; ++i) {
        if (CView* curve = tree->view("ui.main.curve"))
            freeErrorChain(curve->setAttribute("opacity", i % 2 ? "0.5" : "0.75", true));
        tick();
    }
    tree.reset();
    settle();
    EXPECT_FALSE(client->exists(popupId));
}
