/*
 * Reads plain text from the platform clipboard into a CString and writes text back as UTF-8.
 * Reading walks the items and their flavours in order; the first flavour of a known text type
 * picks the decoder and ends the search. Writing clears the clipboard before it puts its single
 * flavour.
 */
#include "Core/App/Clipboard.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/StringUtils.h"
#include "Platform/Clipboard.h"

#include <cstring>

namespace dax {

namespace {

constexpr const char* kUtf16 = "public.utf16-plain-text";
constexpr const char* kUtf8 = platform::kClipboardUtf8Type;
constexpr const char* kPlain = "public.plain-text";

// 16-bit units in the machine's order, one character each: surrogate halves
// stay apart, and the string widens at the first unit above 255.
void assignUtf16(CString& out, const std::vector<uint8_t>& data)
{
    // Rounds down, so an odd last byte is dropped: 5 bytes give 2 characters.
    const int32_t units = int32_t(data.size() / 2);
    strSetLength(out, units, false);
    for (int32_t i = 0; i < units; ++i) {
        uint16_t unit;
        std::memcpy(&unit, data.data() + 2 * i, 2);
        if (unit > 0xFF && !out.isWide())
            strWiden(out, i);
        out.setCharAt(i, unit);
    }
}

void assignBytes(CString& out, const std::vector<uint8_t>& data)
{
    if (out.isWide())
        out = emptyString; // back to 8-bit storage
    strSetLength(out, int32_t(data.size()), false);
    if (!data.empty())
        std::memcpy(out.chars8(), data.data(), data.size());
}

} // namespace

void getClipboardText(CString& out)
{
    strSetLength(out, 0, false);
    for (const platform::ClipboardItem& item : platform::clipboardItems()) {
        for (const platform::ClipboardFlavour& flavour : item.flavours) {
            // Specific types are tested before the general one: UTF-16 and UTF-8 text conform to
            // plain text too and would otherwise be read as single bytes.
            if (platform::clipboardTypeConformsTo(flavour.type, kUtf16))
                assignUtf16(out, flavour.data);
            else if (platform::clipboardTypeConformsTo(flavour.type, kUtf8))
                strAssignUtf8Len(out, flavour.data.data(), int32_t(flavour.data.size()));
            else if (platform::clipboardTypeConformsTo(flavour.type, kPlain))
                assignBytes(out, flavour.data);
            else
                continue;
            return;
        }
    }
}

void setClipboardText(const CString& text)
{
    platform::clipboardClear();
    ByteBuffer utf8;
    strToUTF8(utf8, text);
    // The size counts the closing zero byte, which is not part of the text.
    platform::clipboardPutFlavour(1, kUtf8, utf8.data, utf8.size - 1);
}

} // namespace dax
