/*
 * Runs the close negotiation over queues kept by integer id, each holding window names with two
 * parallel arrays of answers. CWindowSharedData::closeWindow creates a queue, fills it in asking
 * order and hands it to processQueue, which puts the question to one window after another. Answers
 * come back as events carrying the queue id, either from inside that question or later, and each
 * is recorded and then tested for denial or completion. Since an answer can remove the queue, a
 * CloseQueue pointer is held here only until the next event runs.
 */
#include "UI/Window/WindowCloser.h"

#include "Core/Objects/ClassInfo.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

// ---------------------------------------------------------------- queues

int32_t CWindowCloser::createQueue(const CString& initiator)
{
    const int32_t id = nextQueueId++;
    CloseQueue& queue = queues.findOrInsert(id)->value;
    queue.id = id;
    queue.initiator = initiator;
    return id;
}

void CWindowCloser::addToQueue(int32_t id, const CString& window)
{
    bool inserted = false;
    CloseQueue& queue = queues.findOrInsert(id, &inserted)->value;
    if (inserted)
        queue.id = id;
    // The three appends belong together: index i must mean the same window in windows, answered
    // and confirmed.
    strListAdd(queue.windows, window);
    queue.answered.append(0);
    queue.confirmed.append(0);
}

CloseQueue* CWindowCloser::findQueue(int32_t id) const
{
    CIntKeyMap<CloseQueue>::Node* n = queues.find(id);
    return n ? &n->value : nullptr;
}

void CWindowCloser::removeQueue(int32_t id)
{
    if (CIntKeyMap<CloseQueue>::Node* n = queues.find(id))
        queues.remove(n);
}

void CWindowCloser::markAnswer(int32_t id, const CString& window, bool confirmed)
{
    CloseQueue* queue = findQueue(id);
    if (!queue)
        return;
    // A second answer under the same name overwrites the first, so a confirm followed by a denial
    // counts as a denial while the queue is still waiting.
    for (int32_t i = 0; i < queue->windows.count(); ++i)
        if (queue->windows[i] == window) {
            queue->answered[i] = 1;
            queue->confirmed[i] = confirmed ? 1 : 0;
            return;
        }
}

bool CWindowCloser::hasDenial(int32_t id) const
{
    // Every answer counts, also one that came before an earlier window's:
    // a queue denied out of order could otherwise never complete nor go.
    const CloseQueue* queue = findQueue(id);
    if (!queue)
        return false;
    // confirmed is 0 for a silent window too, so answered is tested with it: 0 and 0 is still
    // waiting, answered 1 with confirmed 0 is a denial.
    for (int32_t i = 0; i < queue->windows.count(); ++i)
        if (queue->answered[i] && !queue->confirmed[i])
            return true;
    return false;
}

ErrorChain* CWindowCloser::processQueue(int32_t id)
{
    for (int32_t i = 0;; ++i) {
        // The queue is looked up afresh: an answer may complete or remove it.
        CloseQueue* queue = findQueue(id);
        if (!queue)
            return nullptr;
        if (i >= queue->windows.count())
            break;
        // A copy, because the handler run below may remove the queue and the string stored in it.
        const CString name = queue->windows[i];
        CView* root = nullptr;
        if (ErrorChain* e = findObjectChecked(root, name))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        CAttrMap args;
        // The window needs both values to answer later: the closer's full name to find this object
        // and the queue id, which the answer must bring back.
        attrMapFindOrInsertCStr(args, "queue-id").setInt(id);
        attrMapFindOrInsertCStr(args, "window-closer").setFromText(getFullName());
        if (ErrorChain* e = root->runEventWithArgs(CString("pre-close-window"), args)) {
            // A window that fails to answer keeps the close from happening;
            // that is its veto, not a fault to report.
            freeErrorChain(e);
            // Windows asked earlier may still answer; with the queue gone, markAnswer and
            // checkQueue find nothing and do nothing.
            removeQueue(id);
            return nullptr;
        }
    }
    // When every window confirms from inside its question, the last confirm has already completed
    // the queue and the loop has returned. An empty queue gets no answer at all, so this call is
    // what completes it.
    if (ErrorChain* e = checkQueue(id))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowCloser::checkQueue(int32_t id)
{
    CloseQueue* queue = findQueue(id);
    if (!queue)
        return nullptr;
    // One silent or denying window keeps the queue as it is; an empty list passes at once.
    for (int32_t i = 0; i < queue->windows.count(); ++i)
        if (!queue->answered[i] || !queue->confirmed[i])
            return nullptr;
    CObject* initiator = nullptr;
    if (ErrorChain* e = findObjectChecked(initiator, queue->initiator))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Removed before the event runs, so a handler that comes back to this closer cannot complete
    // the same queue twice. The queue pointer is dead from here, which is why the initiator was
    // looked up first.
    removeQueue(id);
    if (ErrorChain* e = initiator->runEvent(CString("perform-close-window")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- answers

ErrorChain* CWindowCloser::onConfirmCloseWindow(CAttrMap& args)
{
    const int32_t id = attrArgInt(args, "queue-id");
    markAnswer(id, attrArgText(args, "window"), true);
    if (ErrorChain* e = checkQueue(id))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowCloser::onDenyCloseWindow(CAttrMap& args)
{
    const int32_t id = attrArgInt(args, "queue-id");
    markAnswer(id, attrArgText(args, "window"), false);
    // One denial is enough: the queue goes even while other windows have yet to answer, and the
    // initiator is sent nothing.
    if (hasDenial(id)) {
        removeQueue(id);
        return nullptr;
    }
    // Only an answer for an unknown window or queue gets here.
    if (ErrorChain* e = checkQueue(id))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CWindowCloser::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEventWithArgs(info, "confirm-close-window", DAX_EVENT_ARGS_THUNK(CWindowCloser, onConfirmCloseWindow));
    classInfoSetEventWithArgs(info, "deny-close-window", DAX_EVENT_ARGS_THUNK(CWindowCloser, onDenyCloseWindow));
}

// ---------------------------------------------------------------- the shared data's part

ErrorChain* CWindowSharedData::closeWindow(CObject* window)
{
    auto* closer = dynamic_cast<CWindowCloser*>(windowCloser.resolve());
    if (!closer || !window)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CWindowSharedData_closeWindow_NoCloser The window closer cannot close windows.");
    const int32_t id = closer->createQueue(window->getFullName());
    auto* own = dynamic_cast<CViewWindow*>(window);
    // A window object that is not a CViewWindow gives no root view; then nothing is queued, and
    // processQueue completes the empty queue at once.
    CView* closing = own ? own->getWindowRootView() : nullptr;
    // Modal windows first, then the others; newest first in each pass.
    for (const bool modalPass : {true, false})
        for (int32_t i = windows.count() - 1; i >= 0; --i) {
            CWindowRenderer* listed = nullptr;
            if (ErrorChain* e = findObjectChecked(listed, windows[i]))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            CView* root = listed->rootView;
            if (!root || !closing || !root->isAtOrInside(closing->getFullName()))
                continue;
            // With A, B, C, D listed, all inside the closing window and B and D modal, the asking
            // order becomes D, B, C, A.
            if (root->getAttrBool("is-modal-window") == modalPass)
                closer->addToQueue(id, root->getFullName());
        }
    if (ErrorChain* e = closer->processQueue(id))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
