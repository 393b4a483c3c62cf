#pragma once
// Numbers to and from text, strict and independent of the locale: the whole
// text must match, "." or "," separates decimals, no thousands grouping,
// integers may be hexadecimal after "0x", "#" or "$".
#include <cstdint>

#include "Core/Text/String.h"

namespace dax {

// The integer value of text, or def when text is not an integer. ok (when
// given) is always written: true when the whole text matched. Digits beyond
// 32 bits wrap modulo 2^32 ("4294967297" gives 1).
int32_t strToInt(const CString& text, int32_t def, bool* ok = nullptr);

// Parsers of decimal text with optional sign, fraction and exponent. On a
// failed match the result is what was gathered up to the fault.
double strToDouble(const char* chars, bool* ok = nullptr);
double strToDoubleWide(const char32_t* chars, bool* ok = nullptr);
// Picks the parser by the storage width of text.
double strToDouble(const CString& text, bool* ok = nullptr);

// "0"/"false" and "1"/"true", else a number: true when |value| >= 0.5.
bool strToBool(const CString& text, bool def, bool* ok = nullptr);

// x rounded half away from zero, as a 64-bit integer. Values beyond the 64-bit
// range saturate and NaN gives 0, so no input makes the conversion undefined.
int64_t roundHalfAwayToInt64(double x);
// The same for a 32-bit integer: saturates at the 32-bit range, NaN gives 0.
int32_t roundHalfAwayToInt32(double x);

// x limited to [0, 1] (a normalised value or position); NaN stays NaN.
inline double clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Decimal text of value / 10^decimals with exactly decimals fraction digits
// (decimals 1 to 19).
CString strFromFixedPoint(int64_t value, int32_t decimals);

// Digits of value in radix (2 to 36, "A".."Z" above 9), zero-padded after the
// sign to minWidth characters (at most 129).
CString strConstructFromInt(int32_t value, int32_t minWidth = 0, int32_t radix = 10);
CString strConstructFromInt64(int64_t value, int32_t minWidth = 0, int32_t radix = 10);

// Whether a printf format takes exactly what one real argument gives: at
// most one floating-point conversion (flags, width and precision allowed)
// and any number of "%%". Formats read from definitions are checked with it
// before they are used.
bool isSafeRealFormat(const CString& format);
// The digits after the point of a format that isSafeRealFormat accepts and
// whose conversion is fixed-point ("f", "F"); -1 for any other.
int32_t fixedRealDecimals(const CString& format);
// value printed with a format that isSafeRealFormat accepts, cut to at most
// maxBytes - 1 bytes (maxBytes 2 to 1024).
CString strFormatReal(const CString& format, double value, int32_t maxBytes);

} // namespace dax
