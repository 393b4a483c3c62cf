#include "Core/Text/TextUtils.h"
#include "Core/Text/StringUtils.h"

namespace dax {

namespace {

// Appends one code point, switching out to 32-bit storage when it needs it.
void appendCodePoint(CString& out, char32_t c) {
    if (c > 0xFF && !out.isWide()) strWiden(out, out.length());
    const int32_t n = out.length();
    strSetLength(out, n + 1, true);
    out.setCharAt(n, c);
}

int32_t hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return int32_t(c - '0');
    if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
    return -1;
}

// One pass with a single back-up point: on a mismatch after a "*", that
// "*" takes one more character and matching resumes behind it. An earlier
// "*" never needs to take more, since a later one can absorb whatever it
// would have, so the work is bounded by pattern length times subject length
// (a recursive search is exponential in the number of "*").
template <typename PatternChar>
bool matchFrom(const CString& s, const PatternChar* p, int32_t i) {
    const int32_t length = s.length();
    const PatternChar* starNext = nullptr; // the pattern after the last "*"
    int32_t starSubject = 0;               // where that "*"'s run now ends
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == 0) return true;
            starNext = p;
            starSubject = i;
            continue;
        }
        if (i < length && *p != 0 && (*p == '?' || s.charAt(i) == char32_t(*p))) {
            ++p;
            ++i;
            continue;
        }
        if (*p == 0 && i == length) return true;
        if (!starNext || starSubject >= length) return false;
        p = starNext;
        i = ++starSubject;
    }
}

// Pattern characters as codes 0..255 (a plain char may be signed).
bool matchNarrowPattern(const CString& s, const char* pattern, int32_t start) {
    if (!pattern) pattern = "";
    if (start < 0) start = 0;
    return matchFrom(s, reinterpret_cast<const uint8_t*>(pattern), start);
}

bool matchWidePattern(const CString& s, const char32_t* pattern, int32_t start) {
    static constexpr char32_t kEmpty[1] = {0};
    if (!pattern) pattern = kEmpty;
    if (start < 0) start = 0;
    return matchFrom(s, pattern, start);
}

} // namespace

void strSubstituteArgs(CString& out, const CString& templ, const CStringList& args) {
    out = CString();
    const int32_t n = templ.length();
    for (int32_t i = 0; i < n; ++i) {
        const char32_t c = templ.charAt(i);
        if (c != '%') {
            appendCodePoint(out, c);
            continue;
        }
        if (i + 1 >= n) break;                 // a final "%" is dropped
        const char32_t next = templ.charAt(++i);
        if (next == '%') {
            appendCodePoint(out, '%');
        } else if (next >= '1' && next <= '9') {
            // A placeholder without an argument stays empty.
            const int32_t index = int32_t(next - '1');
            if (index < args.count()) strAppend(out, args[index]);
        }
    }
}

bool strParseUUID(const CString& text, uint8_t bytes[16]) {
    for (int32_t i = 0; i < 16; ++i) bytes[i] = 0;
    if (text.length() < 36) return false;
    int32_t k = 0;
    for (int32_t pos = 0; pos < 36; ++pos) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) continue;
        const int32_t d = hexDigit(text.charAt(pos));
        if (d < 0) return false;
        bytes[k / 2] |= uint8_t((k % 2 == 0) ? d << 4 : d);
        ++k;
    }
    return true;
}

void strFromWide(CString& out, const char32_t* chars) {
    int32_t n = 0;
    if (chars)
        while (chars[n]) ++n;
    out = CString();
    strWiden(out, 0);
    strSetLength(out, n, false);
    for (int32_t i = 0; i < n; ++i) out.chars32()[i] = chars[i];
}

bool strMatchWildcard(const CString& subject, const char* pattern, int32_t start) {
    return matchNarrowPattern(subject, pattern, start);
}

bool strMatchWildcardWideText(const CString& subject, const char* pattern, int32_t start) {
    return matchNarrowPattern(subject, pattern, start);
}

bool strMatchWildcardWidePattern(const CString& subject, const char32_t* pattern, int32_t start) {
    return matchWidePattern(subject, pattern, start);
}

bool strMatchWildcardWide(const CString& subject, const char32_t* pattern, int32_t start) {
    return matchWidePattern(subject, pattern, start);
}

void pathGetExtensionLower(CString& out, const CString& fileName) {
    const int32_t dot = strFindLastChar(fileName, '.');
    if (dot < 0) {
        out = CString();
        return;
    }
    out = strToLower(strConstructSubstring(fileName, dot + 1, -1));
}

} // namespace dax
