/*
 * Holds a parameter's values as pool-allocated group arrays and changes them through update
 * records. A change enters at applyUpdate, which checks the record, fills any gap from the default
 * list, releases the items being overwritten and writes the new elements. For string and raw data
 * a double holds an item id, so values and the item pool must change together: items are released
 * while their ids can still be read, and values from another pool are copied in under new ids.
 * Loading builds a separate storage and takes over its groups only once the whole blob has been
 * read. Default texts and parameter infos feed the same arrays, and the default list they set
 * later decides what gaps receive.
 */
#include "Audio/AudioParamStorage.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace dax {

double paramRound(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

int32_t paramValueToId(double v)
{
    const double r = paramRound(v);
    // The negated comparison also catches NaN, which becomes 0; anything else below the range
    // becomes INT32_MIN. Both bounds are tested before the cast because converting an out-of-range
    // double to int32_t is undefined.
    if (!(r >= -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return int32_t(r);
}

namespace {

bool isItemType(int32_t dtype)
{
    return dtype == kParamDataString || dtype == kParamDataRaw;
}

bool validFormat(int32_t esize, int32_t dtype)
{
    if (esize < 1 || esize > CAudioParamStorage::kMaxElementSize || dtype < 0 || dtype > 2)
        return false;
    // An item element is a single id. Code for string and raw data relies on this and indexes a
    // group by element number without multiplying by esize.
    return !isItemType(dtype) || esize == 1;
}

// Value j of element e of group g as the info's defaults give it (that
// group's element where the definition has one, else the default element
// of the position), for a stored value that is not a number; 0 without a
// default, or where the default is not finite itself.
double definedDefault(const CAudioParamInfo& info, int32_t g, int32_t e, int32_t j)
{
    const CAudioParamStorage& defs = info.defaults;
    const double* d = e < defs.getElementCount(g) ? defs.getGroup(g) + size_t(e) * size_t(defs.esize)
                                                   : defs.defaultElement(e);
    // The definition may have fewer values per element than the caller asks for, so j is checked
    // against its own esize before the read.
    const double v = d && j < defs.esize ? d[j] : 0.0;
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

// Copies the four fields that applyUpdate compares through sameFormat; an ordinary update
// differing in one of them is dropped.
void CAudioParamUpdate::setFormat(const CAudioParamInfo& info)
{
    esize = info.elementSize;
    dtype = info.dataType;
    isSingleGroup = info.isSingleGroup;
    isSingleElement = info.isSingleElement;
}

// ---- groups ----

CAudioParamStorage::~CAudioParamStorage()
{
    clear();
}

// The pool is emptied as a whole, so items are not released one by one. The arrays only have their
// counts set to 0 and their entries still hold the freed addresses, which is why setGroupCount
// nulls every entry it brings into use.
void CAudioParamStorage::clear()
{
    for (int32_t g = 0; g < groupCount; ++g)
        if (groups[g])
            freePoolBlock(groups[g]);
    groupCount = 0;
    groups.count = 0;
    elementCounts.count = 0;
    m_capacities.count = 0;
    data.clear();
    defaultValues.count = 0;
}

// Everything held is dropped before the format changes, since existing blocks and ids only make
// sense under the old esize and dtype. This is also where isDefined becomes true, without which
// applyUpdate accepts nothing but a redefinition.
void CAudioParamStorage::reset(int32_t e, int32_t d, bool sg, bool se)
{
    clear();
    esize = e;
    dtype = d;
    isSingleGroup = sg;
    isSingleElement = se;
    isDefined = true;
}

void CAudioParamStorage::reset(const CAudioParamUpdate& f)
{
    reset(f.esize, f.dtype, f.isSingleGroup, f.isSingleElement);
}

void CAudioParamStorage::reset(const CAudioParamInfo& f)
{
    reset(f.elementSize, f.dataType, f.isSingleGroup, f.isSingleElement);
}

void CAudioParamStorage::resetLike(const CAudioParamStorage& f)
{
    reset(f.esize, f.dtype, f.isSingleGroup, f.isSingleElement);
}

// Growing adds empty groups without a block; shrinking releases the items and blocks of the groups
// cut off. A negative count is taken as 0.
void CAudioParamStorage::setGroupCount(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n > groupCount) {
        // Only the capacity of groups is tested, so the three arrays must be resized, and moved in
        // takeGroupsFrom, together.
        if (groups.capacity < n) {
            groups.resize(n);
            elementCounts.resize(n);
            m_capacities.resize(n);
        }
        for (int32_t g = groupCount; g < n; ++g) {
            groups[g] = nullptr;
            elementCounts[g] = 0;
            m_capacities[g] = 0;
        }
    } else {
        for (int32_t g = n; g < groupCount; ++g) {
            // The ids are read out of the group's block, so the items have to go before the block
            // is freed.
            releaseItems(g, 0, elementCounts[g]);
            if (groups[g])
                freePoolBlock(groups[g]);
            groups[g] = nullptr;
        }
    }
    groupCount = n;
    groups.count = n;
    elementCounts.count = n;
    m_capacities.count = n;
}

// Changes capacity only: the new elements are uninitialised until the caller fills them, and
// elementCounts is the caller's to raise. The block may move, so pointers into the group taken
// earlier are invalid afterwards. Ten elements of esize 2 need 10 * 2 * 8 = 160 bytes.
void CAudioParamStorage::growGroup(int32_t g, int32_t elements)
{
    if (elements <= m_capacities[g])
        return;
    const size_t bytes = size_t(elements) * size_t(esize) * sizeof(double);
    groups[g] = static_cast<double*>(reallocPoolBlock(groups[g], bytes));
    m_capacities[g] = elements;
}

// Removes the items of elements from .. to - 1 and leaves their ids in the array, so the caller
// must overwrite those elements or cut them off. An empty or reversed range does nothing, and
// neither does float data.
void CAudioParamStorage::releaseItems(int32_t g, int32_t from, int32_t to)
{
    if (!isItemType(dtype) || !groups[g])
        return;
    for (int32_t e = from; e < to; ++e)
        data.remove(paramValueToId(groups[g][e]));
}

const double* CAudioParamStorage::defaultElement(int32_t k) const
{
    const int32_t d = defaultElementCount();
    if (d <= 0)
        return nullptr;
    // With esize 2 and four default values there are two default elements: k = 1 reads from offset
    // 2, while k = 5 falls back to offset 0. k must not be negative.
    return defaultValues.items + size_t(k < d ? k : 0) * size_t(esize);
}

const CString& CAudioParamStorage::getString(int32_t g, int32_t e) const
{
    if (e < 0 || e >= getElementCount(g))
        return emptyString;
    return data.getString(paramValueToId(groups[g][e]));
}

// Tells whether p points into the default list or a group block. Whole capacities are searched,
// not just the counted elements, because growing or freeing moves the entire block.
bool CAudioParamStorage::ownsValues(const double* p) const
{
    if (!p)
        return false;
    auto within = [p](const double* first, size_t n) { return p >= first && p < first + n; };
    if (defaultValues.items && within(defaultValues.items, size_t(defaultValues.capacity)))
        return true;
    for (int32_t g = 0; g < groupCount; ++g)
        if (groups[g] && within(groups[g], size_t(m_capacities[g]) * size_t(esize)))
            return true;
    return false;
}

// Replaces the default list; a null pointer or negative count makes it empty. Items of an earlier
// list are not removed from the pool here. Both callers in this file reset first, which empties
// the pool anyway.
void CAudioParamStorage::setDefaults(const double* values, int32_t count, const CAudioParamData* pool)
{
    if (count < 0 || !values)
        count = 0;
    if (defaultValues.capacity < count)
        defaultValues.resize(count);
    defaultValues.count = count;
    if (!isItemType(dtype) || !pool) {
        // The source may overlap the list itself, hence memmove.
        if (count)
            std::memmove(defaultValues.items, values, size_t(count) * sizeof(double));
        // Ids without a pool to look them up in would name unrelated items of this storage, so
        // they are replaced by 0.
        if (isItemType(dtype) && !pool)
            for (int32_t k = 0; k < count; ++k)
                defaultValues[k] = 0;
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        defaultValues[k] = double(data.addCopy(paramValueToId(values[k]), *pool, dtype));
}

void CAudioParamStorage::captureDefaults()
{
    if (groupCount < 1) {
        defaultValues.resize(0);
        defaultValues.count = 0;
        return;
    }
    // The ids of string and raw data are copied as they stand, so the list and group 0 name the
    // same items. An empty group 0 may have no block, which is why the copy below is skipped for n
    // = 0.
    const int32_t n = elementCounts[0] * esize;
    if (defaultValues.capacity < n)
        defaultValues.resize(n);
    defaultValues.count = n;
    if (n)
        std::memcpy(defaultValues.items, groups[0], size_t(n) * sizeof(double));
}

// The caller has already grown the group to hold offset + count elements and released the items
// being overwritten. Items are copied into this storage's pool, and the ids written are the new
// ones, not those in values.
void CAudioParamStorage::writeElements(int32_t g, int32_t offset, int32_t count, const double* values,
                                       const CAudioParamData* pool)
{
    double* dst = groups[g] + size_t(offset) * size_t(esize);
    if (!isItemType(dtype)) {
        std::memcpy(dst, values, size_t(count) * size_t(esize) * sizeof(double));
        return;
    }
    static const CAudioParamData emptyPool{};
    const CAudioParamData& src = pool ? *pool : emptyPool;
    for (int32_t k = 0; k < count; ++k)
        dst[k] = double(data.addCopy(paramValueToId(values[k]), src, dtype));
}

namespace {

// The bytes an item's copy holds: a text's characters (up to four bytes
// each), a raw item's bytes; none for an absent item.
uint64_t itemContentBytes(const CAudioParamDataItem* item)
{
    if (item && item->getType() == kParamItemString)
        return uint64_t(static_cast<const CAudioParamDataItemString*>(item)->text.length()) * 4u;
    if (item && item->getType() == kParamItemRaw)
        return static_cast<const CAudioParamDataItemRaw*>(item)->bytes.size;
    return 0;
}

} // namespace

bool CAudioParamStorage::gapFillFits(int32_t dtype, const double* defaults, int32_t count,
                                     const CAudioParamData& pool, int32_t from, int32_t to)
{
    if (!isItemType(dtype) || from >= to)
        return true;
    constexpr uint64_t kItemOverhead = 64;
    auto bytesOf = [&](int32_t k) -> uint64_t {
        // Same fallback as defaultElement: an index past the list takes element 0. Ids can be
        // indexed by element because item formats have esize 1.
        if (k >= count || !defaults)
            k = 0;
        const CAudioParamDataItem* item = count > 0 && defaults ? pool.find(paramValueToId(defaults[k])) : nullptr;
        return itemContentBytes(item) + kItemOverhead;
    };
    // Elements below the list's length take their own default; the rest
    // all take element 0.
    uint64_t total = 0;
    int32_t k = from;
    for (; k < to && k < count; ++k) {
        total += bytesOf(k);
        // Leaving at the first excess ends the walk early on a long default list.
        if (total > kMaxGapFillBytes)
            return false;
    }
    // The remaining elements share one cost, so they are multiplied rather than walked. With an
    // empty default list each costs 64 bytes, so a gap of 16384 elements comes to exactly 1048576
    // and passes, while 16385 is refused.
    if (k < to)
        total += uint64_t(to - k) * bytesOf(0);
    return total <= kMaxGapFillBytes;
}

void CAudioParamStorage::applyUpdate(const CAudioParamUpdate& u)
{
    // Every check that can drop the update comes before the first change to the storage, so a
    // dropped update leaves it untouched. The order after that is: copy aliased input, redefine if
    // asked, fill the gap, release old items, resize, write.
    int32_t g = u.group;
    if (u.elementCount < 0 || u.elementOffset < 0 || (u.elementCount > 0 && !u.values))
        return;
    // An offset far past the end would widen the group without bound.
    if (!groupFits(int64_t(u.elementOffset) + int64_t(u.elementCount), u.esize))
        return;
    // The redefine number, 9999, lies above kMaxGroups, so it cannot collide with a real group and
    // has to be exempted from the range check.
    if (g != kParamGroupRedefine && (g < 0 || g >= kMaxGroups))
        return;
    if (!validFormat(u.esize, u.dtype))
        return;
    // The gap's copies are weighed before anything changes; a
    // redefinition's default list is the update's own values.
    if (g == kParamGroupRedefine) {
        static const CAudioParamData noItems{};
        if (!gapFillFits(u.dtype, u.values, u.elementCount * u.esize, u.data ? *u.data : noItems, 0, u.elementOffset))
            return;
    } else if (!gapFillFits(dtype, defaultValues.items, defaultValues.count, data, getElementCount(g),
                            u.elementOffset)) {
        return;
    }

    // An update built from this storage's own values or pool is copied
    // first: the writes below move group arrays and release items.
    CInlineArray<double> valueCopy;
    CAudioParamData poolCopy;
    const double* values = u.values;
    const CAudioParamData* pool = u.data;
    // Cannot overflow: groupFits has already held elementCount * esize to kMaxElements.
    const int32_t floats = u.elementCount * u.esize;
    if (ownsValues(values) && floats > 0) {
        valueCopy.resize(floats);
        std::memcpy(valueCopy.items, values, size_t(floats) * sizeof(double));
        values = valueCopy.items;
    }
    if (pool == &data && isItemType(u.dtype)) {
        poolCopy.assign(data);
        pool = &poolCopy;
    }

    if (g == kParamGroupRedefine) {
        // The reset has to come first, as it empties both the default list and the pool that
        // setDefaults fills. The update's values then serve as defaults and as content of group 0:
        // values 5, 6 at offset 2 with esize 1 give 5, 6, 5, 6.
        reset(u);
        setDefaults(values, floats, pool);
        g = 0;
    } else if (!isDefined || !sameFormat(u.esize, u.dtype, u.isSingleGroup, u.isSingleElement)) {
        return;
    }

    if (g >= groupCount)
        setGroupCount(g + 1);

    // Gap fill by the default element rule.
    int32_t n = elementCounts[g];
    // The update starts past the group's end, so the elements between get defaults. With one
    // element present, defaults 7, 8 and offset 3, element 1 becomes 8 and element 2, past the
    // list, becomes 7.
    if (n < u.elementOffset) {
        growGroup(g, u.elementOffset);
        for (int32_t k = n; k < u.elementOffset; ++k) {
            double* dst = groups[g] + size_t(k) * size_t(esize);
            const double* def = defaultElement(k);
            if (!def) {
                for (int32_t c = 0; c < esize; ++c)
                    dst[c] = 0;
            } else if (isItemType(dtype)) {
                // Each gap element gets an item of its own, because releaseItems removes an
                // element's item without asking whether another element or the default list names
                // it.
                dst[0] = double(data.addCopy(paramValueToId(def[0]), data, dtype));
            } else {
                std::memcpy(dst, def, size_t(esize) * sizeof(double));
            }
        }
        elementCounts[g] = n = u.elementOffset;
    }

    const int32_t end = u.elementOffset + u.elementCount;
    // Releases what will be overwritten, plus the tail when replacing. For a group of 5 with
    // offset 1 and count 2, end is 3: a plain update releases elements 1 and 2, a replacing one
    // releases 1 to 4.
    const int32_t releaseTo = (u.isReplacing || n < end) ? n : end;
    releaseItems(g, u.elementOffset, releaseTo);

    if (n < end) {
        growGroup(g, end);
        elementCounts[g] = end;
    } else if (u.isReplacing) {
        // A replacing update ends the group at its own last element, so one with offset 0 and
        // count 0 empties it. The block keeps its capacity.
        elementCounts[g] = end;
    }
    if (u.elementCount > 0)
        writeElements(g, u.elementOffset, u.elementCount, values, pool);
}

void CAudioParamStorage::takeGroupsFrom(CAudioParamStorage& other)
{
    // The pool is replaced whole, but the default list refers to items of
    // the old one: they move into the incoming pool under new ids, or the
    // defaults would read whatever the loaded items hold under those ids.
    if (isItemType(dtype))
        for (int32_t k = 0; k < defaultValues.count; ++k)
            defaultValues[k] = double(other.data.addCopy(paramValueToId(defaultValues[k]), data, dtype));
    // Must run before the pool is replaced, since it removes this storage's items by their old
    // ids. The format is not taken over, so both storages must already share esize and dtype.
    setGroupCount(0);
    data = std::move(other.data);
    groups = std::move(other.groups);
    elementCounts = std::move(other.elementCounts);
    m_capacities = std::move(other.m_capacities);
    groupCount = other.groupCount;
    // The blocks now belong to this storage; with a group count of 0 the other's destructor frees
    // none of them.
    other.groupCount = 0;
}

// ---- stored form ----

ErrorChain* CAudioParamStorage::save(COutputStream& stream, int32_t group) const
{
    // The blob holds version, esize, dtype and group count, followed for float data by each
    // group's element count and values. The default list and the single-group and single-element
    // flags are not written.
    const int32_t version = 1;
    const bool all = group == -1;
    const int32_t n = all ? groupCount : 1;
    DAX_TRY(stream.write(&version, 4));
    DAX_TRY(stream.write(&esize, 4));
    DAX_TRY(stream.write(&dtype, 4));
    DAX_TRY(stream.write(&n, 4));
    const int32_t first = all ? 0 : group;
    if (!isItemType(dtype)) {
        for (int32_t g = first; g < first + n; ++g) {
            const int32_t c = getElementCount(g);
            DAX_TRY(stream.write(&c, 4));
            if (c)
                DAX_TRY(stream.write(groups[g], int32_t(size_t(c) * size_t(esize) * sizeof(double))));
        }
        return nullptr;
    }
    // Copying the referenced items into a new pool leaves out those no saved element names, such
    // as items only the defaults use. The ids are known only after copying but the pool precedes
    // them in the blob, so the lists are buffered meanwhile.
    CAudioParamData fresh;
    CWriteSeqBuffer lists;
    for (int32_t g = first; g < first + n; ++g) {
        const int32_t c = getElementCount(g);
        lists.write(&c, 4);
        for (int32_t e = 0; e < c; ++e) {
            const int32_t id = fresh.addCopy(paramValueToId(groups[g][e]), data, dtype);
            lists.write(&id, 4);
        }
    }
    DAX_TRY(fresh.save(stream));
    DAX_TRY(lists.writeToStream(stream));
    return nullptr;
}

namespace {

ErrorChain* countError(const char* what, int32_t value)
{
    return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_load_CountError Invalid %1 count %2 in stored parameter values.",
                         what, strConstructFromInt(value));
}

} // namespace

// Uses this storage only for the expected format and fills t, which is left partly filled on
// failure; the caller must discard it then.
ErrorChain* CAudioParamStorage::loadInto(CInputStream& stream, CAudioParamStorage& t) const
{
    int32_t version = 0, e = 0, d = 0, n = 0;
    DAX_TRY(stream.read(&version, 4));
    if (version != 1)
        return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                             strConstructFromInt(version));
    DAX_TRY(stream.read(&e, 4));
    DAX_TRY(stream.read(&d, 4));
    if (e != esize || d != dtype)
        return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
                             "dtype=%2; should be: esize=%3, dtype=%4).",
                             strConstructFromInt(e), strConstructFromInt(d), strConstructFromInt(esize),
                             strConstructFromInt(dtype));
    // A matching format can still be unusable: a storage that was never reset has esize 0, and a
    // blob stating 0 would pass the comparison above.
    if (!validFormat(esize, dtype))
        return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
                             "dtype=%2; should be: esize=%3, dtype=%4).",
                             strConstructFromInt(e), strConstructFromInt(d), strConstructFromInt(esize),
                             strConstructFromInt(dtype));
    DAX_TRY(stream.read(&n, 4));
    if (n < 0 || n > kMaxGroups)
        return DAX_PASS_ERROR(countError("group", n));
    // Every group takes at least its 4-byte count.
    DAX_TRY(stream.checkIncomingSize(boundedByteCount(uint64_t(n) * 4u)));
    CAudioParamData pool;
    // Each element takes a copy of the item it names. Saved values name an
    // item of their own each, so the copies hold no more than the stored
    // items do; a record whose elements name the same items over and over
    // (a million copies of one item from a few bytes each) is refused.
    uint64_t copyBudget = 0;
    if (isItemType(dtype)) {
        DAX_TRY(pool.load(stream));
        for (CAudioParamData::ItemMap::Node* i = pool.items.first(); i; i = CAudioParamData::ItemMap::next(i))
            copyBudget += itemContentBytes(i->value);
    }
    t.setGroupCount(n);
    const size_t width = isItemType(dtype) ? 4 : size_t(esize) * sizeof(double);
    for (int32_t g = 0; g < n; ++g) {
        int32_t c = 0;
        DAX_TRY(stream.read(&c, 4));
        if (c < 0 || !groupFits(c, esize))
            return DAX_PASS_ERROR(countError("element", c));
        // The stream is checked for the stated bytes before growGroup allocates for them.
        DAX_TRY(stream.checkIncomingSize(boundedByteCount(uint64_t(c) * width)));
        t.growGroup(g, c);
        if (!isItemType(dtype)) {
            if (c)
                DAX_TRY(stream.read(t.groups[g], int32_t(size_t(c) * width)));
            t.elementCounts[g] = c;
            continue;
        }
        for (int32_t k = 0; k < c; ++k) {
            int32_t id = 0;
            DAX_TRY(stream.read(&id, 4));
            const uint64_t bytes = itemContentBytes(pool.find(id));
            // A pool holding one text of 10 characters gives a budget of 40 bytes. The first
            // element naming it spends all 40, and a second naming it again is refused. Items
            // without content cost nothing here; their number is bounded by groupFits and the
            // incoming size check.
            if (bytes > copyBudget)
                return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_load_CopiesError Stored parameter values name "
                                     "their items more often than they hold them.");
            copyBudget -= bytes;
            t.groups[g][k] = double(t.data.addCopy(id, pool, dtype));
            // Raised one by one so that the count covers only elements already written, even when
            // a later read fails.
            t.elementCounts[g] = k + 1;
        }
    }
    return nullptr;
}

