#pragma once
// CWindowRenderer (tag "ui:window-renderer"): turns a root view into a window
// on screen. It lives as the child "window-renderer" of a root view, binds
// itself to the interface's window shared data, keeps the window's scale
// record, makes the platform window (embedded in the host's window given as
// the root's "ParentWindow", or one of its own) through the window back end
// (Platform/Window.h), receives the window's events as named object events,
// paces rendering with its ".render-timer" child and draws the root view's
// dirty tiles into the window's surface. It is the face of three parts: the
// window's life cycle with its placement (WindowRenderer.cpp, closing and
// popups in WindowRendererPopups.cpp), the paint pipeline
// (WindowRendererPaint.cpp) and the interface's input router
// (UI/Window/WindowInputRouter.h), to which its typed and named input goes
// (WindowRendererInput.cpp).
//
// A paint collects the areas views marked for repaint into the tile grid,
// evaluates every view once, prepares the image layers the views asked for,
// renders the dirty tiles on the main thread and, when the work is large
// enough, on CWindowRendererThread jobs of the worker pool, then blits the
// parts of the tiles that changed or that the window asked for (the render
// tick asks for those parts apart, not for their union). A tile keeps a
// background cache of its static views so that only its dynamic (animated)
// views, and the static views over them, are drawn again under a change.
// On a surface shown through a host's loop (paintsInPasses) one paint draws at
// most a pass's work (passWorkBudget, and a time limit): a larger picture (a
// new size or scale at scale 2) is drawn over several paints, the window
// asked for the next one each time, and shown only once it is whole; the
// surface is held meanwhile, so no half-drawn picture is ever shown.
//
// Ownership: a child of its root view; owns its platform window, not the
// root view nor the grid (the root view's). Threads: main thread only; only
// tile rendering runs on workers, each tile on exactly one thread, with
// the main thread waiting before it blits.
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"
#include "Core/System/WorkerThreadPool.h"
#include "Other/SectorMap.h"
#include "Platform/Window.h"
#include "UI/Window/MouseEvent.h"
#include "UI/View/ViewWindow.h"

#include <memory>
#include <vector>

namespace dax {

class CGlobalSettings;
class CIntervalTimer;
class CUpdateTimer;
class CView;
class CWindowSharedData;
struct AlignmentRequest;
struct PlacementOpener;
struct PlacementWindow;
struct StoredPositionOpener;
enum class WindowAlignment : int32_t;

class CWindowRenderer : public CObject, public CViewWindow, public platform::WindowSink {
public:
    CWindowRenderer() = default;
    ~CWindowRenderer() override;

    ErrorChain* init() override;
    ErrorChain* createTemplateChildren() override;
    ErrorChain* initChilds() override;
    void detachFromParent() override;

    // ---- CViewWindow ----
    CObject* windowObject() override { return this; }
    bool isWindowOpen() const override { return window != nullptr; }
    bool isWindowShown() const override { return window && isShown && !isClosing; }
    bool bringBackIntoSight() override;
    bool isMouseInWindow() const override;
    ErrorChain* updateActualPos(bool positionOnly) override;
    double actualX() const override { return actualPos[0]; }
    double actualY() const override { return actualPos[1]; }
    CViewWindow* getTopWindow() override;
    CView* getWindowRootView() override { return rootView; }
    double getDragScale() const override { return 1.0; }
    void* getNativeWindow() override { return window && !isEmbedded ? window->nativeHandle() : nullptr; }
    void** getNativeWindowRef() override { return &nativeWindowRef; }
    void* getNativeContentView() override { return window ? window->nativeHandle() : nullptr; }
    // "content-ready" and "update-window-bounds" on this window.
    ErrorChain* rootContentReady() override;
    ErrorChain* rootAreaChanged() override;
    // Sets focusLostGuard (UI/Window/WindowRendererInput.cpp).
    void holdOffFocusLost(double seconds) override;

