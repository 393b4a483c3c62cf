/*
 * Checks how an attribute value converts between its boolean, double, integer, text and pointer
 * forms, and which results it keeps. A store sets the kind and marks the form stored as valid; a
 * reader of another form converts, and on success sets that form's flag so that later reads use
 * the kept result. The next store drops those flags but leaves the flags that are not about forms.
 * The tests look at flags and textValue directly, because the readers' results alone cannot tell a
 * cached answer from a fresh conversion.
 */
#include "Core/Objects/AttrValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace dax;

namespace {

std::string text(const CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

// Gives the same characters in wide storage, so that the parsers are also run on a string that is
// not 8-bit.
CString wideText(const char* s)
{
    CString w(s);
    strWiden(w, w.length());
    return w;
}

// What each reader gives for a stored value, and which reads succeed (and are
// therefore cached).
struct ConversionCase {
    const char* name;
    void (*store)(CAttrValue&);
    bool asBool;
    double asDouble;
    int32_t asInt;
    const char* asText;
    // kAttrFormsValid without the pointer bit means that the boolean, double, integer and text
    // reads all succeeded. A missing bit marks a read that gave only its fallback: "1,5" has no
    // integer, so getInt gives 0 and kAttrIntValid stays clear.
    uint8_t validAfterReads; // the form flags once every reader has run
};

// Doubles round half away from zero, so 2.5 gives 3, -2.5 gives -3 and -0.49 gives 0. Their
// boolean agrees with the rounded integer: 0.49 is false and 0.5 is true. Their text has four
// decimals, so -1.23456 becomes "-1.2346". Number texts accept a comma as the decimal sign, and
// hexadecimal only as an integer: "0x10" gives 16 but no double and no boolean.
const ConversionCase kConversions[] = {
    {"bool true", [](CAttrValue& v) { v.setBool(true); }, true, 1.0, 1, "true", kAttrFormsValid & ~kAttrPointerValid},
    {"bool false", [](CAttrValue& v) { v.setBool(false); }, false, 0.0, 0, "false", kAttrFormsValid & ~kAttrPointerValid},
    {"double 2.5", [](CAttrValue& v) { v.setDouble(2.5); }, true, 2.5, 3, "2.5000", kAttrFormsValid & ~kAttrPointerValid},
    {"double -2.5", [](CAttrValue& v) { v.setDouble(-2.5); }, true, -2.5, -3, "-2.5000", kAttrFormsValid & ~kAttrPointerValid},
    {"double 0.49", [](CAttrValue& v) { v.setDouble(0.49); }, false, 0.49, 0, "0.4900", kAttrFormsValid & ~kAttrPointerValid},
    {"double 0.5", [](CAttrValue& v) { v.setDouble(0.5); }, true, 0.5, 1, "0.5000", kAttrFormsValid & ~kAttrPointerValid},
    {"double -0.5", [](CAttrValue& v) { v.setDouble(-0.5); }, true, -0.5, -1, "-0.5000", kAttrFormsValid & ~kAttrPointerValid},
    {"double -0.49", [](CAttrValue& v) { v.setDouble(-0.49); }, false, -0.49, 0, "-0.4900", kAttrFormsValid & ~kAttrPointerValid},
    {"double -1.23456", [](CAttrValue& v) { v.setDouble(-1.23456); }, true, -1.23456, -1, "-1.2346", kAttrFormsValid & ~kAttrPointerValid},
    {"double 3", [](CAttrValue& v) { v.setDouble(3.0); }, true, 3.0, 3, "3.0000", kAttrFormsValid & ~kAttrPointerValid},
    {"double 0.00004", [](CAttrValue& v) { v.setDouble(0.00004); }, false, 0.00004, 0, "0.0000", kAttrFormsValid & ~kAttrPointerValid},
    {"int 0", [](CAttrValue& v) { v.setInt(0); }, false, 0.0, 0, "0", kAttrFormsValid & ~kAttrPointerValid},
    {"int -7", [](CAttrValue& v) { v.setInt(-7); }, true, -7.0, -7, "-7", kAttrFormsValid & ~kAttrPointerValid},
    {"int min", [](CAttrValue& v) { v.setInt(INT32_MIN); }, true, -2147483648.0, INT32_MIN, "-2147483648", kAttrFormsValid & ~kAttrPointerValid},
    {"text 0.25", [](CAttrValue& v) { v.setText("0.25"); }, false, 0.25, 0, "0.25", kAttrBoolValid | kAttrDoubleValid | kAttrTextValid},
    {"text 1,5", [](CAttrValue& v) { v.setText("1,5"); }, true, 1.5, 0, "1,5", kAttrBoolValid | kAttrDoubleValid | kAttrTextValid},
    {"text 0x10", [](CAttrValue& v) { v.setText("0x10"); }, false, 0.0, 16, "0x10", kAttrIntValid | kAttrTextValid},
    {"text 12", [](CAttrValue& v) { v.setText("12"); }, true, 12.0, 12, "12", kAttrFormsValid & ~kAttrPointerValid},
    {"text abc", [](CAttrValue& v) { v.setText("abc"); }, false, 0.0, 0, "abc", kAttrTextValid},
    {"text true", [](CAttrValue& v) { v.setText("true"); }, true, 0.0, 0, "true", kAttrBoolValid | kAttrTextValid},
    {"wide text -2,5E-3", [](CAttrValue& v) { v.setText(wideText("-2,5E-3")); }, false, -0.0025, 0, "-2,5E-3", kAttrBoolValid | kAttrDoubleValid | kAttrTextValid},
    {"pointer", [](CAttrValue& v) { static int x; v.setPointer(&x); }, false, 0.0, 0, "", kAttrPointerValid},
    {"empty", [](CAttrValue& v) { v.setEmpty(); }, false, 0.0, 0, "", kAttrFormsValid & ~kAttrPointerValid},
};

} // namespace

TEST(AttrValue, ConversionTable)
{
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.name);
        // A new value for each row starts with no flags set, so the flags compared below come only
        // from this row's store and reads.
        CAttrValue v;
        c.store(v);
        EXPECT_EQ(v.getBool(), c.asBool);
        EXPECT_DOUBLE_EQ(v.getDouble(), c.asDouble);
        EXPECT_EQ(v.getInt(), c.asInt);
        EXPECT_EQ(text(v.getText()), c.asText);
        // The flags are compared only after all four readers have run. The second round then
        // answers from the cache where a flag is set, and converts again where it is not.
        EXPECT_EQ(v.flags & kAttrFormsValid, c.validAfterReads);
        // A second round of reads gives the same answers.
        EXPECT_EQ(v.getBool(), c.asBool);
        EXPECT_DOUBLE_EQ(v.getDouble(), c.asDouble);
        EXPECT_EQ(v.getInt(), c.asInt);
        EXPECT_EQ(text(v.getText()), c.asText);
    }
}

