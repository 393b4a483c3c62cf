#pragma once
// String builders shared by the text tests: a string in 32-bit storage made
// from code points, and the code points of any string.
#include "Core/Text/String.h"

#include <string>
#include <string_view>

namespace dax::test {

// A string in 32-bit storage holding the given code points.
inline CString wideOf(std::u32string_view text)
{
    CString s;
    strWiden(s, 0);
    strSetLength(s, int32_t(text.size()), false);
    for (size_t i = 0; i < text.size(); ++i) s.setCharAt(int32_t(i), text[i]);
    return s;
}

// The characters of a string, narrow or wide, as code points.
inline std::u32string codePoints(const CString& s)
{
    std::u32string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(s.charAt(i));
    return out;
}

} // namespace dax::test