    // ---- platform::WindowSink ----
    // Named events run as the renderer's events; pointer actions and keys
    // go typed to the interface's input router, paints to renderWindow.
    void onWindowEvent(platform::PlatformWindow& source, const platform::WindowEvent& event) override;
    void onPointerInput(platform::PlatformWindow& source, const platform::PointerInput& input) override;
    void onKeyInput(platform::PlatformWindow& source, const platform::KeyInput& input) override;
    void onPaintRequest(platform::PlatformWindow& source, const platform::PointRect& rect) override;
    platform::PlatformWindow* keyFocusWindow() override;

    // ---- scale ----
    // Recomputes the scale record: pixel ratio e (the backing scale once the
    // window exists, at most 0.01 counting as 1, 2 in retina mode), visual
    // scale v x e with v from "VisualScale" or the stored "ui-scale".
    // Outside the first call a change re-lays out and repaints everything.
    ErrorChain* updateScale(bool initial);
    double pixelRatio() const { return scaleRecord[0]; }
    double visualScale() const { return scaleRecord[2]; }

    // ---- the paint path (UI/Window/WindowRendererPaint.cpp) ----
    // One "paint" of rect (content points): the dirty tiles are drawn, then
    // what changed and what the paint asks for is shown. region: the
    // rectangles of the paint (the window's paintRects(), rect their
    // union); none paints rect whole.
    ErrorChain* renderWindow(
        const platform::PointRect& rect, const std::vector<platform::PointRect>* region = nullptr);
    // The layout pass, then the views' repaint requests into the grid.
    ErrorChain* collectDirtyAreas();
    // The grid's dirty rectangle on the scale step, within the grid.
    IntRect getDirtyPixelRect() const;
    // Asks the window for a paint of rect (grid pixels).
    void invalidateContentRect(const IntRect& rect);
    // Asks the window for a paint of what the dirty tiles will show anew:
    // the changed parts of a tile with a background cache, else the tile
    // within the dirty rectangle; one rectangle each, not their union.
    void invalidateDirtyRegion();
    // Plans a tile: its clip and its draw list. A tile drawn whole picks the
    // views its new background cache will hold; over a cache, a view drawn
    // in this frame that meets a cached view above it (moved there, or
    // drawn for the first time since the cache was made) leaves the cache
    // wrong there, so it is dropped and the tile planned whole.
    void prepareTile(RenderTile& tile);
    void renderTile(RenderTile& tile);
    // Takes the last pending tile and renders it; false when none was left
    // after it, or when the paint's pass has done some work (a tile taken,
    // an image prepared) and another tile does not fit it (passTileFits).
    // Any thread.
    bool renderNextTile();
    // Inside a host, whether a tile begun at now fits the pass: it begins
    // before passDeadline and, taking as long as the longest tile of the
    // last pass (tileSeconds), ends before passLimit.
    bool passTileFits(double now) const;
    // After the tiles of a paint: counts them, and keeps the longest one's
    // time for the next pass.
    void endPass();
    // Workers for a paint of work units besides the calling thread.
    static int32_t paintThreadCount(int32_t workers, int64_t work);
    // The work one paint draws on a surface that paints in passes: a pass's
    // worth for the calling thread and each worker, the rest waiting for the
    // next paint. Other surfaces (headless, a program of its own) take every
    // picture in one paint.
    static int64_t passWorkBudget(int32_t workers);
    // Plans the dirty tiles in key order into the render queue until the
    // planned work reaches budget; the tiles left stay dirty. True when
    // none was left. dirty: the grid's dirty rectangle on the scale step.
    bool planDirtyTiles(const IntRect& dirty, int64_t budget);
    // A paint that drew part of its picture: its blits wait, the surface is
    // held, the window is asked for the next paint. showHeldPicture queues
    // the waiting blits and releases the surface (the picture is whole).
    void holdPicture();
    void showHeldPicture();
    // Asks the window for a paint of grid pixels, widened to whole points.
    void invalidatePixels(const IntRect& pixels);
    // The blits of a paint: queueBlit adds a rectangle of the window
    // (pixels) to the tiles it meets, queueTileBlit a part of one tile
    // (tile-relative); blitTiles shows every queued part and empties the
    // list (dropBlits empties it unshown). On a surface that takes direct
    // writes, tiles it already holds are only shown; the others are written
    // whole first.
    void queueBlit(const IntRect& pixels);
    void queueTileBlit(RenderTile& tile, const IntRect& part);
    void blitTiles();
    void dropBlits();
    // Before the tiles of a paint render: a surface that takes direct writes
    // gets each tile's redrawn part from the thread that drew it.
    void beginDirectWrites();

