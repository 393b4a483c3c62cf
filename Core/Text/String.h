#pragma once
// The framework's text type: 8-bit (Latin-1) or 32-bit (full code point)
// characters, short texts held inline, longer ones in a pooled block.
#include <cstddef>
#include <cstdint>

namespace dax {

class CString {
public:
    // Bytes of the inline buffer: 26 8-bit or 5 32-bit characters plus terminator.
    static constexpr int32_t kInlineBytes = 27;

    constexpr CString() noexcept
        : m_data(m_inline), m_capacity(0), m_length(0), m_inline{}, m_wide(0) {}
    // 8-bit copy of a NUL-terminated byte string; null gives an empty string.
    CString(const char* text);
    CString(const CString& src);
    CString(CString&& src) noexcept;
    ~CString();

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* text);
    CString& operator+=(const CString& src);
    CString& operator+=(const char* text);

    // A string record allocated on its own (a list entry) lives in a pooled block.
    static void* operator new(size_t n);
    static void operator delete(void* p);
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    int32_t length() const noexcept { return m_length; }
    bool isEmpty() const noexcept { return m_length == 0; }
    bool isWide() const noexcept { return m_wide != 0; }
    bool isInline() const noexcept { return m_data == m_inline; }
    // Byte size of the separate block; 0 while the text is inline.
    int32_t capacity() const noexcept { return isInline() ? 0 : m_capacity; }

    // 8-bit storage only: the characters as NUL-terminated bytes.
    const char* c_str() const noexcept { return static_cast<const char*>(m_data); }
    const uint8_t* chars8() const noexcept { return static_cast<const uint8_t*>(m_data); }
    uint8_t* chars8() noexcept { return static_cast<uint8_t*>(m_data); }
    // 32-bit storage only.
    const char32_t* chars32() const noexcept { return static_cast<const char32_t*>(m_data); }
    char32_t* chars32() noexcept { return static_cast<char32_t*>(m_data); }

    // Code point at index in either width (index below length()).
    char32_t charAt(int32_t index) const noexcept {
        return m_wide ? chars32()[index] : char32_t(chars8()[index]);
    }
    // Stores a code point; in 8-bit storage only its low 8 bits.
    void setCharAt(int32_t index, char32_t c) noexcept {
        if (m_wide) chars32()[index] = c;
        else chars8()[index] = uint8_t(c);
    }

    // The record's fields, kept public for the string operations below.
    void* m_data;          // the inline buffer of this string or a pooled block
    int32_t m_capacity;    // byte size of the block; meaningless while inline
    int32_t m_length;      // characters, terminator not counted
    alignas(4) uint8_t m_inline[kInlineBytes];
    uint8_t m_wide;        // 1 = 32-bit storage
};

// The process-wide empty string returned by lookups that find nothing.
extern const CString emptyString;

// Construction: each result owns its characters.
CString strConstructFromCStr(const char* text);
CString strConstructCopy(const CString& src);
CString strConstructSubstring(const CString& src, int32_t index, int32_t count);
CString strConstructWithSuffix(const CString& src, const char* text);
CString strConstructConcat(const char* text, const CString& src);
CString strConcat(const CString& a, const CString& b);
CString strConstructNarrowed(const CString& src);
CString strConstructTrimmed(const CString& src);
CString strToLower(const CString& src);

// Changing a string in place.
void strSetLength(CString& s, int32_t length, bool keep);
void strWiden(CString& s, int32_t n);
void strAssign(CString& dst, const CString& src);
void strAssignCStr(CString& dst, const char* text);
void strAppend(CString& dst, const CString& src);
void strReplaceRange(CString& s, int32_t pos, int32_t count, const CString& text);
void strSplitAtColon(const CString& src, CString& head, CString& tail);

// Comparing: code points in either width; 8-bit and 32-bit texts of the same
// characters are equal.
int32_t strCompare(const CString& a, const CString& b);
bool strEqualsCStr(const CString& s, const char* text);
bool strDiffersFromCStr(const CString& s, const char* text);

inline bool operator==(const CString& a, const CString& b) { return strCompare(a, b) == 0; }
inline bool operator==(const CString& a, const char* b) { return strEqualsCStr(a, b); }
inline bool operator<(const CString& a, const CString& b) { return strCompare(a, b) < 0; }
inline CString operator+(const CString& a, const CString& b) { return strConcat(a, b); }
inline CString operator+(const CString& a, const char* b) { return strConstructWithSuffix(a, b); }
inline CString operator+(const char* a, const CString& b) { return strConstructConcat(a, b); }

} // namespace dax
