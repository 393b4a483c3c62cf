#pragma once
// CParamBridge ("ui:param-bridge"): the editor's link to one plug-in
// parameter. It listens to the parameter through the editor's interface
// client, keeps the parameter's information and a local copy of its values,
// converts between plain, normalised, display and text forms through the
// parameter's converters, and sends every change back as "change-param"
// inside undo entries that it opens and submits (or that a change set opens
// and attaches it to). Each applied change, local echo or update from the
// audio side, is raised as "param-change" (arguments "group", 9999 for a
// format and defaults update, "element-offset", "element-count",
// "is-replacing") to the ui-params bound to the bridge.
//
// Groups below 0 are refused by the writers; a single-group parameter maps
// every group to 0. Without the parameter information conversions give 0
// (a normalised default 0.5) or empty text and writers send nothing.
//
// Ownership: the information and the storage belong to the bridge; the
// ui-params bound to it belong to the tree, and the bridge only keeps their
// list, so that when it goes away first it lets them go.
// Threads: the user-interface thread only; the audio side is reached only
// through messages.
#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"

#include <cstdint>

namespace dax {

class CUIParam;

// The values of one element as ui-params and bridges pass them: up to four
// values; places beyond the element size are 0.
struct UIParamValue {
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    CParamBridge() = default;
    ~CParamBridge() override;

    // Binds the "interface-client" reference.
    ErrorChain* init() override;
    // Lets its ui-params go, unlistens and drops an open undo entry, then the
    // object's tear-down.
    void uninit() override;

    // "param": listens to the parameter at that path (again).
    virtual ErrorChain* setParamName(CAttrValue& value);
    // "reset": arguments "group", "element", "undo-id", "do-create-undo",
    // "use-first-element".
    virtual ErrorChain* onResetParam(CAttrMap& args);
    // The listener's two operations.
    virtual ErrorChain* handleParamInfo(CInputStream& reader);
    virtual void handleParamChange(const CAudioParamUpdate& update);
    ErrorChain* onParamInfo(CInputStream& reader) override { return handleParamInfo(reader); }
    void onParamUpdate(const CAudioParamUpdate& update) override { handleParamChange(update); }

    static void initClassInfo(CClassInfo& info);

    // ---- conversions ----
    double normToPlain(int32_t valueIndex, double x) const;
    double plainToNorm(int32_t valueIndex, double x) const;
    double normToDisplay(int32_t valueIndex, double x) const;
    double displayToNorm(int32_t valueIndex, double x) const;
    // The plain value clamped to the parameter's range (its bounds in
    // either order), then normalised; 0 without parameter information.
    double clampedPlainToNorm(int32_t valueIndex, double x) const;
    // The converter's reading of a value text, clamped to the range; false
    // (out 0) when the text does not parse or there is no converter.
    bool parseValueText(int32_t valueIndex, const CString& text, double& out) const;
    CString formatPlainValue(int32_t valueIndex, int32_t textStyle, double x) const;
    CString formatNormValue(int32_t valueIndex, int32_t textStyle, double x) const;

    // ---- reads (values by the lookup rule) ----
    UIParamValue getValues(int32_t group, int32_t element) const;
    UIParamValue getNormValues(int32_t group, int32_t element) const;
    int32_t getElementCount(int32_t group) const;
    double getDefaultValue(int32_t element, int32_t valueIndex) const;
    double getDefaultNormValue(int32_t element, int32_t valueIndex) const;
    CString formatValue(int32_t group, int32_t element, int32_t valueIndex, int32_t textStyle) const;
    // A copy of the raw block that the value names; empty when there is none.
    CRawData getValueData(int32_t group, int32_t element, int32_t valueIndex) const;

    // ---- writes ----
    void setValues(int32_t group, int32_t element, const double* values);
    void setNormValue(int32_t group, int32_t element, const double* values);
    void setNormValues(int32_t group, int32_t firstElement, int32_t count, const UIParamValue* values,
                       bool isReplacing);
    void setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text);
    void setValueData(int32_t group, int32_t element, int32_t valueIndex, CRawData& data);
    void sendValues(int32_t group, int32_t firstElement, int32_t count, const double* values, bool isReplacing,
                    bool isLocal);
    void copyGroupValues(int32_t srcGroup, int32_t dstGroup, int64_t undoDataId);
    // group -1: every group; element -1: the whole group.
    void resetParam(int32_t group, int32_t element, int64_t undoDataId, bool doCreateUndo, bool useFirstElement);

    // ---- undo entries ----
    // groups: the groups named in the title (count entries; the given group
    // alone when count is 0).
    void beginChange(int32_t group, bool isUndoMerge, int32_t undoMergeKey, const int32_t* groups,
                     int32_t groupCount, bool isNoUndo);
    void submitChange();
    // Undo ids are the interface client's (1 .. 2^32 - 1); -1 stands for none.
    void setUndoId(int64_t id);

    // The ui-params bound to the bridge (CUIParam keeps the list).
    void attachUIParam(CUIParam* uiParam);
    void detachUIParam(CUIParam* uiParam);

    bool hasInfo() const { return info != nullptr; }
    // The value's converter steps in whole plain units.
    bool isDiscrete(int32_t valueIndex) const;
    bool isSingleGroup() const { return info && info->isSingleGroup; }
    CAudioInterfaceClient* getInterfaceClient() { return interfaceClient.resolve(); }

    // Fields, in record order.
    int64_t listenId = -1;
    bool isChanged = false;
    CAudioParamInfo* info = nullptr;
    CAudioParamStorage storage;
    int64_t undoId = -1;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CInlineArray<CUIParam*> uiParams;

private:
    int32_t effectiveGroup(int32_t group) const { return isSingleGroup() ? 0 : group; }
    // The values of an element by the lookup rule: stored, else default
    // element (or element 0); null when there are none.
    const double* lookupValues(int32_t group, int32_t element, const CAudioParamData** pool) const;
    const CAudioParamConverter* converterOf(int32_t valueIndex) const;
    CString changeTitle(int32_t group, const int32_t* groups, int32_t groupCount);
    CString resetTitle(int32_t group);
    // Writes one element with one value replaced (texts and raw items).
    void sendOneValue(int32_t group, int32_t element, int32_t valueIndex, double value,
                      const CAudioParamData* extraPool);
    // sendOneValue with the item of that id in the local pool, which goes
    // after the send.
    void sendPooledValue(int32_t group, int32_t element, int32_t valueIndex, int32_t id);
    void deliverQueued();
    static uint32_t idForSend(int64_t id) { return id < 0 ? 0u : uint32_t(id); }
    // An id from the client: 0 (refused) becomes -1.
    static int64_t idFromClient(uint32_t id) { return id == 0 ? -1 : int64_t(id); }
    bool parseText(int32_t valueIndex, const CString& text, double& out) const;
};

} // namespace dax
