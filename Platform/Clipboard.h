#pragma once
// An in-process clipboard shaped like the system pasteboard the framework was
// designed on: numbered items, each offering its data in one or more flavours
// named by type identifiers ("public.utf8-plain-text" and the like). It lives
// as long as the process and is shared by every instance loaded in it.
#include <cstdint>
#include <string>
#include <vector>

namespace dax::platform {

struct ClipboardFlavour {
    std::string type;
    std::vector<uint8_t> data;
};

struct ClipboardItem {
    uint64_t id = 0;
    std::vector<ClipboardFlavour> flavours; // in the order they were put
};

// Empties the clipboard.
void clipboardClear();

// Adds a flavour to the item `itemId` (made when absent); a flavour of the
// same type on that item is replaced.
void clipboardPutFlavour(uint64_t itemId, const char* type, const void* data, size_t size);

// A copy of the clipboard's items, in the order they were made.
std::vector<ClipboardItem> clipboardItems();

// True when data of `type` may be read as `conformsTo`: the same type, or one
// of the plain-text encodings read as "public.plain-text".
bool clipboardTypeConformsTo(const std::string& type, const char* conformsTo);

} // namespace dax::platform
