#pragma once
// CPluginControl ("ui:plugin-control", "ui.plugin-control"): the plug-in
// level control object of the editor, the receiver of the A/B button's
// "on-ab" and the copy button's "on-copy". Until the preset side of the
// editor lands, both events are accepted and do nothing: the A/B button
// and its copy button work against it as they will against the whole
// object.
//
// Ownership: a child of the editor tree. Threads: the user-interface thread
// only.
#include "Core/ClassInfo.h"
#include "Core/Object.h"

namespace dax {

class CPluginControl : public CObject {
public:
    CPluginControl() = default;

    // The current and the other (shadow) state change places.
    virtual ErrorChain* onAB();
    // The current state is copied to the other one.
    virtual ErrorChain* onCopy();

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "on-ab", DAX_EVENT_THUNK(CPluginControl, onAB));
        classInfoSetEvent(info, "on-copy", DAX_EVENT_THUNK(CPluginControl, onCopy));
    }
};

} // namespace dax
