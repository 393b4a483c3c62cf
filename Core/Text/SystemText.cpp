/*
 * Converts between framework strings and UTF-8 held in standard strings. The decoder is strict: a
 * byte that starts no well-formed sequence becomes U+FFFD instead of being skipped. Incoming text
 * is decoded into a temporary array first, because the storage width and the length must be known
 * before the characters are stored.
 */
#include "Core/Text/SystemText.h"

#include "Core/Text/Utf8Char.h"

#include <cstdint>
#include <vector>

namespace dax {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    uint8_t bytes[4];
    const int32_t n = utf8EncodeChar32(c, bytes);
    out.append(reinterpret_cast<const char*>(bytes), size_t(n));
}

// Decodes one well-formed sequence at bytes[i]; returns its length, or 0.
size_t decodeOne(const uint8_t* bytes, size_t n, size_t i, char32_t& c) {
    const uint8_t lead = bytes[i];
    size_t len;
    char32_t min;
    if (lead < 0x80) { c = lead; return 1; }
    if ((lead & 0xE0) == 0xC0) { len = 2; min = 0x80; c = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { len = 3; min = 0x800; c = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { len = 4; min = 0x10000; c = lead & 0x07; }
    else return 0;
    if (n - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = bytes[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

} // namespace

std::string strToPlatformText(const CString& text) {
    std::string out;
    out.reserve(size_t(text.length()));
    for (int32_t i = 0; i < text.length(); ++i) appendUtf8(out, text.charAt(i));
    return out;
}

void platformTextToString(CString& out, std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    std::vector<char32_t> chars;
    chars.reserve(n);
    bool ascii = true;
    for (size_t i = 0; i < n;) {
        char32_t c;
        const size_t len = decodeOne(bytes, n, i, c);
        if (len == 0) {
            c = kReplacement;
            // Only one byte is passed over, so decoding resumes right behind it: C3 28 gives
            // U+FFFD and then "(".
            i += 1;
        } else {
            i += len;
        }
        if (c >= 0x80) ascii = false;
        chars.push_back(c);
    }
    out = CString();
    // Any character from 0x80 up selects 32-bit storage, even one that would fit in 8 bits. The
    // width is set before the length, so that the room is made for characters of that size.
    if (!ascii) strWiden(out, 0);
    strSetLength(out, int32_t(chars.size()), false);
    for (size_t i = 0; i < chars.size(); ++i) out.setCharAt(int32_t(i), chars[i]);
}

} // namespace dax
