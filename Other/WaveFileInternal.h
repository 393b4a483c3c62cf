#pragma once
// Small helpers shared by the reader and writer sources of CWaveFile.
#include "Core/Memory/ByteOrder.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

// A four-character code as the little-endian u32 of its bytes in file order.
constexpr uint32_t waveFourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Decimal texts for message arguments.
CString waveNumberText(int64_t value);
CString waveUnsignedText(uint64_t value);

// The text of a four-character code: its four bytes in file order.
CString waveFourCCText(uint32_t code);

} // namespace dax