ErrorChain* CAudioParamStorage::load(CInputStream& stream)
{
    // Reading into a temporary keeps this storage unchanged on error. The blob carries no
    // defaults, so the present default list survives a load.
    CAudioParamStorage loaded;
    loaded.reset(esize, dtype, isSingleGroup, isSingleElement);
    DAX_TRY(loadInto(stream, loaded));
    takeGroupsFrom(loaded);
    return nullptr;
}

// ---- definitions ----

ErrorChain* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamInfo& info)
{
    // Semicolons separate groups, commas separate elements, and spaces separate the values of an
    // element when esize is above 1. With esize 2, "1 2,3 4;5 6" gives group 0 the elements (1 2)
    // and (3 4), and group 1 the element (5 6). The old content is gone even if parsing fails.
    reset(info);
    if (!validFormat(esize, dtype))
        return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
    int32_t g = 0, e = 0, c = 0, tokenStart = 0;
    const int32_t len = text.length();
    for (int32_t pos = 0; pos <= len; ++pos) {
        // One step past the end acts as a closing semicolon, so the last token goes through the
        // same path as the others. An empty text therefore still yields one empty token.
        const char32_t ch = pos < len ? text.charAt(pos) : U';';
        // With esize 1 a space belongs to the token, so string defaults may contain spaces.
        const bool isSep = ch == U',' || ch == U';' || (ch == U' ' && esize > 1);
        if (!isSep)
            continue;
        const CString token = strConstructSubstring(text, tokenStart, pos - tokenStart);
        // Catches too many values in an element: with esize 2, the third token of "1 2 3" arrives
        // with c = 2.
        if (c >= esize)
            return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
        double value = 0;
        if (dtype == kParamDataString) {
            value = data.addString(token);
        } else if (dtype == kParamDataRaw) {
            value = data.addEmptyRaw();
        } else {
            bool ok = false;
            if (c < info.converters.count && info.converters[c])
                value = info.converters[c]->textToValue(info, c, token, &ok);
            if (!ok)
                return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
        }
        if (g == groupCount) {
            if (g >= kMaxGroups)
                return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
            setGroupCount(g + 1);
        }
        // The element is zeroed and counted at its first value; the tokens after it fill in the
        // other positions.
        if (e == elementCounts[g]) {
            growGroup(g, e + 1);
            for (int32_t k = 0; k < esize; ++k)
                groups[g][size_t(e) * size_t(esize) + size_t(k)] = 0;
            elementCounts[g] = e + 1;
        }
        groups[g][size_t(e) * size_t(esize) + size_t(c)] = value;
        if (ch == U',' || ch == U';') {
            // Catches too few values: with esize 2, the comma in "1,2 3" arrives with c = 0.
            if (c + 1 != esize)
                return DAX_NEW_ERROR("@daxstr_CAudioParamStorage_parseDefValues_NoElements Not enough default "
                                     "elements at pos %1.",
                                     strConstructFromInt(pos));
            if (ch == U';' && pos < len) {
                ++g;
                e = 0;
            } else {
                ++e;
            }
            c = 0;
        } else {
            ++c;
        }
        tokenStart = pos + 1;
    }
    captureDefaults();
    return nullptr;
}

