#pragma once
// The values of one parameter (CAudioParamStorage) and the record of one
// change to them (CAudioParamUpdate). A value is a list of groups, a group a
// list of elements, an element esize 64-bit floats; for string and raw data
// each element is the id of an item of the storage's own pool.
#include "Audio/AudioParamData.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CAudioParamInfo;
class CInputStream;
class COutputStream;

enum : int32_t {
    kParamDataFloat = 0,
    kParamDataString = 1,
    kParamDataRaw = 2,
};

// The group number of an update that redefines the whole value.
constexpr int32_t kParamGroupRedefine = 9999;

// Rounds half away from zero (item ids, enumeration indices, texts).
double paramRound(double v);
// An id taken out of a value, rounded and held within 32 bits.
int32_t paramValueToId(double v);

struct CAudioParamUpdate;
struct CAudioParamUpdateBuffer;

class CAudioParamStorage {
public:
    // Limits of what a storage takes from an update or a stored form. The
    // product's parameters use up to 8 groups, a few elements and element
    // sizes of 1 to 4; these bounds keep a corrupt record from asking for
    // unbounded memory.
    static constexpr int32_t kMaxGroups = 4096;
    static constexpr int32_t kMaxElements = 1 << 20;
    static constexpr int32_t kMaxElementSize = 256;
    // Whether elements elements of esize values fit one group: at most
    // kMaxElements values (8 MB), whatever the element size. Every write,
    // stored form and update record keeps to it before anything grows.
    static bool groupFits(int64_t elements, int32_t esize)
    {
        return elements >= 0 && esize >= 1 && elements * int64_t(esize) <= kMaxElements;
    }

    // String and raw data: what the defaults copied into one gap may add up
    // to. A gap carries nothing of the update that opens it, yet each of
    // its elements takes a copy of an item: a few bytes of record could
    // otherwise ask for a million copies.
    static constexpr uint64_t kMaxGapFillBytes = 1u << 20;
    // Whether filling elements from .. to - 1 of a group of dtype by the
    // default element rule (default list of count values, items in pool)
    // stays within kMaxGapFillBytes; float data always fits (the group
    // bound holds it). Each item counts its content and 64 bytes besides.
    static bool gapFillFits(int32_t dtype, const double* defaults, int32_t count, const CAudioParamData& pool,
                            int32_t from, int32_t to);

    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    // Writes an update; one that does not fit the storage (or opens a gap
    // of string or raw elements beyond gapFillFits) is dropped.
    void applyUpdate(const CAudioParamUpdate& u);
    // No groups, no items, no defaults; format and isDefined stay.
    void clear();
    void reset(int32_t esize, int32_t dtype, bool singleGroup, bool singleElement);
    void reset(const CAudioParamUpdate& format);
    void reset(const CAudioParamInfo& format);
    void resetLike(const CAudioParamStorage& format);
    // count floats; string and raw ids are copied out of pool.
    void setDefaults(const double* values, int32_t count, const CAudioParamData* pool);
    void setGroupCount(int32_t n);

    // group -1: all groups; any other: that group as a blob of one group
    // (a group that does not exist is written empty).
    ErrorChain* save(COutputStream& stream, int32_t group) const;
    // Reads a blob of this storage's esize and dtype. A blob that fails to
    // read leaves the storage as it was.
    ErrorChain* load(CInputStream& stream);
    ErrorChain* parseDefValues(const CString& text, const CAudioParamInfo& info);
    // Holds every value to the info's range (either order of its bounds).
    // A number value that is not a number takes its default (the info's
    // element of that group, else of the position), or 0 where
    // nonNumbersAsZero (values read as indices, with NaN as 0); an infinity
    // is held to the range's end, or takes the default without a range.
    void clampToInfo(const CAudioParamInfo& info, bool nonNumbersAsZero = false);
    void resetFromInfo(const CAudioParamInfo& info, int32_t group, int32_t element);
    // The default list becomes a copy of group 0.
    void captureDefaults();

    // Readers.
    int32_t getElementCount(int32_t group) const
    {
        return group >= 0 && group < groupCount ? elementCounts[group] : 0;
    }
    const double* getGroup(int32_t group) const
    {
        return group >= 0 && group < groupCount ? groups[group] : nullptr;
    }
    double* getGroup(int32_t group) { return group >= 0 && group < groupCount ? groups[group] : nullptr; }
    int32_t defaultCount() const { return defaultValues.count; }
    int32_t defaultElementCount() const { return esize > 0 ? defaultValues.count / esize : 0; }
    // Default element k: element k of the default list, else its element 0;
    // null when the list is empty.
    const double* defaultElement(int32_t k) const;
    bool sameFormat(int32_t e, int32_t d, bool sg, bool se) const
    {
        return esize == e && dtype == d && isSingleGroup == sg && isSingleElement == se;
    }
    // The storage's string of element e of group g (empty when absent).
    const CString& getString(int32_t g, int32_t e) const;

    // Moves every group and the pool of other in, releasing the own ones.
    void takeGroupsFrom(CAudioParamStorage& other);

    int32_t esize = 0;
    int32_t dtype = 0;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    CAudioParamData data;
    CInlineArray<double*> groups;
    CInlineArray<int32_t> elementCounts;
    int32_t groupCount = 0;
    bool isDefined = false;
    CInlineArray<double> defaultValues;
    // Of an audio-side storage (audio thread): the number of the last change
    // written to it on its own, not in a whole set of values
    // (CAudioParamCollector::applyQueuedUpdates); 0 while none was.
    uint64_t lastChangeAlone = 0;

private:
    // Element capacity of each group's array (never shrinks).
    CInlineArray<int32_t> m_capacities;

    void growGroup(int32_t g, int32_t elements);
    void releaseItems(int32_t g, int32_t from, int32_t to);
    bool ownsValues(const double* p) const;
    void writeElements(int32_t g, int32_t offset, int32_t count, const double* values, const CAudioParamData* pool);
    ErrorChain* loadInto(CInputStream& stream, CAudioParamStorage& target) const;
};

struct CAudioParamUpdate {
    int32_t group = 0;
    int32_t elementOffset = 0;
    int32_t elementCount = 0;
    bool isReplacing = false;
    void* source = nullptr;
    int32_t esize = 1;
    int32_t dtype = 0;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    const double* values = nullptr;
    const CAudioParamData* data = nullptr;

    void setFormat(const CAudioParamStorage& s)
    {
        esize = s.esize;
        dtype = s.dtype;
        isSingleGroup = s.isSingleGroup;
        isSingleElement = s.isSingleElement;
    }
    void setFormat(const CAudioParamInfo& info);

    ErrorChain* save(COutputStream& stream) const;
    // Reads an update record into update, which then points into buffer.
    // Its counts are checked before anything is allocated; a record that
    // fails leaves update and buffer as they were.
    static ErrorChain* load(CAudioParamUpdateBuffer& buffer, CInputStream& stream, CAudioParamUpdate& update,
                            void* source);
};

// What CAudioParamUpdate::load fills: the update points into it.
struct CAudioParamUpdateBuffer {
    CAudioParamData data;
    CInlineArray<double> values;
};

} // namespace dax
