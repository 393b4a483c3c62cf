/*
 * Builds, saves and restores the description of a parameter: its format, converters, ranges, state
 * and switch names, and defaults. The data comes either from attribute texts, parsed one piece at
 * a time, or from a binary record. Both ways look converters up by path in the shared tree, so a
 * record holds their names and not their pointers. save and loadRecord must agree on every field
 * and its order. load fills a temporary info first and moves it over only when the whole record
 * was read.
 */
#include "Audio/AudioParamInfo.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioPresetBank.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"

#include <cmath>
#include <new>
#include <utility>

namespace dax {

// Serves infos made with new, as in load and createAndLoad; one embedded in a definition lives in
// its owner's memory.
void* CAudioParamInfo::operator new(size_t n)
{
    return poolAlloc(n);
}

void CAudioParamInfo::operator delete(void* p)
{
    if (p)
        freePoolBlock(p);
}

// Compares the name and the data format. Two infos with different ranges, converters, state names
// or defaults still count as the same.
bool CAudioParamInfo::isSameAs(const CAudioParamInfo& o) const
{
    return name.length() == o.name.length() && name == o.name && elementSize == o.elementSize &&
           dataType == o.dataType && isSingleGroup == o.isSingleGroup && isSingleElement == o.isSingleElement;
}

// Converters are appended to what the list already holds, so it must be empty on entry; loadRecord
// sees to that. An empty path, a missing shared tree, an unknown object and an object of another
// class all end in the same error. The pointers stay owned by the tree.
ErrorChain* CAudioParamInfo::parseConverterNames()
{
    CObject* shared = sharedTreeRoot();
    for (int32_t k = 0; k < converterNames.count(); ++k) {
        const CString& path = converterNames[k];
        CObject* found = (path.isEmpty() || !shared) ? nullptr : shared->findObject(path);
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (!converter)
            return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter "
                                 "converter '%1' not found.",
                                 path);
        converters.append(converter);
    }
    if (converters.count < elementSize)
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
                             "defined %1 (should be %2).",
                             strConstructFromInt(converters.count), strConstructFromInt(elementSize));
    return nullptr;
}

ErrorChain* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText)
{
    minValues.count = 0;
    maxValues.count = 0;
    // String and raw data take a fixed range, and both texts are ignored.
    if (dataType == kParamDataString || dataType == kParamDataRaw) {
        for (int32_t k = 0; k < elementSize; ++k) {
            minValues.append(0.0);
            maxValues.append(kIdRangeMax);
        }
        return nullptr;
    }
    CStringList parts;
    strSplit(minText, parts, U' ', true, true);
    if (parts.count() < elementSize)
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values "
                             "defined %1 (should be %2).",
                             strConstructFromInt(parts.count()), strConstructFromInt(elementSize));
    for (int32_t k = 0; k < elementSize; ++k) {
        const CAudioParamConverter* c = k < converters.count ? converters[k] : nullptr;
        // The unclamped conversion is needed because the range to clamp against is just being
        // built. Parts beyond the element size are ignored.
        minValues.append(c ? c->textToValueUnclamped(*this, k, parts[k], nullptr) : 0.0);
    }
    strSplit(maxText, parts, U' ', true, true);
    if (parts.count() < elementSize)
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values "
                             "defined %1 (should be %2).",
                             strConstructFromInt(parts.count()), strConstructFromInt(elementSize));
    for (int32_t k = 0; k < elementSize; ++k) {
        const CAudioParamConverter* c = k < converters.count ? converters[k] : nullptr;
        maxValues.append(c ? c->textToValueUnclamped(*this, k, parts[k], nullptr) : 0.0);
        // The ends are compared after conversion. Equal ends are refused, but the order is free: 1
        // to 0 gives a difference of -1 and passes. A component without a converter has 0.0 at
        // both ends and fails here.
        if (maxValues[k] - minValues[k] == 0)
            return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values "
                                 "difference detected in element %1.",
                                 strConstructFromInt(k));
    }
    return nullptr;
}