void CAudioParamStorage::clampToInfo(const CAudioParamInfo& info, bool nonNumbersAsZero)
{
    if (esize <= 0)
        return;
    const bool numbers = dtype == kParamDataFloat;
    for (int32_t g = 0; g < groupCount; ++g) {
        for (int32_t e = 0; e < elementCounts[g]; ++e) {
            for (int32_t j = 0; j < esize; ++j) {
                // Ranges go by position within the element; positions beyond the shorter of the
                // two bound lists have none.
                const bool ranged = j < info.minValues.count && j < info.maxValues.count;
                double& v = groups[g][size_t(e) * size_t(esize) + size_t(j)];
                // A value that is not a number compares false with every
                // bound, and an infinity without a range stays: either
                // would be stored, saved and compared as it is.
                if (numbers && (v != v || (!ranged && std::isinf(v))))
                    v = nonNumbersAsZero ? 0.0 : definedDefault(info, g, e, j);
                if (!ranged)
                    continue;
                const double a = info.minValues[j], b = info.maxValues[j];
                // Bounds may be given in either order: 10 and 0 give lo = 0 and hi = 10, so 12
                // becomes 10. A default put in above for a non-number passes through the same
                // range.
                const double lo = a < b ? a : b, hi = a < b ? b : a;
                if (v < lo)
                    v = lo;
                else if (v > hi)
                    v = hi;
            }
        }
    }
}