    // ---- window ----
    ErrorChain* showWindow();
    // The spec of this renderer's platform window, its frame the applied
    // one.
    platform::WindowSpec windowSpec();
    ErrorChain* createNativeWindow();
    // Takes the platform window down; with unbindTimers also the ticks.
    void destroyNativeWindow(bool unbindTimers);
    // After a layout or position change: a window of its own keeps its
    // place by its opener (keepPlacement), then the platform window gets
    // its frame, a new position at once, a new size at the next render tick
    // (before the first paint at once).
    ErrorChain* applyWindowBounds();
    ErrorChain* applyWindowFrame();
    platform::PlatformWindow* platformWindow() const { return window.get(); }
    bool sendMouseWheel(bool downwards);

    // ---- events ----
    virtual ErrorChain* attrIsRetinaMode(CAttrValue& value);
    virtual ErrorChain* attrPosition(CAttrValue& value);
    virtual ErrorChain* onActivateWindow();
    virtual ErrorChain* onCloseApp();
    virtual ErrorChain* onCloseWindow();
    virtual ErrorChain* onContentReady();
    virtual ErrorChain* onDeactivateTimer();
    virtual ErrorChain* onDeactivateWindow();
    virtual ErrorChain* onMinimizeWindow();
    virtual ErrorChain* onPaint(CAttrMap& args);
    virtual ErrorChain* onRenderTimer();
    virtual ErrorChain* onUpdatePixelSize();
    virtual ErrorChain* onUpdateWindowBounds(CAttrMap& args);
    virtual ErrorChain* onUpdateWindowOrigin();
    virtual ErrorChain* onUpdateActualPosTimer();
    virtual ErrorChain* onConstrainWindow();
    // Mode 1 stores the position, mode 2 recomputes the scale.
    virtual ErrorChain* onUpdateWindowScale(CAttrMap& args);
    // Keeps a window of its own on its screen.
    ErrorChain* constrainWindow();
    // ---- closing and popups (WindowRendererPopups.cpp) ----
    // "close-window": asks the window closer to negotiate the close of this
    // window and the windows inside it (nothing while already closing).
    // "perform-close-window": the negotiation's result; hides the window at
    // once, and while the shared data's event pump dispatches, comes back
    // through the event bridge after the dispatch. Then a popup tells its
    // opener "popup-closed", the platform window goes and the root view is
    // released through the event bridge.
    virtual ErrorChain* onPerformCloseWindow();
    // "popup-changed" ("opener", "popup"): records the open popup, unless
    // that popup hangs from another (hangsFromPopup).
    virtual ErrorChain* onPopupChanged(CAttrMap& args);
    // A pop-up opened from a view of a pop-up list (a list's sub-list) is a
    // pop-up window like that list, but the list stays the open popup: it
    // keeps the keyboard, and closing it (Escape, a press beside it, a
    // choice) takes the sub-list with it, a child of its view.
    bool hangsFromPopup() const;
    // The open pop-up list (the shared data's popup, not a helper) takes the
    // keyboard once its window is shown, as a menu does, so that Escape
    // closes it wherever the pointer is; any other window nothing.
    void takeKeyboardAsOpenPopup();
    // "popup-close": closes the open popup window.
    virtual ErrorChain* onPopupClose();
    // "popup-position-timer": a popup or helper window closes when the
    // window it hangs from has moved since the first tick (a helper first
    // sends that window "focus-lost").
    virtual ErrorChain* onPopupPositionTimer();
    // Popup and helper windows: the child "popup-position-timer" from the
    // tag in "timer-tag", bound to "popup-position-timer" and run once.
    ErrorChain* createPopupPositionTimer();

