/*
 * Keeps string and raw byte items in a tree keyed by integer id, and copies, saves and loads them.
 * The tree holds plain pointers that the pool owns, so whatever drops an entry must delete its
 * item as well. New items go through addItem, which picks the next id, while assign and load put
 * items under given ids with storeItem and set lastId themselves. Loading builds a separate pool
 * and moves it in only after the last entry has been read.
 */
#include "Audio/AudioParamData.h"

#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"

#include <utility>

namespace dax {

namespace {
// getRaw returns a reference, so its empty answer needs an object that outlives the call.
const ByteBuffer gEmptyRaw{};
} // namespace

// The product must arrive in 64 bits: 357913942 entries of 12 bytes make 4294967304, which cut to
// 32 bits would pass as 8.
uint32_t boundedByteCount(uint64_t bytes)
{
    return bytes > ByteBuffer::kMaxSize ? ByteBuffer::kMaxSize + 1u : uint32_t(bytes);
}

// ---- items ----

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    return new CAudioParamDataItemString(text);
}

ErrorChain* CAudioParamDataItemString::save(COutputStream& stream) const
{
    DAX_TRY(stream.writeString(text));
    return nullptr;
}

ErrorChain* CAudioParamDataItemString::load(CInputStream& stream)
{
    DAX_TRY(stream.readString(text));
    if (text.length() == 1 && text.charAt(0) == U' ')
        text = "";
    return nullptr;
}

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    auto* item = new CAudioParamDataItemRaw();
    byteBufAssign(item->bytes, bytes.data, bytes.size);
    return item;
}

ErrorChain* CAudioParamDataItemRaw::save(COutputStream& stream) const
{
    DAX_TRY(stream.writeRawData(bytes));
    return nullptr;
}

ErrorChain* CAudioParamDataItemRaw::load(CInputStream& stream)
{
    uint32_t n = 0;
    DAX_TRY(stream.read(&n, 4));
    // Both size checks come before the allocation, and this limit also keeps the later cast to
    // int32_t in range.
    if (n > kMaxLoadBytes)
        return DAX_NEW_ERROR("@daxstr_CAudioParamDataItemRaw_load_TooLarge Raw data size %1 is too large.",
                             strConstructFromInt64(n));
    DAX_TRY(stream.checkIncomingSize(n));
    // Reading into a local buffer leaves the item's old bytes in place when the stream fails.
    ByteBuffer incoming;
    byteBufAllocate(incoming, n);
    DAX_TRY(stream.read(incoming.data, int32_t(n)));
    bytes = std::move(incoming);
    return nullptr;
}

// ---- the pool ----

CAudioParamData::CAudioParamData(CAudioParamData&& other) noexcept
    : lastId(other.lastId), items(std::move(other.items))
{
    // The moved-from pool starts numbering at 1 again.
    other.lastId = 0;
}

CAudioParamData& CAudioParamData::operator=(CAudioParamData&& other) noexcept
{
    if (this != &other) {
        // The items must be deleted here, because the tree knows them only as pointers; the self
        // check above keeps this from destroying the items about to be moved.
        clear();
        lastId = other.lastId;
        items = std::move(other.items);
        other.lastId = 0;
    }
    return *this;
}

CAudioParamData::~CAudioParamData()
{
    clear();
}

void CAudioParamData::clear()
{
    for (ItemMap::Node* n = items.first(); n; n = ItemMap::next(n))
        delete n->value;
    items.clear();
    lastId = 0;
}

// Takes ownership of item and deletes the one already stored under that id. It leaves lastId
// alone, so callers must keep lastId at or above the ids they store.
void CAudioParamData::storeItem(int32_t id, CAudioParamDataItem* item)
{
    ItemMap::Node* node = items.findOrInsert(id);
    delete node->value;
    node->value = item;
}

// Removing an item does not lower lastId, so its id is not handed out again: after adding 1 and 2
// and removing 2, the next item gets 3.
int32_t CAudioParamData::addItem(CAudioParamDataItem* item)
{
    ++lastId;
    storeItem(lastId, item);
    return lastId;
}

int32_t CAudioParamData::addString(const CString& text)
{
    return addItem(new CAudioParamDataItemString(text));
}

int32_t CAudioParamData::addRaw(ByteBuffer& bytes)
{
    auto* item = new CAudioParamDataItemRaw();
    item->bytes = std::move(bytes);
    byteBufRelease(bytes);
    return addItem(item);
}

