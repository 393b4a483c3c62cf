#pragma once
// Appends one character to a framework string, switching the string to
// 32-bit storage first when the character does not fit in 8 bits. Used by
// the text readers, which build their results a character at a time.
#include "Core/Text/String.h"

namespace dax {

inline void strAppendCodePoint(CString& s, char32_t c)
{
    const int32_t n = s.length();
    if (c > 0xFF && !s.isWide())
        strWiden(s, n);
    strSetLength(s, n + 1, true);
    s.setCharAt(n, c);
}

} // namespace dax
