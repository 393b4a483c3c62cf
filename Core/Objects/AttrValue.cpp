/*
 * Converts attribute values between their forms and caches the results inside the value. A getter
 * returns its field when the valid bit is set; otherwise it picks a converter from attrConverters
 * by kind, lets it fill the field, and sets the bit on success. The setters write one field and
 * then reset the bits through storeKind, so older fields keep stale contents that the getters
 * ignore. Because getters write to the value, even reading one from two threads at once needs a
 * lock.
 */
#include "Core/Objects/AttrValue.h"

#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

namespace {

bool doubleToBool(const CAttrValue& v, uint8_t& out)
{
    // The threshold agrees with the rounding of doubleToInt: 0.4 is false and rounds to 0, -0.5 is
    // true and rounds to -1. NaN fails both comparisons and gives false.
    out = (v.doubleValue >= 0.5 || v.doubleValue <= -0.5) ? 1 : 0;
    return true;
}

// Rounded half away from zero, then truncated to 32 bits.
bool doubleToInt(const CAttrValue& v, int32_t& out)
{
    // The casts go through unsigned types so that the high bits are simply dropped: 4294967297.0
    // gives 1.
    out = int32_t(uint32_t(uint64_t(roundHalfAwayToInt64(v.doubleValue))));
    return true;
}

// Always four decimals: 0.5 gives "0.5000", 3 gives "3.0000".
bool doubleToString(const CAttrValue& v, CString& out)
{
    // Scaling by 10000 before rounding keeps four decimals: 1.23456 becomes 12345.6, then 12346,
    // then "1.2346".
    strAssign(out, strFromFixedPoint(roundHalfAwayToInt64(v.doubleValue * 10000.0), 4));
    return true;
}

bool intToBool(const CAttrValue& v, uint8_t& out)
{
    out = v.intValue != 0 ? 1 : 0;
    return true;
}

bool intToDouble(const CAttrValue& v, double& out)
{
    out = double(v.intValue);
    return true;
}

bool intToString(const CAttrValue& v, CString& out)
{
    strAssign(out, strConstructFromInt(v.intValue, 0, 10));
    return true;
}

// A boolean reads as the number 0 or 1 in either numeric form.
bool boolToDouble(const CAttrValue& v, double& out)
{
    out = v.boolValue ? 1.0 : 0.0;
    return true;
}

bool boolToInt(const CAttrValue& v, int32_t& out)
{
    out = v.boolValue ? 1 : 0;
    return true;
}

bool boolToString(const CAttrValue& v, CString& out)
{
    strAssignCStr(out, v.boolValue ? "true" : "false");
    return true;
}

bool textToBool(const CAttrValue& v, uint8_t& out)
{
    bool ok = false;
    // On failure out stays untouched and the valid bit stays clear, so getBool answers false and
    // parses the text again on the next call.
    const bool b = strToBool(v.textValue, false, &ok);
    if (ok)
        out = b ? 1 : 0;
    return ok;
}

bool textToDouble(const CAttrValue& v, double& out)
{
    bool ok = false;
    // The text is stored either wide or narrow, and the parser has to match the storage.
    const double d = v.textValue.isWide() ? strToDoubleWide(v.textValue.chars32(), &ok)
                                          : strToDouble(v.textValue.c_str(), &ok);
    out = ok ? d : 0.0;
    return ok;
}

bool textToInt(const CAttrValue& v, int32_t& out)
{
    bool ok = false;
    const int32_t i = strToInt(v.textValue, 0, &ok);
    if (ok)
        out = i;
    return ok;
}

// A pointer has no other form.
bool pointerToBool(const CAttrValue&, uint8_t&) { return false; }
bool pointerToDouble(const CAttrValue&, double&) { return false; }
bool pointerToInt(const CAttrValue&, int32_t&) { return false; }
bool pointerToString(const CAttrValue&, CString&) { return false; }

bool emptyToBool(const CAttrValue&, uint8_t& out)
{
    out = 0;
    return true;
}

bool emptyToDouble(const CAttrValue&, double& out)
{
    out = 0.0;
    return true;
}

bool emptyToInt(const CAttrValue&, int32_t& out)
{
    out = 0;
    return true;
}

bool emptyToString(const CAttrValue&, CString& out)
{
    // textValue can still hold the text of an earlier value, since setEmpty changes just the kind
    // and the flags; it must be cleared before it is marked valid.
    strSetLength(out, 0, false);
    return true;
}

} // namespace