int32_t CAudioParamData::addRawCopy(const ByteBuffer& bytes)
{
    auto* item = new CAudioParamDataItemRaw();
    byteBufAssign(item->bytes, bytes.data, bytes.size);
    return addItem(item);
}

int32_t CAudioParamData::addEmptyRaw()
{
    return addItem(new CAudioParamDataItemRaw());
}

int32_t CAudioParamData::addCopy(int32_t id, const CAudioParamData& source, int32_t typeIfAbsent)
{
    // The clone is finished before the insert, so source may be this same pool. An item with id 7
    // there gets id 3 here when lastId is 2.
    if (const CAudioParamDataItem* item = source.find(id))
        return addItem(item->clone());
    if (typeIfAbsent == kParamItemRaw)
        return addEmptyRaw();
    return addString(emptyString);
}

// An unknown id is ignored.
void CAudioParamData::remove(int32_t id)
{
    if (ItemMap::Node* node = items.find(id)) {
        delete node->value;
        items.remove(node);
    }
}

const CAudioParamDataItem* CAudioParamData::find(int32_t id) const
{
    ItemMap::Node* node = items.find(id);
    return node ? node->value : nullptr;
}

// The type is checked before the cast, so the id of a raw item yields the empty text. The
// reference lasts only until the item is removed or replaced or the pool is cleared.
const CString& CAudioParamData::getString(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    if (item && item->getType() == kParamItemString)
        return static_cast<const CAudioParamDataItemString*>(item)->text;
    return emptyString;
}

const ByteBuffer& CAudioParamData::getRaw(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    if (item && item->getType() == kParamItemRaw)
        return static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
    return gEmptyRaw;
}

void CAudioParamData::assign(const CAudioParamData& other)
{
    // Clearing first would delete the very items that are to be cloned.
    if (this == &other)
        return;
    clear();
    // Copied rather than derived from the keys, since it can be higher than the largest id still
    // present.
    lastId = other.lastId;
    for (ItemMap::Node* n = other.items.first(); n; n = ItemMap::next(n))
        storeItem(n->key, n->value->clone());
}

// Writes the item count, then id, type and payload for each item. lastId is not written; load
// takes the largest id it reads, so a pool that held 1 to 3 and lost 3 comes back with lastId 2.
ErrorChain* CAudioParamData::save(COutputStream& stream) const
{
    const uint32_t n = uint32_t(items.count());
    DAX_TRY(stream.write(&n, 4));
    for (ItemMap::Node* node = items.first(); node; node = ItemMap::next(node)) {
        const int32_t id = node->key;
        const uint32_t type = uint32_t(node->value->getType());
        DAX_TRY(stream.write(&id, 4));
        DAX_TRY(stream.write(&type, 4));
        DAX_TRY(node->value->save(stream));
    }
    return nullptr;
}

ErrorChain* CAudioParamData::load(CInputStream& stream)
{
    int32_t remaining = 0;
    DAX_TRY(stream.read(&remaining, 4));
    // Every entry takes at least 12 bytes (id, type, payload count): a count
    // that cannot fit the stream is refused before anything is read for it.
    if (remaining > 0)
        DAX_TRY(stream.checkIncomingSize(boundedByteCount(uint64_t(remaining) * 12u)));
    // An early return destroys this pool and the items read so far. A count of zero or less skips
    // the loop and ends in an empty pool.
    CAudioParamData loaded;
    for (; remaining >= 1; --remaining) {
        int32_t id = 0;
        uint32_t type = 0;
        DAX_TRY(stream.read(&id, 4));
        if (id > loaded.lastId)
            loaded.lastId = id;
        DAX_TRY(stream.read(&type, 4));
        CAudioParamDataItem* item = nullptr;
        if (type == kParamItemRaw)
            item = new CAudioParamDataItemRaw();
        else if (type == kParamItemString)
            item = new CAudioParamDataItemString();
        else
            return DAX_NEW_ERROR("@daxstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                                 strConstructFromInt64(type));
        // Stored before its payload is read, so that the pool already owns the item if the read
        // fails. When an id repeats, the later entry replaces the earlier one.
        loaded.storeItem(id, item);
        DAX_TRY(item->load(stream));
    }
    *this = std::move(loaded);
    return nullptr;
}

} // namespace dax
