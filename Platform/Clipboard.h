#pragma once
// An in-process clipboard shaped like the system pasteboard the framework was
// designed on: numbered items, each offering its data in one or more flavours
// named by type identifiers ("public.utf8-plain-text" and the like). It lives
// as long as the process and is shared by every instance loaded in it.
//
// With a display, the store stands in for the system's clipboard: a system
// back end (the X11 one) is told of every change made here, so it can claim
// the system's clipboard and serve the store's text from it, and it puts the
// text other programs copy into the store (clipboardAdoptSystemText) as soon
// as it has fetched it, so reading the store never waits for them.
//
// Threads: any; the store has its own lock, and back ends are told with no
// lock held, on the thread that made the change.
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

// The type of the store's text from the system and of text copied here.
constexpr const char* kClipboardUtf8Type = "public.utf8-plain-text";

// A system clipboard the store stands in for.
class ClipboardSystem {
public:
    // The store changed by a copy in this process.
    virtual void clipboardChangedHere() = 0;

protected:
    ~ClipboardSystem() = default;
};

// A back end joins while it lives and leaves before it is destroyed, on the
// thread that copies; at most eight at once (false: not joined, so copies
// here are not offered to other programs through it).
bool addClipboardSystem(ClipboardSystem* system);
void removeClipboardSystem(ClipboardSystem* system);

// Replaces the store with one item of the system's text (UTF-8 bytes; none:
// the system's clipboard holds no text). No back end is told.
void clipboardAdoptSystemText(const uint8_t* utf8, size_t size);

// The store's first UTF-8 text; empty when there is none.
std::vector<uint8_t> clipboardUtf8Text();

} // namespace dax::platform
