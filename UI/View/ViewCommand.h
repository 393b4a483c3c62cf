#pragma once
// CViewCommand (tag "ui:view-command"): a child object that attaches a
// declarative action to one event name of its parent view ("on-event").
// When the view runs that name, the command raises an event on other
// objects, sets, clears or toggles view states, sets or toggles an
// attribute and resets a shared attribute, in that order, unless its
// state conditions skip it. The view runs it (CViewBaseState::runCommand);
// the command only registers and reads its attributes.
//
// Ownership: a child of its view, which it points at without owning.
// Threads: the user-interface thread only.
#include "Core/Objects/Object.h"

namespace dax {

class CView;

class CViewCommand : public CObject {
public:
    CViewCommand() = default;

    // Registers with the parent view under "on-event".
    ErrorChain* init() override;
    // Unregisters from the view, then detaches as usual.
    void detachFromParent() override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CView* parentView = nullptr;
    CString eventName; // the "on-event" registered under
};

} // namespace dax
