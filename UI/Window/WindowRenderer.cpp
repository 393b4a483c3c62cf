/*
 * Ties a tree of views to a native window: works out the scale, decides where the window goes,
 * creates it once there is content, and keeps its frame in step with layout and desktop. Content
 * becoming ready leads through showWindow, which aligns, restores and constrains the position
 * before the native window exists; later layout changes run through applyWindowBounds and
 * applyWindowFrame. These steps share desiredPos (wanted), actualPos (last read) and appliedFrame
 * (last given), along with scaleRecord and decoration. Closing runs the other way, storing the
 * position while the native window can still be asked for it.
 */
#include "UI/Window/WindowRenderer.h"

#include "Core/Objects/ClassInfo.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/App/Startup.h"
#include "Core/Text/SystemText.h"
#include "Other/ParamInterfaceClient.h"
#include "Other/ParamInterfaceConnector.h"
#include "Platform/Clock.h"
#include "Platform/InputState.h"
#include "Platform/ThreadRules.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Window/IntervalTimer.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/View/PlacementGraph.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/View.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Window/WindowEvents.h"
#include "UI/Window/WindowPlacement.h"
#include "UI/Window/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Climbs the parent links to the topmost object; an object without a parent is its own root, and
// null gives null, so callers test the result before reading attributes from it.
CObject* treeRoot(CObject* object)
{
    while (object && object->parent)
        object = object->parent;
    return object;
}

// The file and line recorded are those of this helper, whoever calls it, so the owner's name and
// the message are what tell one failure from another.
ErrorChain* rendererError(const CString& owner, const char* message)
{
    return createError(nullptr, __FILE__, __LINE__, owner, message);
}

} // namespace

