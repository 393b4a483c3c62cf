#pragma once
// CDynListAudio: the base of dynamic lists whose items depend on ui-params
// of the audio side. It keeps named ui-param slots (filled by the subclass's
// init, bound when a ui-param child of that short name registers), is ready
// while every needed slot's ui-param is active, and announces a new list
// ("dynamic-list-updated") whenever readiness or a bound value changes.
//
// CDynListAudioExportSlots ("ui:dynlist-audio-export-slots"): the list of
// the visualisation export slots that a spectrum view exports to or imports
// from. Its one slot, "ui-param-export-slot", gives the range of slot
// numbers; slot 0 is "---", every other slot shows the name that the
// editor's visualisation exchange ("ui.viz-exchange") holds for it, with a
// colour mark from the colour swatch ("color-swatch") when the name carries
// a colour index. In export mode a named slot is shown but not available
// (its number as the compact text); in import mode only named slots are
// listed. Each "export-slot-names-changed" of the exchange announces a new
// list.
//
// Ownership: the slot table belongs to the list; the ui-params are children
// of the list and belong to the tree. Threads: the user-interface thread
// only.
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/Visual/VizExchange.h"

namespace dax {

struct AudioListParamSlot {
    bool isActive = false;
    bool isNeeded = true;
    bool isRequired = true;
    CUIParam* param = nullptr;
    CString name;
};

class CDynListAudio : public CDynListObject, public CUIParamUpdateHandler {
public:
    using SlotMap = CIntKeyMap<AudioListParamSlot>;

    CDynListAudio() = default;
    ~CDynListAudio() override = default;

    // Reports the first required slot that no ui-param filled.
    ErrorChain* initChilds() override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    ErrorChain* setParamActive(CUIParam* uiParam, bool active);
    // The slot of a key (inserted with the initial values when missing).
    AudioListParamSlot& slot(int32_t key) { return paramSlots.findOrInsert(key)->value; }

    // Fields, in record order.
    bool isReady = false;
    SlotMap paramSlots;

private:
    bool computeReady() const;
};

class CDynListAudioExportSlots : public CDynListAudio {
public:
    CDynListAudioExportSlots() = default;
    ~CDynListAudioExportSlots() override = default;

    ErrorChain* init() override;
    // "update-slot-names": the exchange's names changed.
    virtual ErrorChain* onUpdateSlotNames();
    void getItems(int32_t list, CStringList& items) override;

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    CTarget<CColorSwatch> colorSwatch;
    bool isImport = false;
    CTarget<CVizExchange> exchange;
};

} // namespace dax
