/*
 * Keeps lists in step with the ui-params they depend on. Registration binds a ui-param to the slot
 * of the same name, activation and deactivation both pass through setParamActive, and a value
 * change goes straight to notifyListUpdated. The export-slot list must name slot 0 in init before
 * its ui-param registers, and later builds its items from that ui-param's range and the names in
 * the exchange. Until isReady is true, its getItems adds nothing.
 */
#include "UI/Lists/DynListAudio.h"

#include "Core/Text/NumberText.h"
#include "UI/Params/UIParam.h"

namespace dax {

// ---------------------------------------------------------------- CDynListAudio

ErrorChain* CDynListAudio::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Checked after the base call has initialised the children; only the binding counts here, not
    // whether the ui-param is active.
    for (auto* node = paramSlots.first(); node; node = SlotMap::next(node))
        if (node->value.isRequired && !node->value.param)
            return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CDynListAudio_initChilds_NoParam Required UI "
                                                    "parameter '%1' is not attached.",
                                                    node->value.name),
                                      getFullName());
    return nullptr;
}

// The first slot with the name takes the ui-param, replacing an earlier one; a name that no slot
// holds is ignored.
void CDynListAudio::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    for (auto* node = paramSlots.first(); node; node = SlotMap::next(node))
        if (node->value.name == name) {
            node->value.param = uiParam;
            return;
        }
}

void CDynListAudio::onUIParamActivated(CUIParam* uiParam)
{
    logAndFree(setParamActive(uiParam, true));
}

void CDynListAudio::onUIParamDeactivated(CUIParam* uiParam)
{
    logAndFree(setParamActive(uiParam, false));
}

ErrorChain* CDynListAudio::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (ErrorChain* e = notifyListUpdated())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CDynListAudio::computeReady() const
{
    for (auto* node = paramSlots.first(); node; node = SlotMap::next(node))
        if (node->value.isNeeded && !node->value.isActive)
            return false;
    return true;
}

ErrorChain* CDynListAudio::setParamActive(CUIParam* uiParam, bool active)
{
    const bool wasReady = computeReady();
    for (auto* node = paramSlots.first(); node; node = SlotMap::next(node))
        if (node->value.param == uiParam)
            node->value.isActive = active;
    // isReady is stored before the event because a listener may call getItems, which tests it.
    // With two needed slots and one active, activating the second flips readiness and announces
    // once; activating it again announces nothing.
    isReady = computeReady();
    if (isReady != wasReady)
        if (ErrorChain* e = notifyListUpdated())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- export slots

void CDynListAudioExportSlots::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "update-slot-names", DAX_EVENT_THUNK(CDynListAudioExportSlots, onUpdateSlotNames));
}

ErrorChain* CDynListAudioExportSlots::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    colorSwatch.init(this, emptyString, emptyString, nullptr, "color-swatch");
    colorSwatch.required = true;
    isImport = getAttrBool("is-import");
    exchange.init(this, "ui.viz-exchange", emptyString, nullptr, emptyString);
    exchange.required = true;
    exchange.listen("export-slot-names-changed", "update-slot-names");
    isReady = false;
    // isNeeded makes readiness wait for this ui-param to be active; isRequired makes initChilds
    // fail when it is absent.
    AudioListParamSlot& s = slot(0);
    s.name = "ui-param-export-slot";
    s.isNeeded = true;
    s.isRequired = true;
    return nullptr;
}

ErrorChain* CDynListAudioExportSlots::onUpdateSlotNames()
{
    if (ErrorChain* e = notifyListUpdated())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CDynListAudioExportSlots::getItems(int32_t list, CStringList& items)
{
    auto* node = paramSlots.find(0);
    if (!isReady || !node || !node->value.isActive || !node->value.param)
        return;
    CUIParam* p = node->value.param;
    const int32_t first = roundHalfAwayToInt32(p->getMinValue(0));
    const int32_t last = roundHalfAwayToInt32(p->getMaxValue(0));
    if (first > last)
        return;
    DynListItemMap& states = getListStates(list);
    CVizExchange* names = exchange.resolve();
    CColorSwatch* swatch = colorSwatch.resolve();
    // Counts listed items, while i is the slot number. For a range 0 to 3 with only slot 2 named,
    // import lists "---" and that name, so position 1 has index 2; export in full text lists four
    // items, and position 2 has index 2 and is not available.
    int32_t position = -1;
    for (int32_t i = first; i <= last; ++i) {
        if (i == 0) {
            strListAddCStr(items, "---");
            getItemState(states, ++position).index = 0;
            continue;
        }
        // Slot numbers start at 1 in the list but at 0 in the exchange. Without an exchange the
        // text stays empty, which also keeps the code below from reaching names when it is null.
        const CString text = names ? names->getExportSlotText(i - 1) : CString();
        if (text.isEmpty() && isImport)
            continue;
        DynListItemState& state = getItemState(states, ++position);
        state.index = i;
        if ((isShortText && !isImport) || text.isEmpty()) {
            strListAdd(items, strConstructFromInt(i));
            continue;
        }
        if (!isImport)
            state.isNotAvailable = true;
        CString name;
        int32_t colorIndex = -1;
        names->getExportSlotName(i - 1, name, &colorIndex, nullptr);
        if (colorIndex >= 0 && swatch) {
            name += " [IMG=is.button#Color:";
            name += swatch->getColorName(colorIndex);
            name += "]";
        }
        strListAdd(items, name);
    }
}

} // namespace dax
