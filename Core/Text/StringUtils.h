#pragma once
// String search and replacement, UTF-8 and UTF-16 conversion of framework
// strings, and small helpers on strings, string lists and byte buffers.
#include <cstdint>

#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

namespace dax {

// buffer = the UTF-8 bytes of s followed by one 0 byte (the size counts it).
// 8-bit characters are Latin-1 code points; surrogate codes and codes above
// U+10FFFF are left out; an embedded 0 character ends the text.
void strToUTF8(ByteBuffer& buffer, const CString& s);

// s = the text decoded from count UTF-8 bytes: 8-bit storage until a code
// point above 255 appears. Stray bytes are skipped; a sequence cut off by the
// end of the bytes, or a decoded 0, ends the text.
void strAssignUtf8Len(CString& s, const void* bytes, int32_t count);

// s = the UTF-16 text of at most count units, up to the first 0 unit (a
// host may fill its buffer without one): a surrogate pair gives one
// character, a lone surrogate U+FFFD. 8-bit storage while every character
// is Latin-1.
void strAssignUtf16(CString& s, const char16_t* units, int32_t count);

// Writes s as UTF-16 into out: at most capacity - 1 units (capacity >= 1),
// then a 0 unit. Characters beyond the BMP become surrogate pairs, and a
// pair that does not fit whole ends the text; surrogate codes and codes
// above U+10FFFF become U+FFFD. Returns the units written before the 0.
int32_t strToUtf16(const CString& s, char16_t* out, int32_t capacity);

// Sets the size to n keeping the first min(old, new) bytes.
void byteBufResize(ByteBuffer& buffer, int32_t n);

// Appends one 8-bit character (code 0..255); returns s.
CString& strAppendChar(CString& s, uint8_t ch);

// Frees the string at index (which must be valid) and closes the gap.
void strListRemoveAt(CStringList& list, int32_t index);

// Index of the first occurrence of pattern at or after start, or -1; -1 also
// for an empty pattern or a start at or past the end.
int32_t strFind(const CString& s, const CString& pattern, int32_t start);

// Index of the first character c at or after from, or -1.
int32_t strFindChar(const CString& s, char32_t c, int32_t from = 0);

// Index of the last character c, or -1.
int32_t strFindLastChar(const CString& s, char32_t c);
// Index of the last occurrence of pattern, or -1 (also for an empty pattern).
int32_t strFindLast(const CString& s, const CString& pattern);

// True when s begins with the characters of the C string prefix (bytes
// taken as Latin-1 code points); an empty prefix always matches.
bool strStartsWith(const CString& s, const char* prefix);
// The same for a framework string.
bool strStartsWith(const CString& s, const CString& prefix);

// source with every occurrence of pattern replaced by replacement.
CString strConstructReplaced(const CString& source, const CString& pattern, const CString& replacement);

// Appends count characters of source from index (count -1: to the end).
void strAppendSubstring(CString& target, const CString& source, int32_t index, int32_t count);

// list = copies of source's strings, with exactly source's count of slots.
void strListCopy(CStringList& list, const CStringList& source);

} // namespace dax
