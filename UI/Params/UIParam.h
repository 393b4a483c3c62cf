#pragma once
// CUIParam ("ui:ui-param"): the editor-side value that controls read and
// write. It is a child of an owner that inherits CUIParamUpdateHandler and
// stands for one of three things:
// - bridge mode: a range of elements of one plug-in parameter, reached
//   through a CParamBridge; the ui-param adds its element offset and its
//   current group (fixed, or followed from a CParamGroupSelector) to every
//   access, so several ui-params can share one bridge;
// - shared-attribute mode: the text of a CSharedAttribute, which arrives in
//   the ui-param's own "shared-attribute-value";
// - simple mode ("is-simple-attr"): a number kept as text in
//   "shared-attribute-value", with a plain range "simple-min-value" ..
//   "simple-max-value" (also combined with a shared attribute).
// It converts values, formats them, opens an undo entry lazily at the first
// write of a control's gesture (beginChange .. endChange) and tells its
// owner when it becomes usable and when its values change.
//
// In every operation `element` is relative to the ui-param, a group below 0
// means the current group, and valueIndex selects one value of an element.
// Reads on an inactive ui-param give zeros or empty text; writes do nothing.
//
// Ownership: the bridge, the selector, the shared attribute and the owner
// belong to the tree; a bridge that is destroyed first lets its ui-params
// go (they read as inactive without it). Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/RBTree.h"
#include "UI/Params/ParamBridge.h"

#include <cstdint>

namespace dax {

class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

class CUIParam : public CObject {
public:
    CUIParam() = default;
    ~CUIParam() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    // Leaves its bridge, which then no longer knows it.
    void uninit() override;

    // Attribute and event handlers.
    virtual ErrorChain* attrBridge(CAttrValue& value);
    virtual ErrorChain* attrElement(CAttrValue& value);
    virtual ErrorChain* attrSharedAttributeValue(CAttrValue& value);
    virtual ErrorChain* onGroupChange(CAttrMap& args);
    virtual ErrorChain* onParamChange(CAttrMap& args);

    static void initClassInfo(CClassInfo& info);

    // ---- reading ----
    UIParamValue getValue(int32_t element, int32_t group);
    UIParamValue getNormValue(int32_t element, int32_t group);
    int32_t getElementCount(int32_t group);
    int32_t getElementSize();
    double getMinValue(int32_t valueIndex);
    double getMaxValue(int32_t valueIndex);
    CString formatValue(int32_t element, int32_t valueIndex, int32_t group, int32_t textStyle);
    // A copy of the raw block of the value; empty when there is none.
    CRawData getValueData(int32_t element, int32_t valueIndex);
    double getDefaultValue(int32_t element, int32_t valueIndex) const;
    double getDefaultNormValue(int32_t element, int32_t valueIndex) const;
    CString formatDefaultValue(int32_t element, int32_t valueIndex, int32_t textStyle) const;
    double normToDisplay(int32_t valueIndex, double x) const;
    double displayToNorm(int32_t valueIndex, double x) const;
    bool checkActive();

    // ---- writing ----
    void setNormValue(int32_t element, int32_t group, const UIParamValue& value);
    void setNormValues(int32_t element, int32_t count, const UIParamValue* values, bool isReplacing, int32_t group);
    void setValue(int32_t element, int32_t group, const UIParamValue& value);
    void setValueText(int32_t element, const CString& text, int32_t valueIndex);
    void setValueData(int32_t element, int32_t valueIndex, CRawData& data);
    void resetValue(int32_t element, bool doCreateUndo, bool useFirstElement, int32_t group, int64_t undoDataId);
    ErrorChain* setSimpleValue(double x);
    ErrorChain* setAttrValue(const CString& text);
    void copyGroupFrom(int32_t srcGroup);
    void copyGroupTo(int32_t dstGroup);

    // ---- gestures and notices ----
    // groups (groupCount entries, may be null): the groups named in the
    // undo title.
    void beginChange(bool isUndoMerge, int32_t undoMergeKey, const int32_t* groups, int32_t groupCount,
                     bool isNoUndo);
    void endChange(bool isNoSubmit);
    ErrorChain* flushUpdates();

    bool hasBridge() const { return bridge != nullptr; }
    // Called by a bridge that goes away: the ui-param stops using it (and
    // reads as inactive from its next use on).
    void letGoOfBridge();

    // Fields, in record order.
    CParamBridge* bridge = nullptr;
    int32_t element = 0;
    int32_t group = 0;
    CParamGroupSelector* groupSelector = nullptr;
    CIntSet deferredElements;
    bool isActive = false;
    bool isUndoOpened = false;
    bool isUpdateDeferred = false;
    bool isSimpleAttr = false;
    bool isUpdateOnAnyGroup = false;
    bool isChangePending = false;
    bool isUndoMerge = false;
    bool isNoUndo = false;
    int32_t undoMergeKey = -1;
    CInlineArray<int32_t> undoGroups;
    CUIParamUpdateHandler* handler = nullptr;
    CSharedAttribute* sharedAttribute = nullptr;
    CString valueText;
    double simpleMin = 0.0;
    double simpleMax = 1.0;
    int32_t changeDepth = 0;

private:
    int32_t groupOf(int32_t g) const { return g < 0 ? group : g; }
    bool activeWithBridge() { return checkActive() && bridge; }
    double parsedValue() const;
    double simpleNorm(double v) const;
    void openPendingChange();
    void clearUndoRequest();
    ErrorChain* fullRefresh();
    ErrorChain* notifyActivity();
    void copyGroup(int32_t srcGroup, int32_t dstGroup, int32_t titleGroup);
    void listenBridge();
    void unlistenBridge();
    // Binds to another bridge (or none), so that the bridge knows which
    // ui-params to let go when it goes away.
    void setBridge(CParamBridge* newBridge);
};

} // namespace dax