// Rebuilds the storage from the info's defaults: all groups for group -1, else just the one named.
// It must not be called on info.defaults itself, because the reset would empty the source.
void CAudioParamStorage::resetFromInfo(const CAudioParamInfo& info, int32_t group, int32_t element)
{
    reset(info);
    const CAudioParamStorage& defs = info.defaults;
    if (defs.groupCount > 0)
        setDefaults(defs.groups[0], defs.elementCounts[0] * defs.esize, &defs.data);
    // Going from the last group down lets the first update create all the groups at once. When
    // only group 2 is asked for, groups 0 and 1 come into being empty.
    for (int32_t g = defs.groupCount - 1; g >= 0; --g) {
        if (group != -1 && g != group)
            continue;
        CAudioParamUpdate u;
        u.group = g;
        u.isReplacing = true;
        u.setFormat(info);
        u.values = defs.groups[g];
        u.data = &defs.data;
        u.elementCount = defs.elementCounts[g];
        // Cuts the group after the named element: element 2 of 5 keeps three elements. A negative
        // index, or one past the end, keeps the whole group.
        if (element >= 0 && element < defs.elementCounts[g])
            u.elementCount = element + 1;
        applyUpdate(u);
    }
}

// ---- update records ----

ErrorChain* CAudioParamUpdate::save(COutputStream& stream) const
{
    // The header is eight 32-bit fields, 32 bytes in all, in the order that load indexes them;
    // flags are widened to 0 or 1. The source pointer is not stored.
    const int32_t replacing = isReplacing ? 1 : 0, sg = isSingleGroup ? 1 : 0, se = isSingleElement ? 1 : 0;
    const int32_t count = elementCount > 0 ? elementCount : 0;
    DAX_TRY(stream.write(&group, 4));
    DAX_TRY(stream.write(&elementOffset, 4));
    DAX_TRY(stream.write(&count, 4));
    DAX_TRY(stream.write(&replacing, 4));
    DAX_TRY(stream.write(&esize, 4));
    DAX_TRY(stream.write(&dtype, 4));
    DAX_TRY(stream.write(&sg, 4));
    DAX_TRY(stream.write(&se, 4));
    if (!isItemType(dtype)) {
        if (count && values)
            DAX_TRY(stream.write(values, int32_t(size_t(count) * size_t(esize) * sizeof(double))));
        return nullptr;
    }
    static const CAudioParamData emptyPool{};
    CAudioParamData fresh;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t id = fresh.addCopy(values ? paramValueToId(values[k]) : 0, data ? *data : emptyPool, dtype);
        // Ids go out as they are assigned and the pool follows them, the reverse of the order in a
        // storage blob. The load below reads them in this same order.
        DAX_TRY(stream.write(&id, 4));
    }
    DAX_TRY(fresh.save(stream));
    return nullptr;
}