    // ---- input (UI/Window/WindowRendererInput.cpp) ----
    // The window's input events, read once and handed to the interface's
    // input router (UI/Window/WindowInputRouter.h), which finds the views that
    // receive them.
    virtual ErrorChain* onAutoClickTimer();
    virtual ErrorChain* onChangeKeyFocus(CAttrMap& args);
    virtual ErrorChain* onDropFiles(CAttrMap& args);
    virtual ErrorChain* onFocusLost();
    virtual ErrorChain* onKeyPress(CAttrMap& args);
    virtual ErrorChain* onKeyRelease(CAttrMap& args);
    virtual ErrorChain* onMouseButton(CAttrMap& args);
    virtual ErrorChain* onMouseExit();
    // "mouse-move" and "mouse-wheel" (with "delta").
    virtual ErrorChain* onMouseMove(CAttrMap& args);
    virtual ErrorChain* onMouseWheel(CAttrMap& args);
    virtual ErrorChain* onMouseXButton(CAttrMap& args);
    virtual ErrorChain* onMoveMouseCursor(CAttrMap& args);
    virtual ErrorChain* onResetAutoClick();
    virtual ErrorChain* onWrapAroundMouseCursor();
    // Whether the window's root view (or the window itself) says "is-blocked".
    bool isBlocked() const;

    static void initClassInfo(CClassInfo& info);

