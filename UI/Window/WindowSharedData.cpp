/*
 * Carries out the work shared by the windows of one interface tree: grouping update timers by
 * period, pumping desktop events, listing windows, scaling image layers, counting cursor hides and
 * passing on popup requests. Windows are kept by full name and looked up on use, so a destroyed
 * one drops out as a failed lookup. Layer scaling runs in two steps: requestPreparedLayer answers
 * from existing copies or queues a record, then prepareImages works off the queues, with worker
 * threads where the cost justifies them. The pump's isPumping flag is also read by the window
 * renderer, which puts off destroying a window while it is set.
 */
#include "UI/Window/WindowSharedData.h"

#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Platform/Clock.h"
#include "Platform/DesktopServices.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "Platform/InputState.h"
#include "Platform/MainLoop.h"
#include "Platform/Window.h"
#include "UI/Window/PopupOpener.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowRenderer.h"

#include <algorithm>

namespace dax {

ErrorChain* CWindowSharedData::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    windowCloser.init(this, ".window-closer", emptyString, nullptr, emptyString);
    windowOpener.init(this, ".window-opener", emptyString, nullptr, emptyString);
    // Until this first call sharedClock would read 0.0, whatever the time since the start.
    updateClock();
    return nullptr;
}

// ---------------------------------------------------------------- timer groups

ErrorChain* CWindowSharedData::joinTimerGroup(CUpdateTimer* timer)
{
    const int32_t period = timer->period;
    CUpdateTimerGroup* group = timerGroup(period);
    if (!group) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "interval").setInt(period);
        if (ErrorChain* e = createChild(group, "ui:update-timer-group", "group-timer", true, &args, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Entered in the map after createChild has succeeded, so a failed creation leaves no entry
        // and the next timer of this period tries again.
        timerGroups.findOrInsert(period)->value = group;
    }
    group->addTimer(timer);
    return nullptr;
}

void CWindowSharedData::leaveTimerGroup(CUpdateTimer* timer)
{
    // The lookup goes by the timer's present period, so the period must still be the one it joined
    // with; change it between leaving and joining again.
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
    // A group in its pass is still running its own code further up the call stack, so destroying
    // it here would free it under that code.
    if (group->isInPass())
        group->retireAfterPass();
    else
        group->destroy();
}

void CWindowSharedData::forgetTimerGroup(const CUpdateTimerGroup* group)
{
    // Searched by group, not by period: a group retiring after its pass has
    // left the map already, and a newer group may hold its period.
    for (auto* n = timerGroups.first(); n; n = timerGroups.next(n))
        if (n->value == group) {
            // Returning right after the removal matters: the loop would otherwise step on from a
            // node that is no longer in the map.
            timerGroups.remove(n);
            return;
        }
}

CUpdateTimerGroup* CWindowSharedData::timerGroup(int32_t period) const
{
    CIntKeyMap<CUpdateTimerGroup*>::Node* n = timerGroups.find(period);
    return n ? n->value : nullptr;
}

// ---------------------------------------------------------------- event pump

