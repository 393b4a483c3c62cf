#include "Platform/Clipboard.h"

#include <cstring>
#include <mutex>

namespace dax::platform {

namespace {

std::mutex& clipboardMutex()
{
    static std::mutex m;
    return m;
}

std::vector<ClipboardItem>& clipboardStore()
{
    static std::vector<ClipboardItem> items;
    return items;
}

} // namespace

void clipboardClear()
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    clipboardStore().clear();
}

void clipboardPutFlavour(uint64_t itemId, const char* type, const void* data, size_t size)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    auto& items = clipboardStore();
    ClipboardItem* item = nullptr;
    for (auto& it : items)
        if (it.id == itemId)
            item = &it;
    if (!item) {
        items.push_back(ClipboardItem{itemId, {}});
        item = &items.back();
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + size);
    for (auto& f : item->flavours)
        if (f.type == type) {
            f.data = std::move(copy);
            return;
        }
    item->flavours.push_back(ClipboardFlavour{type, std::move(copy)});
}

std::vector<ClipboardItem> clipboardItems()
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardStore();
}

bool clipboardTypeConformsTo(const std::string& type, const char* conformsTo)
{
    if (type == conformsTo)
        return true;
    if (std::strcmp(conformsTo, "public.plain-text") == 0)
        return type == "public.utf8-plain-text" || type == "public.utf16-plain-text" ||
               type == "public.utf16-external-plain-text";
    return false;
}

} // namespace dax::platform
