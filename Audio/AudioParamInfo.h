#pragma once
// CAudioParamInfo: the read-only description of one parameter (shape, flags,
// names, one converter per element with its range, state names, special
// values and the default values), and its stored record.
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAudioParamConverter;
struct ByteBuffer;
class CObject;
class CInputStream;
class COutputStream;

class CAudioParamInfo {
public:
    // Bounds of what an info record may declare: element sizes as the
    // storage takes them, and lists no definition comes near.
    static constexpr int32_t kMaxStates = 65536;
    static constexpr int32_t kMaxSwitches = 65536;
    // The range of string and raw values (ids).
    static constexpr double kIdRangeMax = 8388608.0;

    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

    static void* operator new(size_t n);
    static void operator delete(void* p);

    ErrorChain* parseConverterNames();
    ErrorChain* parseMinMaxValues(const CString& minText, const CString& maxText);
    ErrorChain* parseStateNames(CObject* definition, const CString& text);
    // State names from a bank-list record (an application-data item named
    // by text): one state per preset of the first bank.
    ErrorChain* parseStoredStateNames(const ByteBuffer& bytes, const CString& text);
    bool getSwitchValue(const CString& text, double& value) const;
    bool getSwitchName(double value, CString& name) const;

    ErrorChain* save(COutputStream& stream) const;
    // Reads an info record. The record is read whole into a fresh info and
    // taken over only when it is sound, so a bad record leaves this info as
    // it was.
    ErrorChain* load(CInputStream& stream);
    // Creates the info in slot when empty, then loads it; on an error the
    // info is destroyed and the slot left empty.
    static ErrorChain* createAndLoad(CAudioParamInfo*& slot, CInputStream& stream);

    // Same name and value format: a rebind to it changes nothing.
    bool isSameAs(const CAudioParamInfo& other) const;
    // Moves every field of other into this info.
    void takeFrom(CAudioParamInfo& other);

    int32_t elementSize = 0;
    int32_t dataType = 0;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    CString visualName;
    CString name;
    CString registryName;
    CStringList converterNames;
    CInlineArray<CAudioParamConverter*> converters;
    CInlineArray<double> maxValues;
    CInlineArray<double> minValues;
    CStringList stateNames;
    CStringList stateShortNames;
    CInlineArray<double> switchValues;
    CStringList switchNames;
    CAudioParamStorage defaults;

private:
    ErrorChain* loadRecord(CInputStream& stream);
};

} // namespace dax
