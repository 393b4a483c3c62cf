/*
 * Keeps the process-wide clipboard items and the list of system back ends behind one mutex. Copies
 * made here change the store under that mutex, release it and then tell the back ends through
 * tellSystems, which may read the store again. Text arriving from the system takes the other way
 * in, clipboardAdoptSystemText, which tells nobody. Readers get copies, so nothing outside holds a
 * reference into the store.
 */
#include "Platform/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace dax::platform {

namespace {

std::mutex& clipboardMutex()
{
    // Made on first use, so it also works when called while other static objects are still being
    // constructed.
    static std::mutex m;
    return m;
}

std::vector<ClipboardItem>& clipboardStore()
{
    // Callers must hold clipboardMutex for as long as they use the returned reference.
    static std::vector<ClipboardItem> items;
    return items;
}

// The system back ends, in a plain array: one that is destroyed by an exit
// handler may still leave after the process's other static objects are
// gone.
constexpr int kMaxSystems = 8;
// The first systemCount entries are in use, in joining order, and both variables are guarded by
// clipboardMutex. The pointers are not owned.
ClipboardSystem* systems[kMaxSystems] = {};
int systemCount = 0;

// Tells the system back ends of a change made here, with no lock held: they
// read the store back when they serve it.
void tellSystems()
{
    // The list is copied because the mutex is not recursive: a back end that called clipboardItems
    // from its callback would deadlock if it were still held.
    ClipboardSystem* told[kMaxSystems];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(clipboardMutex());
        count = systemCount;
        std::copy(systems, systems + count, told);
    }
    for (int i = 0; i < count; ++i)
        told[i]->clipboardChangedHere();
}

} // namespace

void clipboardClear()
{
    {
        // The inner block ends the lock before tellSystems takes it again.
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
            // Taken after the push, which may have moved the items in memory.
            item = &items.back();
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        std::vector<uint8_t> copy(bytes, bytes + size);
        bool replaced = false;
        for (auto& f : item->flavours)
            if (f.type == type) {
                // A replaced flavour keeps its place in the order.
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
    // The copy is finished before the guard releases the mutex.
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardStore();
}

bool clipboardTypeConformsTo(const std::string& type, const char* conformsTo)
{
    if (type == conformsTo)
        return true;
    // This works one way only: a request for the UTF-8 type does not accept UTF-16 data.
    if (std::strcmp(conformsTo, "public.plain-text") == 0)
        return type == "public.utf8-plain-text" || type == "public.utf16-plain-text" ||
               type == "public.utf16-external-plain-text";
    return false;
}

bool addClipboardSystem(ClipboardSystem* system)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    // Joining twice counts as success and uses one slot, even when the array is full.
    if (std::find(systems, systems + systemCount, system) != systems + systemCount)
        return true;
    if (systemCount == kMaxSystems)
        return false;
    systems[systemCount++] = system;
    return true;
}

void removeClipboardSystem(ClipboardSystem* system)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    // Closes the gap and keeps the order; a system that never joined changes nothing.
    systemCount = int(std::remove(systems, systems + systemCount, system) - systems);
}

void clipboardAdoptSystemText(const uint8_t* utf8, size_t size)
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    auto& items = clipboardStore();
    // Cleared even when no text follows, so an emptied system clipboard also empties the store.
    items.clear();
    if (size == 0)
        return;
    items.push_back(ClipboardItem {1, {ClipboardFlavour {kClipboardUtf8Type, std::vector<uint8_t>(utf8, utf8 + size)}}});
}

std::vector<uint8_t> clipboardUtf8Text()
{
    std::lock_guard<std::mutex> lock(clipboardMutex());
    // The first match in item order wins, even if its data is empty.
    for (const ClipboardItem& item : clipboardStore())
        for (const ClipboardFlavour& f : item.flavours)
            if (f.type == kClipboardUtf8Type)
                return f.data;
    return {};
}

} // namespace dax::platform
