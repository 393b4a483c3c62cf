/*
 * Implements a string that holds 8-bit or 32-bit characters, in a buffer inside the object or in a
 * pool block when that is too small. m_length excludes the terminator, and m_capacity counts the
 * bytes of a block. The changing functions resize through strSetLength, which keeps the current
 * width, so strWiden or narrowInPlace must bring the string to the right width first. Since a
 * resize can move the block, input that may lie in the target string is copied beforehand.
 */
#include "Core/Text/String.h"

#include "Core/Memory/PoolAllocator.h"

#include <cstring>
#include <utility>

namespace dax {

// constinit guarantees initialisation at compile time, so static initialisers in other source
// files can already use this string.
constinit const CString emptyString{};

namespace {

int32_t widthOf(bool wide) { return wide ? 4 : 1; }

// Counts the terminator too: length 5 needs 6 bytes in 8-bit storage and 24 in 32-bit storage.
int32_t bytesFor(int32_t length, bool wide) { return (length + 1) * widthOf(wide); }

void writeTerminator(CString& s) {
    if (s.m_wide) s.chars32()[s.m_length] = 0;
    else s.chars8()[s.m_length] = 0;
}

// Sets up the storage of a string that has none of its own yet (fresh or
// just released): inline when it fits, else a block of exactly the bytes needed.
void initStorage(CString& s, int32_t length, bool wide) {
    const int32_t need = bytesFor(length, wide);
    s.m_wide = wide ? 1 : 0;
    if (need <= CString::kInlineBytes) {
        s.m_data = s.m_inline;
    } else {
        s.m_data = poolAlloc(size_t(need));
        s.m_capacity = need;
    }
    s.m_length = length;
    writeTerminator(s);
}

// Leaves a valid empty 8-bit string with inline storage, ready for initStorage or for taking over
// another string's block.
void releaseStorage(CString& s) {
    if (!s.isInline() && s.m_data) freePoolBlock(s.m_data);
    s.m_data = s.m_inline;
    s.m_capacity = 0;
    s.m_length = 0;
    s.m_inline[0] = 0;
    s.m_wide = 0;
}

// In place, first to terminator: every element keeps its low 8 bits.
void narrowInPlace(CString& s) {
    if (!s.m_wide) return;
    const char32_t* src = s.chars32();
    uint8_t* dst = s.chars8();
    // Ascending order is needed: the byte written at i lies in 32-bit element i / 4, which has
    // been read by then. The bound includes the terminator.
    for (int32_t i = 0; i <= s.m_length; ++i) dst[i] = uint8_t(src[i]);
    s.m_wide = 0;
}

// Appends n bytes taken as code points 0..255 in either width.
void appendBytes(CString& s, const uint8_t* bytes, int32_t n) {
    // Returning here lets callers pass a null pointer together with a count of 0.
    if (n <= 0) return;
    const int32_t old = s.m_length;
    // The resize may move the block, so the destination is worked out after it, and bytes must not
    // point into s.
    strSetLength(s, old + n, true);
    if (s.m_wide) {
        char32_t* dst = s.chars32() + old;
        for (int32_t i = 0; i < n; ++i) dst[i] = bytes[i];
    } else {
        std::memcpy(s.chars8() + old, bytes, size_t(n));
    }
}

// Appends n 32-bit characters to a string already in 32-bit storage.
void appendWide(CString& s, const char32_t* chars, int32_t n) {
    if (n <= 0) return;
    const int32_t old = s.m_length;
    strSetLength(s, old + n, true);
    std::memcpy(s.chars32() + old, chars, size_t(n) * 4);
}

// The range covers the terminator and the position just after it, so a pointer to the empty end of
// the string counts as inside.
bool pointsInto(const CString& s, const void* p) {
    const auto* b = static_cast<const uint8_t*>(s.m_data);
    const auto* q = static_cast<const uint8_t*>(p);
    return q >= b && q <= b + bytesFor(s.m_length, s.isWide());
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes 64 bits so that the difference of two 32-bit lengths cannot overflow.
int32_t sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

} // namespace

// ---- CString members -------------------------------------------------------

CString::CString(const char* text) : CString() {
    const int32_t n = text ? int32_t(std::strlen(text)) : 0;
    initStorage(*this, n, false);
    if (n) std::memcpy(m_data, text, size_t(n));
}

CString::CString(const CString& src) : CString() {
    initStorage(*this, src.m_length, src.isWide());
    std::memcpy(m_data, src.m_data, size_t(src.m_length) * size_t(widthOf(src.isWide())));
}

// Starts empty and takes src's storage as the move assignment does.
CString::CString(CString&& src) noexcept : CString() {
    *this = std::move(src);
}

CString::~CString() {
    if (!isInline() && m_data) freePoolBlock(m_data);
}

CString& CString::operator=(const CString& src) {
    strAssign(*this, src);
    return *this;
}

CString& CString::operator=(CString&& src) noexcept {
    if (this == &src) return *this;
    releaseStorage(*this);
    if (src.isInline()) {
        // Inline characters live inside the source object and have to be copied; only a pool block
        // can change owner.
        std::memcpy(m_inline, src.m_inline, sizeof m_inline);
    } else {
        m_data = src.m_data;
        m_capacity = src.m_capacity;
        // Detaches the block from src, because the releaseStorage(src) below would otherwise free
        // what this string now owns.
        src.m_data = src.m_inline;
    }
    m_length = src.m_length;
    m_wide = src.m_wide;
    releaseStorage(src);
    return *this;
}

void* CString::operator new(size_t n) { return poolAlloc(n); }

void CString::operator delete(void* p) {
    if (p) freePoolBlock(p);
}

CString& CString::operator=(const char* text) {
    strAssignCStr(*this, text);
    return *this;
}

CString& CString::operator+=(const CString& src) {
    strAppend(*this, src);
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) {
        // Appending overwrites the old terminator and may move the block, either of which would
        // spoil a text that lies in this string, so it is copied first.
        if (pointsInto(*this, text)) return *this += CString(text);
        appendBytes(*this, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
    }
    return *this;
}

// ---- Construction ----------------------------------------------------------

CString strConstructFromCStr(const char* text) { return CString(text); }

CString strConstructCopy(const CString& src) { return CString(src); }

// A count of -1, or one that runs past the end, means the rest of the string: "hello" with index 3
// and count 10 gives "lo". An index outside the string or another negative count gives an empty
// string.
CString strConstructSubstring(const CString& src, int32_t index, int32_t count) {
    CString out;
    if (index < 0 || index > src.m_length) return out;
    if (count == -1 || int64_t(index) + count > src.m_length) count = src.m_length - index;
    if (count <= 0) return out;
    releaseStorage(out);
    initStorage(out, count, src.isWide());
    const int32_t w = widthOf(src.isWide());
    // chars8 serves as the byte address for both widths; the index is scaled by the element size.
    std::memcpy(out.m_data, src.chars8() + size_t(index) * size_t(w), size_t(count) * size_t(w));
    return out;
}

CString strConstructWithSuffix(const CString& src, const char* text) {
    CString out(src);
    if (text) appendBytes(out, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
    return out;
}

CString strConstructConcat(const char* text, const CString& src) {
    const int32_t n = text ? int32_t(std::strlen(text)) : 0;
    CString out;
    // Taking the width of src from the start stores the bytes of text as 32-bit elements where
    // needed, so no later widening is required.
    initStorage(out, 0, src.isWide());
    appendBytes(out, reinterpret_cast<const uint8_t*>(text), n);
    strAppend(out, src);
    return out;
}

CString strConcat(const CString& a, const CString& b) {
    CString out(a);
    strAppend(out, b);
    return out;
}

// Keeps the low 8 bits of each character, so the result has the same length but may differ in
// content: U+0141 becomes 0x41, "A".
CString strConstructNarrowed(const CString& src) {
    CString out;
    initStorage(out, src.m_length, false);
    for (int32_t i = 0; i < src.m_length; ++i) out.chars8()[i] = uint8_t(src.charAt(i));
    return out;
}

CString strConstructTrimmed(const CString& src) {
    int32_t first = 0;
    int32_t last = src.m_length - 1;
    while (first <= last && isBlank(src.charAt(first))) ++first;
    while (last >= first && isBlank(src.charAt(last))) --last;
    // An empty or all-blank source ends with first beyond last.
    if (first > last) return CString();
    return strConstructSubstring(src, first, last - first + 1);
}

// Only A..Z change: the lower-casing must not depend on the locale or on the
// sign of a byte.
CString strToLower(const CString& src) {
    CString out(src);
    for (int32_t i = 0; i < out.m_length; ++i) {
        const char32_t c = out.charAt(i);
        if (c >= 'A' && c <= 'Z') out.setCharAt(i, c + ('a' - 'A'));
    }
    return out;
}

// ---- Changing --------------------------------------------------------------

void strSetLength(CString& s, int32_t length, bool keep) {
    // A negative length is taken as 0. When the string grows, only the terminator is written; the
    // caller must fill the new characters. Shrinking keeps the block and its capacity.
    if (length < 0) length = 0;
    const bool wide = s.isWide();
    const int32_t w = widthOf(wide);
    const int32_t need = bytesFor(length, wide);
    if (s.isInline()) {
        if (need > CString::kInlineBytes) {
            void* block = poolAlloc(size_t(need));
            // The first block gets no spare room. The old characters and terminator fit, since
            // need exceeds the whole inline buffer.
            if (keep) std::memcpy(block, s.m_inline, size_t(bytesFor(s.m_length, wide)));
            s.m_data = block;
            s.m_capacity = need;
        }
    } else if (need > s.m_capacity) {
        // Grow by a quarter (8-bit) or a sixteenth of the elements (32-bit)
        // plus a constant so that repeated appends stay linear.
        const int32_t cap = s.m_capacity;
        // With 8-bit text, a capacity of 100 and a new length of 120, need is 121 and the block
        // becomes 121 + 25 + 8 = 154 bytes. The 32-bit formula adds whole elements, so the size
        // stays a multiple of 4.
        const int32_t grown = w == 1 ? need + cap / 4 + 8 : need + (cap / 16) * 4 + 32;
        if (keep) {
            s.m_data = reallocPoolBlock(s.m_data, size_t(grown));
        } else {
            // The contents are not wanted, so freeing first avoids the copy that a reallocation
            // could make.
            freePoolBlock(s.m_data);
            s.m_data = poolAlloc(size_t(grown));
        }
        s.m_capacity = grown;
    }
    s.m_length = length;
    writeTerminator(s);
}

// n is the number of leading 8-bit characters to convert. m_length stays as it is, so n should
// equal it, as in the calls here.
void strWiden(CString& s, int32_t n) {
    const int32_t need = (s.m_length + 1) * 4;
    if (s.isInline()) {
        if (need > CString::kInlineBytes) {
            void* block = poolAlloc(size_t(need));
            std::memcpy(block, s.m_inline, CString::kInlineBytes);
            s.m_data = block;
            s.m_capacity = need;
        }
    } else if (s.m_capacity < need) {
        s.m_data = reallocPoolBlock(s.m_data, size_t(need));
        s.m_capacity = need;
    }
    // Last to first, so the zero-extension can run in place: element i covers
    // bytes 4i..4i+3, never a byte below i that is still to be read.
    const uint8_t* bytes = s.chars8();
    char32_t* wide = s.chars32();
    // The terminator can go first: it starts at byte 4n, past the n bytes still to be read, and
    // with n = 0 nothing is left to read.
    wide[n] = 0;
    for (int32_t i = n - 1; i >= 0; --i) wide[i] = bytes[i];
    s.m_wide = 1;
}

void strAssign(CString& dst, const CString& src) {
    if (&dst == &src) return;
    // The widths must agree before the final copy, as strSetLength sizes the storage by the width
    // of dst. Emptying dst first spares converting characters that are about to be replaced.
    if (src.isWide() && !dst.isWide()) {
        strSetLength(dst, 0, false);
        strWiden(dst, 0);
    } else if (!src.isWide() && dst.isWide()) {
        strSetLength(dst, 0, false);
        narrowInPlace(dst);
    }
    strSetLength(dst, src.m_length, false);
    std::memcpy(dst.m_data, src.m_data, size_t(src.m_length) * size_t(widthOf(src.isWide())));
}

void strAssignCStr(CString& dst, const char* text) {
    // Narrowing or resizing dst would overwrite or free a text that lies in its own storage.
    if (text && pointsInto(dst, text)) {
        const CString copy(text);
        strAssign(dst, copy);
        return;
    }
    narrowInPlace(dst);
    const int32_t n = text ? int32_t(std::strlen(text)) : 0;
    strSetLength(dst, n, false);
    if (n) std::memcpy(dst.m_data, text, size_t(n));
}

void strAppend(CString& dst, const CString& src) {
    // The append helpers take a pointer to the source before they resize, and that pointer would
    // go stale if both strings were the same object.
    if (&dst == &src) {
        const CString copy(src);
        strAppend(dst, copy);
        return;
    }
    if (!src.isWide()) {
        appendBytes(dst, src.chars8(), src.m_length);
        return;
    }
    // A 32-bit source forces dst to 32 bits, while an 8-bit source leaves the width of dst alone
    // and its bytes are extended as needed.
    if (!dst.isWide()) strWiden(dst, dst.m_length);
    appendWide(dst, src.chars32(), src.m_length);
}

// Cuts the string at pos and appends text and the saved tail. "abcdef" with pos 2, count 3 and
// text "X" saves "f", cuts to "ab" and gives "abXf". A pos beyond the end simply appends, without
// padding.
void strReplaceRange(CString& s, int32_t pos, int32_t count, const CString& text) {
    if (&s == &text) {
        const CString copy(text);
        strReplaceRange(s, pos, count, copy);
        return;
    }
    if (pos < 0) pos = 0;
    if (count < 0) count = 0;
    // Added in 64 bits, so a very large count cannot overflow.
    const int64_t tailStart = int64_t(pos) + count;
    const CString tail = tailStart < s.m_length
        ? strConstructSubstring(s, int32_t(tailStart), -1) : CString();
    if (pos < s.m_length) strSetLength(s, pos, true);
    strAppend(s, text);
    strAppend(s, tail);
}

void strSplitAtColon(const CString& src, CString& head, CString& tail) {
    // head is assigned before tail is taken from src, so a source that is also an output must be
    // copied first.
    if (&src == &head || &src == &tail) {
        const CString copy(src);
        strSplitAtColon(copy, head, tail);
        return;
    }
    int32_t colon = -1;
    // The first colon decides: "a:b:c" gives "a" and "b:c". Without one, head becomes empty and
    // tail receives the whole text.
    for (int32_t i = 0; i < src.m_length; ++i) {
        const char32_t c = src.charAt(i);
        if (c == ':') { colon = i; break; }
        if (c == 0 && !src.isWide()) break;
    }
    if (colon < 0) {
        strSetLength(head, 0, false);
        strAssign(tail, src);
        return;
    }
    head = strConstructSubstring(src, 0, colon);
    tail = strConstructSubstring(src, colon + 1, -1);
}

// ---- Comparing -------------------------------------------------------------

int32_t strCompare(const CString& a, const CString& b) {
    if (!a.isWide() && !b.isWide()) {
        if (a.m_length == b.m_length)
            return sign(std::memcmp(a.m_data, b.m_data, size_t(a.m_length)));
        // strcmp compares bytes as unsigned, as memcmp does, so characters above 127 sort after
        // ASCII in both branches.
        return sign(std::strcmp(a.c_str(), b.c_str()));
    }
    if (a.isWide() && b.isWide()) {
        const char32_t* p = a.chars32();
        const char32_t* q = b.chars32();
        while (*p && *p == *q) { ++p; ++q; }
        return *p == *q ? 0 : (*p < *q ? -1 : 1);
    }
    // With mixed widths, characters are compared by code point, and when one string is the start
    // of the other the shorter sorts first: "ab" against a 32-bit "abc" gives -1.
    const int32_t n = a.m_length < b.m_length ? a.m_length : b.m_length;
    for (int32_t i = 0; i < n; ++i) {
        const char32_t x = a.charAt(i);
        const char32_t y = b.charAt(i);
        if (x != y) return x < y ? -1 : 1;
    }
    return sign(int64_t(a.m_length) - b.m_length);
}

bool strEqualsCStr(const CString& s, const char* text) {
    if (!text) text = "";
    if (!s.isWide()) return std::strcmp(s.c_str(), text) == 0;
    const char32_t* p = s.chars32();
    // Read as unsigned bytes, because a signed char above 127 would extend to a huge value and
    // never equal its code point.
    const auto* q = reinterpret_cast<const uint8_t*>(text);
    while (*p && *p == *q) { ++p; ++q; }
    return *p == 0 && *q == 0;
}

bool strDiffersFromCStr(const CString& s, const char* text) { return !strEqualsCStr(s, text); }

} // namespace dax
