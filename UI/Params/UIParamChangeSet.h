#pragma once
// CUIParamChangeSet: one undo entry shared by the changes of several
// ui-params (linked knobs, moves of several control points, a control
// array's items). It keeps an entry open on the audio side at all times,
// attaches the bridges of the ui-params that take part to it, and at commit
// time titles the entry after what really changed, or drops it when
// nothing changed; then it opens the next one.
//
// A plain record embedded in its owner. The ui-params are not owned; the
// owner keeps them alive while they are attached. Threads: the
// user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAudioInterfaceClient;
class CUIParam;

class CUIParamChangeSet {
public:
    using TitleGroupMap = CRBTree<CString, CStringList, StringKeyOrder>;

    CUIParamChangeSet() = default;
    CUIParamChangeSet(const CUIParamChangeSet&) = delete;
    CUIParamChangeSet& operator=(const CUIParamChangeSet&) = delete;

    // Keeps the client and opens an empty entry.
    void init(CAudioInterfaceClient* client);
    // Attaches the ui-param's bridge to the open entry (once per ui-param).
    // A ui-param without a bridge, or whose bridge has no parameter
    // information yet, is not attached.
    void addParam(CUIParam* uiParam);
    // Closes the entry (submitted with a title built from what changed, or
    // dropped when nothing changed), detaches every bridge and opens the
    // next entry. title: the owner's title for a change of several
    // parameters.
    void commit(const CString& title);
    // commit with an empty title; the next entry carries the merge flag.
    void commitUntitled();
    // Drops the open entry (the values written stay), detaches every bridge
    // and opens the next entry.
    void discard();

    // The title that commit would give the entry now.
    CString buildTitle(const CString& title) const;

    // Fields, in record order.
    CInlineArray<CUIParam*> uiParams;
    CAudioInterfaceClient* interfaceClient = nullptr;
    TitleGroupMap titleGroups;
    bool isSingleGroupOnly = true;
    int64_t undoId = -1;

private:
    void collectTitleGroups();
    void submitAndReopen(const CString& title, bool merge);
    void detachAndReopen(bool merge);
    void openEntry(bool merge);
};

} // namespace dax
