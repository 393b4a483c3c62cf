/*
 * Turns the notices of ui-params into hook calls along one of two paths, picked by isRegistered.
 * In direct mode a notice goes straight to its hook. In registered mode arriving ui-params are
 * matched to table entries by path, and binding, activation, deactivation and value changes all
 * pass through checkUIParamActivity, which recomputes isActive, refreshes the disabled state and
 * reports a change. The first registerUIParam call switches the mode, so an owner has to make it
 * before its ui-params arrive.
 */
#include "UI/Params/UIParamUpdateHandler.h"

#include "Core/Objects/Object.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewBasePlacement.h"

namespace dax {

void CUIParamUpdateHandler::onRegisterUIParam(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamActivated(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamDeactivated(CUIParam*) {}

ErrorChain* CUIParamUpdateHandler::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    return nullptr;
}

ErrorChain* CUIParamUpdateHandler::onUIParamUpdate(const UIParamUpdate&)
{
    return nullptr;
}

ErrorChain* CUIParamUpdateHandler::onUIParamActivityChanged(bool)
{
    return nullptr;
}

int32_t CUIParamUpdateHandler::registerUIParam(const CString& path, bool isRequired)
{
    isRegistered = true;
    // Ids count up from 0 in call order, so an owner can keep the returned id and compare it with
    // the one in a UIParamUpdate.
    const int32_t id = nextRegistrationId++;
    Registration& entry = registrations.findOrInsert(id)->value;
    entry.id = id;
    entry.isRequired = isRequired;
    entry.path = path;
    entry.uiParam = nullptr;
    return id;
}

CUIParam* CUIParamUpdateHandler::getRegisteredUIParam(int32_t id) const
{
    const RegistrationMap::Node* n = registrations.find(id);
    // Null stands for two cases: an unknown id, and an entry whose ui-param has not arrived yet.
    return n ? n->value.uiParam : nullptr;
}

ErrorChain* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* uiParam)
{
    if (!isRegistered) {
        onRegisterUIParam(uiParam);
        return nullptr;
    }
    // The handler is only a mix-in; the object side, which resolves paths and has the full name,
    // is reached by a cast across the owner's bases.
    CObject* owner = dynamic_cast<CObject*>(this);
    if (!owner)
        return DAX_NEW_ERROR("@daxstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    const CString& fullName = uiParam->getFullName();
    for (RegistrationMap::Node* n = registrations.first(); n; n = RegistrationMap::next(n)) {
        // Entry paths are relative to the owner, so each is resolved to a full name before the
        // comparison. The first match is bound and ends the search.
        if (owner->resolveObjectPath(n->value.path) != fullName)
            continue;
        // Bound before the check, because this may be the last required ui-param that was absent
        // and so make the owner active.
        n->value.uiParam = uiParam;
        if (ErrorChain* e = checkUIParamActivity())
            return DAX_PASS_ERROR_OBJ(e, owner->getFullName());
        return nullptr;
    }
    // A ui-param that matches no entry is left unbound, and this is not an error.
    return nullptr;
}

bool CUIParamUpdateHandler::entryBlocks(const Registration& entry) const
{
    if (!entry.uiParam)
        return !isAbsentAllowed;
    return !entry.uiParam->checkActive();
}

ErrorChain* CUIParamUpdateHandler::checkUIParamActivity()
{
    // Testing an entry may notify a change of its ui-param and so come back
    // here: the result is taken apart and compared with what the owner knew
    // once it is complete, so a nested call never sees a passing state and
    // each real change is reported once.
    bool active = true;
    for (RegistrationMap::Node* n = registrations.first(); n; n = RegistrationMap::next(n)) {
        // Optional entries never block. With no required entry at all the loop finds nothing and
        // the owner counts as active.
        if (n->value.isRequired && entryBlocks(n->value)) {
            active = false;
            break;
        }
    }
    const bool changed = active != isActive;
    isActive = active;
    // Runs even when isActive stayed the same, since the disabled state follows its own flags: an
    // entry may go from absent to inactive while the owner is inactive both times.
    if (isDisabledWhenAbsent || isDisabledWhenInactive)
        if (ErrorChain* e = updateDisabledState())
            return DAX_PASS_ERROR(e);
    if (changed)
        if (ErrorChain* e = onUIParamActivityChanged(active))
            return DAX_PASS_ERROR(e);
    return nullptr;
}

// Not simply the reverse of isActive. With isDisabledWhenAbsent off, an unbound required entry
// makes the owner inactive but does not disable its view.
ErrorChain* CUIParamUpdateHandler::updateDisabledState()
{
    CViewBasePlacement* view = dynamic_cast<CViewBasePlacement*>(this);
    // The view's own "is-disabled" keeps it disabled whatever the ui-params say.
    bool disabled = view ? view->getAttrBool("is-disabled") : false;
    for (RegistrationMap::Node* n = registrations.first(); n && !disabled; n = RegistrationMap::next(n)) {
        const Registration& entry = n->value;
        if (!entry.isRequired)
            continue;
        if (!entry.uiParam) {
            if (isAbsentAllowed)
                continue;
            if (isDisabledWhenAbsent)
                disabled = true;
        } else if (isDisabledWhenInactive && !entry.uiParam->checkActive()) {
            disabled = true;
        }
    }
    if (!view)
        return nullptr;
    if (ErrorChain* e = view->setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, view->getFullName());
    return nullptr;
}

ErrorChain* CUIParamUpdateHandler::notifyUIParamActivated(CUIParam* uiParam)
{
    if (!isRegistered) {
        onUIParamActivated(uiParam);
        return nullptr;
    }
    if (ErrorChain* e = checkUIParamActivity())
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* CUIParamUpdateHandler::notifyUIParamDeactivated(CUIParam* uiParam)
{
    if (!isRegistered) {
        onUIParamDeactivated(uiParam);
        return nullptr;
    }
    if (ErrorChain* e = checkUIParamActivity())
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* CUIParamUpdateHandler::handleUIParam(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount)
{
    if (!isRegistered) {
        if (ErrorChain* e = onUIParamChange(uiParam, elementOffset, elementCount))
            return DAX_PASS_ERROR(e);
        return nullptr;
    }
    // Activity is brought up to date before delivery, so a change that arrives while some required
    // entry blocks is dropped here, not queued.
    if (ErrorChain* e = checkUIParamActivity())
        return DAX_PASS_ERROR(e);
    if (!isActive)
        return nullptr;
    for (RegistrationMap::Node* n = registrations.first(); n; n = RegistrationMap::next(n)) {
        if (n->value.uiParam != uiParam)
            continue;
        const UIParamUpdate update {elementOffset, elementCount, uiParam, n->value.id};
        if (ErrorChain* e = onUIParamUpdate(update))
            return DAX_PASS_ERROR(e);
        return nullptr;
    }
    return nullptr;
}

} // namespace dax
