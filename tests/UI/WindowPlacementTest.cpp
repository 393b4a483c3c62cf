// Window placement: alignment beside the opener, the popup flip, centring,
// keeping a window on its screen, frames (sizes at the next tick, moves at
// once, a width the desktop does not keep, embedded windows), stored
// positions and the scale event's modes.
#include "UI/Window/WindowPlacement.h"

#include "Core/App/AppData.h"
#include "Core/Streams/Bundle.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace dax;
using daxtest::messageOf;
using daxtest::str;
using platform::PointRect;

namespace {

// An opener view of 100 x 20 at (40, 60) in a 400 x 300 window whose content
// sits at (400, 300) on a 1920 x 1080 screen; a popup of 200 x 100 whose
// base position is the opener view's bottom-left corner on screen.
struct Geometry {
    Geometry()
    {
        opener.viewRect = {40, 60, 100, 20};
        opener.windowWidth = 400;
        opener.windowHeight = 300;
        opener.hasContent = true;
        opener.screenVisibleFrame = {0, 0, 1920, 1080};
        opener.content = {400, 300, 400, 300};
        request.baseX = 500;
        request.baseY = 380;
        request.own.layoutWidth = 200;
        request.own.layoutHeight = 100;
        request.opener = &opener;
        request.pointerX = 700;
        request.pointerY = 800;
    }
    PlacementOpener opener;
    AlignmentRequest request;
};

} // namespace

TEST(WindowPlacement, AlignmentNames)
{
    const char* names[] = {
        "bottom", "bottom-center", "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"};
    for (int i = 0; i < 8; ++i) {
        WindowAlignment a = WindowAlignment::kCursor;
        EXPECT_EQ(parseWindowAlignment(names[i], a), nullptr) << names[i];
        EXPECT_EQ(int(a), i);
    }
    for (const char* bad : {"top", "", "Bottom", "bottom "}) {
        WindowAlignment a = WindowAlignment::kBottom;
        EXPECT_EQ(messageOf(parseWindowAlignment(bad, a)), std::string("Invalid window alignment '") + bad + "'");
    }
}