TEST(AttrValue, TableRowsHaveNoEntryForTheirOwnForm)
{
    // The table is indexed by the stored kind. A value is never converted to the kind it already
    // has, so those four entries are null.
    EXPECT_EQ(attrConverters[kAttrBool].toBool, nullptr);
    EXPECT_EQ(attrConverters[kAttrDouble].toDouble, nullptr);
    EXPECT_EQ(attrConverters[kAttrInt].toInt, nullptr);
    EXPECT_EQ(attrConverters[kAttrText].toString, nullptr);
    // All other pairs need a converter, even where it can only fail, as for a pointer read as a
    // number.
    for (int k = 0; k < kAttrKindCount; ++k) {
        if (k != kAttrBool) {
            EXPECT_NE(attrConverters[k].toBool, nullptr);
        }
        if (k != kAttrDouble) {
            EXPECT_NE(attrConverters[k].toDouble, nullptr);
        }
        if (k != kAttrInt) {
            EXPECT_NE(attrConverters[k].toInt, nullptr);
        }
        if (k != kAttrText) {
            EXPECT_NE(attrConverters[k].toString, nullptr);
        }
    }
}

TEST(AttrValue, NewValueIsEmptyWithNoValidForm)
{
    CAttrValue v;
    EXPECT_EQ(v.kind, kAttrEmpty);
    // Being empty does not make any form valid by itself; the readers set the flags when they run.
    EXPECT_EQ(v.flags, 0);
    EXPECT_FALSE(v.textValue.isWide());
    EXPECT_EQ(v.textValue.length(), 0);
    EXPECT_EQ(v.getPointer(), nullptr);
}

