/*
 * Finds and inserts attribute values by name and reads event arguments as numbers, booleans or
 * text. The two number readers share argNumber, which tells "no number" apart from zero, a
 * difference the value's own getters lose. Although the readers take a const map, the values in it
 * stay writable, and reading one may cache a converted form there.
 */
#include "Core/Objects/AttrMap.h"

#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

CAttrValue& attrMapFindOrInsertStr(CAttrMap& attributes, const CString& name)
{
    return attributes.findOrInsert(name)->value;
}

CAttrValue& attrMapFindOrInsertCStr(CAttrMap& attributes, const char* name, bool* existed)
{
    bool inserted = false;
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

namespace {

// The argument as a real, false when it has no number.
bool argNumber(const CAttrMap& args, const char* name, double& out)
{
    CAttrValue* v = attrMapFind(args, name);
    if (!v)
        return false;
    // Text is parsed here instead of through getDouble, which returns 0.0 both for "0" and for
    // text that is no number.
    switch (v->getKind()) {
    case kAttrBool:
    case kAttrDouble:
    case kAttrInt:
        out = v->getDouble();
        return true;
    case kAttrText: {
        bool ok = false;
        out = strToDouble(v->getText(), &ok);
        return ok;
    }
    case kAttrPointer:
    case kAttrEmpty:
        break;
    }
    return false;
}

} // namespace

int32_t attrArgInt(const CAttrMap& args, const char* name, int32_t fallback)
{
    // Integers and booleans are answered without the detour through a real; text and reals
    // continue below.
    CAttrValue* v = attrMapFind(args, name);
    if (v && (v->getKind() == kAttrInt || v->getKind() == kAttrBool))
        return v->getInt();
    double number = 0.0;
    if (!argNumber(args, name, number) || !std::isfinite(number))
        return fallback;
    // A temporary value does the rounding, so arguments follow the same rule as attributes: 2.6
    // gives 3, and 3000000000.0 keeps its low 32 bits and gives -1294967296.
    CAttrValue real;
    real.setDouble(number);
    return real.getInt();
}

double attrArgDouble(const CAttrMap& args, const char* name, double fallback)
{
    double number = 0.0;
    if (!argNumber(args, name, number) || !std::isfinite(number))
        return fallback;
    return number;
}

bool attrArgBool(const CAttrMap& args, const char* name, bool fallback)
{
    CAttrValue* v = attrMapFind(args, name);
    // An empty value would read as false through getBool, so it is caught first to let a fallback
    // of true through.
    if (!v || v->getKind() == kAttrPointer || v->getKind() == kAttrEmpty)
        return fallback;
    if (v->getKind() != kAttrText)
        return v->getBool();
    bool ok = false;
    const bool b = strToBool(v->getText(), false, &ok);
    return ok ? b : fallback;
}

CString attrArgText(const CAttrMap& args, const char* name)
{
    CAttrValue* v = attrMapFind(args, name);
    return v ? v->getText() : CString();
}

} // namespace dax