CWindowRenderer::~CWindowRenderer()
{
    // The key window record must never name a window that is gone.
    CKeyFocusHolder::releaseKeyWindow(this);
    // Dropped in the destructor body, while the other members still exist: the native window was
    // given this object as its event sink in windowSpec and must not outlive it.
    window.reset();
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CWindowRenderer::init()
{
    // Reads the window's settings from the root view and joins the shared window data. The order
    // matters: rootView has to be found before its attributes are read, and the popup flags have
    // to be set before hangsFromPopup looks at them.
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    writeObjectLogLine(getFullName(), "Open window on: %.4f s", secondsSinceLoad());
    globalSettings.init(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    sharedData.init(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    // A count already set is kept; otherwise the detected number is taken, with 1 as the floor
    // when nothing usable was detected.
    if (processors <= 0)
        processors = processorCount > 0 ? processorCount : 1;
    isMainWindow = getAttrBool("is-main-window");
    rootView = dynamic_cast<CView*>(parent);
    if (!rootView)
        return rendererError(getFullName(), "@daxstr_CWindow_init_NoRootView Unable to find root view.");
    if (ErrorChain* e = rootView->setAttribute(CString("window"), getFullName(), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // There is no native window yet, so the pixel ratio starts at 1, or at 2 in retina mode; the
    // call fills scaleRecord and the area's scale and leaves the relayout out.
    if (ErrorChain* e = updateScale(true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* windowRoot = rootView->rootViewOf;
    // Checked here once, since showWindow and applyWindowFrame later use sectorMap without testing
    // it for null.
    sectorMap = windowRoot ? windowRoot->sectorMap : nullptr;
    if (!sectorMap)
        return rendererError(getFullName(), "@daxstr_CWindow_init_NoSectorMap Unable to find sector map.");
    if (CWindowSharedData* shared = sharedData.resolve())
        if (ErrorChain* e = shared->registerWindow(this))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    const EventBridgeOwner bridge = findEventBridgeOwner();
    // The event bridge has to belong to the calling thread; one that lives on another thread is
    // refused just like a missing one.
    if (!bridge.owner || !pthread_equal(bridge.thread, pthread_self()))
        return rendererError(
            getFullName(), "@daxstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    // basePos keeps the position asked for at the start as an input for later alignments, while
    // desiredPos starts out equal to it and changes as the window is placed.
    basePos[0] = rootView->getAttrInt("window-x");
    basePos[1] = rootView->getAttrInt("window-y");
    if (ErrorChain* e = storeDesiredPosition(basePos[0], basePos[1]))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isHelperWindow = rootView->getAttrBool("is-helper-window");
    isPopupWindow = rootView->getAttrBool("is-popup-window");
    // A popup opened from another popup leaves the shared record alone, so popupWindow goes on
    // naming the first one of the chain. onActivateWindow and onDeactivateWindow rely on that to
    // treat the chain as one.
    if (isPopupWindow && !hangsFromPopup())
        if (CWindowSharedData* shared = sharedData.resolve()) {
            CObject* opener = findObject(rootView->getAttrString("opener"));
            shared->inputRouter.popupOpener = ObjectHandle(opener);
            shared->popupWindow = getFullName();
        }
    isPositionStored = rootView->getAttrBool("is-window-position-stored");
    isStoredGlobally = rootView->getAttrBool("is-window-position-stored-globally");
    // A failed poll is logged and freed, so it does not keep the main window from opening.
    if (isMainWindow)
        if (auto* client = dynamic_cast<CParamInterfaceClient*>(findObject(CString("ui.interface-client"))))
            if (client->connector)
                logAndFree(client->connector->pollBaseData());
    return nullptr;
}

ErrorChain* CWindowRenderer::createTemplateChildren()
{
    if (ErrorChain* e = CObject::createTemplateChildren())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Until this call updateScale cannot find the main window through the shared data, which is
    // why it falls back to the renderer itself when that is the main window.
    if (isMainWindow)
        if (CWindowSharedData* shared = sharedData.resolve())
            shared->setMainWindow(this);
    return nullptr;
}

ErrorChain* CWindowRenderer::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Timers are looked up by names relative to this object. The auto-click and deactivate timers
    // are wanted just for windows that use them, and showWindow skips a timer whose pointer is
    // null; the other two are looked up for every window.
    if (rootView && rootView->getAttrDouble("auto-click-timeout") > 0.0)
        if (ErrorChain* e = findObjectChecked(autoClickTimer, CString(".auto-click-timer")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (isPopupWindow)
        if (ErrorChain* e = findObjectChecked(deactivateTimer, CString(".deactivate-timer")))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(renderTimer, CString(".render-timer")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(actualPosTimer, CString(".update-actual-pos-timer")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CWindowRenderer::detachFromParent()
{
    // Comes first because storePosition asks the native window where it is; once that is
    // destroyed, just the last position read would be left to store.
    storePosition();
    if (CWindowSharedData* shared = sharedData.resolve()) {
        const WindowEmbedding embedding = isEmbedded ? WindowEmbedding::kEmbedded : WindowEmbedding::kOwnWindow;
        logAndFree(shared->unregisterWindow(this, embedding));
        // Cleared only when it names this window, so closing a nested popup does not wipe the
        // record of the popup it hangs from.
        if (shared->popupWindow == getFullName())
            shared->popupWindow = CString();
    }
    CKeyFocusHolder::releaseKeyWindow(this);
    // The timers stay bound here: passing false skips the loop that stops listening to them and
    // clears their pointers.
    destroyNativeWindow(false);
    CObject::detachFromParent();
}

// ---------------------------------------------------------------- scale

ErrorChain* CWindowRenderer::updateScale(bool initial)
{
    // Recomputes scaleRecord as pixel ratio, its inverse, total scale and its inverse. A
    // VisualScale of 1.5 on a window with ratio 2 gives 2, 0.5, 3 and 0.333. When not initial and
    // something changed, it then carries the new scale through layout, placement and the native
    // frame.
    CObject* root = treeRoot(this);
    double v = root ? root->getAttrDouble("VisualScale") : 0.0;
    // Written as a negated comparison so that NaN fails it too; zero, negative and infinite values
    // also fall back to the global scale, which keeps the inverse below finite.
    if (!(v > 0.0) || !std::isfinite(v))
        v = getGlobalUiScale();
    double e = 1.0;
    if (!initial && window) {
        const double b = window->backingScale();
        // A ratio of nearly zero counts as unknown and becomes 1, since scaleRecord[1] is its
        // inverse.
        e = b > 0.01 ? b : 1.0;
    }
    CWindowRenderer* retinaSource = nullptr;
    if (CWindowSharedData* shared = sharedData.resolve())
        retinaSource = dynamic_cast<CWindowRenderer*>(shared->getMainWindow());
    // While the main window is still in init it is not yet known to the shared data, so it reads
    // its own retina attribute.
    if (!retinaSource && isMainWindow)
        retinaSource = this;
    // Retina mode is taken from the main window for all windows and overrides the ratio the native
    // window reported.
    if (retinaSource && retinaSource->getAttrBool("is-retina-mode"))
        e = 2.0;
    const double f = v * e;
    // Both values are compared exactly; if neither moved, the whole relayout and frame update
    // below is skipped.
    if (!initial && e == scaleRecord[0] && f == scaleRecord[2])
        return nullptr;
    scaleRecord[0] = e;
    scaleRecord[1] = 1.0 / e;
    scaleRecord[2] = f;
    scaleRecord[3] = 1.0 / f;
    // The area gets its new scale before updateViewArea runs further down, as that pass lays the
    // views out again.
    if (rootView && rootView->area)
        rootView->area->setScale(f, e);
    if (initial || !rootView)
        return nullptr;
    // The screen the window is on, before it moves or takes its new size.
    platform::Screen screen;
    const bool onScreen = window && !isEmbedded && window->screen(screen);
    // A window of its own shown at another of the desktop's pixel ratios
    // (the host's content scale changed) is a new size in the desktop's
    // pixels, and the desktop's points are other ones: it keeps its place
    // by its opener.
    const double backing = window && !isEmbedded ? window->backingScale() : 0.0;
    // placedAtScale is 0 until showWindow has created a window and after it is destroyed, so a
    // ratio change is seen only for a window already placed. From 1 to 2 the ratio passed on is 2,
    // from 2 to 1 it is 0.5.
    const bool newRatio = backing > 0.0 && placedAtScale > 0.0 && backing != placedAtScale;
    if (newRatio) {
        const double ratio = backing / placedAtScale;
        placedAtScale = backing;
        if (ErrorChain* err = keepPlaceAtNewRatio(ratio))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    }
    // The insets enter every placement below through ownPlacement, so they are read afresh before
    // the layout and position steps.
    refreshDecoration();
    if (ErrorChain* err = rootView->updateViewArea())
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    // At its new size, a window that keeps its place relative to its opener
    // finds it again (one that just kept its place from where it is, at a
    // new pixel ratio, has no newer one stored); any other stays where it
    // is. One that now reaches past its screen's edge is moved back, as
    // little as it takes: its close box and title bar stay where the user
    // can take them.
    bool restored = false;
    if (rootView->area && !newRatio)
        if (ErrorChain* err = restoreStoredPosition(ownPlacement(), &restored))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    if (rootView->area && !restored && onScreen)
        if (ErrorChain* err = keepWholeOnScreen(ownPlacement(), screen.visibleFrame))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    // Before the window is shown this is left to showWindow, which sizes the sector map itself.
    if (isShown && sectorMap && rootView->area)
        sectorMap->resize(rootView, rootView->area->areaRect.width, rootView->area->areaRect.height, f);
    // Works from the new layout size and the position just settled; it may find the frame
    // unchanged or put the change off until the next tick.
    if (ErrorChain* err = applyWindowBounds())
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    // Its frame in points may be the one applied: given again, it takes
    // the new pixel size.
    if (newRatio)
        if (ErrorChain* err = applyWindowFrame())
            return DAX_PASS_ERROR_OBJ(err, getFullName());
    rootView->redraw();
    return nullptr;
}

ErrorChain* CWindowRenderer::attrIsRetinaMode(CAttrValue&)
{
    CWindowSharedData* shared = sharedData.resolve();
    // Setting the mode on the main window copies it to the others. Each of them comes through this
    // same handler, but since it is not the main window it skips the loop, so the copying goes one
    // level deep.
    if (shared && shared->getMainWindow() == this) {
        const int32_t mode = getAttrBool("is-retina-mode") ? 1 : 0;
        for (int32_t i = 0; i < shared->windows.count(); ++i) {
            auto* other = dynamic_cast<CWindowRenderer*>(findObject(shared->windows[i]));
            // Registered names that no longer resolve to a renderer are passed over, and so is
            // this window, which would otherwise set its own attribute again from within its
            // handler.
            if (!other || other == this)
                continue;
            if (ErrorChain* e = other->setAttrInt(CString("is-retina-mode"), mode, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    // This early the new value just stays in the attribute; updateScale reads it when it next
    // runs.
    if (state < ObjectState::kTemplateChildrenCreated)
        return nullptr;
    if (ErrorChain* e = updateScale(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::attrPosition(CAttrValue&)
{
    // Serves both "x" and "y", so it reads the pair whichever one changed. Before the window is
    // shown the values are only kept; afterwards they go through applyWindowBounds, where
    // keepPlacement may still replace them with a place by the opener.
    desiredPos[0] = getAttrDouble("x");
    desiredPos[1] = getAttrDouble("y");
    if (!isShown)
        return nullptr;
    return applyWindowBounds();
}

ErrorChain* CWindowRenderer::onUpdatePixelSize()
{
    layerFlag = true;
    if (ErrorChain* e = updateScale(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- window

ErrorChain* CWindowRenderer::showWindow()
{
    // Creates and shows the native window, or just refreshes its bounds if it is already shown, so
    // it can be called repeatedly. Too early a state or an area smaller than 1 by 1 is no error:
    // nothing happens, and a later call can succeed.
    if (state < ObjectState::kChildrenInitialised || !rootView || !rootView->area)
        return nullptr;
    const double width = rootView->area->areaRect.width, height = rootView->area->areaRect.height;
    if (width < 1.0 || height < 1.0)
        return nullptr;
    if (isShown)
        return applyWindowBounds();
    // No view of the opener keeps the keyboard: the focused one hears
    // "blur" and its window is no longer the key window. A helper window
    // (the on-screen keyboard) types into the focused view and never takes
    // the keyboard from it, as a press in it does not either.
    if (isPopupWindow && !isHelperWindow)
        if (CWindowSharedData* shared = sharedData.resolve())
            if (ErrorChain* e = shared->setKeyFocusView(nullptr, false))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The whole window is placed, a frame the desktop puts around it
    // included, and its place is final before it is shown.
    const platform::WindowSpec spec = windowSpec();
    // Asked for before ownPlacement copies it, so that alignment already counts the title bar and
    // borders of a window that does not exist yet. Without a back end the old value stays, and
    // createNativeWindow reports the problem.
    if (platform::WindowBackend* backend = platform::windowBackend())
        decoration = backend->decorationFor(spec);
    const PlacementWindow own = ownPlacement();
    // Three steps, each able to overrule the one before: alignment gives a default place, a stored
    // position replaces it, and the screen limit comes last so that neither can leave the window
    // out of reach.
    if (ErrorChain* e = alignToOpener(own))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = restoreStoredPosition(own))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A main window with a host parent is not checked against the screen here.
    if (!spec.parentWindow)
        if (ErrorChain* e = constrainBeforeShowing(own))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    sectorMap->resize(rootView, width, height, scaleRecord[2]);
    // The last argument is false because isEmbedded is learnt from the created window; the frame
    // has to be computed before that.
    const WindowFrame frame = computeFrameRect(desiredPos[0], desiredPos[1], own, false);
    appliedFrame[0] = frame.x;
    appliedFrame[1] = frame.y;
    appliedFrame[2] = frame.width;
    appliedFrame[3] = frame.height;
    // appliedFrame must be filled by now, since createNativeWindow builds a second spec whose
    // frame is taken from it; the spec above still carried the old values.
    if (ErrorChain* e = createNativeWindow())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The pixel ratio this placement was made for; updateScale measures later ratio changes
    // against it.
    placedAtScale = window->backingScale();
    // The handler strings must match event names registered in initClassInfo, as that is how a
    // tick finds its method.
    auto bind = [this](CObject* timer, const char* handler) {
        if (timer)
            listenObject(timer->getFullName(), CString("tick"), CString(handler));
    };
    bind(autoClickTimer, "auto-click-timer");
    bind(deactivateTimer, "deactivate-timer");
    bind(renderTimer, "render-timer");
    bind(actualPosTimer, "update-actual-pos-timer");
    // Set after creation has succeeded, so a failed attempt leaves the window unshown and
    // showWindow can try again.
    isShown = true;
    takeKeyboardAsOpenPopup();
    // A new window is drawn whole at its first paint.
    window->invalidate(platform::PointRect {0.0, 0.0, double(appliedFrame[2]), double(appliedFrame[3])});
    return nullptr;
}

CWindowRenderer* CWindowRenderer::openerWindow() const
{
    // The opener is found through the parent of the root view, not through the "opener" attribute
    // that gatherPlacement uses. The result is null for a window whose root view has no parent
    // view.
    auto* openerView = rootView ? dynamic_cast<CView*>(rootView->parent) : nullptr;
    return openerView ? dynamic_cast<CWindowRenderer*>(openerView->getWindowRenderer()) : nullptr;
}

bool CWindowRenderer::hangsFromPopup() const
{
    // True for a popup opened from within another popup. Helper windows count on neither side, and
    // a renderer that turns out to be its own opener is ruled out.
    if (!isPopupWindow || isHelperWindow)
        return false;
    const CWindowRenderer* opener = openerWindow();
    return opener && opener != this && opener->isPopupWindow && !opener->isHelperWindow;
}

bool CWindowRenderer::positionOpener(StoredPositionOpener& out)
{
    // Fills in what storing and restoring need to know about the opener. False means there is none
    // to measure from, and the callers then leave the opener out of their request.
    CWindowRenderer* opener = openerWindow();
    if (!opener || !opener->rootView)
        return false;
    // Where the opener is now: the host may have moved it since its
    // position was last read.
    logAndFree(opener->updateActualPos(true));
    out.positionId = opener->rootView->getAttrString("window-position-id");
    out.actualX = opener->actualPos[0];
    out.actualY = opener->actualPos[1];
    out.pixelRatio = opener->scaleRecord[0];
    auto* top = dynamic_cast<CWindowRenderer*>(getTopWindow());
    // The scale comes from the window at the top of the opener chain, which need not be the direct
    // opener.
    out.visualScale = top ? top->scaleRecord[2] : scaleRecord[2];
    return true;
}

PlacementWindow CWindowRenderer::ownPlacement() const
{
    // Bundles the layout size with the inverse pixel ratio, the total scale and the current
    // insets. rootView and its area must exist, which the callers check first.
    const ViewRect& r = rootView->area->areaRect;
    return PlacementWindow {r.width, r.height, scaleRecord[1], scaleRecord[2], decoration};
}

ErrorChain* CWindowRenderer::keepPlaceAtNewRatio(double ratio)
{
    // Read now, in the new points: the window and its opener are where
    // they were on the screen. The frame's offset from the opener stays
    // the same in points, as the opener's content does (below the button
    // that opened it); without an opener the window stays where it is.
    refreshDecoration();
    const platform::PointRect content = window->contentRect();
    CWindowRenderer* opener = openerWindow();
    if (!opener || !opener->window)
        return storeDesiredPosition(content.x, content.y);
    // With the opener's content at x 50, this content at 110 and a left inset of 10, the frame is
    // 50 points from the opener. A ratio of 2 makes that 100, so the content goes to 50 + 100 + 10
    // = 160.
    const platform::PointRect o = opener->window->contentRect();
    return storeDesiredPosition(o.x + (content.x - decoration.left - o.x) * ratio + decoration.left,
        o.y + (content.y - decoration.top - o.y) * ratio + decoration.top);
}

void CWindowRenderer::refreshDecoration()
{
    // Measures the insets as the gaps between frame and content. A frame at (100, 100) of 420 by
    // 340 around content at (110, 130) of 400 by 300 gives left 10, top 30, right 10 and bottom
    // 10. Without a window of its own the earlier insets are kept.
    if (!window || isEmbedded)
        return;
    const platform::PointRect content = window->contentRect(), whole = window->frame();
    decoration = platform::Insets {content.x - whole.x, content.y - whole.y,
        whole.x + whole.width - (content.x + content.width), whole.y + whole.height - (content.y + content.height)};
}

ErrorChain* CWindowRenderer::constrainBeforeShowing(const PlacementWindow& own)
{
    // desiredPos is the corner of the content, so the insets are taken off to get the corner of
    // the whole frame and added again once the frame has been moved.
    const platform::PointRect whole {desiredPos[0] - decoration.left, desiredPos[1] - decoration.top,
        own.pointWidth() + decoration.left + decoration.right, own.pointHeight() + decoration.top + decoration.bottom};
    // The screen under the window's centre; none leaves it where it is.
    platform::Screen screen;
    if (!platform::findScreen(whole.x + whole.width / 2.0, whole.y + whole.height / 2.0, screen))
        return nullptr;
    double x = 0.0, y = 0.0;
    if (!constrainWindowRect(screen.visibleFrame, whole, x, y))
        return nullptr;
    return storeDesiredPosition(x + decoration.left, y + decoration.top);
}

ErrorChain* CWindowRenderer::storeDesiredPosition(double x, double y)
{
    // Keeps desiredPos and the "x" and "y" attributes in step. The attributes are stored rather
    // than set, because keepPlacement calls this from inside applyWindowBounds, and running
    // attrPosition for them would start that method again.
    desiredPos[0] = x;
    desiredPos[1] = y;
    if (ErrorChain* e = storeAttrDouble(CString("x"), x, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = storeAttrDouble(CString("y"), y, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// What the placement rules read: the opener view named by "opener" with its
// window and screen, the pointer, the popup flags. The alignment is read by
// the caller.
void CWindowRenderer::gatherPlacement(const PlacementWindow& own, AlignmentRequest& request, PlacementOpener& opener)
{
    // Fills both structures for the placement rules. The request ends up pointing at the caller's
    // opener object, so the two must live equally long; if the opener view has no usable area,
    // request.opener is not set at all.
    request.baseX = basePos[0];
    request.baseY = basePos[1];
    request.own = own;
    auto* openerView = dynamic_cast<CView*>(findObject(rootView->getAttrString("opener")));
    CWindowRenderer* openerRenderer =
        openerView ? dynamic_cast<CWindowRenderer*>(openerView->getWindowRenderer()) : nullptr;
    if (openerView && openerView->area && openerView->rootViewOf && openerView->rootViewOf->area) {
        const ViewRect& r = openerView->area->areaRect;
        opener.viewRect = platform::PointRect {r.x, r.y, r.width, r.height};
        opener.windowWidth = openerView->rootViewOf->area->areaRect.width;
        opener.windowHeight = openerView->rootViewOf->area->areaRect.height;
        // An opener view without a renderer is measured at scale 1.
        opener.visualScale = openerRenderer ? openerRenderer->scaleRecord[2] : 1.0;
        if (openerRenderer && openerRenderer->window) {
            platform::Screen screen;
            // hasContent stays tied to the screen query: the opener's content rectangle counts
            // only when its window is on a known screen.
            opener.hasContent = openerRenderer->window->screen(screen);
            opener.screenVisibleFrame = screen.visibleFrame;
            opener.content = openerRenderer->window->contentRect();
        }
        request.opener = &opener;
    }
    if (CWindowSharedData* shared = sharedData.resolve()) {
        request.pointerX = shared->hidSnapshot.position[0];
        request.pointerY = shared->hidSnapshot.position[1];
    }
    request.isPopup = isPopupWindow;
    request.isManualCoords = rootView->getAttrBool("is-manual-coords");
    // A tool window, which its button closes and recalls; a modal one asks
    // its question over its opener.
    request.keepsOpenerUncovered =
        !isMainWindow && !isPopupWindow && !isHelperWindow && !rootView->getAttrBool("is-modal-window");
}

ErrorChain* CWindowRenderer::readAlignment(WindowAlignment& out) const
{
    // The default is in place before the attribute is read, so an empty attribute means bottom; an
    // unknown word comes back as an error from the parser.
    out = WindowAlignment::kBottom;
    const CString& alignment = rootView->getAttrString("window-alignment");
    if (alignment.isEmpty())
        return nullptr;
    return parseWindowAlignment(alignment, out);
}

// The alignment to the opener (or the main screen's centre for a main
// window of its own).
ErrorChain* CWindowRenderer::alignToOpener(const PlacementWindow& own)
{
    AlignmentRequest request;
    if (ErrorChain* e = readAlignment(request.alignment))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    PlacementOpener opener;
    gatherPlacement(own, request, opener);
    platform::Screen main;
    if (isMainWindow && !isEmbedded && platform::mainScreen(main)) {
        request.centerOnMainScreen = true;
        request.mainScreenVisibleFrame = main.visibleFrame;
    }
    const PlacementResult placed = alignWindow(request);
    // The rules may decide a single axis; the other then keeps its present desired value.
    return storeDesiredPosition(placed.setX ? placed.x : desiredPos[0], placed.setY ? placed.y : desiredPos[1]);
}

// The position stored for this window, when it keeps one.
ErrorChain* CWindowRenderer::restoreStoredPosition(const PlacementWindow& own, bool* restoredOut)
{
    // Cleared before the first return, so the caller gets a definite answer when no position is
    // kept or when an error comes back.
    if (restoredOut)
        *restoredOut = false;
    if (!isPositionStored)
        return nullptr;
    RestorePositionRequest restore;
    restore.isPositionStored = true;
    restore.isStoringEnabled = rootView->getAttrBool("is-window-position-storing-enabled");
    restore.ownId = rootView->getAttrString("window-position-id");
    StoredPositionOpener stored;
    // The request points at a local, which is fine as long as it is used no later than the call to
    // restoreWindowPosition below.
    if (positionOpener(stored))
        restore.opener = &stored;
    restore.own = own;
    restore.ownerName = getFullName();
    restore.findScreen = [](double x, double y, platform::PointRect& frame) {
        platform::Screen screen;
        if (!platform::findScreen(x, y, screen))
            return false;
        frame = screen.visibleFrame;
        return true;
    };
    bool restored = false;
    double x = 0.0, y = 0.0;
    if (ErrorChain* e = restoreWindowPosition(windowPositionStore(isStoredGlobally), restore, restored, x, y))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (restoredOut)
        *restoredOut = restored;
    // With nothing restored the desired position is left exactly as it was, so an earlier
    // alignment stands.
    return restored ? storeDesiredPosition(x, y) : nullptr;
}

ErrorChain* CWindowRenderer::keepWholeOnScreen(const PlacementWindow& own, const platform::PointRect& screen)
{
    double x = desiredPos[0], y = desiredPos[1];
    placeWholeOnScreen(screen, own, x, y);
    // placeWholeOnScreen changes x and y in place; if both come back the same, nothing is written.
    if (x == desiredPos[0] && y == desiredPos[1])
        return nullptr;
    return storeDesiredPosition(x, y);
}

// A window of its own keeps its place by its opener as its layout changes:
// centred on the window it was opened from, aligned again, or (a popup)
// flipped above its opener view once it no longer fits below.
ErrorChain* CWindowRenderer::keepPlacement(const PlacementWindow& own)
{
    CWindowRenderer* parentWindow = openerWindow();
    // The cases are tried in order: centring on the opener wins, then automatic alignment, then
    // the vertical flip of a popup. A window that matches none of them keeps its desired position.
    if (parentWindow && parentWindow->rootView && parentWindow->rootView->area &&
        rootView->getAttrBool("is-window-centered-at-parent")) {
        // The opener may have been moved since its position was last read, and centring on an old
        // position would pull this window away from it.
        logAndFree(parentWindow->updateActualPos(true));
        const PlacementWindow around = parentWindow->ownPlacement();
        const PlacementResult centred = centerOnOpener(
            parentWindow->actualPos[0], parentWindow->actualPos[1], around.pointWidth(), around.pointHeight(), own);
        return storeDesiredPosition(centred.x, centred.y);
    }
    if (rootView->getAttrBool("is-window-alignment-auto"))
        return alignToOpener(own);
    if (!isPopupWindow)
        return nullptr;
    AlignmentRequest request;
    if (ErrorChain* e = readAlignment(request.alignment)) {
        // An alignment no rule knows flips nothing; showing the window
        // reports it.
        freeErrorChain(e);
        return nullptr;
    }
    PlacementOpener opener;
    gatherPlacement(own, request, opener);
    double y = 0.0;
    // Only the height on the screen is reconsidered; x stays as it is, so a popup that flips does
    // not also jump sideways.
    if (!fitPopupVertically(request, desiredPos[1], y))
        return nullptr;
    return storeDesiredPosition(desiredPos[0], y);
}

void CWindowRenderer::storePosition()
{
    // Hands the last known position to the store for this window, measured along with its opener
    // when there is one. If the native window is already gone, the values from the last
    // updateActualPos are used.
    if (!isPositionStored || !rootView)
        return;
    if (window)
        updateActualPos(true);
    StorePositionRequest request;
    request.isPositionStored = true;
    request.hasMouseMoved = mouseMoved;
    request.ownId = rootView->getAttrString("window-position-id");
    StoredPositionOpener stored;
    if (positionOpener(stored))
        request.opener = &stored;
    request.actualX = actualPos[0];
    request.actualY = actualPos[1];
    storeWindowPosition(windowPositionStore(isStoredGlobally), request);
}

platform::WindowSpec CWindowRenderer::windowSpec()
{
    platform::WindowSpec spec;
    // Describes the window to the back end. It is called twice while showing: first to learn the
    // insets and again to create the window, when appliedFrame holds the final frame.
    CObject* root = treeRoot(this);
    void* hostWindow = nullptr;
    if (root)
        if (CAttrMap::Node* n = root->attributes.find(CString("ParentWindow")))
            hostWindow = n->value.getPointer();
    // Just the main window is made a child of the host's window; the others get it as hostWindow,
    // for reference. A root without a "ParentWindow" attribute leaves both null.
    spec.parentWindow = isMainWindow ? hostWindow : nullptr;
    spec.hostWindow = hostWindow;
    spec.kind = isMainWindow ? platform::WindowKind::kMain
        : isPopupWindow      ? platform::WindowKind::kPopup
        : isHelperWindow     ? platform::WindowKind::kHelper
                             : platform::WindowKind::kOther;
    // Modal is tested first, so a modal popup gets the modal level.
    if (!isMainWindow)
        spec.level = rootView->getAttrBool("is-modal-window") ? platform::kLevelModal
            : (isPopupWindow || isHelperWindow)              ? platform::kLevelPopup
                                                             : platform::kLevelNormal;
    // A window opened from another stays above it, unless the chain ends
    // in a window embedded in the host.
    if (!isMainWindow) {
        auto* openerView = dynamic_cast<CView*>(rootView->parent);
        auto* opener = openerView ? dynamic_cast<CWindowRenderer*>(openerView->getWindowRenderer()) : nullptr;
        auto* top = dynamic_cast<CWindowRenderer*>(getTopWindow());
        // A plain pointer into the opener, which keeps ownership; it is null if the opener has no
        // native window at this moment.
        if (opener && top && !top->isEmbedded)
            spec.owner = opener->window.get();
    }
    spec.dropFiles = rootView->getAttrBool("is-drop-files-enabled");
    // A list closes when the user turns elsewhere ("deactivate-window"); a
    // helper such as the on-screen keyboard stays while the user types.
    spec.closesOnDeactivation = isPopupWindow && !isHelperWindow;
    // Named for the desktop: its title bar and task list show the window's
    // heading, and group it with the product's others.
    spec.title = strToPlatformText(rootView->getAttrString("title"));
    spec.programClass = kProductName;
    spec.frame = platform::PointRect {double(appliedFrame[0]), double(appliedFrame[1]), double(appliedFrame[2]),
        double(appliedFrame[3])};
    spec.sink = this;
    return spec;
}

ErrorChain* CWindowRenderer::createNativeWindow()
{
    // Asks the back end for the window and learns from the result how it was made. Both a missing
    // back end and a refusal become errors, the latter with the back end's own text.
    platform::WindowBackend* backend = platform::windowBackend();
    if (!backend)
        return rendererError(getFullName(), "@daxstr_CWindowRenderer_NoBackend No window back end is installed.");
    std::string problem;
    window = backend->createWindow(windowSpec(), problem);
    if (!window)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CWindow_createWindow_Refused The desktop refused the window: %s", problem.c_str());
    // Read from the created window and not from the request. From here on it decides whether
    // placement, insets and screen limits apply, as these are left alone for embedded windows.
    isEmbedded = window->isEmbedded();
    nativeWindowRef = isEmbedded ? nullptr : window->nativeHandle();
    if (isPopupWindow || isHelperWindow)
        if (ErrorChain* e = createPopupPositionTimer())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CWindowRenderer::destroyNativeWindow(bool unbindTimers)
{
    // Returns at once without a window, so a second call does no harm and the state below is not
    // touched again.
    if (!window)
        return;
    // A cursor hidden by a view of this window must not stay hidden.
    if (CWindowSharedData* shared = sharedData.resolve())
        shared->showCursorForced();
    // Stops the ticks and also forgets the timers, so a later showWindow finds null pointers and
    // binds none of them.
    if (unbindTimers) {
        for (CObject* timer :
            {static_cast<CObject*>(autoClickTimer), static_cast<CObject*>(deactivateTimer),
                static_cast<CObject*>(renderTimer), static_cast<CObject*>(actualPosTimer), popupPositionTimer})
            if (timer)
                unlistenObject(timer->getFullName(), CString("tick"));
        autoClickTimer = nullptr;
        deactivateTimer = nullptr;
        renderTimer = nullptr;
        actualPosTimer = nullptr;
        popupPositionTimer = nullptr;
    }
    // A helper window leaves the key window record alone, in line with showWindow, where it does
    // not take the keyboard from the focused view.
    if (!isHelperWindow)
        CKeyFocusHolder::releaseKeyWindow(this);
    // Everything below describes the window just dropped. Setting it back lets showWindow start
    // over, and a placedAtScale of 0 stops updateScale from seeing a change of ratio against a
    // window that is gone.
    window.reset();
    nativeWindowRef = nullptr;
    isShown = false;
    placedAtScale = 0.0;
    paintCounter = 0;
    pictureHeld = false;
    heldBlits.clear();
    sizeChangePending = false;
}

ErrorChain* CWindowRenderer::applyWindowBounds()
{
    // Brings the native frame in line with the current layout and desired position, and does
    // nothing until there is a layout of at least 1 by 1.
    if (state < ObjectState::kChildrenInitialised || !rootView || !rootView->area)
        return nullptr;
    const PlacementWindow own = ownPlacement();
    if (own.layoutWidth < 1.0 || own.layoutHeight < 1.0)
        return nullptr;
    // Runs before the window test, so the desired position follows the opener even while there is
    // no native window to move.
    if (!isEmbedded)
        if (ErrorChain* e = keepPlacement(own))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!window)
        return nullptr;
    const WindowFrame wanted = computeFrameRect(desiredPos[0], desiredPos[1], own, isEmbedded);
    const WindowFrame applied {appliedFrame[0], appliedFrame[1], appliedFrame[2], appliedFrame[3]};
    // The comparison with the last applied frame, together with the paint counter, decides:
    // nothing to do, wait for a tick with sizeChangePending set, or apply at once.
    switch (classifyFrameChange(wanted, applied, paintCounter)) {
    case FrameChange::kNone:
        return nullptr;
    case FrameChange::kAtNextTick:
        sizeChangePending = true;
        return nullptr;
    case FrameChange::kApplyNow:
        break;
    }
    return applyWindowFrame();
}

ErrorChain* CWindowRenderer::applyWindowFrame()
{
    // Cleared before the checks, so a pending change counts as handled even if there turns out to
    // be nothing to apply it to.
    sizeChangePending = false;
    if (!window || !rootView || !rootView->area)
        return nullptr;
    const double width = rootView->area->areaRect.width, height = rootView->area->areaRect.height;
    // Computed afresh from desiredPos instead of being passed in, so a change that waited for a
    // tick is applied with the values valid by then.
    const WindowFrame frame = computeFrameRect(desiredPos[0], desiredPos[1], ownPlacement(), isEmbedded);
    const bool resized = frame.width != appliedFrame[2] || frame.height != appliedFrame[3];
    // Recorded before the window is told, so that updateActualPos, should it run during the move,
    // compares with the new frame and does not take the move for one made by the desktop.
    appliedFrame[0] = frame.x;
    appliedFrame[1] = frame.y;
    appliedFrame[2] = frame.width;
    appliedFrame[3] = frame.height;
    applyFrameToWindow(*window, frame);
    // A mere move needs no new sector map and no redraw. After a change of pixel ratio the frame
    // may compare equal here, but updateScale has done both itself.
    if (resized) {
        sectorMap->resize(rootView, width, height, scaleRecord[2]);
        rootView->redraw();
    }
    return nullptr;
}

ErrorChain* CWindowRenderer::updateActualPos(bool positionOnly)
{
    // Reads where the window really is. With positionOnly the result goes no further than
    // actualPos; otherwise a move made by the desktop becomes the new desired position and all
    // four attributes are written.
    if (!window)
        return nullptr;
    const platform::PointRect content = window->contentRect();
    actualPos[0] = content.x;
    actualPos[1] = content.y;
    if (positionOnly)
        return nullptr;
    // Where the desktop moved the window it stays: the next frame given
    // starts from there instead of moving it back. A window still where it
    // was last put keeps its desired position, which may wait for the next
    // render tick.
    const bool movedByDesktop =
        std::fabs(actualPos[0] - appliedFrame[0]) >= 0.5 || std::fabs(actualPos[1] - appliedFrame[1]) >= 0.5;
    // The half-point margin absorbs rounding: with 100 applied, a reading of 100.4 leaves the
    // desired position alone, while 101 replaces it. Both axes are taken over together even if one
    // of them moved.
    if (movedByDesktop) {
        desiredPos[0] = actualPos[0];
        desiredPos[1] = actualPos[1];
    }
    const struct {
        const char* name;
        double value;
    } written[] = {{"actual-x", actualPos[0]}, {"actual-y", actualPos[1]}, {"x", desiredPos[0]}, {"y", desiredPos[1]}};
    for (const auto& w : written)
        if (ErrorChain* e = storeAttrDouble(CString(w.name), w.value, false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CWindowRenderer::isMouseInWindow() const
{
    // Asks the platform for the pointer's present position instead of relying on the last mouse
    // event, so it also holds when no event has arrived.
    if (!window)
        return false;
    const platform::PointRect content = window->contentRect();
    const platform::InputState input = platform::readInputState();
    return content.contains(input.x, input.y);
}

CViewWindow* CWindowRenderer::getTopWindow()
{
    // Follows the openers until a window has none and returns that one, so the result is never
    // null. A window that finds itself as its opener ends the walk too, which would otherwise not
    // stop.
    CWindowRenderer* current = this;
    for (;;) {
        CView* root = current->rootView;
        auto* openerView = root ? dynamic_cast<CView*>(root->parent) : nullptr;
        auto* next = openerView ? dynamic_cast<CWindowRenderer*>(openerView->getWindowRenderer()) : nullptr;
        if (!next || next == current)
            return current;
        current = next;
    }
}

bool CWindowRenderer::sendMouseWheel(bool downwards)
{
    CAttrMap args;
    // The step carries the modifiers and buttons of the moment, as a wheel
    // event of the window's own does.
    if (CWindowSharedData* shared = sharedData.resolve())
        shared->hidSnapshot.fillWheelParams(args, downwards);
    else
        attrMapFindOrInsertCStr(args, "delta").setInt(downwards ? -1 : 1);
    // A failing handler is logged and the wheel step still counts as taken: the result is true in
    // every case.
    logAndFree(runEventWithArgs(CString("mouse-wheel"), args));
    return true;
}

ErrorChain* CWindowRenderer::rootContentReady()
{
    // Reaches onContentReady through the event table, and from there showWindow.
    return runEvent(CString("content-ready"));
}

ErrorChain* CWindowRenderer::rootAreaChanged()
{
    // The empty arguments carry no "is-winsize", so onUpdateWindowBounds updates the bounds
    // without the screen limit that follows when that flag is set.
    CAttrMap none;
    return runEventWithArgs(CString("update-window-bounds"), none);
}

bool CWindowRenderer::bringBackIntoSight()
{
    // True means the window was out of sight and has been brought to the front; an embedded window
    // or one in view is left alone and gives false.
    if (!window || isEmbedded || !window->isOutOfSight())
        return false;
    window->orderFront();
    return true;
}

// ---------------------------------------------------------------- platform events

void CWindowRenderer::onWindowEvent(platform::PlatformWindow&, const platform::WindowEvent& event)
{
    DAX_ASSERT_MAIN_THREAD();
    runWindowEvent(*this, event);
}

platform::PlatformWindow* CWindowRenderer::keyFocusWindow()
{
    // The window stays owned by its renderer; null is returned when no renderer holds the key
    // window or when it has no native window.
    auto* focus = dynamic_cast<CWindowRenderer*>(CKeyFocusHolder::keyWindow());
    return focus ? focus->window.get() : nullptr;
}

// ---------------------------------------------------------------- window events

ErrorChain* CWindowRenderer::onContentReady()
{
    // Shows the window first, then raises and constrains it, as both need the native window that
    // showWindow creates. showWindow may return without one, which is why window is tested again.
    if (ErrorChain* e = showWindow())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (window && !isEmbedded)
        window->orderFront();
    if (ErrorChain* e = constrainWindow())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap args;
    if (CWindowSharedData* shared = sharedData.resolve()) {
        attrMapFindOrInsertCStr(args, "x").setDouble(shared->hidSnapshot.position[0]);
        attrMapFindOrInsertCStr(args, "y").setDouble(shared->hidSnapshot.position[1]);
    }
    // Sends a mouse move at the last known pointer position, so the views of the new window hear
    // of a pointer that is resting over them without waiting for it to move.
    if (ErrorChain* e = runEventWithArgs(CString("mouse-move"), args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = sharedData.resolve();
    auto* popup = shared ? dynamic_cast<CWindowRenderer*>(findObject(shared->popupWindow)) : nullptr;
    // Works with the two handlers that follow. Leaving the popup sets "popup-deactivated" and the
    // next timer tick closes it; if by then a window inside the popup's tree has been activated,
    // the flag is back at 0 and the popup stays open.
    if (popup && popup->rootView && parent && parent->isAtOrInside(popup->rootView->getFullName()))
        return popup->setAttrInt(CString("popup-deactivated"), 0, true);
    return nullptr;
}

ErrorChain* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = sharedData.resolve();
    // Just the recorded popup marks itself; a nested popup, which init did not record, does
    // nothing here.
    if (shared && shared->popupWindow == getFullName())
        return setAttrInt(CString("popup-deactivated"), 1, true);
    return nullptr;
}

ErrorChain* CWindowRenderer::onDeactivateTimer()
{
    // Closing waits for the tick, which leaves time for an activation to clear the flag again.
    if (getAttrBool("popup-deactivated"))
        return runEvent(CString("close-window"));
    return nullptr;
}

ErrorChain* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = sharedData.resolve();
    auto* main = shared ? dynamic_cast<CWindowRenderer*>(shared->getMainWindow()) : nullptr;
    // Closing the application means closing the main window, and only if that is a window of its
    // own; when it is embedded in a host the event has no effect.
    if (main && !main->isEmbedded && main->rootView)
        return main->rootView->runEvent(CString("close-window"));
    return nullptr;
}

ErrorChain* CWindowRenderer::onMinimizeWindow()
{
    if (window)
        window->minimize();
    return nullptr;
}

ErrorChain* CWindowRenderer::onUpdateWindowBounds(CAttrMap& args)
{
    if (ErrorChain* e = applyWindowBounds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap::Node* winsize = args.find(CString("is-winsize"));
    // The flag asks for the screen limit after the bounds have been applied, in that order,
    // because constrainWindow measures the native frame as it stands.
    if (winsize && winsize->value.getInt() != 0)
        return constrainWindow();
    return nullptr;
}

ErrorChain* CWindowRenderer::constrainWindow()
{
    // The counterpart of constrainBeforeShowing for a window that exists: it uses the real frame
    // and the screen the window reports.
    if (!window || isEmbedded)
        return nullptr;
    platform::Screen screen;
    // After a failed query the limit is worked out from a default screen rather than from whatever
    // the query left behind.
    if (!window->screen(screen))
        screen = platform::Screen {};
    // The whole window stays on the screen, its title bar above all.
    refreshDecoration();
    const platform::PointRect whole = window->frame();
    double x = 0.0, y = 0.0;
    if (!constrainWindowRect(screen.visibleFrame, whole, x, y))
        return nullptr;
    // The limit was worked out for the whole frame; adding the insets turns the result back into a
    // content position, which is what "x" and "y" hold.
    x += decoration.left;
    y += decoration.top;
    // Both values first, then one move.
    if (ErrorChain* e = storeAttrDouble(CString("x"), x, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    desiredPos[0] = x;
    // Set rather than stored, so that attrPosition runs and moves the window; it reads "x" as
    // well, which has its new value by now.
    if (ErrorChain* e = setAttrDouble(CString("y"), y, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onConstrainWindow()
{
    return constrainWindow();
}

ErrorChain* CWindowRenderer::onUpdateWindowScale(CAttrMap& args)
{
    WindowScaleMode mode;
    if (ErrorChain* e = parseWindowScaleMode(args, mode))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // This mode just saves the position and leaves the scale as it is; the other modes go on to
    // updateScale.
    if (mode == WindowScaleMode::kStorePosition) {
        storePosition();
        return nullptr;
    }
    if (ErrorChain* e = updateScale(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowRenderer::onUpdateWindowOrigin()
{
    // The full variant: a move by the desktop is taken over into the desired position and written
    // to the attributes.
    return updateActualPos(false);
}

ErrorChain* CWindowRenderer::onUpdateActualPosTimer()
{
    // The timer refreshes actualPos alone, so its ticks do not change the desired position or the
    // attributes.
    return updateActualPos(true);
}

// ---------------------------------------------------------------- class information

void CWindowRenderer::initClassInfo(CClassInfo& info)
{
    // Connects attribute and event names with methods, after the base class has added its own. The
    // names are used as plain strings elsewhere, for instance in showWindow's timer bindings and
    // in rootContentReady, so renaming one here means renaming it there.
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "is-retina-mode", DAX_ATTR_THUNK(CWindowRenderer, attrIsRetinaMode));
    classInfoSetAttr(info, "x", DAX_ATTR_THUNK(CWindowRenderer, attrPosition));
    classInfoSetAttr(info, "y", DAX_ATTR_THUNK(CWindowRenderer, attrPosition));
    classInfoSetEvent(info, "activate-window", DAX_EVENT_THUNK(CWindowRenderer, onActivateWindow));
    classInfoSetEvent(info, "auto-click-timer", DAX_EVENT_THUNK(CWindowRenderer, onAutoClickTimer));
    classInfoSetEventWithArgs(info, "change-key-focus", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onChangeKeyFocus));
    classInfoSetEvent(info, "close-app", DAX_EVENT_THUNK(CWindowRenderer, onCloseApp));
    classInfoSetEvent(info, "close-window", DAX_EVENT_THUNK(CWindowRenderer, onCloseWindow));
    classInfoSetEvent(info, "constrain-window", DAX_EVENT_THUNK(CWindowRenderer, onConstrainWindow));
    classInfoSetEvent(info, "content-ready", DAX_EVENT_THUNK(CWindowRenderer, onContentReady));
    classInfoSetEvent(info, "deactivate-timer", DAX_EVENT_THUNK(CWindowRenderer, onDeactivateTimer));
    classInfoSetEvent(info, "deactivate-window", DAX_EVENT_THUNK(CWindowRenderer, onDeactivateWindow));
    classInfoSetEventWithArgs(info, "drop-files", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onDropFiles));
    classInfoSetEvent(info, "focus-lost", DAX_EVENT_THUNK(CWindowRenderer, onFocusLost));
    classInfoSetEventWithArgs(info, "key-press", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onKeyPress));
    classInfoSetEventWithArgs(info, "key-release", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onKeyRelease));
    classInfoSetEvent(info, "minimize-window", DAX_EVENT_THUNK(CWindowRenderer, onMinimizeWindow));
    classInfoSetEventWithArgs(info, "mouse-button", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onMouseButton));
    classInfoSetEvent(info, "mouse-exit", DAX_EVENT_THUNK(CWindowRenderer, onMouseExit));
    classInfoSetEventWithArgs(info, "mouse-move", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onMouseMove));
    classInfoSetEventWithArgs(info, "mouse-wheel", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onMouseWheel));
    classInfoSetEventWithArgs(info, "mouse-xbutton", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onMouseXButton));
    classInfoSetEventWithArgs(info, "move-mouse-cursor", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onMoveMouseCursor));
    classInfoSetEventWithArgs(info, "paint", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onPaint));
    classInfoSetEvent(info, "perform-close-window", DAX_EVENT_THUNK(CWindowRenderer, onPerformCloseWindow));
    classInfoSetEventWithArgs(info, "popup-changed", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onPopupChanged));
    classInfoSetEvent(info, "popup-close", DAX_EVENT_THUNK(CWindowRenderer, onPopupClose));
    classInfoSetEvent(info, "popup-position-timer", DAX_EVENT_THUNK(CWindowRenderer, onPopupPositionTimer));
    classInfoSetEvent(info, "render-timer", DAX_EVENT_THUNK(CWindowRenderer, onRenderTimer));
    classInfoSetEvent(info, "reset-auto-click", DAX_EVENT_THUNK(CWindowRenderer, onResetAutoClick));
    classInfoSetEvent(info, "update-actual-pos-timer", DAX_EVENT_THUNK(CWindowRenderer, onUpdateActualPosTimer));
    classInfoSetEvent(info, "update-pixel-size", DAX_EVENT_THUNK(CWindowRenderer, onUpdatePixelSize));
    classInfoSetEventWithArgs(info, "update-window-bounds", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onUpdateWindowBounds));
    classInfoSetEvent(info, "update-window-origin", DAX_EVENT_THUNK(CWindowRenderer, onUpdateWindowOrigin));
    classInfoSetEventWithArgs(info, "update-window-scale", DAX_EVENT_ARGS_THUNK(CWindowRenderer, onUpdateWindowScale));
    classInfoSetEvent(info, "wrap-around-mouse-cursor", DAX_EVENT_THUNK(CWindowRenderer, onWrapAroundMouseCursor));
}

} // namespace dax
