/*
 * Name lookups on an attribute map: the find-or-insert calls give a value that can be written at
 * once, the find calls give null for an absent name.
 */
#include "Core/AttrMap.h"

namespace dax {

CAttrValue& attrMapFindOrInsertStr(CAttrMap& attributes, const CString& name)
{
    return attributes.findOrInsert(name)->value;
}

CAttrValue& attrMapFindOrInsertCStr(CAttrMap& attributes, const char* name, bool* existed)
{
    bool inserted = false;
    // A null name counts as the empty name, here and in attrMapFind.
    CAttrValue& v = attributes.findOrInsert(name ? name : "", &inserted)->value;
    if (existed)
        *existed = !inserted;
    return v;
}

CAttrValue* attrMapFind(const CAttrMap& attributes, const char* name)
{
    CAttrMapNode* n = attributes.find(name ? name : "");
    return n ? &n->value : nullptr;
}

CAttrValue* attrMapFind(const CAttrMap& attributes, const CString& name)
{
    CAttrMapNode* n = attributes.find(name);
    return n ? &n->value : nullptr;
}

void paramValueSetText(CAttrValue& value, const char* text)
{
    value.setFromText(CString(text));
}

} // namespace dax
