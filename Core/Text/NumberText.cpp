/*
 * Converts between text and numbers, and checks and applies printf formats for a single real
 * value. The parsers read left to right and report through ok whether the whole text matched; the
 * 8-bit and 32-bit decimal parsers share one template. Integer output goes through unsigned
 * magnitudes and formatDigits, which fills a buffer from its end. The format functions share
 * scanRealFormat, and strFormatReal must be given only formats that isSafeRealFormat accepts.
 */
#include "Core/Text/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dax {

namespace {

// Gives -1 for a character that is no digit in the chosen base; letters count only when hex is
// set.
int32_t digitValue(char32_t c, bool hex) {
    if (c >= '0' && c <= '9') return int32_t(c - '0');
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
    return -1;
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The parts of a decimal text as gathered so far.
struct DecimalParts {
    bool negative = false;
    double integer = 0;
    double fraction = 0;
    int32_t fractionDigits = 0;
    uint32_t exponent = 0;      // wraps like a 32-bit integer, never overflows
    bool negativeExponent = false;
    bool useFraction = false;
    bool useExponent = false;
};

// Builds the value from the gathered parts, of which the fraction and exponent count only once
// their flag is set. "12.5e-1" has integer 12, fraction 5 with one digit and exponent 1: 12 + 5 x
// 0.1 = 12.5, then x 0.1 = 1.25.
double assemble(const DecimalParts& p) {
    double v = p.integer;
    if (p.useFraction && p.fractionDigits)
        v += p.fraction * std::pow(10.0, -double(p.fractionDigits));
    if (p.useExponent && p.exponent) {
        const int32_t e = int32_t(p.exponent);
        // The negation is done in 64 bits because the negative of the smallest 32-bit integer does
        // not fit in 32.
        v *= std::pow(10.0, double(p.negativeExponent ? -int64_t(e) : int64_t(e)));
    }
    return p.negative ? -v : v;
}

template <typename Char>
double parseDecimal(const Char* s, bool* ok) {
    DecimalParts parts;
    static constexpr Char kEmpty[1] = {0};
    // A null pointer is read as empty text, which gives 0 and a failed match.
    if (!s) s = kEmpty;
    if (*s == '+' || *s == '-') parts.negative = *s++ == '-';
    int32_t integerDigits = 0;
    for (; isDigit(char32_t(*s)); ++s, ++integerDigits) parts.integer = parts.integer * 10 + double(*s - '0');

    // Each exit passes through here, so a failed match still returns the parts gathered up to
    // then: "1.5e" gives 1.5 and "5.2x" gives 5, both with ok false.
    const auto finish = [&](bool good) {
        if (ok) *ok = good;
        return assemble(parts);
    };

    if (*s == '.' || *s == ',') {
        ++s;
        for (; isDigit(char32_t(*s)); ++s, ++parts.fractionDigits)
            parts.fraction = parts.fraction * 10 + double(*s - '0');
        // A fault in the fraction drops the fraction and any exponent.
        if (parts.fractionDigits == 0) return finish(false);
        if (*s != 0 && *s != 'e' && *s != 'E') return finish(false);
        parts.useFraction = true;
    }
    // Reached by text without a digit before the point or after it, such as "-" or "e5". ".5"
    // passes, having one fraction digit.
    if (integerDigits == 0 && parts.fractionDigits == 0) return finish(false);
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-') parts.negativeExponent = *s++ == '-';
        int32_t exponentDigits = 0;
        for (; isDigit(char32_t(*s)); ++s, ++exponentDigits)
            parts.exponent = parts.exponent * 10u + uint32_t(*s - '0');
        parts.useExponent = true;
        if (exponentDigits == 0) return finish(false);
    }
    return finish(*s == 0);
}

// The comparison is case-sensitive, and the lengths must match before any character is read.
template <typename Char>
bool equalsAscii(const Char* s, int32_t length, const char* word) {
    const int32_t n = int32_t(std::strlen(word));
    if (n != length) return false;
    for (int32_t i = 0; i < n; ++i)
        if (char32_t(s[i]) != char32_t(uint8_t(word[i]))) return false;
    return true;
}

bool textIs(const CString& text, const char* word) {
    return text.isWide() ? equalsAscii(text.chars32(), text.length(), word)
                         : equalsAscii(text.chars8(), text.length(), word);
}

// Digits of magnitude in radix into the end of buf; returns the first digit.
char* formatDigits(uint64_t magnitude, uint32_t radix, char* end) {
    // Written as do-while so that a magnitude of 0 still yields the one digit "0".
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char* p = end;
    do {
        *--p = kDigits[magnitude % radix];
        magnitude /= radix;
    } while (magnitude);
    return p;
}

// The sign counts towards minWidth: -5 with minWidth 4 gives "-005". A radix outside 2 to 36
// becomes 10. With the width limited to 129, the padded text, sign included, fits in front of the
// terminator, and so do the 64 digits of the longest binary magnitude.
CString formatInteger(bool negative, uint64_t magnitude, int32_t minWidth, int32_t radix) {
    if (radix < 2 || radix > 36) radix = 10;
    if (minWidth > 129) minWidth = 129;
    char buf[131];
    char* end = buf + sizeof buf - 1;
    *end = 0;
    char* p = formatDigits(magnitude, uint32_t(radix), end);
    const int32_t sign = negative ? 1 : 0;
    while (int32_t(end - p) + sign < minWidth) *--p = '0';
    if (negative) *--p = '-';
    return CString(p);
}

} // namespace

