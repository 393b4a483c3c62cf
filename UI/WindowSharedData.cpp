/*
 * Holds what the editor's windows have in common: the list of open windows, the main window, the
 * update timers, the clock, the cursor's hidden state and the way to open popups. Windows are kept
 * by full name and looked up on use, so a destroyed one simply stops resolving. Timers of equal
 * period share a group that is made for the first member and goes with the last. The event pump
 * reports whether a window is still open, which lets its caller decide to go on. initChilds has to
 * run before openPopup, which needs the window opener set there.
 */
#include "UI/WindowSharedData.h"

#include "Core/Log.h"
#include "Core/StringUtils.h"
#include "Platform/DesktopServices.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Platform/InputState.h"
#include "Platform/MainLoop.h"
#include "Platform/Window.h"
#include "UI/PopupOpener.h"
#include "UI/UpdateTimer.h"
#include "UI/ViewWindow.h"

namespace dax {

ErrorChain* CWindowSharedData::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    windowCloser.init(this, ".window-closer", emptyString, nullptr, emptyString);
    windowOpener.init(this, ".window-opener", emptyString, nullptr, emptyString);
    updateClock();
    return nullptr;
}

// ---------------------------------------------------------------- timer groups

ErrorChain* CWindowSharedData::joinTimerGroup(CUpdateTimer* timer)
{
    // One group serves all timers of a period: a second timer with period 40 joins the group the
    // first one made.
    const int32_t period = timer->period;
    CUpdateTimerGroup* group = timerGroup(period);
    if (!group) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "interval").setInt(period);
        if (ErrorChain* e = createChild(group, "ui:update-timer-group", "group-timer", true, &args, nullptr)) {
            // A half-made group would sit in the tree, never used.
            if (group)
                group->destroy();
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        // Entered after creation has succeeded, so the map never points to a half-made group.
        timerGroups.findOrInsert(period)->value = group;
    }
    group->addTimer(timer);
    return nullptr;
}

void CWindowSharedData::leaveTimerGroup(CUpdateTimer* timer)
{
    // The group is found by the timer's current period, so the period must not change between
    // joining and leaving.
    CIntKeyMap<CUpdateTimerGroup*>::Node* n = timerGroups.find(timer->period);
    if (!n)
        return;
    CUpdateTimerGroup* group = n->value;
    group->removeTimer(timer);
    if (group->memberCount() != 0)
        return;
    // Out of the map at once, so that a timer joining this period meanwhile
    // gets a group of its own.
    timerGroups.remove(n);
    // A timer can leave while its group is running its pass. Destroying the group then would pull
    // it from under that pass, so it is told to retire afterwards.
    if (group->isInPass())
        group->retireAfterPass();
    else
        group->destroy();
}

CUpdateTimerGroup* CWindowSharedData::timerGroup(int32_t period) const
{
    CIntKeyMap<CUpdateTimerGroup*>::Node* n = timerGroups.find(period);
    return n ? n->value : nullptr;
}

// ---------------------------------------------------------------- event pump

bool CWindowSharedData::pumpEvents(bool wait, int32_t maxEvents)
{
    // A handler that pumps again while its event is being sent takes no events and is told to
    // carry on.
    if (isPumping)
        return true;
    platform::DesktopServices& desktop = platform::desktop();
    platform::DesktopEvent event;
    auto dispatch = [&] {
        isPumping = true;
        desktop.sendEvent(event);
        isPumping = false;
    };
    // A limit of zero or less takes no events, even with wait set, and just reports whether a
    // window is open.
    if (maxEvents > 0) {
        int32_t taken = 0;
        if (wait) {
            // A wait that yields no event ends the pump with false, whatever windows are open.
            if (!desktop.takeEvent(true, event))
                return false;
            dispatch();
            // The awaited event counts towards the limit: with a limit of 3, at most two more are
            // taken without waiting.
            taken = 1;
        }
        while (taken < maxEvents && desktop.takeEvent(false, event)) {
            dispatch();
            ++taken;
        }
    }
    return hasOpenWindow();
}

