/*
 * Searches, replaces and converts framework strings, and edits string lists and byte buffers. The
 * decoders size the target first, store characters through one helper that widens the storage on
 * demand, and finally cut the length to what was stored. The encoder likewise lets its buffer run
 * ahead and trims it at the end. Replacement alternates between finding a match and appending the
 * stretch before it, so the search rules also decide what gets replaced.
 */
#include "Core/Text/StringUtils.h"

#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/Utf8Char.h"

#include <cstring>

namespace dax {

namespace {

// Makes room for k bytes at pos, growing the size by the list rule.
void ensureRoom(ByteBuffer& buffer, int32_t pos, int32_t k) {
    // During encoding the buffer's size serves as its capacity and may run ahead of pos; strToUTF8
    // cuts it back at the end.
    int32_t size = int32_t(buffer.size);
    if (size >= pos + k) return;
    while (size < pos + k) size = inlineArrayGrownCapacity(size);
    byteBufResize(buffer, size);
}

// Sequence length after a lead byte (0 for a byte that starts nothing) and
// the lead byte's payload.
int32_t followingBytes(uint8_t lead, char32_t& payload) {
    // The top bits of the lead give the length: 0xE2 masked with 0xF0 is 0xE0, so two bytes follow
    // and the payload is 2. When 0 is returned, payload is left unchanged.
    if ((lead & 0xE0) == 0xC0) { payload = lead & 0x1F; return 1; }
    if ((lead & 0xF0) == 0xE0) { payload = lead & 0x0F; return 2; }
    if ((lead & 0xF8) == 0xF0) { payload = lead & 0x07; return 3; }
    return 0;
}

void storeDecoded(CString& s, int32_t& stored, char32_t c) {
    // The length of s is working room here, while stored counts the characters written; the room
    // grows by 32 when used up. The first code point above 255 switches s to 32-bit storage.
    if (c > 0xFF && !s.isWide()) strWiden(s, stored);
    if (stored == s.length()) strSetLength(s, s.length() + 32, true);
    s.setCharAt(stored++, c);
}

// Effective length for the C-library style searches: up to the first 0.
int32_t lengthToNul(const CString& s) {
    for (int32_t i = 0; i < s.length(); ++i)
        if (s.charAt(i) == 0) return i;
    return s.length();
}

// There is no bounds check here: the caller keeps at + patternLength within s.
bool matchesAt(const CString& s, const CString& pattern, int32_t at, int32_t patternLength) {
    for (int32_t k = 0; k < patternLength; ++k)
        if (s.charAt(at + k) != pattern.charAt(k)) return false;
    return true;
}

} // namespace

int32_t strFindChar(const CString& s, char32_t c, int32_t from) {
    for (int32_t i = from < 0 ? 0 : from; i < s.length(); ++i)
        if (s.charAt(i) == c) return i;
    return -1;
}

int32_t strFindLastChar(const CString& s, char32_t c) {
    for (int32_t i = s.length() - 1; i >= 0; --i)
        if (s.charAt(i) == c) return i;
    return -1;
}

int32_t strFindLast(const CString& s, const CString& pattern)
{
    int32_t found = -1;
    // The search resumes one character after each hit, so overlapping ones count: "aa" in "aaa" is
    // found at 0, then at 1, and the result is 1.
    for (int32_t at = strFind(s, pattern, 0); at >= 0; at = strFind(s, pattern, at + 1))
        found = at;
    return found;
}

bool strStartsWith(const CString& s, const char* prefix) {
    for (int32_t i = 0; prefix[i]; ++i)
        if (i >= s.length() || s.charAt(i) != char32_t(uint8_t(prefix[i]))) return false;
    return true;
}

bool strStartsWith(const CString& s, const CString& prefix)
{
    const int32_t n = prefix.length();
    if (n > s.length())
        return false;
    for (int32_t k = 0; k < n; ++k)
        if (s.charAt(k) != prefix.charAt(k))
            return false;
    return true;
}

void strToUTF8(ByteBuffer& buffer, const CString& s) {
    byteBufAllocate(buffer, uint32_t(s.length()));
    int32_t pos = 0;
    for (int32_t i = 0; i < s.length(); ++i) {
        const char32_t c = s.charAt(i);
        if (c == 0) break;
        uint8_t bytes[4];
        const int32_t k = utf8EncodeChar32(c, bytes);
        if (k == 0) continue;
        ensureRoom(buffer, pos, k);
        std::memcpy(buffer.data + pos, bytes, size_t(k));
        pos += k;
    }
    // The terminator needs one byte beyond pos. If there is room, only the size drops; otherwise,
    // as when "abc" exactly fills 3 bytes, the buffer grows by one.
    if (int32_t(buffer.size) > pos) buffer.size = uint32_t(pos + 1);
    else byteBufResize(buffer, pos + 1);
    buffer.data[pos] = 0;
}

void strAssignUtf8Len(CString& s, const void* bytes, int32_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (!in || count < 0) count = 0;
    strAssignCStr(s, "");
    // Each character takes at least one byte, so count characters are enough to start with. The
    // bytes must not lie in s itself, which is reset before they are read.
    strSetLength(s, count, false);
    int32_t stored = 0;
    for (int32_t i = 0; i < count;) {
        const uint8_t lead = in[i];
        char32_t c = lead;
        if (lead >= 0x80) {
            const int32_t more = followingBytes(lead, c);
            if (more == 0) {            // stray continuation byte or 0xF8..0xFF
                ++i;
                continue;
            }
            if (count - i - 1 < more) break;
            // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            // Afterwards i rests on the last byte, and the shared ++i steps past it.
            for (int32_t k = 1; k <= more; ++k) c = (c << 6) | (in[i + k] & 0x3F);
            i += more;
        }
        ++i;
        if (c == 0) break;
        storeDecoded(s, stored, c);
    }
    strSetLength(s, stored, true);
}

void strAssignUtf16(CString& s, const char16_t* units, int32_t count) {
    int32_t n = 0;
    while (units && n < count && units[n] != 0) ++n;
    strAssignCStr(s, "");
    strSetLength(s, n, false);
    int32_t stored = 0;
    for (int32_t i = 0; i < n; ++i) {
        char32_t c = units[i];
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the ++i inside
        // the expression consumes the low half.
        const bool high = c >= 0xD800 && c < 0xDC00;
        if (high && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[++i]) - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        storeDecoded(s, stored, c);
    }
    strSetLength(s, stored, true);
}

int32_t strToUtf16(const CString& s, char16_t* out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < s.length(); ++i) {
        char32_t c = s.charAt(i);
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
        const int32_t units = c < 0x10000 ? 1 : 2;
        // Tested before anything is written, so a pair is never split and one unit stays free for
        // the 0.
        if (n + units > capacity - 1) break;
        if (units == 1) {
            out[n++] = char16_t(c);
        } else {
            out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    out[n] = 0;
    return n;
}

void byteBufResize(ByteBuffer& buffer, int32_t n) {
    if (n < 0) n = 0;
    const uint32_t size = uint32_t(n);
    if (buffer.data == nullptr) buffer.data = buffer.inlineBytes;
    if (buffer.isInline()) {
        // Only the bytes counted by the old size are copied; shrinking or growing within the
        // inline buffer just changes the size.
        if (size > ByteBuffer::kInlineBytes) {
            auto* block = static_cast<uint8_t*>(poolAlloc(size));
            std::memcpy(block, buffer.inlineBytes, buffer.size);
            buffer.data = block;
        }
    } else {
        // A block stays in use even when the size falls to 64 or below.
        buffer.data = static_cast<uint8_t*>(reallocPoolBlock(buffer.data, size));
    }
    buffer.size = size;
}

CString& strAppendChar(CString& s, uint8_t ch) {
    const int32_t n = s.length();
    strSetLength(s, n + 1, true);
    s.setCharAt(n, ch);
    return s;
}

void strListRemoveAt(CStringList& list, int32_t index) {
    auto& items = list.items;
    if (index < 0 || index >= items.count) return;
    delete items[index];
    // Only pointers move, so references to the other strings stay valid. For the last index zero
    // bytes are moved.
    std::memmove(items.items + index, items.items + index + 1,
                 size_t(items.count - index - 1) * sizeof(CString*));
    --items.count;
}

int32_t strFind(const CString& s, const CString& pattern, int32_t start) {
    if (pattern.isEmpty() || start < 0 || start >= s.length()) return -1;
    // Same widths search like the C library: both texts end at their first 0.
    const bool mixed = s.isWide() != pattern.isWide();
    // With mixed widths a 0 counts as an ordinary character and the full lengths apply.
    const int32_t length = mixed ? s.length() : lengthToNul(s);
    const int32_t patternLength = mixed ? pattern.length() : lengthToNul(pattern);
    // A same-width pattern that begins with 0 has an effective length of 0 and matches at start,
    // unless start lies beyond the first 0 of s.
    if (!mixed && patternLength == 0) return start <= length ? start : -1;
    for (int32_t at = start; at + patternLength <= length; ++at)
        if (matchesAt(s, pattern, at, patternLength)) return at;
    return -1;
}

CString strConstructReplaced(const CString& source, const CString& pattern, const CString& replacement) {
    if (pattern.isEmpty()) return CString(source);
    CString result;
    int32_t pos = 0;
    for (;;) {
        const int32_t m = strFind(source, pattern, pos);
        if (m < 0) break;
        strAppendSubstring(result, source, pos, m - pos);
        strAppend(result, replacement);
        // Continuing behind the match keeps matches from overlapping: replacing "aa" by "b" turns
        // "aaa" into "ba".
        pos = m + pattern.length();
    }
    strAppendSubstring(result, source, pos, -1);
    return result;
}

void strAppendSubstring(CString& target, const CString& source, int32_t index, int32_t count) {
    // Growing target could move the characters being read, so a copy serves as the source.
    if (&target == &source) {
        const CString copy(source);
        strAppendSubstring(target, copy, index, count);
        return;
    }
    if (index < 0 || index >= source.length()) return;
    // The sum is formed in 64 bits, so a huge count is clamped instead of overflowing.
    if (count == -1 || int64_t(index) + count > source.length()) count = source.length() - index;
    if (count <= 0) return;
    // A wide source needs a wide target. A target that is already wide stays so, and 8-bit
    // characters are then extended one by one.
    if (source.isWide() && !target.isWide()) strWiden(target, target.length());
    const int32_t old = target.length();
    strSetLength(target, old + count, true);
    if (source.isWide()) {
        std::memcpy(target.chars32() + old, source.chars32() + index, size_t(count) * 4);
    } else if (!target.isWide()) {
        std::memcpy(target.chars8() + old, source.chars8() + index, size_t(count));
    } else {
        for (int32_t i = 0; i < count; ++i) target.chars32()[old + i] = source.chars8()[index + i];
    }
}

void strListCopy(CStringList& list, const CStringList& source) {
    if (&list == &source) return;
    // The old array is given up too, so a larger earlier capacity does not carry over.
    strListDestroy(list);
    strListReserve(list, source.count());
    for (int32_t i = 0; i < source.count(); ++i) list.items.append(new CString(source[i]));
}

} // namespace dax
