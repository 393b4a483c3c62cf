#pragma once
// Plain text to and from the clipboard.
#include "Core/Text/String.h"

namespace dax {

// out = the clipboard's text: the first flavour of the first item that offers
// plain text, read as UTF-16, UTF-8 or 8-bit text by its type. Empty when the
// clipboard holds no text.
void getClipboardText(CString& out);

// Replaces the clipboard's contents with text, as UTF-8 plain text.
void setClipboardText(const CString& text);

} // namespace dax
