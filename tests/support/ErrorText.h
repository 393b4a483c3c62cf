#pragma once
// Reading error chains in tests: the message line or the whole text of a
// chain as a std::string, consuming the chain.
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"

#include <string>

namespace daxtest {

// The characters of a string as bytes (8-bit storage as is, 32-bit storage
// cut to the low byte): enough for the ASCII texts tests compare.
inline std::string str(const dax::CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

// The message line of a chain (consumed); empty for null.
inline std::string messageOf(dax::ErrorChain* chain)
{
    dax::CString out;
    if (!dax::releaseError(chain, out, false))
        return {};
    std::string s = str(out);
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Every line of a chain, each followed by "\n" (consumed); empty for null.
inline std::string takeText(dax::ErrorChain* chain)
{
    dax::CString out;
    dax::takeErrorText(out, chain);
    return str(out);
}

} // namespace daxtest