TEST(WindowPlacement, EveryAlignmentBesideItsOpener)
{
    struct Case {
        WindowAlignment alignment;
        double ownVisual, inverseRatio;
        double x, y;
        bool setX, setY;
    };
    using A = WindowAlignment;
    const Case cases[] = {
        {A::kBottom, 1, 1, 500, 380, false, false},
        {A::kBottomCenter, 1, 1, 560, 380, true, false},
        {A::kBottomLocalCenter, 1, 1, 450, 380, true, false},
        {A::kCenter, 1, 1, 560, 400, true, true},
        {A::kCenterOverlay, 1, 1, 450, 340, true, true},
        {A::kLeft, 1, 1, 260, 300, true, true},
        {A::kRight, 1, 1, 860, 300, true, true},
        {A::kCursor, 1, 1, 705, 803, true, true},
        // Twice the opener's visual scale on a 2x display: opener pixels
        // count twice, own pixels half.
        {A::kCenter, 2, 0.5, 610, 425, true, true},
        {A::kRight, 2, 0.5, 860, 300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        Geometry g;
        g.request.alignment = c.alignment;
        g.request.own.visualScale = c.ownVisual;
        g.request.own.inversePixelRatio = c.inverseRatio;
        const PlacementResult r = alignWindow(g.request);
        EXPECT_DOUBLE_EQ(r.x, c.x);
        EXPECT_DOUBLE_EQ(r.y, c.y);
        EXPECT_EQ(r.setX, c.setX);
        EXPECT_EQ(r.setY, c.setY);
    }
    // No opener view: only the base position (and the cursor rule) apply.
    Geometry g;
    g.request.opener = nullptr;
    g.request.alignment = A::kCenter;
    PlacementResult r = alignWindow(g.request);
    EXPECT_EQ(r.x, 500);
    EXPECT_FALSE(r.setX || r.setY);
    // An empty layout places nothing.
    g.request.alignment = A::kCursor;
    g.request.own.layoutWidth = 0.5;
    r = alignWindow(g.request);
    EXPECT_FALSE(r.setX || r.setY);
}

// A window manager's frame around a window of its own (1 point at the
// sides and the bottom, a title bar of 20): the rules place the whole
// window, its content inside. The opener view lies lower here, 100 x 20 at
// (40, 160) of its window, so that its bottom-left corner, the base
// position, is at (440, 480): a window below it has its frame's top there,
// and a tool window centred on the opener window keeps its frame below that
// view.
TEST(WindowPlacement, TheWholeFramedWindowIsPlaced)
{
    struct Case {
        const char* what;
        WindowAlignment alignment;
        bool keepsOpenerUncovered;
        double x, y;
    };
    using A = WindowAlignment;
    const Case cases[] = {
        {"below the opener", A::kBottom, true, 441, 500},
        {"centred below the opener", A::kBottomLocalCenter, true, 390, 500},
        // The 202 x 121 frame centred on the opener window's centre (600, 450).
        {"centred on the opener window", A::kCenter, false, 500, 409.5},
        // Centred it would cover the view; it goes below it instead.
        {"centred, its opener kept uncovered", A::kCenter, true, 500, 500},
        {"at the pointer", A::kCursor, true, 706, 823},
        {"beside the opener window", A::kRight, true, 801, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g;
        g.request.alignment = c.alignment;
        g.request.keepsOpenerUncovered = c.keepsOpenerUncovered;
        g.request.own.decoration = {1, 20, 1, 1};
        g.opener.viewRect.y = 160;
        g.request.baseX = 440;
        g.request.baseY = 480;
        const PlacementResult r = alignWindow(g.request);
        EXPECT_DOUBLE_EQ(r.x, c.x);
        EXPECT_DOUBLE_EQ(r.y, c.y);
        EXPECT_TRUE(r.setX && r.setY);
    }
    // Without a frame, a tool window centred where it covers nothing
    // stays centred (the fixture's view at the opener window's top).
    Geometry g;
    g.request.alignment = A::kCenter;
    g.request.keepsOpenerUncovered = true;
    const PlacementResult r = alignWindow(g.request);
    EXPECT_DOUBLE_EQ(r.x, 560);
    EXPECT_DOUBLE_EQ(r.y, 400);
    // Centred on the main screen and on an opener, the frame is centred.
    g.request.opener = nullptr;
    g.request.centerOnMainScreen = true;
    g.request.mainScreenVisibleFrame = {0, 30, 1920, 1050};
    g.request.own.decoration = {1, 20, 1, 1};
    const PlacementResult onScreen = alignWindow(g.request);
    EXPECT_DOUBLE_EQ(onScreen.x, 860);
    EXPECT_DOUBLE_EQ(onScreen.y, 514.5);
    const PlacementResult onOpener = centerOnOpener(100, 200, 600, 400, g.request.own);
    EXPECT_DOUBLE_EQ(onOpener.x, 300);
    EXPECT_DOUBLE_EQ(onOpener.y, 359.5);
}

TEST(WindowPlacement, PopupFlipsAboveItsOpenerNearTheScreenBottom)
{
    struct Case {
        const char* what;
        WindowAlignment alignment;
        bool isPopup;
        bool manual;
        double viewY;      // opener view's y in its window
        double contentY;   // opener content's y on screen
        double baseY;
        double desiredY;
        std::optional<double> flipped;
    };
    using A = WindowAlignment;
    const Case cases[] = {
        {"fits, ending 51 points above the bottom", A::kBottom, true, false, 60, 300, 380, 929, std::nullopt},
        {"fits exactly at the 50-point limit", A::kBottom, true, false, 60, 300, 380, 930, std::nullopt},
        {"would end within 50 points", A::kBottom, true, false, 60, 300, 380, 931, 260.0},
        {"no room above either", A::kBottom, true, false, 0, 100, 380, 990, std::nullopt},
        {"just room above", A::kBottom, true, false, 0, 150, 380, 990, 50.0},
        {"lower half opens above", A::kBottomLocalCenter, true, false, 200, 300, 380, 380, 400.0},
        {"lower half, plain bottom", A::kBottom, true, false, 200, 300, 380, 380, 400.0},
        {"centre alignment never flips", A::kCenter, true, false, 60, 300, 380, 990, std::nullopt},
        {"not a popup", A::kBottom, false, false, 60, 300, 380, 990, std::nullopt},
        {"manual coordinates that fit", A::kBottom, true, true, 60, 300, 930, 990, std::nullopt},
        {"manual coordinates from the base", A::kBottom, true, true, 60, 300, 980, 500, 880.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g;
        g.request.alignment = c.alignment;
        g.request.isPopup = c.isPopup;
        g.request.isManualCoords = c.manual;
        g.request.baseY = c.baseY;
        g.opener.viewRect.y = c.viewY;
        g.opener.content.y = c.contentY;
        double y = -1;
        const bool moved = fitPopupVertically(g.request, c.desiredY, y);
        EXPECT_EQ(moved, c.flipped.has_value());
        if (c.flipped && moved) {
            EXPECT_DOUBLE_EQ(y, *c.flipped);
        }
    }
    // Through the placement: a bottom popup under a view in the lower half.
    Geometry g;
    g.request.isPopup = true;
    g.opener.viewRect.y = 200;
    const PlacementResult r = alignWindow(g.request);
    EXPECT_EQ(r.y, 400);
    EXPECT_TRUE(r.setY);
    EXPECT_FALSE(r.setX);
}

TEST(WindowPlacement, CentringOnTheMainScreenAndOnTheOpener)
{
    Geometry g;
    g.request.opener = nullptr;
    g.request.centerOnMainScreen = true;
    g.request.mainScreenVisibleFrame = {0, 30, 1920, 1050};
    PlacementResult r = alignWindow(g.request);
    EXPECT_EQ(r.x, 860);
    EXPECT_EQ(r.y, 505);
    EXPECT_TRUE(r.setX && r.setY);

    PlacementWindow own;
    own.layoutWidth = 400;
    own.layoutHeight = 100;
    own.inversePixelRatio = 0.5; // 200 x 50 points
    r = centerOnOpener(100, 200, 600, 400, own);
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, 375);
}

TEST(WindowPlacement, ConstrainKeepsOwnWindowsOnTheirScreen)
{
    const PointRect screen {0, 0, 1000, 800};
    struct Case {
        const char* what;
        PointRect content;
        std::optional<std::pair<double, double>> moved;
    };
    const Case cases[] = {
        {"wider than 80 %", {-700, 100, 801, 100}, std::nullopt},
        {"taller than 80 %", {-700, 100, 100, 641}, std::nullopt},
        {"80 % wide, mostly off the left", {-600, 100, 800, 100}, std::pair {0.0, 100.0}},
        {"two thirds beyond the right edge", {900, 100, 300, 100}, std::nullopt},
        {"more than two thirds beyond the right", {901, 100, 300, 100}, std::pair {700.0, 100.0}},
        {"two thirds beyond the left", {-200, 100, 300, 100}, std::nullopt},
        {"more than two thirds beyond the left", {-201, 100, 300, 100}, std::pair {0.0, 100.0}},
        {"above the top", {100, -1, 300, 100}, std::pair {100.0, 0.0}},
        {"a little below the bottom", {100, 766, 300, 100}, std::nullopt},
        {"more than two thirds below", {100, 767, 300, 100}, std::pair {100.0, 700.0}},
        {"empty", {-5000, 100, 0.5, 100}, std::nullopt},
        {"on screen", {10, 10, 300, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double x = -1, y = -1;
        const bool moved = constrainWindowRect(screen, c.content, x, y);
        EXPECT_EQ(moved, c.moved.has_value());
        if (c.moved && moved) {
            EXPECT_EQ(x, c.moved->first);
            EXPECT_EQ(y, c.moved->second);
        }
    }
}

TEST(WindowPlacement, FramesSizesAtTheNextTickMovesAtOnce)
{
    PlacementWindow own;
    own.layoutWidth = 301;
    own.layoutHeight = 201;
    own.inversePixelRatio = 0.5;
    EXPECT_EQ(computeFrameRect(10.5, -10.5, own, false), (WindowFrame {11, -11, 151, 101}));
    EXPECT_EQ(computeFrameRect(10.5, -10.5, own, true), (WindowFrame {0, 0, 151, 101}));

    const WindowFrame applied {10, 20, 300, 200};
    EXPECT_EQ(classifyFrameChange(applied, applied, 3), FrameChange::kNone);
    EXPECT_EQ(classifyFrameChange({11, 20, 300, 200}, applied, 3), FrameChange::kApplyNow);
    EXPECT_EQ(classifyFrameChange({10, 20, 301, 200}, applied, 3), FrameChange::kAtNextTick);
    EXPECT_EQ(classifyFrameChange({50, 50, 300, 201}, applied, 3), FrameChange::kAtNextTick);
    // Before the first paint every change is applied at once.
    EXPECT_EQ(classifyFrameChange({10, 20, 301, 200}, applied, 0), FrameChange::kApplyNow);
}

TEST(WindowPlacement, AWidthTheDesktopDoesNotKeepIsSetOnceMoreMinusOne)
{
    platform::HeadlessWindowBackend backend;
    // This desktop keeps only even widths.
    backend.frameFilter = [](const PointRect& r) { return PointRect {r.x, r.y, std::floor(r.width / 2) * 2, r.height}; };
    int host = 0;
    platform::WindowSpec spec;
    spec.frame = {0, 0, 100, 100};
    std::string problem;
    auto own = backend.createWindow(spec, problem);
    spec.kind = platform::WindowKind::kMain;
    spec.parentWindow = &host;
    backend.hostX = 70;
    backend.hostY = 80;
    auto embedded = backend.createWindow(spec, problem);
    ASSERT_TRUE(own && embedded);

    auto frames = [&] {
        std::vector<PointRect> out;
        for (const platform::WindowCall& call : backend.calls)
            if (call.kind == platform::WindowCall::Kind::kSetFrame)
                out.push_back(call.rect);
        backend.calls.clear();
        return out;
    };
    applyFrameToWindow(*own, {5, 6, 301, 40});
    EXPECT_EQ(frames(), (std::vector<PointRect> {{5, 6, 301, 40}, {5, 6, 300, 40}}));
    applyFrameToWindow(*own, {5, 6, 302, 40});
    EXPECT_EQ(frames(), (std::vector<PointRect> {{5, 6, 302, 40}}));
    EXPECT_EQ(own->contentRect(), (PointRect {5, 6, 302, 40}));

    // An embedded window takes its size only; the host keeps its place.
    applyFrameToWindow(*embedded, {0, 0, 301, 40});
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_EQ(embedded->contentRect(), (PointRect {70, 80, 301, 40}));
}

TEST(WindowPlacement, StoredPositionKeysAndValues)
{
    StoredPositionOpener opener;
    opener.positionId = "plugin";
    opener.actualX = 100;
    opener.actualY = 50;
    opener.pixelRatio = 2;
    opener.visualScale = 1;
    EXPECT_EQ(str(windowPositionKey(&opener, "settings")), "winpos-plugin-settings");
    EXPECT_EQ(str(windowPositionKey(nullptr, "plugin")), "winpos-plugin");
    EXPECT_EQ(str(windowPositionValue(612.5, -3.5, nullptr)), "613 -4");
    EXPECT_EQ(str(windowPositionValue(150.25, 80, &opener)), "101 60");
}

namespace {

// A product store in a preferences folder of its own.
class StoredPositions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = getenv("XDG_CONFIG_HOME"))
            oldXdg = old;
        setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        oldBundleFolder = bundleFolder;
        bundleFolder = emptyString;
        store.emplace("Daxmoor", "Audio Plug-Ins", "Varnelle");
        restore.isPositionStored = true;
        restore.isStoringEnabled = true;
        restore.ownId = "plugin";
        restore.own.layoutWidth = 200;
        restore.own.layoutHeight = 100;
        restore.findScreen = [](double x, double y, PointRect& out) {
            const PointRect screen {0, 0, 1920, 1080};
            out = {0, 25, 1920, 1055};
            return screen.contains(x, y);
        };
    }
    void TearDown() override
    {
        store.reset();
        if (oldXdg)
            setenv("XDG_CONFIG_HOME", oldXdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        bundleFolder = oldBundleFolder;
    }
    std::string stored(const char* key)
    {
        CString out;
        loadAppDataString(out, *store, key, emptyString);
        return str(out);
    }

    daxtest::TempFolder root;
    std::optional<CAppDataLocal> store;
    RestorePositionRequest restore;
    std::optional<std::string> oldXdg;
    CString oldBundleFolder;
};

} // namespace

TEST_F(StoredPositions, StoredOnlyAfterAMouseMove)
{
    StoredPositionOpener opener;
    opener.positionId = "plugin";
    opener.actualX = 300;
    opener.actualY = 200;
    StorePositionRequest request;
    request.isPositionStored = true;
    request.ownId = "settings";
    request.opener = &opener;
    request.actualX = 350;
    request.actualY = 260.5;
    EXPECT_FALSE(storeWindowPosition(*store, request));
    EXPECT_EQ(stored("winpos-plugin-settings"), "");
    request.hasMouseMoved = true;
    request.isPositionStored = false;
    EXPECT_FALSE(storeWindowPosition(*store, request));
    EXPECT_EQ(stored("winpos-plugin-settings"), "");
    request.isPositionStored = true;
    EXPECT_TRUE(storeWindowPosition(*store, request));
    EXPECT_EQ(stored("winpos-plugin-settings"), "50 61");
}

TEST_F(StoredPositions, RestoredPositionsAreClampedIntoTheirScreen)
{
    struct Case {
        const char* value;
        std::optional<std::pair<double, double>> position;
    };
    const Case cases[] = {
        {"40 50", std::pair {40.0, 50.0}},
        {"  40   50 ", std::pair {40.0, 50.0}},
        {"1900 1050", std::pair {1720.0, 980.0}}, // clamped into the visible frame
        {"-50 10", std::nullopt},                 // on no screen
        {"0 10", std::pair {0.0, 25.0}},          // below the panel
        {"abc 7", std::pair {0.0, 25.0}},         // a part that is no number reads 0
        {"1 2 3", std::nullopt},
        {"12", std::nullopt},
        {"5000 5000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        saveAppDataString(*store, "winpos-plugin", c.value, nullptr);
        bool restored = true;
        double x = -1, y = -1;
        ASSERT_EQ(restoreWindowPosition(*store, restore, restored, x, y), nullptr);
        EXPECT_EQ(restored, c.position.has_value());
        if (c.position && restored) {
            EXPECT_EQ(x, c.position->first);
            EXPECT_EQ(y, c.position->second);
        }
    }
}

// With a window manager's frame around the window (a title bar of 20
// points), the whole window is kept in the visible frame: a position stored
// with the content in the screen's corner, the title bar above the screen,
// comes back with the title bar on the screen.
TEST_F(StoredPositions, RestoredFramedWindowsHaveTheirFrameOnTheScreen)
{
    StoredPositionOpener opener;
    opener.positionId = "plugin";
    opener.actualX = 580;
    opener.actualY = 380;
    restore.ownId = "settings";
    restore.opener = &opener;
    restore.findScreen = [](double, double, PointRect& out) {
        out = {0, 0, 1920, 1080};
        return true;
    };
    restore.own.decoration = {1, 20, 1, 1};
    const struct {
        const char* value;
        double x, y;
    } cases[] = {
        {"-580 -380", 1, 20},
        {"1300 650", 1719, 979},
        {"100 100", 680, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        saveAppDataString(*store, "winpos-plugin-settings", c.value, nullptr);
        bool restored = false;
        double x = -1, y = -1;
        ASSERT_EQ(restoreWindowPosition(*store, restore, restored, x, y), nullptr);
        EXPECT_TRUE(restored);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(StoredPositions, RestoreRelativeToTheOpenerAndItsFailures)
{
    StoredPositionOpener opener;
    opener.positionId = "plugin";
    opener.actualX = 100;
    opener.actualY = 50;
    opener.pixelRatio = 2;
    opener.visualScale = 1;
    restore.ownId = "settings";
    restore.opener = &opener;
    saveAppDataString(*store, "winpos-plugin-settings", "10 20", nullptr);
    bool restored = false;
    double x = 0, y = 0;
    ASSERT_EQ(restoreWindowPosition(*store, restore, restored, x, y), nullptr);
    EXPECT_TRUE(restored);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 60);

    // An opener without an id restores nothing, and is no error.
    opener.positionId = CString();
    ASSERT_EQ(restoreWindowPosition(*store, restore, restored, x, y), nullptr);
    EXPECT_FALSE(restored);
    // Storing switched off: nothing.
    opener.positionId = "plugin";
    restore.isStoringEnabled = false;
    ASSERT_EQ(restoreWindowPosition(*store, restore, restored, x, y), nullptr);
    EXPECT_FALSE(restored);
    // An own window without an id fails.
    restore.isStoringEnabled = true;
    restore.ownId = CString();
    EXPECT_EQ(messageOf(restoreWindowPosition(*store, restore, restored, x, y)), "Window position ID is empty.");
}

TEST(WindowPlacement, ScaleEventModes)
{
    struct Case {
        int kind; // 0 integer, 1 text, 2 real, 3 none
        int32_t value;
        bool ok;
    };
    const Case cases[] = {{0, 1, true}, {0, 2, true}, {0, 3, false}, {0, 0, false}, {1, 2, true}, {2, 1, false},
        {3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.value);
        CAttrMap args;
        if (c.kind == 0)
            attrMapFindOrInsertCStr(args, "mode").setInt(c.value);
        if (c.kind == 1)
            attrMapFindOrInsertCStr(args, "mode").setText(c.value == 2 ? "2" : "x");
        if (c.kind == 2)
            attrMapFindOrInsertCStr(args, "mode").setDouble(c.value);
        WindowScaleMode mode = WindowScaleMode::kStorePosition;
        ErrorChain* e = parseWindowScaleMode(args, mode);
        if (c.ok) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(int(mode), c.value);
        } else {
            EXPECT_EQ(messageOf(e), "Invalid mode.");
        }
    }
}
