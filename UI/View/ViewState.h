#pragma once
// CViewState (tag "ui:view-state"): a child object that declares one named
// state of its parent view: "state-name", the blank-separated names of the
// view attributes the state sets ("state-attrs"), one attribute per name
// holding the value in that state, and the "duration" and "morph-duration"
// of the animation into it. It registers with its view during its
// initChilds and leaves it when it detaches.
//
// Ownership: a child of its view; it keeps a pointer to the view, which owns
// it. Threads: the user-interface thread only.
#include "Core/Objects/Object.h"

namespace dax {

class CView;

class CViewState : public CObject {
public:
    CViewState() = default;

    ErrorChain* initChilds() override;
    void detachFromParent() override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CString stateName;
    CView* parentView = nullptr;
};

} // namespace dax