    // Fields.
    std::unique_ptr<platform::PlatformWindow> window;
    void* nativeWindowRef = nullptr;
    bool isEmbedded = false;
    CView* rootView = nullptr;
    CSectorMap* sectorMap = nullptr;
    bool isMainWindow = false;
    bool isPopupWindow = false;
    bool isHelperWindow = false;
    bool isPositionStored = false;
    bool isStoredGlobally = false;
    bool isShown = false;
    // Complete pictures shown since the window was shown (a picture drawn
    // over several paints counts once, when it is shown).
    int32_t paintCounter = 0;
    // Paints run, whole or part of a picture: a view is evaluated once in
    // each (its repaint marker).
    int32_t planCounter = 0;
    // A picture is being drawn over several paints: the surface is held and
    // what its paints drew waits in heldBlits (window pixels) to be shown.
    bool pictureHeld = false;
    std::vector<IntRect> heldBlits;
    bool sizeChangePending = false;
    bool layerFlag = true;
    bool mouseMoved = false;
    // A mouse move reached a view of this window (cleared when it left).
    bool isMouseOver = false;
    // Shared-clock seconds of the next auto-click; below 1: not armed.
    double autoClickDeadline = 0.0;
    // "focus-lost" is ignored until the shared clock passes this; a text
    // view taking the focus sets it a moment ahead.
    double focusLostGuard = 0.0;
    bool isClosing = false;
    CUpdateTimer* autoClickTimer = nullptr;
    CUpdateTimer* deactivateTimer = nullptr;
    CUpdateTimer* renderTimer = nullptr;
    CIntervalTimer* actualPosTimer = nullptr;
    CObject* popupPositionTimer = nullptr;
    // Where the window this popup hangs from was at the first tick; the
    // flag tells whether it was recorded (any place, (0, 0) included).
    bool hasAnchorPos = false;
    double anchorPos[2] = {0.0, 0.0};
    double basePos[2] = {0.0, 0.0};
    double desiredPos[2] = {0.0, 0.0};
    double actualPos[2] = {0.0, 0.0};
    int32_t appliedFrame[4] = {0, 0, 0, 0};
    // What the desktop puts around the window (points): told by the back
    // end before the window was made, then as the window shows it.
    platform::Insets decoration;
    // The desktop's pixels per point the window was placed at (0 before it
    // is shown).
    double placedAtScale = 0.0;
    CTarget<CGlobalSettings> globalSettings;
    CTarget<CWindowSharedData> sharedData;
    // pixel ratio, its inverse, visual scale, its inverse.
    double scaleRecord[4] = {1.0, 1.0, 1.0, 1.0};
    // Processors online at start-up (tests set another count).
    int32_t processors = 0;
    // Threads besides the main thread that drew the last picture (the most
    // that any of its paints used), and tiles rendered in all (for tests and
    // the benchmark).
    int32_t lastPaintThreads = 0;
    int64_t tilesRendered = 0;
    // While the tiles of a paint render: the surface that takes their direct
    // writes (null: none) and its generation. Set on the main thread before
    // the render threads start.
    platform::WindowSurface* directSurface = nullptr;
    uint64_t directGeneration = 0;
    // Inside a host: the monotonic second after which the threads of this
    // paint take no further tile (0: none), the one by which a tile taken
    // must be expected to end, whether the pass did any work yet, the tiles
    // taken so far and the longest a tile of this pass took (under the
    // grid's queue lock). Set before the render threads start.
    double passDeadline = 0.0;
    double passLimit = 0.0;
    bool passBegun = false;
    int32_t tilesTakenInPass = 0;
    double passLongestTile = 0.0;
    // The longest a tile took in the last pass that drew one (seconds; 0:
    // none yet): what the next pass expects a tile to take.
    double tileSeconds = 0.0;
    // The tiles with parts queued for the blit of the paint in progress.
    CInlineArray<RenderTile*, 8> blitList;

private:
    // prepareTile's listing; false when the tile's cache no longer holds
    // what lies under the views of the frame.
    bool listTileViews(RenderTile& tile);
    ErrorChain* renderPendingTiles();
    // A paint of rect (content points), with the window's rectangles apart
    // when it raises the paint now.
    ErrorChain* paintRequested(const platform::PointRect& rect);
    // A mouse event, typed, to the input router.
    ErrorChain* routeMouse(const MouseEvent& event);
    // A key event to the input router.
    ErrorChain* routeKey(const platform::KeyInput& key, const char* eventName);
    // ---- placement (the rules are UI/Window/WindowPlacement.h) ----
    // The layout size in device pixels, the scales and the decoration of
    // this window.
    PlacementWindow ownPlacement() const;
    // The decoration as the platform window shows it now.
    void refreshDecoration();
    // At a new pixel ratio (the new one over the old): the desired position
    // that keeps the window's place by its opener.
    ErrorChain* keepPlaceAtNewRatio(double ratio);
    // Before the window is made: keeps it on the screen under its centre,
    // as constrainWindow keeps a shown one.
    ErrorChain* constrainBeforeShowing(const PlacementWindow& own);
    // The desired position and the "x"/"y" attributes holding it, without
    // running their handler.
    ErrorChain* storeDesiredPosition(double x, double y);
    void gatherPlacement(const PlacementWindow& own, AlignmentRequest& request, PlacementOpener& opener);
    // The root view's "window-alignment" ("bottom" when empty).
    ErrorChain* readAlignment(WindowAlignment& out) const;
    ErrorChain* alignToOpener(const PlacementWindow& own);
    // The position stored for this window, when it keeps one; restored,
    // when given, tells whether one was taken.
    ErrorChain* restoreStoredPosition(const PlacementWindow& own, bool* restored = nullptr);
    // A shown window of its own at a new size: its whole frame inside screen
    // (the visible frame of the screen it is on), as a window just opened
    // from a stored place is.
    ErrorChain* keepWholeOnScreen(const PlacementWindow& own, const platform::PointRect& screen);
    ErrorChain* keepPlacement(const PlacementWindow& own);
    CWindowRenderer* openerWindow() const;
    // The opener window for stored positions, its actual position read
    // afresh; false without one.
    bool positionOpener(StoredPositionOpener& out);
    void storePosition();
};

// A render job: takes pending tiles of its renderer until none is left.
class CWindowRendererThread : public CWorkerThread {
public:
    explicit CWindowRendererThread(CWindowRenderer* owner) : renderer(owner) {}
    ErrorChain* run() override;
    CWindowRenderer* renderer;
};

} // namespace dax
