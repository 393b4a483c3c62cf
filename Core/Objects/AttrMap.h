#pragma once
// Attribute maps: an object's attributes and every event's arguments, an
// ordered map from name to CAttrValue. Values never move while they are in
// the map, so the pending-change list can link them by address.
#include "Core/Objects/AttrValue.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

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

// ---- event arguments ----
// The readers every handler uses for the arguments of its event, so that an
// argument means the same in every handler whatever form it arrived in
// (integer, real, boolean or text). A missing argument, an empty one, a
// pointer and a text that is no number (for the number readers) or no
// boolean (for attrArgBool) give fallback.
// An integer: a real, or a text that reads as a number, is rounded half away
// from zero ("2.6" and 2.6 give 3), as a real value's integer form is.
int32_t attrArgInt(const CAttrMap& args, const char* name, int32_t fallback = 0);
// A real; a value that is not finite also gives fallback.
double attrArgDouble(const CAttrMap& args, const char* name, double fallback = 0.0);
bool attrArgBool(const CAttrMap& args, const char* name, bool fallback = false);
// The value's text form; empty when the argument is missing.
CString attrArgText(const CAttrMap& args, const char* name);

} // namespace dax