namespace {

// A state entry: "long|short" or "long" (separator '|' for literal lists,
// ';' for preset names); the short name is the first 7 characters.
void addStateEntry(CStringList& names, CStringList& shortNames, const CString& entry, char32_t separator)
{
    CStringList parts;
    // With '|' as separator, "Low shelf|Lo-shelf" gives the name "Low shelf" and the short name
    // "Lo-shel".
    strSplit(entry, parts, separator, true, true);
    // An entry of separators alone, such as "|", is kept as its own name with an empty short name,
    // so the states after it keep their index.
    if (parts.count() == 0) {
        strListAdd(names, entry);
        strListAddNew(shortNames);
        return;
    }
    // One non-empty part ("Lo-shelf|") is the name, without its separator.
    const CString first = strConstructTrimmed(parts[0]);
    const CString shortSource = parts.count() == 1 ? first : strConstructTrimmed(parts[1]);
    strListAdd(names, first);
    strListAdd(shortNames, strConstructSubstring(shortSource, 0, 7));
}

} // namespace

ErrorChain* CAudioParamInfo::parseStateNames(CObject*, const CString& text)
{
    strListClear(stateNames);
    strListClear(stateShortNames);
    if (text.isEmpty())
        return nullptr;
    if (text.charAt(0) != U'@') {
        CStringList entries;
        strSplit(text, entries, U';', true, true);
        for (int32_t k = 0; k < entries.count(); ++k)
            addStateEntry(stateNames, stateShortNames, entries[k], U'|');
        return nullptr;
    }
    // A list kept in an application-data item (a bank list record).
    const bool global = text.length() >= 2 && text.charAt(1) == U'/';
    // "@/modes" reads the item "modes" from the global data, and "@modes" reads it from the local
    // data. If the buffer stays empty, parseStoredStateNames reports it with the original text.
    const CString item = strConstructSubstring(text, global ? 2 : 1, -1);
    ByteBuffer bytes;
    (global ? appDataGlobal() : appDataLocal()).loadItem(item, bytes, kBankListRecordId, false);
    DAX_TRY(parseStoredStateNames(bytes, text));
    return nullptr;
}

ErrorChain* CAudioParamInfo::parseStoredStateNames(const ByteBuffer& bytes, const CString& text)
{
    strListClear(stateNames);
    strListClear(stateShortNames);
    if (bytes.size == 0)
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                             text);
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    uint32_t banks = 0;
    DAX_TRY(reader.read(&banks, 4));
    // A stored list without banks is valid and means that there are no state names.
    if (banks == 0)
        return nullptr;
    // Only the first bank names the states: one per preset, the name after
    // the registry id's ":", "long;short" or just the long name.
    CAudioPresetBank bank;
    DAX_TRY(bank.load(reader));
    for (int32_t k = 0; k < bank.count(); ++k) {
        CString head, display;
        // A preset named "12:Solo;S" gives the name "Solo" and the short name "S"; the part before
        // the colon is not used.
        strSplitAtColon(bank.preset(k)->name, head, display);
        CStringList parts;
        strSplit(display, parts, U';', true, true);
        // A preset without a display name still adds an empty pair, which keeps the state index
        // equal to the preset index.
        if (parts.count() == 0) {
            strListAddNew(stateNames);
            strListAddNew(stateShortNames);
            continue;
        }
        // One non-empty part ("Solo;") is the name, without its separator.
        const CString longName = strConstructTrimmed(parts[0]);
        const CString shortSource = parts.count() == 1 ? longName : strConstructTrimmed(parts[1]);
        strListAdd(stateNames, longName);
        strListAdd(stateShortNames, strConstructSubstring(shortSource, 0, 7));
    }
    return nullptr;
}

// Just the first switch is looked at, and the text must equal its name exactly. The value is left
// untouched when the result is false.
bool CAudioParamInfo::getSwitchValue(const CString& text, double& value) const
{
    if (switchValues.count == 0 || switchNames.count() == 0)
        return false;
    const CString& first = switchNames[0];
    if (first.length() != text.length() || !(first == text))
        return false;
    value = switchValues[0];
    return true;
}

bool CAudioParamInfo::getSwitchName(double x, CString& out) const
{
    if (switchValues.count == 0)
        return false;
    const double v = switchValues[0];
    const double d = std::fabs(x - v);
    // A value matches within 0.5 percent of the switch value or within 0.005, whichever is wider.
    // For a switch at 100, 100.4 matches because 0.4 is below 0.5. For a switch at 0 or below, the
    // fixed 0.005 alone decides.
    if (v * 0.005 > d || d < 0.005) {
        out = switchNames.count() > 0 ? switchNames[0] : CString();
        return true;
    }
    return false;
}

