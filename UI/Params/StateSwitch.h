#pragma once
// CStateSwitch ("ui:state-switch"): changes parts of the editor while
// plug-in parameters take certain values. Its "ui:state-data" children
// (nested ones too) declare states: a condition on integer parameter values
// ("if"), attributes to set on objects ("state-target", "state-attrs" and
// the named attributes), and optionally a template tag ("state-tag") whose
// instance replaces the switch's "target" objects (none of them when one is
// missing, refused, or the tag names no run-time template). After every
// change of a bound parameter every state whose condition holds is applied
// in order; when none holds, the default state (the "ui:state-data" without
// "if").
//
// Conditions: groups separated by "|" (any may hold) of conditions
// separated by "&" (all must hold); a condition is "bridge=values" or just
// "values" for the default bridge ("bridge", or "*simple-value*" with
// "is-simple-value"); "bridge!=values" or "=!values" negates; "name[n]"
// reads element n; values are blank-separated integers. A parameter value
// counts rounded half away from zero.
//
// The switch creates one ui-param child ("ui-param-dynamic") per bridge
// that a condition names; parameters are read through them. A ui-param
// that goes (one destroyed with its failed creation, when a state it ran
// on its first read failed) is forgotten: a condition on its bridge then
// finds none, as one whose ui-param was never made.
//
// Ownership: the records and target references belong to the switch; the
// ui-params are children in the tree. Threads: the user-interface thread.
#include "Core/Objects/AttrMap.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"

#include <memory>
#include <vector>

namespace dax {

struct StateSwitchCondition {
    CString bridge;
    int32_t element = 0;
    bool negated = false;
    std::vector<int32_t> values;
};

struct StateSwitchRecord {
    using TargetMap = CRBTree<CString, CAttrMap, StringKeyOrder>;
    std::vector<std::vector<StateSwitchCondition>> groups;
    CString stateTag;
    TargetMap targets;
};

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    using BoundParamMap = CRBTree<CString, CUIParam*, StringKeyOrder>;
    static constexpr const char* kSimpleValueKey = "*simple-value*";

    CStateSwitch() = default;
    ~CStateSwitch() override;

    // Binds the parameters, registers the states and applies them once.
    ErrorChain* initChilds() override;
    // A bound ui-param that goes is forgotten.
    void removeChild(CObject* child) override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    // Applies the states that hold (or the default state). Without force,
    // nothing happens before the switch is built. A run asked for while the
    // switch applies its states (one of them changed what it reads) is an
    // error.
    ErrorChain* update(bool force);
    // Parses a condition text into record (exposed for the tests of the
    // syntax).
    ErrorChain* buildExpression(const CString& text, StateSwitchRecord& record);
    bool evaluate(const StateSwitchRecord& record);

    CString defaultBridge;
    StateSwitchRecord defaultState;
    std::vector<std::unique_ptr<StateSwitchRecord>> states;
    std::vector<std::unique_ptr<CTarget<CObject>>> targets;
    CString currentTag;
    BoundParamMap boundParams;
    bool isBuilt = false;

private:
    ErrorChain* registerState(CObject* object);
    ErrorChain* parseCondition(const CString& text, StateSwitchCondition& condition);
    ErrorChain* bindConditionBridge(const CString& path);
    ErrorChain* applyHoldingStates();
    ErrorChain* applyState(const StateSwitchRecord& record);
    ErrorChain* replaceTargets(const CString& tag);
    // An error when destroying target would destroy the switch, a ui-param
    // it reads or the bridge of one.
    ErrorChain* checkReplaceable(CObject* target);
    CUIParam* findBoundParam(const CString& name);
    ErrorChain* switchError(const char* file, int32_t line, const char* message, const CString& a1 = emptyString);

    // True while update applies the states.
    bool isApplying = false;
};

} // namespace dax
