// The command lists of CViewBaseState: registration of "ui:view-command"
// children by event name, and running them.
#include "UI/View/ViewBaseState.h"

#include "Core/System/Log.h"
#include "Core/Objects/SharedAttribute.h"
#include "UI/View/ViewCommand.h"

namespace dax {

namespace {

// The texts of one command, copied before any action runs: an action may
// destroy the command (or change its attributes) while the others follow.
struct CommandTexts {
    // The target texts start as "." so that a command leaving out a target attribute still has a
    // path to look up. The others start empty, and runOneCommand skips the step of an empty
    // run-event, set-state or set-attr.
    explicit CommandTexts(const CObject* command) : runEventTarget("."), stateTarget("."), toggleAttrTarget(".")
    {
        const char* const names[] = {
            "condition-state-set",
            "condition-state-unset",
            "run-event",
            "run-event-target",
            "run-event-params",
            "run-event-forward-params",
            "set-state",
            "unset-state",
            "toggle-state",
            "state-target",
            "set-attr",
            "set-attr-target",
            "set-attr-value",
            "toggle-attr",
            "toggle-attr-target",
            "reset-shared-attr",
        };
        // Entry i receives the attribute named in names[i], so both arrays must keep the same
        // length and order: a name added without its field would shift the later texts or write
        // past this array.
        CString* fields[] = {
            &conditionSet,
            &conditionUnset,
            &runEvent,
            &runEventTarget,
            &runEventParams,
            &forwardParams,
            &setState,
            &unsetState,
            &toggleState,
            &stateTarget,
            &setAttr,
            &setAttrTarget,
            &setAttrValue,
            &toggleAttr,
            &toggleAttrTarget,
            &resetSharedAttr,
        };
        for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
            if (CAttrValue* v = attrMapFind(command->attributes, names[i]))
                *fields[i] = v->getText(); // absent: the run-time template's default
        if (CAttrValue* v = attrMapFind(command->attributes, "is-run-event-bridged"))
            isBridged = v->getBool();
    }
    CString conditionSet, conditionUnset, runEvent, runEventTarget, runEventParams, forwardParams;
    CString setState, unsetState, toggleState, stateTarget;
    CString setAttr, setAttrTarget, setAttrValue, toggleAttr, toggleAttrTarget, resetSharedAttr;
    bool isBridged = false;
};

} // namespace

// Commands of one name run in the order they registered, since each is appended. Registering the
// same command again under that name changes nothing, so one event does not run it twice.
void CViewBaseState::registerCommand(const CString& eventName, CViewCommand* command)
{
    ensureStateData();
    auto* node = stateData->commands.findOrInsert(eventName);
    if (!node->value)
        node->value = new ViewCommandList;
    ViewCommandList& list = *node->value;
    for (CViewCommand* c : list)
        if (c == command)
            return;
    list.append(command);
}

void CViewBaseState::unregisterCommand(const CString& eventName, CViewCommand* command)
{
    if (!stateData)
        return;
    auto* node = stateData->commands.find(eventName);
    if (!node)
        return;
    ViewCommandList& list = *node->value;
    // Later commands move down one place instead of the last being swapped in. This keeps the run
    // order and puts the next command at the index runCommand is holding: [A, B, C] without A
    // becomes [B, C].
    for (int32_t i = 0; i < list.count; ++i)
        if (list[i] == command) {
            for (int32_t k = i + 1; k < list.count; ++k)
                list[k - 1] = list[k];
            --list.count;
            break;
        }
    // An emptied list goes together with its node, so a node that runCommand finds has a list to
    // read.
    if (list.count == 0) {
        delete node->value;
        stateData->commands.remove(node);
    }
}

ErrorChain* CViewBaseState::runCommand(const CString& eventName, CAttrMap* args)
{
    // The list is looked up again after every command: a command may add or
    // remove commands of this name. When the command that ran left the list,
    // the next one has moved into its place and runs next.
    for (int32_t i = 0;;) {
        if (!stateData)
            return nullptr;
        auto* node = stateData->commands.find(eventName);
        if (!node || i >= node->value->count)
            return nullptr;
        CViewCommand* command = (*node->value)[i];
        if (ErrorChain* e = runOneCommand(command, eventName, args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Only the pointer is compared, so a command destroyed by its own action is not touched.
        // With [A, B] and i = 0, A still in place moves i to 1; A gone leaves i at 0, where B now
        // stands.
        node = stateData ? stateData->commands.find(eventName) : nullptr;
        if (node && i < node->value->count && (*node->value)[i] == command)
            ++i;
    }
}

ErrorChain* CViewBaseState::runOneCommand(CViewCommand* command, const CString& eventName, CAttrMap* args)
{
    const CommandTexts texts(command);
    // Both conditions also fail while the view is morphing, so a conditional command is skipped
    // then whatever the state; one with neither condition runs regardless. A skip returns null,
    // and runCommand goes on to the next command.
    if (!texts.conditionSet.isEmpty() && (!isStateActive(texts.conditionSet) || isMorphing()))
        return nullptr;
    if (!texts.conditionUnset.isEmpty() && (isStateActive(texts.conditionUnset) || isMorphing()))
        return nullptr;

    if (!texts.runEvent.isEmpty()) {
        CStringList targets;
        strSplit(texts.runEventTarget, targets, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
        // The arguments object is named from the command, which an event
        // raised on an earlier target may destroy: take its full name first.
        const CString paramsName =
            texts.runEventParams.isEmpty() ? CString() : command->resolveObjectPath(texts.runEventParams);
        // The target and the params object are looked up afresh in each round, because the event
        // raised on the target before may have destroyed either. The new eventArgs keeps one
        // target's arguments from reaching the next.
        for (int32_t t = 0; t < targets.count(); ++t) {
            CObject* target = findObject(targets[t]);
            CAttrMap eventArgs;
            if (CObject* params = paramsName.isEmpty() ? nullptr : findObject(paramsName)) {
                for (int32_t c = 0; c < params->children.count; ++c) {
                    CObject* child = params->children[c];
                    if (!(child->tag == "ui:param-data"))
                        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                            "@daxstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', "
                            "expected <param>.",
                            child->tag);
                    // Arguments are written in three layers, a later one replacing an equal name:
                    // the children in order, then "popup-tag", then the forwarded arguments. A
                    // child giving "x" the value 1 thus loses to an incoming "x" of 2 when
                    // run-event-forward-params lists it.
                    attrMapFindOrInsertStr(eventArgs, child->getAttrString("attr"))
                        .setFromText(child->getAttrString("value"));
                }
                const CString& popupTag = params->getAttrString("popup-tag");
                if (!popupTag.isEmpty())
                    attrMapFindOrInsertCStr(eventArgs, "popup-tag").setFromText(popupTag);
            }
            if (args && !texts.forwardParams.isEmpty()) {
                CStringList names;
                strSplit(texts.forwardParams, names, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
                for (int32_t n = 0; n < names.count(); ++n)
                    if (CAttrValue* incoming = attrMapFind(*args, names[n]))
                        attrMapFindOrInsertStr(eventArgs, names[n]).assignValue(*incoming);
            }
            // A missing target does not fail the command: the remaining targets still get the
            // event, and the state and attribute steps below still run.
            if (!target) {
                const CString path = strConstructNarrowed(targets[t]);
                const CString event = strConstructNarrowed(eventName);
                writeObjectLogLine(getFullName(), "Target not found: '%s' (command %s)", path.c_str(), event.c_str());
                continue;
            }
            // A bridged event yields no error here, so the loop goes on. An error from a direct
            // run returns at once and leaves out the later targets and steps.
            if (texts.isBridged) {
                target->postToEventBridge(getFullName(), texts.runEvent, eventArgs);
            } else if (ErrorChain* e = target->runEventWithArgs(texts.runEvent, eventArgs)) {
                return DAX_PASS_ERROR(e);
            }
        }
    }

    // Looked up again for each of the three state steps, since the step before may have changed
    // which object the path leads to. If that is not a CViewBaseState, the step is skipped without
    // an error or a log line.
    auto stateTarget = [&]() { return dynamic_cast<CViewBaseState*>(findObject(texts.stateTarget)); };
    if (!texts.setState.isEmpty())
        if (CViewBaseState* view = stateTarget())
            if (ErrorChain* e = view->setStates(texts.setState, false))
                return DAX_PASS_ERROR(e);
    if (!texts.unsetState.isEmpty())
        if (CViewBaseState* view = stateTarget())
            if (ErrorChain* e = view->unsetStates(texts.unsetState, false))
                return DAX_PASS_ERROR(e);
    if (!texts.toggleState.isEmpty())
        if (CViewBaseState* view = stateTarget())
            if (ErrorChain* e = view->toggleStates(texts.toggleState, false))
                return DAX_PASS_ERROR(e);

    if (!texts.setAttr.isEmpty()) {
        CObject* target = findObject(texts.setAttrTarget);
        // Unlike the state steps, a path that finds nothing here means this view. An empty
        // set-attr-value is still written.
        if (!target)
            target = this;
        if (ErrorChain* e = target->setAttribute(texts.setAttr, texts.setAttrValue, true))
            return DAX_PASS_ERROR(e);
    }
    if (!texts.toggleAttr.isEmpty()) {
        CObject* target = findObject(texts.toggleAttrTarget);
        if (!target)
            target = this;
        CAttrValue* current = attrMapFind(target->attributes, texts.toggleAttr);
        // A missing attribute counts as off, so toggling it writes 1 first.
        const bool isOn = current && current->getBool();
        if (ErrorChain* e = target->setAttrInt(texts.toggleAttr, isOn ? 0 : 1, true))
            return DAX_PASS_ERROR(e);
    }
    if (!texts.resetSharedAttr.isEmpty())
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(texts.resetSharedAttr)))
            if (ErrorChain* e = shared->storeValue(shared->getAttrString("def-value")))
                return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