// ---- the info record ----

namespace {

ErrorChain* writeU32(COutputStream& s, uint32_t v)
{
    return s.write(&v, 4);
}

ErrorChain* writeF64(COutputStream& s, double v)
{
    return s.write(&v, 8);
}

// Flags take 4 bytes in the record, and a value other than 0 reads as true.
ErrorChain* readFlag(CInputStream& s, bool& flag)
{
    uint32_t v = 0;
    DAX_TRY(s.read(&v, 4));
    flag = v != 0;
    return nullptr;
}

} // namespace

// The leading 1 is the version that loadRecord checks. The defaults come last because the loader
// needs the format fields before it can prepare their storage.
ErrorChain* CAudioParamInfo::save(COutputStream& s) const
{
    DAX_TRY(writeU32(s, 1));
    DAX_TRY(writeU32(s, isGlobal));
    DAX_TRY(writeU32(s, isStorable));
    DAX_TRY(writeU32(s, isPersistent));
    DAX_TRY(s.writeString(visualName));
    DAX_TRY(s.writeString(name));
    DAX_TRY(s.writeString(registryName));
    DAX_TRY(writeU32(s, uint32_t(elementSize)));
    DAX_TRY(writeU32(s, uint32_t(dataType)));
    DAX_TRY(writeU32(s, isSingleGroup));
    DAX_TRY(writeU32(s, isSingleElement));
    for (int32_t k = 0; k < elementSize; ++k) {
        // Lists shorter than the element size are filled up with empty names and 0.0, since the
        // loader expects exactly elementSize entries.
        DAX_TRY(s.writeString(k < converterNames.count() ? converterNames[k] : emptyString));
        DAX_TRY(writeF64(s, k < minValues.count ? minValues[k] : 0.0));
        DAX_TRY(writeF64(s, k < maxValues.count ? maxValues[k] : 0.0));
    }
    DAX_TRY(writeU32(s, uint32_t(stateNames.count())));
    for (int32_t k = 0; k < stateNames.count(); ++k) {
        DAX_TRY(s.writeString(stateNames[k]));
        DAX_TRY(s.writeString(k < stateShortNames.count() ? stateShortNames[k] : emptyString));
    }
    DAX_TRY(writeU32(s, uint32_t(switchValues.count)));
    for (int32_t k = 0; k < switchValues.count; ++k) {
        DAX_TRY(writeF64(s, switchValues[k]));
        DAX_TRY(s.writeString(k < switchNames.count() ? switchNames[k] : emptyString));
    }
    DAX_TRY(defaults.save(s, -1));
    return nullptr;
}

