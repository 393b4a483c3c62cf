/*
 * Gives a list that implements only getItems its neutral answers; refreshItemStates lists into a
 * scratch list and drops the texts.
 */
#include "UI/DynList.h"

namespace dax {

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

} // namespace dax
