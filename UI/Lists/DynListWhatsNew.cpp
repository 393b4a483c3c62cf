/*
 * Builds the change log from the shared tree each time it is asked. getItems empties the output
 * first, so nothing the caller had in it survives, and a missing tree root gives an empty list;
 * collectChangeLog itself only appends.
 */
#include "UI/Lists/DynListWhatsNew.h"

#include "Core/Text/TextUtils.h"

namespace dax {

void CDynListWhatsNew::getItems(int32_t, CStringList& items)
{
    strListClear(items);
    if (CObject* shared = sharedTreeRoot())
        collectChangeLog(*shared, items);
}

void CDynListWhatsNew::collectChangeLog(CObject& root, CStringList& items)
{
    for (int32_t c = 0; c < root.children.count; ++c) {
        CObject* entry = root.children[c];
        const CString name = entry->getShortName();
        const bool matches = name.isWide() ? strMatchWildcardWideText(name, "whatsnew*", 0)
                                           : strMatchWildcard(name, "whatsnew*", 0);
        if (!matches)
            continue;
        if (c != 0)
            strListAddCStr(items, kDynListSeparator);
        CString heading("[B]Version ");
        heading += entry->getAttrString("version");
        heading += ", ";
        heading += entry->getAttrString("date");
        heading += "[/B]";
        strListAdd(items, heading);
        // Changes sit two levels below the entry: a paragraph's own attributes are not read, and
        // one without children adds no item.
        for (int32_t p = 0; p < entry->children.count; ++p) {
            CObject* paragraph = entry->children[p];
            for (int32_t k = 0; k < paragraph->children.count; ++k) {
                CString line("[IMG=is.button#DynListCircle:ListItemMarker] ");
                line += paragraph->children[k]->getAttrString("value");
                strListAdd(items, line);
            }
        }
    }
}

} // namespace dax
