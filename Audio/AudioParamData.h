#pragma once
// The pool of string and raw items that string and raw parameter values
// refer to by integral id. A pool belongs to one storage or update record;
// ids mean nothing outside it, so copying a value to another pool copies the
// item under a new id.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;

// Item types; the same numbers as the parameter data types string and raw.
enum : int32_t {
    kParamItemString = 1,
    kParamItemRaw = 2,
};

class CAudioParamDataItem : public CDaxMemAllocator {
public:
    virtual ~CAudioParamDataItem() = default;
    virtual CAudioParamDataItem* clone() const = 0;
    virtual ErrorChain* save(COutputStream& stream) const = 0;
    virtual ErrorChain* load(CInputStream& stream) = 0;
    virtual int32_t getType() const = 0;
};

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& s) : text(s) {}
    CAudioParamDataItem* clone() const override;
    ErrorChain* save(COutputStream& stream) const override;
    // A stored text of exactly one blank stands for the empty text.
    ErrorChain* load(CInputStream& stream) override;
    int32_t getType() const override { return kParamItemString; }

    CString text;
};

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    // Largest raw item accepted from a stream: no parameter of the product
    // comes near it, and a corrupt count must not ask for gigabytes.
    static constexpr uint32_t kMaxLoadBytes = 64u << 20;

    CAudioParamDataItem* clone() const override;
    ErrorChain* save(COutputStream& stream) const override;
    ErrorChain* load(CInputStream& stream) override;
    int32_t getType() const override { return kParamItemRaw; }

    ByteBuffer bytes;
};

class CAudioParamData {
public:
    using ItemMap = CRBTree<int32_t, CAudioParamDataItem*>;

    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    CAudioParamData(CAudioParamData&& other) noexcept;
    CAudioParamData& operator=(CAudioParamData&& other) noexcept;
    ~CAudioParamData();

    int32_t addString(const CString& text);
    // Takes the bytes over; the source is left empty.
    int32_t addRaw(ByteBuffer& bytes);
    int32_t addRawCopy(const ByteBuffer& bytes);
    int32_t addEmptyRaw();
    // Clones the source pool's item under a new id here. An id the source
    // does not hold adds an empty item of typeIfAbsent (1 string, 2 raw):
    // callers pass ids read from values, which a corrupt record can bend.
    int32_t addCopy(int32_t id, const CAudioParamData& source, int32_t typeIfAbsent = kParamItemString);
    void remove(int32_t id);

    const CString& getString(int32_t id) const;
    const ByteBuffer& getRaw(int32_t id) const;
    const CAudioParamDataItem* find(int32_t id) const;

    // lastId and copies of every item under the same ids.
    void assign(const CAudioParamData& other);
    void clear();

    ErrorChain* save(COutputStream& stream) const;
    // Replaces the pool by the stored form. A record that fails to read
    // leaves the pool as it was.
    ErrorChain* load(CInputStream& stream);

    int32_t count() const { return items.count(); }

    int32_t lastId = 0;
    ItemMap items;

private:
    int32_t addItem(CAudioParamDataItem* item);
    void storeItem(int32_t id, CAudioParamDataItem* item);
};

// A byte count for CInputStream::checkIncomingSize: counts beyond what a
// block may hold come out as one that the check refuses.
uint32_t boundedByteCount(uint64_t bytes);

} // namespace dax
