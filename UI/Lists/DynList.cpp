/*
 * Supplies the default behaviour of an item list and the cache of item states behind its lookups.
 * Index and availability queries go through statesOnDemand, which runs refreshItemStates only when
 * the list has no entry in itemStates; getItems can then fill that entry through getListStates and
 * getItemState. fetchItems starts from an emptied entry instead, and notifyListUpdated drops the
 * entries of all lists before its listeners run. The text helpers at the top recognise the
 * separator and the "[N/A]" mark.
 */
#include "UI/Lists/DynList.h"

#include "Core/Text/StringUtils.h"

#include <cstring>

namespace dax {

namespace {

// Must equal the length of the prefix in beginsWithNA, because markItemTextNA cuts off this many
// characters.
constexpr int32_t kNAPrefixLength = 5;

bool textEquals(const CString& text, const char* literal)
{
    const int32_t n = int32_t(std::strlen(literal));
    if (text.length() != n)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (text.charAt(i) != char32_t(uint8_t(literal[i])))
            return false;
    return true;
}

bool beginsWithNA(const CString& text)
{
    static const char prefix[] = "[N/A]";
    if (text.length() < kNAPrefixLength)
        return false;
    for (int32_t i = 0; i < kNAPrefixLength; ++i)
        if (text.charAt(i) != char32_t(uint8_t(prefix[i])))
            return false;
    return true;
}

} // namespace

bool isSelectableItemText(const CString& text)
{
    return !textEquals(text, kDynListSeparator) && !beginsWithNA(text);
}

// Marking "Kick" gives "[N/A]Kick" and marking that again changes nothing; removing takes off one
// mark.
CString markItemTextNA(const CString& text, bool remove)
{
    const bool selectable = isSelectableItemText(text);
    if (remove) {
        // Only the mark itself is taken off: the separator, which is not
        // selectable either, keeps its whole text.
        if (!beginsWithNA(text))
            return text;
        CString rest;
        strAppendSubstring(rest, text, kNAPrefixLength, -1);
        return rest;
    }
    if (!selectable)
        return text;
    CString marked("[N/A]");
    marked += text;
    return marked;
}

int32_t CDynList::getSelectedItem(int32_t)
{
    return -1;
}

ErrorChain* CDynList::getResultAttributes(int32_t, int32_t, CStringMap& attributes)
{
    attributes.clear();
    return nullptr;
}

int32_t CDynList::getChildList(int32_t list, int32_t)
{
    return list == -1 ? 0 : -1;
}

void CDynList::refreshItemStates(int32_t list)
{
    CStringList scratch;
    getItems(list, scratch);
}

DynListItemMap& CDynList::getListStates(int32_t list)
{
    return itemStates.findOrInsert(list)->value;
}

DynListItemState& CDynList::getItemState(DynListItemMap& states, int32_t item)
{
    return states.findOrInsert(item)->value;
}

CString CDynList::getItemText(int32_t list, int32_t item, bool shortText)
{
    isShortText = shortText;
    CStringList items;
    getItems(list, items);
    if (item < 0 || item >= items.count())
        return CString();
    return items[item];
}

void CDynList::fetchItems(int32_t list, bool shortText, CStringList& items)
{
    // Leaves an empty entry rather than none, so a list that records no states is not fetched
    // again by the next lookup.
    getListStates(list).clear();
    isShortText = shortText;
    strListClear(items);
    getItems(list, items);
}

DynListItemMap* CDynList::statesOnDemand(int32_t list)
{
    if (!itemStates.find(list))
        refreshItemStates(list);
    auto* node = itemStates.find(list);
    return node ? &node->value : nullptr;
}

int32_t CDynList::getItemIndex(int32_t list, int32_t item)
{
    DynListItemMap* states = statesOnDemand(list);
    if (!states)
        return -1;
    auto* node = states->find(item);
    return node ? node->value.index : -1;
}

// Items are walked by ascending position, so the first of several with the same index wins; asking
// for -1 can match an item whose state kept its default.
int32_t CDynList::findItemByIndex(int32_t list, int32_t index)
{
    DynListItemMap* states = statesOnDemand(list);
    if (!states)
        return -1;
    for (auto* node = states->first(); node; node = DynListItemMap::next(node))
        if (node->value.index == index)
            return node->key;
    return -1;
}

bool CDynList::isItemNotAvailable(int32_t list, int32_t item)
{
    DynListItemMap* states = statesOnDemand(list);
    if (!states)
        return false;
    auto* node = states->find(item);
    return node && node->value.isNotAvailable;
}

CDynListObject::~CDynListObject()
{
    itemStates.clear();
}

ErrorChain* CDynListObject::notifyListUpdated()
{
    // Cleared before the event: a listener that refetches during it records new states, which a
    // later clear would wipe out.
    itemStates.clear();
    if (ErrorChain* e = notifyListeners("dynamic-list-updated", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