bool CWindowSharedData::hasOpenWindow()
{
    // Names that no longer resolve to a view window are passed over, so a stale entry does not
    // keep the program running.
    for (int32_t i = 0; i < windows.count(); ++i)
        if (dynamic_cast<CViewWindow*>(findObject(windows[i])))
            return true;
    return false;
}

// ---------------------------------------------------------------- window list

ErrorChain* CWindowSharedData::registerWindow(CObject* window)
{
    if (!window)
        return nullptr;
    strListAdd(windows, window->getFullName());
    return nullptr;
}

ErrorChain* CWindowSharedData::unregisterWindow(CObject* window, WindowEmbedding embedding)
{
    if (!window)
        return nullptr;
    const CString& name = window->getFullName();
    for (int32_t i = 0; i < windows.count(); ++i)
        if (windows[i] == name) {
            strListRemoveAt(windows, i);
            break;
        }
    // Any other window just leaves the list; what follows is for the main window.
    if (mainWindow.isEmpty() || !(mainWindow == name))
        return nullptr;
    mainWindow = CString();
    // A program that owns its main window ends with it; inside a host the
    // back end takes no notice, and the host's process goes on either way.
    if (embedding == WindowEmbedding::kOwnWindow)
        if (platform::WindowBackend* backend = platform::windowBackend())
            backend->requestQuit();
    return nullptr;
}

void CWindowSharedData::setMainWindow(CObject* window)
{
    mainWindow = window ? window->getFullName() : CString();
}

CObject* CWindowSharedData::getMainWindow()
{
    return mainWindow.isEmpty() ? nullptr : findObject(mainWindow);
}

// ---------------------------------------------------------------- clock

double CWindowSharedData::updateClock()
{
    sharedClock = platform::mainLoop().secondsSinceStart();
    return sharedClock;
}

// ---------------------------------------------------------------- prepared layers

void CWindowSharedData::requestPreparedLayer(PreparedLayer* record, const CImageLayer* layer, const CColor* color,
    bool opacityIsFinal, double opacity, double scale)
{
    record->layer = layer;
    record->color = color;
    record->opacityIsFinal = opacityIsFinal;
    record->opacity = opacity;
    record->scale = scale;
    // Clears what an earlier request left. Without a layer the record is still marked ready, with
    // this empty operation.
    record->op = LayerDrawOp {};
    record->isReady = true;
    if (!layer)
        return;
    // getScaled keeps the copy in the layer; the layer is not changed
    // otherwise, and the copy list is safe to extend from any thread.
    CImageLayer* scaled = const_cast<CImageLayer*>(layer)->getScaled(scale);
    static const CColor white;
    // No colour means white.
    setupLayerDrawOp(record->op, *scaled, color ? *color : white, opacityIsFinal, opacity);
}

} // namespace dax

// ---------------------------------------------------------------- cursor and popups

namespace dax {

void CWindowSharedData::showCursor(bool shown)
{
    if (shown) {
        if (cursorHideCount <= 0)
            writeObjectLogLine(getFullName(), "ERROR: Number of cursor hide/show calls mismatch");
        --cursorHideCount;
    } else {
        ++cursorHideCount;
    }
    // Calls nest: after two hides, one show leaves the count at 1 and the pointer hidden, and the
    // second show brings it back. The platform is called just when the state changes.
    if (cursorHideCount == 0 && isCursorHidden) {
        platform::setPointerVisible(true);
        isCursorHidden = false;
    } else if (cursorHideCount > 0 && !isCursorHidden) {
        platform::setPointerVisible(false);
        isCursorHidden = true;
    }
}

ErrorChain* CWindowSharedData::openPopup(const CString& openerPath, const CString& tag, const CString& popupName,
                                         const CAttrMap& params, const CString& closedName, bool doShowError)
{
    // An opener that is missing or of another class is reported as an error, not ignored, as the
    // caller expects a popup.
    auto* opener = dynamic_cast<CPopupOpener*>(windowOpener.getChecked());
    if (!opener)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CWindowSharedData_openPopup_NoOpener The window opener cannot open popups.");
    if (ErrorChain* e = opener->requestOpen(openerPath, tag, popupName, params, closedName, doShowError))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
