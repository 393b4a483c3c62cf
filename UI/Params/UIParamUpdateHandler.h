#pragma once
// CUIParamUpdateHandler: the mix-in of every object bound to ui-params
// (CUIParam children). A ui-param finds its owner through its parent, hands
// itself over for binding, and reports when it becomes usable or unusable
// and when its values change; the handler turns those notices into calls of
// the owner's hooks.
//
// Two modes, chosen by the owner:
// - direct (legacy) mode: the owner never registers; every notice goes to
//   one of the hooks onRegisterUIParam .. onUIParamChange with the ui-param,
//   and the owner keeps its own pointers and decides what activity means;
// - registered mode: the owner calls registerUIParam once per expected
//   ui-param from its init; arriving ui-params bind to entries by path, the
//   handler computes the owner's activity (isActive) and the disabled state
//   of an owner view, and delivers changes through onUIParamUpdate.
//
// Ownership: the registration table and its paths belong to the handler;
// the bound ui-params are children of the owner object and belong to the
// tree. Threads: the user-interface thread only.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CUIParam;

// The change notice of a registered ui-param. A count of 0 means every
// element from the offset on; offset 0 with count 0 is a full refresh.
struct UIParamUpdate {
    int32_t elementOffset = 0;
    int32_t elementCount = 0;
    CUIParam* uiParam = nullptr;
    int32_t id = -1;
};

class CUIParamUpdateHandler : public CCheckedObject {
public:
    struct Registration {
        int32_t id = -1;
        bool isRequired = false;
        CString path;
        CUIParam* uiParam = nullptr;
    };
    using RegistrationMap = CIntKeyMap<Registration>;

    CUIParamUpdateHandler() = default;
    CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
    CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;
    virtual ~CUIParamUpdateHandler() = default;

    // ---- hooks; the defaults ignore the notice and report no error ----
    // Direct mode: a ui-param child asks to be bound.
    virtual void onRegisterUIParam(CUIParam* uiParam);
    // Direct mode: the ui-param became usable / unusable.
    virtual void onUIParamActivated(CUIParam* uiParam);
    virtual void onUIParamDeactivated(CUIParam* uiParam);
    // Direct mode: values changed.
    virtual ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount);
    // Registered mode: a bound ui-param changed while the handler is active.
    virtual ErrorChain* onUIParamUpdate(const UIParamUpdate& update);
    // Registered mode: isActive changed.
    virtual ErrorChain* onUIParamActivityChanged(bool active);

    // Registered mode: adds an entry for the ui-param at path (relative to
    // the owner object, such as ".ui-param-group") and returns its id.
    int32_t registerUIParam(const CString& path, bool isRequired);

    // ---- called by the ui-params ----
    ErrorChain* performRegisterUIParam(CUIParam* uiParam);
    ErrorChain* notifyUIParamActivated(CUIParam* uiParam);
    ErrorChain* notifyUIParamDeactivated(CUIParam* uiParam);
    ErrorChain* handleUIParam(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount);
    // Recomputes isActive and the disabled state of an owner view.
    ErrorChain* checkUIParamActivity();

    // The ui-param bound to an entry, or null.
    CUIParam* getRegisteredUIParam(int32_t id) const;

    // Fields; owners that change the flags do so in their own init.
    bool isActive = false;
    bool isDisabledWhenAbsent = true;
    bool isDisabledWhenInactive = true;
    bool isAbsentAllowed = false;
    bool isRegistered = false;
    int32_t nextRegistrationId = 0;
    RegistrationMap registrations;

private:
    // Whether a required entry makes the owner inactive.
    bool entryBlocks(const Registration& entry) const;
    ErrorChain* updateDisabledState();
};

} // namespace dax
