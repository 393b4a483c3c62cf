#pragma once
// Small text operations shared by the framework: message placeholder
// substitution, UUID text, strings from 32-bit characters, wildcard matching
// of names and the lower-cased extension of a file name.
#include <cstdint>

#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

namespace dax {

// out = templ with "%1".."%9" replaced by args[0..8] ("" when args has fewer),
// "%%" by "%"; "%" before any other character drops both, a final "%" is
// dropped. out is 8-bit unless a character or argument needs 32 bits.
void strSubstituteArgs(CString& out, const CString& templ, const CStringList& args);

// Reads the 32 hex digits of an 8-4-4-4-12 UUID text into bytes, in written
// order; the separator positions are not looked at, text past 36 characters
// is ignored. False (bytes cleared, or set up to the bad digit) on a bad text.
bool strParseUUID(const CString& text, uint8_t bytes[16]);

// out = the characters before the 0 of chars, in 32-bit storage.
void strFromWide(CString& out, const char32_t* chars);

// Whole-subject match from position start: "*" any run, "?" one character,
// everything else by code, case-sensitively. The four members differ in the
// storage they expect of subject (8-bit, 32-bit) and pattern (8-bit, 32-bit).
bool strMatchWildcard(const CString& subject, const char* pattern, int32_t start);
bool strMatchWildcardWideText(const CString& subject, const char* pattern, int32_t start);
bool strMatchWildcardWidePattern(const CString& subject, const char32_t* pattern, int32_t start);
bool strMatchWildcardWide(const CString& subject, const char32_t* pattern, int32_t start);

// out = what follows the last "." of fileName (also inside a folder name),
// lower-cased; empty without a ".".
void pathGetExtensionLower(CString& out, const CString& fileName);

} // namespace dax