// A "-" may come before the base prefix, so "-0x10" gives -16. A leading "+" or any blank is no
// digit and makes the result def.
int32_t strToInt(const CString& text, int32_t def, bool* ok) {
    const int32_t n = text.length();
    int32_t i = 0;
    bool negative = false;
    bool hex = false;
    if (i < n && text.charAt(i) == '-') { negative = true; ++i; }
    if (i < n && text.charAt(i) == '0') {
        // A lone "0" has to return here: the branch below skips a leading zero, which would leave
        // no digit and count as a failure.
        if (i + 1 == n) {
            if (ok) *ok = true;
            return 0;
        }
        const char32_t next = text.charAt(i + 1);
        if (next == 'x' || next == 'X') { hex = true; i += 2; }
        else ++i;
    } else if (i < n && (text.charAt(i) == '#' || text.charAt(i) == '$')) {
        hex = true;
        ++i;
    }
    // Unsigned accumulation: the wrap modulo 2^32 is the intended result,
    // and signed overflow would be undefined.
    uint32_t value = 0;
    // False for empty text and for a bare "-", "#" or "0x", where nothing follows the prefix.
    const bool anyDigit = i < n;
    for (; i < n; ++i) {
        const int32_t d = digitValue(text.charAt(i), hex);
        if (d < 0) {
            if (ok) *ok = false;
            return def;
        }
        value = value * (hex ? 16u : 10u) + uint32_t(d);
    }
    if (!anyDigit) {
        if (ok) *ok = false;
        return def;
    }
    // Negating while still unsigned lets "-2147483648" come out as the smallest 32-bit integer
    // without signed overflow.
    if (negative) value = 0u - value;
    if (ok) *ok = true;
    return int32_t(value);
}

double strToDouble(const char* chars, bool* ok) { return parseDecimal(chars, ok); }

double strToDoubleWide(const char32_t* chars, bool* ok) { return parseDecimal(chars, ok); }

double strToDouble(const CString& text, bool* ok) {
    return text.isWide() ? strToDoubleWide(text.chars32(), ok) : strToDouble(text.c_str(), ok);
}

// The words match in lower case only; "TRUE" goes to the number parser, fails there and gives def.
// "0.4" matches and is false, "-2" matches and is true.
bool strToBool(const CString& text, bool def, bool* ok) {
    bool result = def;
    bool matched = true;
    if (textIs(text, "0") || textIs(text, "false")) {
        result = false;
    } else if (textIs(text, "1") || textIs(text, "true")) {
        result = true;
    } else {
        const double v = strToDouble(text, &matched);
        if (matched) result = v >= 0.5 || v <= -0.5;
    }
    if (ok) *ok = matched;
    return matched ? result : def;
}

// Negative input is mirrored, so both branches truncate a positive t: 2.5 gives t = 3.0 and 3, and
// -2.5 gives t = 3.0 and -3.
int64_t roundHalfAwayToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    // Truncating the non-negative t is its floor, with no call into the
    // maths library (layouts and rasters round every edge).
    if (x >= 0.0) {
        const double t = x + 0.5;
        // The limit must be tested before the cast, which is undefined out of range. The constant
        // rounds to 2^63 as a double, the first value that no longer fits.
        return t >= 9223372036854775807.0 ? INT64_MAX : int64_t(t);
    }
    const double t = 0.5 - x;
    return t >= 9223372036854775808.0 ? INT64_MIN : -int64_t(t);
}

int32_t roundHalfAwayToInt32(double x)
{
    const int64_t r = roundHalfAwayToInt64(x);
    return r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : int32_t(r));
}

