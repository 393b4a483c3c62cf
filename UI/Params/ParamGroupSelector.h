#pragma once
// CParamGroupSelector ("ui:param-group-selector"): says which parameter
// group (channel group) the editor shows and edits. The active group comes
// from a plug-in parameter when the selector has its ui-param child
// ".ui-param-group" (active), else from a stored index ("group-index");
// in both cases it is held to the groups that the items of the "active
// groups list" name (item texts "title;n", n counted from 1). Ui-params that
// name the selector in their "group-selector" follow its "group-change"
// event (argument "index").
//
// Events raised: "group-change", "group-selector-ready" (once). Events
// handled: "update-group-count" (from the interface client, the list's
// "values-changed" and a change of the list reference).
//
// Ownership: the list and the client belong to the tree. Threads: the
// user-interface thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/Lists/ValueList.h"

#include <cstdint>

namespace dax {

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    CParamGroupSelector() = default;
    ~CParamGroupSelector() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    // "group-index": setActiveGroup of the value (0 when it is no number).
    virtual ErrorChain* attrGroupIndex(CAttrValue& value);
    // "update-group-count": updateGroup.
    virtual ErrorChain* onUpdateGroupCount();
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;

    static void initClassInfo(CClassInfo& info);

    // The active group (0-based), or a negative stored group.
    int32_t getActiveGroup();
    ErrorChain* setActiveGroup(int32_t group);
    // Announces the active group when it differs from the last one.
    ErrorChain* updateGroup();
    // The group of an item: the number after the last ";" minus 1; -1 when
    // there is no ";" or no number after it.
    static int32_t parseItemGroup(const CString& text);
    // The text before the last ";" (the whole text without one).
    static CString getItemTitle(const CString& text);
    // The groups the list names, in list order, each once.
    void getListedGroups(CInlineArray<int32_t>& groups);

    // Fields, in record order.
    CTarget<CValueList> activeGroupsList;
    CTarget<CAudioInterfaceClient> interfaceClient;
    int32_t lastGroup = -1;
    int32_t storedGroup = -1;
    int32_t groupParamId = 0;

private:
    // The group ui-param while it is bound and active, else null.
    CUIParam* groupUIParam();
};

} // namespace dax