TEST(AttrValue, SuccessfulConversionRunsOncePerStoredValue)
{
    CAttrValue v;
    // The text "0.25" is parsed by the first getDouble, which also sets kAttrDoubleValid.
    v.setText("0.25");
    EXPECT_DOUBLE_EQ(v.getDouble(), 0.25);
    EXPECT_TRUE(v.flags & kAttrDoubleValid);
    // Changing the text behind the value's back shows that the double is
    // served from the cache, not parsed again.
    strAssignCStr(v.textValue, "9");
    EXPECT_DOUBLE_EQ(v.getDouble(), 0.25);

    // The text of a non-text value is a reference to the cached form.
    CAttrValue d;
    d.setDouble(1.5);
    const CString& first = d.getText();
    // Addresses are compared, not contents: getText must hand out the value's own textValue, and
    // the second read must give the same object.
    EXPECT_EQ(&first, &d.textValue);
    EXPECT_EQ(&d.getText(), &first);
}

TEST(AttrValue, FailingConversionIsNotCachedAndRunsAgain)
{
    CAttrValue v;
    v.setText("abc");
    // A failed parse gives 0 and leaves the flag clear. That is why the changed text below is
    // noticed here, while the successful conversion in the test above hides such a change.
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_FALSE(v.flags & kAttrIntValid);
    // Parsed again at the next read.
    strAssignCStr(v.textValue, "12");
    EXPECT_EQ(v.getInt(), 12);
    EXPECT_TRUE(v.flags & kAttrIntValid);
}

TEST(AttrValue, PointerReadsGiveFallbacksAndMarkNothing)
{
    int target = 0;
    CAttrValue v;
    v.setPointer(&target);
    // The reference is to the shared emptyString itself, not to the value's own textValue, and the
    // text flag stays clear.
    EXPECT_EQ(&v.getText(), &emptyString);
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(v.flags & kAttrFormsValid, kAttrPointerValid);
    EXPECT_EQ(v.getPointer(), &target);
    v.setInt(1);
    // Once another kind is stored, the pointer reader gives null rather than the old address.
    EXPECT_EQ(v.getPointer(), nullptr);
}

TEST(AttrValue, StoringInvalidatesEveryCachedFormAndKeepsPlaceFlags)
{
    CAttrValue v;
    // These two flags share the field with the form flags but lie outside kAttrFormsValid, so a
    // store has to clear bits selectively instead of overwriting the field.
    v.flags = kAttrIsPending | kAttrIsHandlerKnown;
    v.setText("0.75");
    EXPECT_DOUBLE_EQ(v.getDouble(), 0.75);
    EXPECT_TRUE(v.getBool());
    EXPECT_EQ(v.flags, kAttrIsPending | kAttrIsHandlerKnown | kAttrTextValid | kAttrDoubleValid | kAttrBoolValid);

    v.setInt(0);
    EXPECT_EQ(v.kind, kAttrInt);
    // The text, double and boolean flags of "0.75" must all go. If the double flag stayed set, the
    // next getDouble would still give 0.75 for a stored 0.
    EXPECT_EQ(v.flags, kAttrIsPending | kAttrIsHandlerKnown | kAttrIntValid);
    EXPECT_DOUBLE_EQ(v.getDouble(), 0.0);
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(text(v.getText()), "0");

    // A cached text is replaced by the decimal text of the new integer.
    v.setInt(42);
    EXPECT_EQ(text(v.getText()), "42");

    v.setEmpty();
    EXPECT_EQ(v.flags, kAttrIsPending | kAttrIsHandlerKnown);
}

