#pragma once
// Attribute maps: an object's attributes and every event's arguments, an
// ordered map from name to CAttrValue. Values never move while they are in
// the map, so the pending-change list can link them by address.
#include "Core/AttrValue.h"
#include "Core/RBTree.h"
#include "Core/String.h"
#include "Core/StringList.h"

namespace dax {

using CAttrMap = CRBTree<CString, CAttrValue, StringKeyOrder>;
using CAttrMapNode = CAttrMap::Node;

// The value of name, inserting an empty value when absent.
CAttrValue& attrMapFindOrInsertStr(CAttrMap& attributes, const CString& name);
// The same for a literal name; existed (when not null) tells whether it was there.
CAttrValue& attrMapFindOrInsertCStr(CAttrMap& attributes, const char* name, bool* existed = nullptr);
// The value of name, or null.
CAttrValue* attrMapFind(const CAttrMap& attributes, const char* name);
CAttrValue* attrMapFind(const CAttrMap& attributes, const CString& name);

// Stores a NUL-terminated 8-bit text as a definition would (setFromText).
void paramValueSetText(CAttrValue& value, const char* text);

} // namespace dax
