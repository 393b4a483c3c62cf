#pragma once
// CWindowCloser (tag "ui:window-closer"): closing a window is a negotiation.
// The window and every window inside it (its dialogs and popups) are asked
// with "pre-close-window", modal ones first; each answers at once or later
// (after asking the user) with "confirm-close-window" or
// "deny-close-window" on this object. When every window of a close queue has
// confirmed, the window that asked gets "perform-close-window"; any denial
// ends the queue, whatever order the answers come in.
//
// Windows are named by the full names of their root views; the queue's
// initiator by the full name of its window renderer. Names that no longer
// resolve give the framework's find errors.
//
// Ownership: the child "window-closer" of the window shared data; owns its
// queues. Threads: main thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/StringList.h"

namespace dax {

struct CloseQueue {
    int32_t id = 0;
    // Root views of the windows to ask, in asking order.
    CStringList windows;
    // One byte per window: 1 once it answered, 1 when the answer was confirm.
    CInlineArray<uint8_t> answered;
    CInlineArray<uint8_t> confirmed;
    CString initiator;
};

class CWindowCloser : public CObject {
public:
    // A new empty queue; ids count up from 1 and are never reused.
    int32_t createQueue(const CString& initiator);
    // Appends a window (answered and confirmed 0); an unknown id makes the
    // queue.
    void addToQueue(int32_t id, const CString& window);
    // Runs "pre-close-window" on each queued window in order. An error of
    // that event cancels the close silently (the queue goes, success is
    // returned); a window that cannot be found is an error and the queue
    // stays. When the queue is still there after the last window, checkQueue.
    ErrorChain* processQueue(int32_t id);
    // When every window confirmed: the queue goes and the initiator gets
    // "perform-close-window". An initiator that cannot be found is an error
    // and the queue stays.
    ErrorChain* checkQueue(int32_t id);
    // The first entry of that name records the answer; unknown ids and names
    // are ignored.
    void markAnswer(int32_t id, const CString& window, bool confirmed);
    // Some window answered with a denial.
    bool hasDenial(int32_t id) const;
    void removeQueue(int32_t id);
    CloseQueue* findQueue(int32_t id) const;

    // "confirm-close-window" and "deny-close-window": "queue-id" (integer),
    // "window" (text).
    virtual ErrorChain* onConfirmCloseWindow(CAttrMap& args);
    virtual ErrorChain* onDenyCloseWindow(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    int32_t nextQueueId = 1;
    CIntKeyMap<CloseQueue> queues;
};

} // namespace dax
