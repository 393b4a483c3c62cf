#pragma once
// UTF-8 encoding of single characters, shared by the text writers of the
// output streams. Each returns the number of bytes written to out (at most
// 2 for 8-bit characters, 4 for code points).
#include <cstdint>

namespace dax {

inline int32_t utf8EncodeChar8(uint8_t c, uint8_t* out)
{
    if (c < 0x80) {
        out[0] = c;
        return 1;
    }
    out[0] = uint8_t(0xC0 | (c >> 6));
    out[1] = uint8_t(0x80 | (c & 0x3F));
    return 2;
}

// Surrogates and values above 0x10FFFF are not characters: they write nothing.
inline int32_t utf8EncodeChar32(char32_t c, uint8_t* out)
{
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000)
            return 0;
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    if (c < 0x110000) {
        out[0] = uint8_t(0xF0 | (c >> 18));
        out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

} // namespace dax
