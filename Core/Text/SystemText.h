#pragma once
// Text handed to and taken from the system (file names, environment,
// desktop programs, window titles). The system's text is UTF-8 bytes
// (std::string) on every Unix this runs on, so the conversion is plain
// code, callable from any thread.
#include "Core/Text/String.h"

#include <string>
#include <string_view>

namespace dax {

// The UTF-8 form of text: 8-bit characters are Latin-1 code points, 32-bit
// characters full code points; surrogate codes and codes above U+10FFFF are
// left out. An embedded 0 character is kept.
std::string strToPlatformText(const CString& text);

// out = the decoded UTF-8 text: 8-bit storage when every character is ASCII,
// 32-bit storage otherwise. Each byte that does not start a well-formed
// sequence (stray continuation, overlong form, surrogate, beyond U+10FFFF,
// cut-off sequence) becomes U+FFFD.
void platformTextToString(CString& out, std::string_view utf8);

} // namespace dax
