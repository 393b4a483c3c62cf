#include "Platform/Clipboard.h"

#include <algorithm>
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

std::vector<ClipboardSystem*>& clipboardSystems()
{
    static std::vector<ClipboardSystem*> systems;
    return systems;
}

// Tells the system back ends of a change made here, with no lock held: they
// read the store back when they serve it.
void tellSystems()
{
    std::vector<ClipboardSystem*> systems;
    {
        std::lock_guard<std::mutex> lock(clipboardMutex());
        systems = clipboardSystems();
    }
    for (ClipboardSystem* s : systems)
        s->clipboardChangedHere();
}

} // namespace

void clipboardClear()
{
    {
        std::lock_guard<std::mutex> lock(clipboardMutex());
        clipboardStore().clear();
    }
    tellSystems();
}

void clipboardPutFlavour(uint64_t itemId, const char* type, const void* data, size_t size)
{
    {
        std::lock_guard<std::mutex> lock(clipboardMutex());
        auto& items = clipboardStore();
        ClipboardItem* item = nullptr;
        for (auto& it : items)
            if (it.id == itemId)
                item = &it;
        if (!item) {
            items.push_back(ClipboardItem {itemId, {}});
            item = &items.back();
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        std::vector<uint8_t> copy(bytes, bytes + size);
        bool replaced = false;
        for (auto& f : item->flavours)
            if (f.type == type) {
                f.data = std::move(copy);
                replaced = true;
                break;
            }
        if (!replaced)
            item->flavours.push_back(ClipboardFlavour {type, std::move(copy)});
    }
    tellSystems();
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

void addClipboardSystem(ClipboardSystem* system)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    auto& systems = clipboardSystems();
    if (std::find(systems.begin(), systems.end(), system) == systems.end())
        systems.push_back(system);
}

void removeClipboardSystem(ClipboardSystem* system)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    auto& systems = clipboardSystems();
    systems.erase(std::remove(systems.begin(), systems.end(), system), systems.end());
}

void clipboardAdoptSystemText(const uint8_t* utf8, size_t size)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    auto& items = clipboardStore();
    items.clear();
    if (size == 0)
        return;
    items.push_back(ClipboardItem {1, {ClipboardFlavour {kClipboardUtf8Type, std::vector<uint8_t>(utf8, utf8 + size)}}});
}

std::vector<uint8_t> clipboardUtf8Text()
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    for (const ClipboardItem& item : clipboardStore())
        for (const ClipboardFlavour& f : item.flavours)
            if (f.type == kClipboardUtf8Type)
                return f.data;
    return {};
}

} // namespace dax::platform