// Writes the digits of the magnitude and places the point by their count n. 1234 with 2 decimals
// has n = 4, so the point goes before index 2: "12.34". 5 with 3 decimals has n = 1 and takes two
// filler zeros: "0.005". Decimals outside 1 to 19 are moved to the nearer limit.
CString strFromFixedPoint(int64_t value, int32_t decimals) {
    if (decimals < 1) decimals = 1;
    if (decimals > 19) decimals = 19;
    const bool negative = value < 0;
    // Negation in unsigned arithmetic also holds for the smallest 64-bit integer, whose magnitude
    // 2^63 has no signed form.
    const uint64_t magnitude = negative ? 0u - uint64_t(value) : uint64_t(value);
    char digits[24];
    char* end = digits + sizeof digits - 1;
    *end = 0;
    const char* first = formatDigits(magnitude, 10, end);
    const int32_t n = int32_t(end - first);

    char out[48];
    char* w = out;
    if (negative) *w++ = '-';
    if (n <= decimals) {
        *w++ = '0';
        *w++ = '.';
        for (int32_t i = n; i < decimals; ++i) *w++ = '0';
        for (int32_t i = 0; i < n; ++i) *w++ = first[i];
    } else {
        for (int32_t i = 0; i < n; ++i) {
            if (i == n - decimals) *w++ = '.';
            *w++ = first[i];
        }
    }
    *w = 0;
    return CString(out);
}

// The value keeps its sign when widened, so -1 in radix 16 gives "-1".
CString strConstructFromInt(int32_t value, int32_t minWidth, int32_t radix) {
    return strConstructFromInt64(value, minWidth, radix);
}

CString strConstructFromInt64(int64_t value, int32_t minWidth, int32_t radix) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0u - uint64_t(value) : uint64_t(value);
    return formatInteger(negative, magnitude, minWidth, radix);
}

namespace {

bool isFormatFlag(char32_t c)
{
    return c == U'-' || c == U'+' || c == U' ' || c == U'#' || c == U'0';
}

bool isFormatDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isRealConversion(char32_t c)
{
    switch (c) {
    case U'f': case U'F': case U'e': case U'E': case U'g': case U'G': case U'a': case U'A':
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

// Scans a format for isSafeRealFormat; conversion and precision (-1 when
// none is given) describe its one real conversion (conversion 0 without).
bool scanRealFormat(const CString& text, char32_t& conversion, int32_t& precision)
{
    int32_t conversions = 0;
    conversion = 0;
    precision = -1;
    const int32_t n = text.length();
    for (int32_t i = 0; i < n; ++i) {
        if (text.charAt(i) != U'%')
            continue;
        // Each inner step leaves i on the last character it used, and the loop's own increment
        // moves past it; for "%%" that is the second sign.
        ++i;
        if (i < n && text.charAt(i) == U'%')
            continue;
        while (i < n && isFormatFlag(text.charAt(i)))
            ++i;
        while (i < n && isFormatDigit(text.charAt(i)))
            ++i;
        if (i < n && text.charAt(i) == U'.') {
            ++i;
            precision = 0;
            while (i < n && isFormatDigit(text.charAt(i))) {
                // Further digits are ignored once the number reaches 1000, so it stays at or below
                // 9999 and cannot overflow however long the text is.
                precision = precision < 1000 ? precision * 10 + int32_t(text.charAt(i) - U'0') : precision;
                ++i;
            }
        }
        // A "*", a length modifier such as "l", an integer or string conversion and a "%" at the
        // end of the text are all refused here, since one double argument would not satisfy them.
        if (i >= n || !isRealConversion(text.charAt(i)))
            return false;
        conversion = text.charAt(i);
        if (++conversions > 1)
            return false;
    }
    return true;
}

} // namespace

bool isSafeRealFormat(const CString& text)
{
    char32_t conversion = 0;
    int32_t precision = -1;
    return scanRealFormat(text, conversion, precision);
}

int32_t fixedRealDecimals(const CString& format)
{
    char32_t conversion = 0;
    int32_t precision = -1;
    if (!scanRealFormat(format, conversion, precision) || (conversion != U'f' && conversion != U'F'))
        return -1;
    // printf uses six decimals when no precision is given, so "%f" gives 6 while "%.f" gives 0.
    return precision < 0 ? 6 : precision;
}

// The conditional expression passed to snprintf makes a temporary string that lives until the call
// ends, so the format pointer stays valid throughout. Longer output is cut at size - 1 bytes and
// still terminated.
CString strFormatReal(const CString& format, double value, int32_t maxBytes)
{
    char text[1024];
    const size_t size = maxBytes < 2 ? 2 : (maxBytes > 1024 ? 1024 : size_t(maxBytes));
    // The callers checked the format with isSafeRealFormat; a format in
    // 32-bit storage is narrowed first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, size, (format.isWide() ? strConstructNarrowed(format) : format).c_str(), value);
#pragma GCC diagnostic pop
    return CString(text);
}

} // namespace dax