TEST(AttrValue, SetFromTextChoosesTheKind)
{
    // A text becomes an integer only if it is exactly the decimal text of a 32-bit integer, so
    // that getText gives back the same characters. "007", "+5" and "-0" would come back changed
    // and stay text, as does "2147483648", which is one above the largest value. Booleans are
    // matched by exact case, so "TRUE" is text.
    struct Case {
        const char* text;
        AttrKind kind;
    } const cases[] = {
        {"12", kAttrInt},      {"-7", kAttrInt},      {"0", kAttrInt},
        {"-2147483648", kAttrInt}, {"2147483647", kAttrInt},
        {"2147483648", kAttrText}, {"007", kAttrText}, {"+5", kAttrText},
        {"0x10", kAttrText},   {"#10", kAttrText},    {"1.0", kAttrText},
        {"-0", kAttrText},     {"0.25", kAttrText},   {"true", kAttrBool},
        {"false", kAttrBool},  {"TRUE", kAttrText},   {"", kAttrEmpty},
        {" 5", kAttrText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CAttrValue v;
        v.setFromText(c.text);
        EXPECT_EQ(v.kind, c.kind);
        // Directly after the store only the form of the chosen kind is valid, and for an empty
        // text none is.
        const uint8_t own = c.kind == kAttrInt ? kAttrIntValid
                          : c.kind == kAttrBool ? kAttrBoolValid
                          : c.kind == kAttrText ? kAttrTextValid : 0;
        EXPECT_EQ(v.flags & kAttrFormsValid, own);
        if (c.kind != kAttrEmpty) {
            EXPECT_EQ(text(v.getText()), c.text);
        }
    }

    // A 32-bit text of digits is an integer too.
    CAttrValue w;
    w.setFromText(wideText("345"));
    EXPECT_EQ(w.kind, kAttrInt);
    EXPECT_EQ(w.getInt(), 345);
}

TEST(AttrValue, DefinitionTextsReadInEveryForm)
{
    CAttrValue twelve;
    twelve.setFromText("12");
    EXPECT_EQ(twelve.kind, kAttrInt);
    EXPECT_EQ(text(twelve.getText()), "12");
    EXPECT_DOUBLE_EQ(twelve.getDouble(), 12.0);
    EXPECT_TRUE(twelve.getBool());

    CAttrValue quarter;
    quarter.setFromText("0.25");
    EXPECT_EQ(quarter.kind, kAttrText);
    EXPECT_DOUBLE_EQ(quarter.getDouble(), 0.25);
    EXPECT_TRUE(quarter.flags & kAttrDoubleValid);
    // "0.25" is not the text of an integer, so this read fails and gives 0; it does not round the
    // double that was cached above.
    EXPECT_EQ(quarter.getInt(), 0);
    EXPECT_FALSE(quarter.getBool());

    // Storing an integer drops the forms made from the old text.
    quarter.setInt(3);
    EXPECT_DOUBLE_EQ(quarter.getDouble(), 3.0);
    EXPECT_TRUE(quarter.getBool());
}

TEST(AttrValue, SetFromTextKeepsPlaceFlags)
{
    CAttrValue v;
    v.flags = kAttrIsHandlerKnown;
    v.setText("abc");
    // This read fails and caches nothing, so the text flag is the only form flag that the next
    // store has to clear.
    v.getDouble();
    v.setFromText("true");
    EXPECT_EQ(v.flags, kAttrIsHandlerKnown | kAttrBoolValid);
}

TEST(AttrValue, DoublesOutsideTheIntegerRangeConvertWithoutFault)
{
    CAttrValue v;
    v.setDouble(std::numeric_limits<double>::quiet_NaN());
    // Not-a-number has no integer to round to; it reads as 0 in each form, including the text
    // "0.0000".
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(text(v.getText()), "0.0000");
    EXPECT_FALSE(v.getBool());

    // Beyond 32 bits the rounded value is truncated to its low 32 bits.
    v.setDouble(4294967297.0);
    // 4294967297 is 2 to the power 32 plus 1, so its low 32 bits hold 1.
    EXPECT_EQ(v.getInt(), 1);
    v.setDouble(1e300);
    // For 1e300 and for infinity the integer result is not compared; the read only has to return
    // without a fault.
    v.getInt();
    v.setDouble(-std::numeric_limits<double>::infinity());
    v.getInt();
    EXPECT_TRUE(v.getBool());
}

TEST(AttrValue, AssignValueCopiesKindAndValidFormsButNotThePlace)
{
    CAttrValue src;
    src.setText("2.5");
    // Reading the double gives the source a second valid form, so the copy can be seen to carry
    // cached forms and not just the stored one.
    src.getDouble();
    src.flags |= kAttrIsPending;
    int handler = 0;
    src.cachedHandler = &handler;

    CAttrValue dst;
    dst.setInt(9);
    dst.flags |= kAttrIsHandlerKnown;
    CAttrValue next;
    dst.pendingNext = &next;

    dst.assignValue(src);
    EXPECT_EQ(dst.kind, kAttrText);
    // The form flags come from the source and replace the integer flag of the old 9. The handler
    // flag is the target's own, and the source's pending flag is not taken over.
    EXPECT_EQ(dst.flags, kAttrIsHandlerKnown | kAttrTextValid | kAttrDoubleValid);
    EXPECT_EQ(text(dst.getText()), "2.5");
    EXPECT_DOUBLE_EQ(dst.getDouble(), 2.5);
    // The list link and the cached handler belong to the place where a value sits, so the target
    // keeps its own link and does not receive the source's handler.
    EXPECT_EQ(dst.pendingNext, &next);
    EXPECT_EQ(dst.cachedHandler, nullptr);
}
