/*
 * Sets attributes on other objects, or rebuilds them from a template, according to the rounded
 * values of parameters. At initChilds, registerState walks the tree and turns state data into
 * records, while buildExpression parses their conditions and binds a ui-param for the bridges they
 * name. Later a ui-param change runs update, which evaluates the records against boundParams and
 * applies those that hold, or the default state when none does. Registration has to be complete
 * before isBuilt is set, because ui-params can report changes while it is still running.
 */
#include "UI/Params/StateSwitch.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"

namespace dax {

namespace {

// The trimmed, non-empty pieces of text between separators.
void splitTrimmed(const CString& text, char32_t separator, CStringList& out)
{
    // Empty pieces vanish, so a doubled separator counts as one: "mode=1 || mode=3" gives the same
    // two pieces as with a single bar.
    CStringList raw;
    strSplit(text, raw, separator, false, true);
    strListClear(out);
    for (int32_t i = 0; i < raw.count(); ++i) {
        CString piece = strConstructTrimmed(raw[i]);
        if (!piece.isEmpty())
            strListAdd(out, piece);
    }
}

// True when object is ancestor itself or lies below it.
bool liesWithin(const CObject* object, const CObject* ancestor)
{
    for (const CObject* o = object; o; o = o->parent)
        if (o == ancestor)
            return true;
    return false;
}

// Apart from "full-name", registerState reads these attributes as instructions for the state
// itself, so they can't also be values to pass on to a target.
bool isReservedName(const CString& name)
{
    return name == "full-name" || name == "if" || name == "state-attrs" || name == "state-tag" ||
        name == "state-target";
}

} // namespace

CStateSwitch::~CStateSwitch() = default;

ErrorChain* CStateSwitch::switchError(const char* file, int32_t line, const char* message, const CString& a1)
{
    return createError(nullptr, file, line, getFullName(), message, a1);
}

ErrorChain* CStateSwitch::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CStringList paths;
    // These objects are the ones replaceTargets rebuilds when a state carries a tag. Attributes go
    // to the paths in "state-target" instead, which are kept with each record.
    strSplit(getAttrString("target"), paths, U' ', true, true);
    for (int32_t i = 0; i < paths.count(); ++i) {
        auto target = std::make_unique<CTarget<CObject>>();
        target->init(this, paths[i], emptyString, nullptr, emptyString);
        targets.push_back(std::move(target));
    }
    // Has to be settled before registerState, because parseCondition uses it for conditions that
    // name no bridge.
    defaultBridge = getAttrString("bridge");
    if (defaultBridge.isEmpty() && getAttrBool("is-simple-value"))
        defaultBridge = kSimpleValueKey;
    if (ErrorChain* e = registerState(this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Changes reported during registration were ignored by update(false). The forced run below
    // makes up for them and applies the initial state.
    isBuilt = true;
    if (ErrorChain* e = update(true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CStateSwitch::onRegisterUIParam(CUIParam* uiParam)
{
    // A ui-param without a bridge is filed under the simple value key, which conditions reach
    // through defaultBridge. A second ui-param with the same key takes the place of the first.
    const CString key = uiParam->bridge ? uiParam->bridge->getFullName() : CString(kSimpleValueKey);
    boundParams.findOrInsert(key)->value = uiParam;
}

void CStateSwitch::removeChild(CObject* child)
{
    // A ui-param binds itself before its creation is complete, and its first
    // read runs the states: when one of them fails, the creation destroys
    // the ui-param again, under every key it was bound with.
    for (BoundParamMap::Node* n = boundParams.first(); n;) {
        // Fetched before the removal, after which n can no longer be followed. The loop goes on
        // after a hit, since a ui-param may be filed under its bridge's full name and also under
        // the path a condition used.
        BoundParamMap::Node* next = BoundParamMap::next(n);
        if (static_cast<CObject*>(n->value) == child)
            boundParams.remove(n);
        n = next;
    }
    CObject::removeChild(child);
}

ErrorChain* CStateSwitch::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (ErrorChain* e = update(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- registration

ErrorChain* CStateSwitch::registerState(CObject* object)
{
    // The record is made before the children are visited, so records stand in tree order, parents
    // first. That order decides which value wins when several states hold.
    if (object->tag == "ui:state-data") {
        const CString condition = object->getAttrString("if");
        const CString stateTag = object->getAttrString("state-tag");
        const CString stateTarget = object->getAttrString("state-target");
        CStringList names;
        strSplit(object->getAttrString("state-attrs"), names, U' ', true, true);
        if (names.count() == 0 && stateTag.isEmpty())
            return switchError(__FILE__, __LINE__,
                               "@daxstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are "
                               "empty in %1",
                               object->getFullName());
        CAttrMap attrs;
        for (int32_t i = 0; i < names.count(); ++i) {
            if (isReservedName(names[i]))
                return switchError(__FILE__, __LINE__,
                                   "@daxstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name "
                                   "specified in state-attrs in %1",
                                   object->getFullName());
            attrMapFindOrInsertStr(attrs, names[i]).setFromText(object->getAttrString(strConstructNarrowed(names[i]).c_str()));
        }
        // State data without an "if" all share the default state: a later one overwrites the same
        // attribute of the same target and, when it has a tag, the tag as well. Each conditional
        // one gets a record of its own.
        StateSwitchRecord* record = &defaultState;
        if (!condition.isEmpty()) {
            // Records are held by pointer, so the address taken here stays valid when the vector
            // grows.
            states.push_back(std::make_unique<StateSwitchRecord>());
            record = states.back().get();
            if (ErrorChain* e = buildExpression(condition, *record))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
        if (!stateTag.isEmpty())
            record->stateTag = stateTag;
        // The key is the whole "state-target" text, which may hold several paths and is split only
        // when the state is applied. An entry is made even when there is just a tag and no
        // attributes; applyState skips it.
        CAttrMap& targetAttrs = record->targets.findOrInsert(stateTarget)->value;
        for (CAttrMap::Node* n = attrs.first(); n; n = CAttrMap::next(n))
            attrMapFindOrInsertStr(targetAttrs, n->key).assignValue(n->value);
    }
    // Children may be added while the walk runs (the ui-params of bridges):
    // they are appended and read afresh.
    for (int32_t k = 0; k < object->children.count; ++k)
        if (ErrorChain* e = registerState(object->children[k]))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Splits at '|' first and at '&' second, so '&' binds tighter. "mode=1 2 & type!=0 | bypass=1"
// holds when mode is 1 or 2 and type is not 0, or when bypass is 1.
ErrorChain* CStateSwitch::buildExpression(const CString& text, StateSwitchRecord& record)
{
    CStringList groupTexts;
    splitTrimmed(text, U'|', groupTexts);
    if (groupTexts.count() == 0)
        return switchError(__FILE__, __LINE__,
                           "@daxstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be "
                           "empty: '%1'",
                           text);
    for (int32_t g = 0; g < groupTexts.count(); ++g) {
        record.groups.emplace_back();
        CStringList conditionTexts;
        splitTrimmed(groupTexts[g], U'&', conditionTexts);
        if (conditionTexts.count() == 0)
            return switchError(__FILE__, __LINE__,
                               "@daxstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                               groupTexts[g]);
        for (int32_t c = 0; c < conditionTexts.count(); ++c) {
            record.groups.back().emplace_back();
            StateSwitchCondition& condition = record.groups.back().back();
            DAX_TRY(parseCondition(conditionTexts[c], condition));
            DAX_TRY(bindConditionBridge(condition.bridge));
        }
    }
    return nullptr;
}

// "mode[2]!=0 3" gives the bridge "mode", element 2, negated, with the values 0 and 3: it holds
// when that element is neither 0 nor 3.
ErrorChain* CStateSwitch::parseCondition(const CString& text, StateSwitchCondition& condition)
{
    CStringList parts;
    splitTrimmed(text, U'=', parts);
    CString bridge;
    CString values;
    // Empty sides are dropped by the split, so "=1" is read like "1", while "mode=" leaves "mode"
    // to be taken as a value and fails.
    if (parts.count() == 1) {
        if (defaultBridge.isEmpty())
            return switchError(__FILE__, __LINE__,
                               "@daxstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        // The default goes through the same parsing as a written name, so an element in brackets
        // or a trailing '!' in it takes effect too.
        bridge = defaultBridge;
        values = parts[0];
    } else if (parts.count() == 2) {
        bridge = parts[0];
        values = parts[1];
    } else {
        return switchError(__FILE__, __LINE__,
                           "@daxstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
    }
    // The '!' may stand on either side of the '=': "mode!=1" and "mode=!1" mean the same. The flag
    // is set, not toggled, so writing both still negates once.
    if (bridge.length() > 0 && bridge.charAt(bridge.length() - 1) == U'!') {
        condition.negated = true;
        bridge = strConstructTrimmed(strConstructSubstring(bridge, 0, bridge.length() - 1));
    }
    const int32_t open = strFindChar(bridge, U'[');
    const int32_t close = open >= 0 ? strFindChar(bridge, U']', open + 1) : -1;
    if (open >= 0 && close > open) {
        condition.element = strToInt(strConstructSubstring(bridge, open + 1, close - open - 1), 0);
        bridge = strConstructTrimmed(strConstructSubstring(bridge, 0, open));
    }
    condition.bridge = bridge;
    if (values.length() > 0 && values.charAt(0) == U'!') {
        condition.negated = true;
        values = strConstructTrimmed(strConstructSubstring(values, 1, values.length() - 1));
    }
    CStringList items;
    strSplit(values, items, U' ', true, true);
    if (items.count() == 0)
        return switchError(__FILE__, __LINE__,
                           "@daxstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'", text);
    for (int32_t i = 0; i < items.count(); ++i) {
        // One leading '!' was already removed and covers the whole list, so "mode=!1 !2" is
        // refused here.
        if (items[i].length() > 0 && items[i].charAt(0) == U'!')
            return switchError(__FILE__, __LINE__,
                               "@daxstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed "
                               "before the list of values: '%1'",
                               values);
        bool ok = false;
        const int32_t v = strToInt(items[i], 0, &ok);
        condition.values.push_back(ok ? v : 0);
        if (!ok)
            return switchError(__FILE__, __LINE__,
                               "@daxstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                               items[i]);
    }
    return nullptr;
}

// A ui-param that is already bound is shared by all conditions on the same bridge. Otherwise one
// is created as a child of the switch, so that its changes reach onUIParamChange.
ErrorChain* CStateSwitch::bindConditionBridge(const CString& path)
{
    if (findBoundParam(path))
        return nullptr;
    CParamBridge* bridge = nullptr;
    if (ErrorChain* e = findObjectChecked(bridge, path))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "bridge").setFromText(bridge->getFullName());
    attrMapFindOrInsertCStr(attrs, "element").setFromText("{*/^ element}");
    // Handing on the switch's own selector makes the created ui-param follow the same parameter
    // group.
    attrMapFindOrInsertCStr(attrs, "group-selector").setFromText(getAttrString("group-selector"));
    CUIParam* uiParam = nullptr;
    if (ErrorChain* e = createChild(uiParam, "ui:ui-param", "ui-param-dynamic", true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Conditions name bridges by path; the ui-param registered itself under
    // the bridge's full name.
    boundParams.findOrInsert(path)->value = uiParam;
    return nullptr;
}

// Tries the name as written, then as a resolved path, because onRegisterUIParam files ui-params
// under the bridge's full name. The simple value key is no path and isn't resolved.
CUIParam* CStateSwitch::findBoundParam(const CString& name)
{
    if (BoundParamMap::Node* n = boundParams.find(name))
        return n->value;
    if (name == kSimpleValueKey)
        return nullptr;
    if (BoundParamMap::Node* n = boundParams.find(resolveObjectPath(name)))
        return n->value;
    return nullptr;
}

// ---------------------------------------------------------------- applying

bool CStateSwitch::evaluate(const StateSwitchRecord& record)
{
    // One group that holds is enough, but within a group each condition must hold. A record
    // without groups never does, which is why the default state isn't evaluated but applied by
    // applyHoldingStates.
    for (const std::vector<StateSwitchCondition>& group : record.groups) {
        bool holds = true;
        for (const StateSwitchCondition& condition : group) {
            CUIParam* param = findBoundParam(condition.bridge);
            // A condition without a ui-param is logged and left out, so the other conditions of
            // its group decide.
            if (!param) {
                writeObjectLogLine(getFullName(), "No UIParam for %s",
                                   strConstructNarrowed(condition.bridge).c_str());
                continue;
            }
            // Values are compared as whole numbers, so 1.6 matches a listed 2.
            const int64_t value = roundHalfAwayToInt64(param->getValue(condition.element, -1).values[0]);
            bool found = false;
            for (int32_t v : condition.values)
                found = found || v == value;
            // Fails when a plain list misses the value or a negated one contains it. For "mode!=1
            // 2" at value 2, both flags are true and the group is given up.
            if (found == condition.negated) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

ErrorChain* CStateSwitch::update(bool force)
{
    if (!force && !isBuilt)
        return nullptr;
    // A state can change what the switch reads (an attribute of one of its
    // ui-params, a ui-param made under it, another switch that sets what
    // this one reads), and the change runs the switch at once, inside the
    // run that applies it: it would run itself without end.
    if (isApplying)
        return switchError(__FILE__, __LINE__,
            "@daxstr_CStateSwitch_update_RunsItself Applying a state changes what the switch reads and runs it "
            "again.");
    isApplying = true;
    ErrorChain* e = applyHoldingStates();
    // Cleared before the error is looked at, so a failed run doesn't block the next one.
    isApplying = false;
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Records that hold are applied in registration order, so a later one overrides an earlier one on
// the same attribute. Nothing is undone when a state stops holding: its attributes keep their
// values until another record sets them.
ErrorChain* CStateSwitch::applyHoldingStates()
{
    bool any = false;
    for (size_t i = 0; i < states.size(); ++i) {
        StateSwitchRecord* record = states[i].get();
        if (!evaluate(*record))
            continue;
        any = true;
        if (ErrorChain* e = applyState(*record))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (!any)
        if (ErrorChain* e = applyState(defaultState))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CStateSwitch::applyState(const StateSwitchRecord& record)
{
    // Templates come first, so that the attributes below land on the new instances and not on
    // objects about to be destroyed. The paths are looked up on each run for the same reason.
    if (!record.stateTag.isEmpty())
        DAX_TRY(replaceTargets(record.stateTag));
    for (StateSwitchRecord::TargetMap::Node* n = record.targets.first(); n; n = StateSwitchRecord::TargetMap::next(n)) {
        if (n->value.isEmpty())
            continue;
        CStringList paths;
        strSplit(n->key, paths, U' ', true, true);
        for (int32_t i = 0; i < paths.count(); ++i) {
            CObject* object = nullptr;
            if (ErrorChain* e = findObjectChecked(object, paths[i]))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            if (ErrorChain* e = object->setAttributes(n->value, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    return nullptr;
}

ErrorChain* CStateSwitch::replaceTargets(const CString& tag)
{
    // Parameter changes that lead to the same tag again keep the existing instances.
    if (tag == currentTag)
        return nullptr;
    // Every target must be there before any is replaced: a missing one
    // leaves the others as they are.
    for (const std::unique_ptr<CTarget<CObject>>& target : targets) {
        if (target->resolve())
            continue;
        // A failed resolve gives just null, so the lookup is repeated in its checked form to
        // obtain an error to return.
        CObject* missing = nullptr;
        ErrorChain* e = findObjectChecked(missing, target->getTargetName());
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Nothing is destroyed that the switch stands on or is using while it
    // runs: itself (or an ancestor), the ui-params its conditions read, and
    // their bridges, one of which may be delivering the change that runs
    // this switch. Such a target is refused before anything is replaced,
    // and so is a tag that names no run-time template where a target would
    // be made again.
    for (const std::unique_ptr<CTarget<CObject>>& target : targets) {
        CObject* object = target->resolve();
        if (ErrorChain* e = checkReplaceable(object))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (!object->parent->templateExists(tag))
            return switchError(__FILE__, __LINE__,
                "@daxstr_CStateSwitch_replaceTargets_NoTemplate Run-time template '%1' does not exist.", tag);
    }
    // A target inside another one (or named twice) goes with it: only the
    // outermost are replaced, chosen before anything is destroyed, and the
    // inner references find whatever the new instance holds under their
    // names.
    const size_t n = targets.size();
    std::vector<CObject*> objects(n);
    for (size_t i = 0; i < n; ++i)
        objects[i] = targets[i]->resolve();
    std::vector<bool> isOutermost(n, true);
    // With the targets panel, a child of panel, and panel again, the second drops out because it
    // lies within the first, and the third because an equal target has a lower index. Without the
    // index test, equal targets would rule each other out and none would be replaced.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (j != i && (objects[j] == objects[i] ? j < i : liesWithin(objects[i], objects[j])))
                isOutermost[i] = false;
    for (size_t i = 0; i < n; ++i) {
        if (!isOutermost[i])
            continue;
        // Parent and name are read while the object still exists. The new instance takes the same
        // short name, and the reference is then set up again with the full name of what was made.
        CObject* parent = objects[i]->parent;
        const CString name = objects[i]->getShortName();
        objects[i]->destroy();
        CObject* made = nullptr;
        if (ErrorChain* e = parent->createChild(made, tag, name, true, nullptr, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        targets[i]->init(this, made->getFullName(), emptyString, nullptr, emptyString);
    }
    // Recorded only after all replacements succeeded. After a failure the old tag stays, so the
    // next run that asks for this tag tries again.
    currentTag = tag;
    return nullptr;
}

ErrorChain* CStateSwitch::checkReplaceable(CObject* target)
{
    // A target without a parent is refused as well, since there would be nothing to create the new
    // instance under. The caller relies on this when it uses the parent right afterwards.
    bool refused = !target->parent || liesWithin(this, target);
    for (BoundParamMap::Node* n = boundParams.first(); n && !refused; n = BoundParamMap::next(n)) {
        CUIParam* uiParam = n->value;
        // A bridge need not lie in the same branch as its ui-param, so both are checked against
        // the target.
        refused = liesWithin(uiParam, target) || (uiParam->bridge && liesWithin(uiParam->bridge, target));
    }
    if (!refused)
        return nullptr;
    return switchError(__FILE__, __LINE__,
                       "@daxstr_CStateSwitch_replaceTargets_TargetInUse Target '%1' holds the state switch or a "
                       "parameter it reads and cannot be replaced.",
                       target->getFullName());
}

} // namespace dax