// The getters index this table by kind, so the rows must stay in the order of AttrKind. A null
// entry is not reached in normal use, because storing a kind sets that form's valid bit. The
// pointer row has functions that fail instead, so those reads give the default and cache nothing.
const AttrConverterRow attrConverters[kAttrKindCount] = {
    /* boolean */ {nullptr, boolToDouble, boolToInt, boolToString},
    /* double  */ {doubleToBool, nullptr, doubleToInt, doubleToString},
    /* integer */ {intToBool, intToDouble, nullptr, intToString},
    /* text    */ {textToBool, textToDouble, textToInt, nullptr},
    /* pointer */ {pointerToBool, pointerToDouble, pointerToInt, pointerToString},
    /* empty   */ {emptyToBool, emptyToDouble, emptyToInt, emptyToString},
};

bool CAttrValue::getBool()
{
    if (flags & kAttrBoolValid)
        return boolValue != 0;
    const auto convert = attrConverters[kind].toBool;
    // The converter reads the field of the current kind and writes the one asked for, so passing
    // this value as both source and target does not clash.
    if (convert && convert(*this, boolValue)) {
        flags |= kAttrBoolValid;
        return boolValue != 0;
    }
    return false;
}

double CAttrValue::getDouble()
{
    if (flags & kAttrDoubleValid)
        return doubleValue;
    const auto convert = attrConverters[kind].toDouble;
    if (convert && convert(*this, doubleValue)) {
        flags |= kAttrDoubleValid;
        return doubleValue;
    }
    return 0.0;
}

int32_t CAttrValue::getInt()
{
    if (flags & kAttrIntValid)
        return intValue;
    const auto convert = attrConverters[kind].toInt;
    if (convert && convert(*this, intValue)) {
        flags |= kAttrIntValid;
        return intValue;
    }
    return 0;
}

const CString& CAttrValue::getText()
{
    if (flags & kAttrTextValid)
        return textValue;
    const auto convert = attrConverters[kind].toString;
    if (convert && convert(*this, textValue)) {
        flags |= kAttrTextValid;
        return textValue;
    }
    // A shared empty string is returned rather than textValue, which may hold text left from an
    // earlier value.
    return emptyString;
}

void CAttrValue::setBool(bool v)
{
    boolValue = v ? 1 : 0;
    // storeKind clears the other valid bits, so a number or text cached from the previous value is
    // converted anew when next asked for.
    storeKind(kAttrBool, kAttrBoolValid);
}

void CAttrValue::setDouble(double v)
{
    doubleValue = v;
    storeKind(kAttrDouble, kAttrDoubleValid);
}

void CAttrValue::setInt(int32_t v)
{
    intValue = v;
    storeKind(kAttrInt, kAttrIntValid);
}

void CAttrValue::setText(const CString& v)
{
    strAssign(textValue, v);
    storeKind(kAttrText, kAttrTextValid);
}

void CAttrValue::setPointer(void* v)
{
    pointerValue = v;
    storeKind(kAttrPointer, kAttrPointerValid);
}

void CAttrValue::setEmpty()
{
    // No form is valid afterwards; the first read of a form runs the empty row and caches false,
    // 0, 0.0 or the empty text.
    storeKind(kAttrEmpty, 0);
}

void CAttrValue::setFromText(const CString& text)
{
    // Only text that an integer prints back to exactly is an integer, so
    // "007", "+5", "0x10" and out-of-range digits keep their spelling as text.
    bool ok = false;
    const int32_t i = strToInt(text, 0, &ok);
    // The parsed number is printed again and compared: "-7" prints as "-7" and becomes an integer,
    // while "007" prints as "7" and falls through to the text case.
    if (ok && strCompare(strConstructFromInt(i, 0, 10), text) == 0) {
        setInt(i);
        return;
    }
    if (strEqualsCStr(text, "true")) {
        setBool(true);
        return;
    }
    if (strEqualsCStr(text, "false")) {
        setBool(false);
        return;
    }
    if (!text.isEmpty()) {
        // A decimal such as "1.0" also ends here; no double is stored, and getDouble converts the
        // text when asked.
        setText(text);
        return;
    }
    setEmpty();
}

void CAttrValue::assignValue(const CAttrValue& src)
{
    if (this == &src)
        return;
    // Forms that src has already converted are copied too, which saves converting them again.
    // Fields without a valid bit are left alone, as their contents mean nothing.
    const uint8_t valid = src.flags & kAttrFormsValid;
    if (valid & kAttrBoolValid)
        boolValue = src.boolValue;
    if (valid & kAttrDoubleValid)
        doubleValue = src.doubleValue;
    if (valid & kAttrIntValid)
        intValue = src.intValue;
    if (valid & kAttrTextValid)
        strAssign(textValue, src.textValue);
    if (valid & kAttrPointerValid)
        pointerValue = src.pointerValue;
    kind = src.kind;
    // The place bits come from this value and the form bits from src: flags 0x21 here and 0x4C in
    // src give 0x20 | 0x0C = 0x2C.
    flags = uint8_t((flags & kAttrPlaceFlags) | valid);
}

} // namespace dax
