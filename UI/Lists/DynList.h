#pragma once
// CDynList: the interface of numbered item lists offered to text views,
// selectors, buttons and control arrays. List 0 is the top list; an item
// may open another list. Besides its text, each item carries a small state
// (the index value it stands for and a not-available flag) that the list
// records while it lists the items; lookups of states fetch a list on
// demand and keep its states until the list announces a change.
//
// Only getItems must be implemented: a list that implements nothing else
// shows list 0 with no current item, opens no sub-list, and adds no result
// attributes of its own when an item is chosen.
//
// CDynListObject: the base of the lists that are objects of the definition
// tree; it announces every change of its contents with the event
// "dynamic-list-updated" (notifyListUpdated), after emptying the states.
//
// Item texts share two conventions: the separator item (kDynListSeparator,
// drawn as a horizontal rule) and the prefix "[N/A]" (shown, not
// selectable); isSelectableItemText and markItemTextNA test and set them.
//
// Ownership: the state cache belongs to the list. Threads: main thread only.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/StringList.h"

namespace dax {

// The state of one item: the value it stands for (-1 none) and whether it
// is shown but cannot be chosen.
struct DynListItemState {
    int32_t index = -1;
    bool isNotAvailable = false;
};

using DynListItemMap = CIntKeyMap<DynListItemState>;
using DynListStateMap = CIntKeyMap<DynListItemMap>;

// The whole text of the separator item.
inline constexpr const char* kDynListSeparator = "[IMG=is.button#HR:Action]";

// False for the separator item and for a text that begins with "[N/A]".
bool isSelectableItemText(const CString& text);
// Without remove: "[N/A]" + text for a selectable text, else the text.
// With remove: the text without its "[N/A]" prefix when it has one, else
// the text (the separator stays whole).
CString markItemTextNA(const CString& text, bool remove);

class CDynList : public CCheckedObject {
public:
    virtual ~CDynList() = default;

    // Position of the list's current item, -1 for none.
    virtual int32_t getSelectedItem(int32_t list);
    // Name and text pairs that the choice of the item adds to its result.
    // The default leaves the map empty.
    virtual ErrorChain* getResultAttributes(int32_t list, int32_t item, CStringMap& attributes);
    // The list that the item opens, -1 for none; list -1 asks for the top list.
    virtual int32_t getChildList(int32_t list, int32_t item);
    // Appends the texts of the list's items, in order, and records the
    // states of the items it describes (getItemState).
    virtual void getItems(int32_t list, CStringList& items) = 0;
    // Records the item states of the list by listing its items.
    virtual void refreshItemStates(int32_t list);

    // The state map of a list (inserted empty when missing).
    DynListItemMap& getListStates(int32_t list);
    // The state of an item (inserted as {-1, false} when missing).
    static DynListItemState& getItemState(DynListItemMap& states, int32_t item);
    // The text of one item ("" for a position out of range); sets
    // isShortText first. The list's states are not emptied.
    CString getItemText(int32_t list, int32_t item, bool shortText);
    // The item's index; -1 when the list or the item has no state. A list
    // with no states is fetched first.
    int32_t getItemIndex(int32_t list, int32_t item);
    // The lowest item position whose index is index, -1 for none.
    int32_t findItemByIndex(int32_t list, int32_t index);
    bool isItemNotAvailable(int32_t list, int32_t item);
    // The fetch protocol of consumers that read a list afresh: empties the
    // list's states, sets isShortText, lists the items into items.
    void fetchItems(int32_t list, bool shortText, CStringList& items);

    // Fields, in record order.
    bool isShortText = false;
    DynListStateMap itemStates;

private:
    // The list's states after a fetch when it had none; null when the list
    // records none.
    DynListItemMap* statesOnDemand(int32_t list);
};

class CDynListObject : public CObject, public CDynList {
public:
    CDynListObject() = default;
    ~CDynListObject() override;

    // Empties the state cache and raises "dynamic-list-updated".
    ErrorChain* notifyListUpdated();
};

} // namespace dax