bool CWindowSharedData::pumpEvents(bool wait, int32_t maxEvents)
{
    // Tells a nested caller that the interface is still alive, so that a long operation started
    // from an event handler does not take the refusal for a closed window.
    if (isPumping)
        return true;
    platform::DesktopServices& desktop = platform::desktop();
    platform::DesktopEvent event;
    // While the flag is set, onPerformCloseWindow hides its window, marks it as closing and posts
    // the close again instead of destroying it, so the window that receives this event outlives
    // the dispatch.
    auto dispatch = [&] {
        isPumping = true;
        desktop.sendEvent(event);
        isPumping = false;
    };
    // With wait and maxEvents 3, one event is waited for and up to two more are taken if they are
    // already there. With maxEvents 0 nothing is taken, even with wait, and the call just reports
    // whether a window is open.
    if (maxEvents > 0) {
        int32_t taken = 0;
        if (wait) {
            if (!desktop.takeEvent(true, event))
                return false;
            dispatch();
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
    // A window whose close waits for the end of a dispatch counts as gone.
    for (int32_t i = 0; i < windows.count(); ++i) {
        CObject* window = findObject(windows[i]);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window);
        // A renderer counts unless it is closing; another kind of object counts if it is a
        // CViewWindow. A name that no longer resolves gives null in both casts and is passed over.
        if (renderer ? !renderer->isClosing : dynamic_cast<CViewWindow*>(window) != nullptr)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- window list

ErrorChain* CWindowSharedData::registerWindow(CObject* window)
{
    if (!window)
        return nullptr;
    strListAdd(windows, window->getFullName());
    // The new window may be modal, or may have to be blocked by a modal one already listed, so
    // blocking is worked out again with it in the list.
    if (ErrorChain* e = updateBlockedState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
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
    // Must come after the removal: while a modal window is still listed, it would go on blocking
    // the others.
    if (ErrorChain* e = updateBlockedState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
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

ErrorChain* CWindowSharedData::tellWindowsScale(int32_t mode)
{
    // A window's rescale may change the list: walk a copy.
    CStringList names;
    strListCopy(names, windows);
    for (int32_t i = 0; i < names.count(); ++i) {
        // Each name is resolved just before its turn, so a window destroyed by an earlier window's
        // rescale is skipped rather than reached through a stale pointer.
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(names[i]));
        if (!window || !window->isWindowOpen() || window->isClosing)
            continue;
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "mode").setInt(mode);
        if (ErrorChain* e = window->runEventWithArgs("update-window-scale", args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// ---------------------------------------------------------------- clock

double CWindowSharedData::updateClock()
{
    sharedClock = platform::mainLoop().secondsSinceStart();
    return sharedClock;
}

// ---------------------------------------------------------------- prepared layers

namespace {

const CColor& colorOrWhite(const CColor* color)
{
    // Static because a reference is returned: it has to stay valid after the call.
    static const CColor white;
    return color ? *color : white;
}

// Queued work of one layer at scale s: the pixels made, and the pixels read
// or written (the larger) times the bytes each carries.
void addPreparationCost(PreparedScale& p, const CImageLayer& layer, double s)
{
    // Widened before multiplying, since the product can exceed 32 bits: 65536 by 65536 is already
    // 2^32.
    const int64_t area = int64_t(layer.width) * layer.height;
    if (s == layer.scale) {
        p.pixelCost += area;
        return;
    }
    // Suppose a 200 by 100 layer is halved and its sides cost 100 and 50: pixelCost grows by 5000,
    // but weightedCost by 20000 times the bytes per pixel, because all source pixels are read.
    // When enlarging, the pixels written are the larger number.
    const double f = s / layer.scale;
    const int64_t nx = scaledSideCost(layer.width, layer.offsetX, f);
    const int64_t ny = scaledSideCost(layer.height, layer.offsetY, f);
    p.pixelCost += nx * ny;
    p.weightedCost += std::max(area, nx * ny) * layer.bytesPerPixel;
}

// Read on the main thread while no preparation runs, so no copy is being added.
bool isCopyOf(const CImageLayer& layer, const CImageLayer* copy)
{
    // Compares addresses without following copy, which may point to freed memory.
    for (const CImageLayer* c : layer.copies)
        if (c == copy)
            return true;
    return false;
}

} // namespace

CWindowSharedData::~CWindowSharedData()
{
    for (PreparedScale* p : preparedScales)
        delete p;
}

PreparedScale* CWindowSharedData::findPreparedScale(double scale) const
{
    // Scales match on exact equality, so two values that differ by a rounding error get separate
    // records and separate queues.
    for (PreparedScale* p : preparedScales)
        if (p->scale == scale)
            return p;
    return nullptr;
}

void CWindowSharedData::requestPreparedLayer(PreparedLayer* record, const CImageLayer* layer, const CColor* color,
    bool opacityIsFinal, double opacity, double scale)
{
    record->layer = layer;
    // Kept as a pointer and read again when the queued layer is scaled, so the colour, like the
    // layer, must stay alive and unchanged until prepareImages has returned.
    record->color = color;
    record->opacityIsFinal = opacityIsFinal;
    record->opacity = opacity;
    record->scale = scale;
    record->op = LayerDrawOp {};
    record->isReady = false;
    if (!layer || layer->isCoded) {
        // Coded layers (and every copy) are drawn at their own size.
        if (layer)
            setupLayerDrawOp(record->op, *layer, colorOrWhite(color), opacityIsFinal, opacity);
        record->isReady = true;
        return;
    }
    PreparedScale* p = findPreparedScale(scale);
    if (!p) {
        p = new PreparedScale;
        p->scale = scale;
        preparedScales.append(p);
    }
    if (auto* known = p->prepared.find(layer)) {
        // Copies belong to their source: a copy its layer no longer lists was
        // freed with an earlier layer at the same address.
        if (isCopyOf(*layer, known->value)) {
            setupLayerDrawOp(record->op, *known->value, colorOrWhite(color), opacityIsFinal, opacity);
            record->isReady = true;
            return;
        }
        p->prepared.remove(known);
    }
    bool inserted = false;
    // Records that want the same layer share one entry: three requests for it give one pending
    // layer with three records, scaled once and counted once in the cost.
    auto* entry = p->pending.findOrInsert(layer, &inserted);
    entry->value.append(record);
    if (inserted) {
        ++p->pendingCount;
        addPreparationCost(*p, *layer, scale);
    }
}

bool CWindowSharedData::prepareNextLayer(PreparedScale& p)
{
    prepareLock.lock();
    auto* entry = p.pending.first();
    // The deadline is ignored until one layer has been taken in this prepareImages call. Even a
    // call that starts late therefore makes progress, and repeated frames finish in the end.
    const bool late = prepareDeadline > 0.0 && layersTakenInCall > 0 && platform::monotonicSeconds() >= prepareDeadline;
    if (!entry || late) {
        prepareLock.unlock();
        return false;
    }
    ++layersTakenInCall;
    const CImageLayer* layer = entry->key;
    // The records are moved out and the entry removed under one hold of the lock, so no other
    // thread can take the same layer, and the slow scaling can run unlocked.
    PreparedLayerList waiting = std::move(entry->value);
    p.pending.remove(entry);
    // Read before the count drops: with 2 queued, one remains and the caller goes on; with 1, it
    // stops without taking the lock again. Another thread may take the remaining layer first, in
    // which case the next call finds no entry and returns false.
    const bool more = p.pendingCount >= 2;
    --p.pendingCount;
    prepareLock.unlock();

    // getScaled guards the layer's copies itself; the source is not changed.
    CImageLayer* copy = const_cast<CImageLayer*>(layer)->getScaled(p.scale);

    prepareLock.lock();
    p.prepared.findOrInsert(layer)->value = copy;
    ++layersPrepared;
    prepareLock.unlock();

    // Each record waits on one layer only: no other thread touches it.
    for (PreparedLayer* record : waiting) {
        setupLayerDrawOp(record->op, *copy, colorOrWhite(record->color), record->opacityIsFinal, record->opacity);
        record->isReady = true;
    }
    return more;
}

ErrorChain* CWindowSharedData::CPrepareThread::run()
{
    while (shared->prepareNextLayer(*scale)) {
    }
    return nullptr;
}

bool CWindowSharedData::prepareImages(int32_t maxWorkers, double deadline)
{
    prepareDeadline = deadline;
    layersTakenInCall = 0;
    bool whole = true;
    for (PreparedScale* p : preparedScales) {
        // Once the deadline has stopped one scale, the queues of the later scales are emptied, so
        // their count is 0 and they are skipped.
        if (!whole)
            dropPendingLayers(*p);
        const int32_t n = p->pendingCount;
        if (n == 0)
            continue;
        int32_t k = preparationWorkerEstimate(p->pixelCost, p->weightedCost);
        // The calling thread scales too, so n layers need at most n - 1 workers. With 4 layers, an
        // estimate of 6 and maxWorkers 8, k is 3; a single layer gives 0 and stays on this thread.
        k = std::min(k, std::min(maxWorkers, n - 1));
        p->pixelCost = 0;
        p->weightedCost = 0;
        lastPrepareWorkers = std::max(k, 0);
        if (k < 1) {
            while (prepareNextLayer(*p)) {
            }
        } else {
            prepareOnWorkers(*p, k);
        }
        // Layers can be left here only because the deadline passed, as the loops otherwise run
        // until the queue is empty.
        if (p->pendingCount > 0) {
            whole = false;
            dropPendingLayers(*p);
        }
    }
    prepareDeadline = 0.0;
    preparedLayers.recycle();
    return whole;
}

void CWindowSharedData::prepareOnWorkers(PreparedScale& p, int32_t k)
{
    CWorkerThreadPool pool;
    for (int32_t i = 0; i < k; ++i) {
        if (ErrorChain* e = pool.addThread(new CPrepareThread(this, &p))) {
            // The calling thread prepares whatever the missing worker would have.
            logAndFree(e);
        }
    }
    // Corrects the planned number to the workers that were really added.
    lastPrepareWorkers = pool.threadCount();
    for (int32_t i = 0; i < pool.threadCount(); ++i)
        pool.threadAt(i)->startJob();
    while (prepareNextLayer(p)) {
    }
    // The jobs hold pointers to this object and to p, and prepareImages reads p.pendingCount
    // without the lock afterwards, so all workers must have finished before this function returns.
    logAndFree(pool.waitForWorkers(true));
    pool.releaseWorkers();
}

void CWindowSharedData::dropPendingLayers(PreparedScale& p)
{
    // A layer may be gone by the next frame: its address is not kept.
    p.pending.clear();
    // The count and both costs describe the pending map and must be reset with it; a leftover cost
    // would inflate the next worker estimate. No lock is taken, so no worker may be running.
    p.pendingCount = 0;
    p.pixelCost = 0;
    p.weightedCost = 0;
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
    // Hide, hide, show, show takes the count through 1, 2, 1, 0: the pointer disappears at the
    // first call and returns at the last. The flag keeps the calls in between from reaching the
    // platform.
    if (cursorHideCount == 0 && isCursorHidden) {
        platform::setPointerVisible(true);
        isCursorHidden = false;
    } else if (cursorHideCount > 0 && !isCursorHidden) {
        platform::setPointerVisible(false);
        isCursorHidden = true;
    }
}

void CWindowSharedData::showCursorForced()
{
    if (cursorHideCount <= 0)
        return;
    writeObjectLogLine(getFullName(), "Cursor is hidden in showCursorForced()");
    platform::setPointerVisible(true);
    // Forgets all outstanding hides at once, so a show meant to match one of them must not follow:
    // it would be logged as a mismatch and take the count to -1.
    cursorHideCount = 0;
    isCursorHidden = false;
}

ErrorChain* CWindowSharedData::openPopup(const CString& openerPath, const CString& tag, const CString& popupName,
                                         const CAttrMap& params, const CString& closedName, bool doShowError)
{
    // The reference is typed as a plain object, so the cast checks that it can open popups; a
    // missing opener and one of another class end in the same error.
    auto* opener = dynamic_cast<CPopupOpener*>(windowOpener.getChecked());
    if (!opener)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CWindowSharedData_openPopup_NoOpener The window opener cannot open popups.");
    if (ErrorChain* e = opener->requestOpen(openerPath, tag, popupName, params, closedName, doShowError))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
