#pragma once
// Attribute values: one stored form (boolean, double, integer, text, pointer
// or nothing) plus cached copies of the other forms that readers asked for.
// Each cached form is made once by a fixed conversion and marked valid;
// storing a new value invalidates every cached form at once.
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

enum AttrKind : uint8_t {
    kAttrBool = 0,
    kAttrDouble = 1,
    kAttrInt = 2,
    kAttrText = 3,
    kAttrPointer = 4,
    kAttrEmpty = 5,
};
constexpr int kAttrKindCount = 6;

// Bits of CAttrValue::flags.
enum AttrFlag : uint8_t {
    kAttrBoolValid = 0x01,
    kAttrDoubleValid = 0x02,
    kAttrIntValid = 0x04,
    kAttrTextValid = 0x08,
    kAttrPointerValid = 0x10,
    kAttrFormsValid = 0x1F,
    // These two belong to the attribute's place in its map, not to the value:
    // storing a value keeps them.
    kAttrIsPending = 0x20,
    kAttrIsHandlerKnown = 0x40,
    kAttrPlaceFlags = kAttrIsPending | kAttrIsHandlerKnown,
};

class CAttrValue {
public:
    CAttrValue() = default;

    // Readers: the cached form when valid, else the kind's conversion, cached
    // on success. No conversion gives false, 0, 0.0 or emptyString.
    bool getBool();
    double getDouble();
    int32_t getInt();
    // A reference to the cached text form (or emptyString): valid until the
    // value is stored again or destroyed.
    const CString& getText();
    // The pointer form, or null when the value is not a pointer.
    void* getPointer() const { return (flags & kAttrPointerValid) ? pointerValue : nullptr; }

    // Stores: writes the form, sets the kind, and leaves valid only that form
    // (plus the place flags). The text form keeps its storage.
    void setBool(bool v);
    void setDouble(double v);
    void setInt(int32_t v);
    void setText(const CString& v);
    void setPointer(void* v);
    void setEmpty();

    // Stores text as a definition writes it: a canonical decimal 32-bit
    // integer ("12", "-7"; not "007", "+5", "0x10", "1.0") becomes an integer,
    // "true" and "false" a boolean, other non-empty text text, the empty text
    // nothing.
    void setFromText(const CString& text);

    // Copies src's kind and its valid forms; this value keeps its own place in
    // its map (pendingNext, cachedHandler, pending and handler-known flags).
    void assignValue(const CAttrValue& src);

    AttrKind getKind() const { return AttrKind(kind); }
    bool isEmpty() const { return kind == kAttrEmpty; }

    // Fields, in record order.
    CAttrValue* pendingNext = nullptr; // next value in the owner's pending-change list
    const void* cachedHandler = nullptr; // the class's handler for the attribute, or the no-handler marker
    double doubleValue = 0.0;
    void* pointerValue = nullptr;      // not owned
    int32_t intValue = 0;
    CString textValue;                 // owned; its flag says whether it is current
    uint8_t boolValue = 0;
    uint8_t kind = kAttrEmpty;
    uint8_t flags = 0;

private:
    void storeKind(AttrKind k, uint8_t validBit)
    {
        kind = k;
        flags = uint8_t((flags & kAttrPlaceFlags) | validBit);
    }
};

// One row per kind, in kind order: the conversions from that kind to each
// form. An entry writes the converted form into its out slot and returns true,
// or returns false when the value has no such form. A row's entry for its own
// form is null: that form is always valid.
struct AttrConverterRow {
    bool (*toBool)(const CAttrValue& value, uint8_t& out);
    bool (*toDouble)(const CAttrValue& value, double& out);
    bool (*toInt)(const CAttrValue& value, int32_t& out);
    bool (*toString)(const CAttrValue& value, CString& out);
};
extern const AttrConverterRow attrConverters[kAttrKindCount];

} // namespace dax
