#pragma once
// CSelectorEQCurve ("ui:selector-eq-curve"): the envelope editor's row of
// curve buttons. Each button is one curve, a parameter of (frequency,
// level) points per channel group behind one parameter bridge; its title
// is the parameter's visual name. Choosing a curve binds the control
// surface's edited ui-param ("target-ui-param") to the curve's bridge,
// shows its units in the two unit captions, sets the gain range and the
// gain ruler to its level range, enables the panel's special controls and
// binds the underlay layer to the curve that the "underlay-curve"
// parameter stores for it. Releasing the chosen button again chooses none.
//
// The choice lives in the "selected-curve" parameter (the child ui-param
// ".ui-param-selected-curve": value = button index + 1, 0 for none): a
// release writes it, and every change of it, from here or from the host,
// re-applies the choice. "underlay-curve" (".ui-param-underlay-curve")
// holds per group one underlay code per curve:
// (group number - 1) * 32 + curve position + 1, 0 for none.
//
// The selector also builds three lists: the button titles (written once,
// from the first active group, when every bridge knows its parameter), the
// underlay drop-down ("---", then every curve of every active group, one
// group after another between separators) and the copy menu (the same
// without "---"); the curve being edited is marked not available in both.
// "copy-curve" (argument "index": an item of the copy list) copies that
// curve into the edited curve of the edited group as one undoable change;
// "reset-curve" asks the control surface to reset the edited curve.
//
// Ownership: the entries and exports belong to the selector; every object
// it drives belongs to the tree and is found again by name on each use.
// Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Text/StringList.h"
#include "UI/Controls/Selectors/Selector.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CCaption;
class CControlArray;
class CMinMax;
class CParamGroupSelector;
class CRuler;
class CUIParam;

// One curve of one channel group.
struct CEQCurveEntry {
    int32_t groupNumber = -1; // counted from 1
    int32_t curveIndex = -1; // position in the curve bridges
    bool axisZero = false;
    CString bridgeName;
    CString unitX;
    CString unitY;
};

// An object whose integer attribute follows the chosen curve's index.
struct CEQCurveIndexExport {
    CString path;
    CString attribute;
};

class CSelectorEQCurve : public CSelector, public CUIParamUpdateHandler {
public:
    CSelectorEQCurve() = default;
    ~CSelectorEQCurve() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* updateActiveButton() override;
    ErrorChain* setActiveButton(int32_t index, bool isUserChoice) override;
    virtual ErrorChain* onCopyCurve(CAttrMap& args);
    virtual ErrorChain* onReadySignal();
    virtual ErrorChain* onResetCurve();
    virtual ErrorChain* onUpdateDropdownList();
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;

    static void initClassInfo(CClassInfo& info)
    {
        CSelector::initClassInfo(info);
        classInfoSetEventWithArgs(info, "copy-curve", DAX_EVENT_ARGS_THUNK(CSelectorEQCurve, onCopyCurve));
        classInfoSetEvent(info, "ready-signal", DAX_EVENT_THUNK(CSelectorEQCurve, onReadySignal));
        classInfoSetEvent(info, "reset-curve", DAX_EVENT_THUNK(CSelectorEQCurve, onResetCurve));
        classInfoSetEvent(info, "update-dropdown-list", DAX_EVENT_THUNK(CSelectorEQCurve, onUpdateDropdownList));
    }

    // Rebuilds the entries and the lists; changed (when given) tells
    // whether the button titles were written.
    ErrorChain* updateButtonTitleList(bool* changed);
    // The underlay code of an entry, 0 for none.
    int32_t getUnderlayCode(int32_t entry) const;
    // The entry an underlay code names, -1 for none.
    int32_t findEntryByUnderlayCode(int32_t code) const;

    // Fields, in record order.
    CTarget<CValueList> activeGroupList;
    CTarget<CValueList> titleListOwn;
    CTarget<CValueList> copyList;
    CStringList curveBridges;
    CStringList axisZeroWords;
    CInlineArray<CEQCurveEntry*> entries;
    CTarget<CValueList> dropdownMenuList;
    CInlineArray<CEQCurveIndexExport*> indexExports;
    bool isExtendedCopy = false;
    bool titlesPending = false;
    CTarget<CParamGroupSelector> groupSelector;
    CTarget<CView> specialControls;
    CTarget<CView> controlSurface;
    CTarget<CParamGroupSelector> underlayGroupSelector;
    CTarget<CCaption> unitsX;
    CTarget<CCaption> unitsY;
    CTarget<CMinMax> gainRange;
    CTarget<CRuler> gainRuler;
    CTarget<CUIParam> editedParam;
    CTarget<CUIParam> underlayParam;
    int32_t selectedCurveId = 0;
    int32_t underlayCurveId = 0;
    CTarget<CControlArray> underlaySelector;

private:
    void clearEntries();
    ErrorChain* updateSpecialControls();
    ErrorChain* applyEditedCurve(int32_t cur);
    ErrorChain* applyUnderlay(int32_t cur);
    // The rounded first value of a registered ui-param's element in the
    // current group, or fallback without the ui-param.
    int32_t registeredValue(int32_t id, int32_t element, int32_t fallback) const;
};

} // namespace dax
