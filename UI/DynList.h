#pragma once
// CDynList: the interface of numbered item lists offered to text views,
// selectors and buttons. List 0 is the top list; an item may open another
// list. Only getItems must be implemented: a list that implements nothing
// else shows list 0 with no current item, opens no sub-list, and adds no
// result attributes of its own when an item is chosen. Implementations
// record each item's state while they list it, so refreshItemStates fills
// that cache by listing the items.
//
// Ownership: implemented by list objects beside CObject. Threads: main
// thread only.
#include "Core/CheckedObject.h"
#include "Core/ErrorChain.h"
#include "Core/StringList.h"

namespace dax {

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
    // Appends the texts of the list's items, in order.
    virtual void getItems(int32_t list, CStringList& items) = 0;
    // Records the item states of the list by listing its items.
    virtual void refreshItemStates(int32_t list);
};

} // namespace dax