ErrorChain* CAudioParamUpdate::load(CAudioParamUpdateBuffer& buffer, CInputStream& stream, CAudioParamUpdate& update,
                                    void* source)
{
    // Fields by index: 0 group, 1 offset, 2 count, 3 replacing, 4 esize, 5 dtype, 6 single group,
    // 7 single element. The group number is not checked here; applyUpdate does that.
    int32_t f[8];
    DAX_TRY(stream.read(f, 32));
    const int32_t count = f[2], e = f[4], d = f[5];
    if (!validFormat(e, d))
        return DAX_NEW_ERROR("@daxstr_CAudioParamUpdate_load_FormatError Unsupported update format (esize=%1, "
                             "dtype=%2).",
                             strConstructFromInt(e), strConstructFromInt(d));
    // The sum is formed in 64 bits, as two large 32-bit counts could wrap to a small or negative
    // value.
    if (count < 0 || f[1] < 0 || !CAudioParamStorage::groupFits(int64_t(f[1]) + int64_t(count), e))
        return DAX_NEW_ERROR("@daxstr_CAudioParamUpdate_load_CountError Invalid element range (offset %1, count %2).",
                             strConstructFromInt(f[1]), strConstructFromInt(count));
    const size_t width = isItemType(d) ? 4 : size_t(e) * sizeof(double);
    DAX_TRY(stream.checkIncomingSize(boundedByteCount(uint64_t(count) * width)));
    const int32_t floats = count * e;
    CInlineArray<double> values;
    values.resize(floats);
    values.count = floats;
    CAudioParamData pool;
    if (!isItemType(d)) {
        if (floats)
            DAX_TRY(stream.read(values.items, int32_t(size_t(floats) * sizeof(double))));
    } else {
        for (int32_t k = 0; k < count; ++k) {
            int32_t id = 0;
            DAX_TRY(stream.read(&id, 4));
            values[k] = id;
        }
        DAX_TRY(pool.load(stream));
    }
    // Nothing can fail from here on, so buffer and update change together or not at all.
    buffer.values = std::move(values);
    buffer.data = std::move(pool);
    update.group = f[0];
    update.elementOffset = f[1];
    update.elementCount = count;
    update.isReplacing = f[3] != 0;
    update.esize = e;
    update.dtype = d;
    update.isSingleGroup = f[6] != 0;
    update.isSingleElement = f[7] != 0;
    update.source = source;
    // Taken from the buffer after the move, since the local array does not outlive this call. The
    // buffer must therefore live as long as the update is used. An empty record gets null, which
    // applyUpdate accepts for a count of 0.
    update.values = floats ? buffer.values.items : nullptr;
    update.data = &buffer.data;
    return nullptr;
}

} // namespace dax