// Fills the info in place, so an error part of the way leaves it half loaded; load therefore calls
// it on a temporary.
ErrorChain* CAudioParamInfo::loadRecord(CInputStream& s)
{
    uint32_t version = 0;
    DAX_TRY(s.read(&version, 4));
    if (version != 1)
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                             strConstructFromInt64(version));
    DAX_TRY(readFlag(s, isGlobal));
    DAX_TRY(readFlag(s, isStorable));
    DAX_TRY(readFlag(s, isPersistent));
    DAX_TRY(s.readString(visualName));
    DAX_TRY(s.readString(name));
    DAX_TRY(s.readString(registryName));
    int32_t e = 0, d = 0;
    DAX_TRY(s.read(&e, 4));
    DAX_TRY(s.read(&d, 4));
    const bool itemData = d == kParamDataString || d == kParamDataRaw;
    // Checked before e and d are stored or used as a loop count. A stored size of 0xFFFFFFFF reads
    // as -1 and is refused, as is string or raw data with more than one component.
    if (e < 1 || e > CAudioParamStorage::kMaxElementSize || d < 0 || d > 2 || (itemData && e != 1))
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_load_FormatError Unsupported parameter format (element size "
                             "%1, data type %2).",
                             strConstructFromInt(e), strConstructFromInt(d));
    elementSize = e;
    dataType = d;
    DAX_TRY(readFlag(s, isSingleGroup));
    DAX_TRY(readFlag(s, isSingleElement));
    // Each element entry takes at least 20 bytes.
    DAX_TRY(s.checkIncomingSize(boundedByteCount(uint64_t(e) * 20u)));
    strListClear(converterNames);
    minValues.count = 0;
    maxValues.count = 0;
    for (int32_t k = 0; k < e; ++k) {
        CString& cname = strListAddNew(converterNames);
        DAX_TRY(s.readString(cname));
        double lo = 0, hi = 0;
        DAX_TRY(s.read(&lo, 8));
        DAX_TRY(s.read(&hi, 8));
        minValues.append(lo);
        maxValues.append(hi);
    }
    converters.count = 0;
    DAX_TRY(parseConverterNames());
    uint32_t n = 0;
    DAX_TRY(s.read(&n, 4));
    if (n > uint32_t(kMaxStates))
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_load_CountError Invalid %1 count %2.", "state",
                             strConstructFromInt64(n));
    // Two strings of at least 4 bytes each, so 10 states need 80 bytes.
    DAX_TRY(s.checkIncomingSize(boundedByteCount(uint64_t(n) * 8u)));
    strListClear(stateNames);
    strListClear(stateShortNames);
    for (uint32_t k = 0; k < n; ++k) {
        DAX_TRY(s.readString(strListAddNew(stateNames)));
        DAX_TRY(s.readString(strListAddNew(stateShortNames)));
    }
    DAX_TRY(s.read(&n, 4));
    if (n > uint32_t(kMaxSwitches))
        return DAX_NEW_ERROR("@daxstr_CAudioParamInfo_load_CountError Invalid %1 count %2.", "switch",
                             strConstructFromInt64(n));
    // An 8-byte value and a name of at least 4 bytes for each switch.
    DAX_TRY(s.checkIncomingSize(boundedByteCount(uint64_t(n) * 12u)));
    switchValues.count = 0;
    strListClear(switchNames);
    for (uint32_t k = 0; k < n; ++k) {
        double v = 0;
        DAX_TRY(s.read(&v, 8));
        switchValues.append(v);
        DAX_TRY(s.readString(strListAddNew(switchNames)));
    }
    // reset takes the format from this info, so it has to follow the fields read above.
    // captureDefaults comes after load so that it works on the groups just read.
    defaults.reset(*this);
    DAX_TRY(defaults.load(s));
    defaults.captureDefaults();
    return nullptr;
}

// When the record cannot be read, the temporary is deleted and this info keeps its earlier
// contents.
ErrorChain* CAudioParamInfo::load(CInputStream& stream)
{
    CAudioParamInfo* loaded = new CAudioParamInfo();
    if (ErrorChain* e = loaded->loadRecord(stream)) {
        delete loaded;
        return DAX_PASS_ERROR(e);
    }
    takeFrom(*loaded);
    delete loaded;
    return nullptr;
}

// Moves the lists and texts out of o, which is then fit only for deletion. The defaults go over in
// steps: first the format, then the groups, then the default values.
void CAudioParamInfo::takeFrom(CAudioParamInfo& o)
{
    elementSize = o.elementSize;
    dataType = o.dataType;
    isSingleGroup = o.isSingleGroup;
    isSingleElement = o.isSingleElement;
    isGlobal = o.isGlobal;
    isStorable = o.isStorable;
    isPersistent = o.isPersistent;
    visualName = std::move(o.visualName);
    name = std::move(o.name);
    registryName = std::move(o.registryName);
    converterNames = std::move(o.converterNames);
    converters = std::move(o.converters);
    maxValues = std::move(o.maxValues);
    minValues = std::move(o.minValues);
    stateNames = std::move(o.stateNames);
    stateShortNames = std::move(o.stateShortNames);
    switchValues = std::move(o.switchValues);
    switchNames = std::move(o.switchNames);
    defaults.resetLike(o.defaults);
    defaults.takeGroupsFrom(o.defaults);
    defaults.defaultValues = std::move(o.defaults.defaultValues);
}

// A failure deletes the info in slot even if it existed before the call, unlike load, which leaves
// its target as it was. Other pointers to that info must not be used afterwards. On success an
// existing object stays at its address.
ErrorChain* CAudioParamInfo::createAndLoad(CAudioParamInfo*& slot, CInputStream& stream)
{
    if (!slot)
        slot = new CAudioParamInfo();
    if (ErrorChain* e = slot->load(stream)) {
        delete slot;
        slot = nullptr;
        return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

} // namespace dax
