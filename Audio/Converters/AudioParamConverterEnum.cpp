/*
 * Converts enumerated parameters between state names and integer values. Names come from two
 * sources, the converter's own attribute lists and the lists in the parameter info, and the
 * converter's own are tried first. A name's list index plus the range minimum is its value, so
 * parsing adds that minimum and formatting subtracts it. Long and short names are matched by
 * index, which setStateNames must preserve.
 */
#include "Audio/Converters/AudioParamConverterEnum.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Objects/AttrValue.h"
#include "Core/Text/NumberText.h"

#include <cstdint>

namespace dax {

void CAudioParamConverterEnum::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "is-boolean", DAX_ATTR_THUNK(CAudioParamConverterEnum, setIsBoolean));
    classInfoSetAttr(info, "state-names", DAX_ATTR_THUNK(CAudioParamConverterEnum, setStateNames));
}

ErrorChain* CAudioParamConverterEnum::setIsBoolean(CAttrValue& value)
{
    isBoolean = value.getBool();
    return nullptr;
}

ErrorChain* CAudioParamConverterEnum::setStateNames(CAttrValue& value)
{
    strSplit(value.getText(), stateNames, U';', true, true);
    // Short names are rebuilt from scratch, so setting the attribute again cannot leave old
    // entries that shift the indexes.
    strListClear(stateShortNames);
    for (int32_t k = 0; k < stateNames.count(); ++k) {
        CStringList parts;
        strSplit(stateNames[k], parts, U'|', true, true);
        if (parts.count() >= 2) {
            CString longName = parts[0];
            // "Low-shelf|LS" gives the name "Low-shelf" and the short name "LS". Both branches add
            // exactly one short name per state, which keeps the two lists aligned.
            strListAdd(stateShortNames, strConstructSubstring(parts[1], 0, 7));
            stateNames[k] = longName;
        } else {
            // One non-empty part ("Lo-shelf|") is the name, without its separator.
            if (parts.count() == 1)
                stateNames[k] = CString(parts[0]);
            // Without a second part the short name is cut from the long one: "Highpass" becomes
            // "Highpas".
            strListAdd(stateShortNames, strConstructSubstring(stateNames[k], 0, 7));
        }
    }
    return nullptr;
}

namespace {

// The key must already be in lower case, since only the list entries are lowered here. The first
// match wins among duplicates, and -1 means none.
int32_t findLower(const CStringList& names, const CString& key, int32_t prefix)
{
    for (int32_t k = 0; k < names.count(); ++k) {
        const CString name = strToLower(names[k]);
        if (prefix > 0 ? strConstructSubstring(name, 0, prefix) == key : name == key)
            return k;
    }
    return -1;
}

} // namespace

bool CAudioParamConverterEnum::parseNames(const CAudioParamInfo& info, const CString& text, int32_t base,
                                          int32_t& out) const
{
    const CString key = strToLower(strConstructTrimmed(text));
    if (isBoolean) {
        if (key == "false" || key == "0") {
            out = 0;
            return true;
        }
        if (key == "true" || key == "1") {
            out = 1;
            return true;
        }
    }
    // Long names are tried before short ones, and in both rounds the converter's own list comes
    // before the parameter info's.
    int32_t k = findLower(stateNames, key, 0);
    if (k < 0)
        k = findLower(info.stateNames, key, 0);
    const CString key7 = strConstructSubstring(key, 0, 7);
    // Short names are at most 7 characters: compare them whole with key7.
    if (k < 0)
        k = findLower(stateShortNames, key7, 0);
    if (k < 0)
        k = findLower(info.stateShortNames, key7, 0);
    if (k < 0)
        return false;
    // A range that starts near the top of 32 bits must not wrap.
    const int64_t v = int64_t(base) + int64_t(k);
    out = v > INT32_MAX ? INT32_MAX : int32_t(v);
    return true;
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                             bool* ok) const
{
    const int32_t b = paramValueToId(minOf(info, i));
    bool good = false;
    // A number is taken as the value itself, not as an index: with a minimum of 10, "12" and the
    // name at index 2 both give 12. Names are looked up only when this parse fails, so a state
    // name that parses as a number is never reached.
    int32_t v = strToInt(text, b, &good);
    if (!good) {
        good = parseNames(info, text, b, v);
        if (!good)
            v = b;
    }
    if (ok)
        *ok = good;
    return clampToRange(info, i, double(v));
}

double CAudioParamConverterEnum::textToValueUnclamped(const CAudioParamInfo& info, int32_t, const CString& text,
                                                      bool* ok) const
{
    bool good = false;
    int32_t v = strToInt(text, 0, &good);
    if (!good) {
        // Base 0 makes a name yield its bare index, because this variant ignores the range.
        good = parseNames(info, text, 0, v);
        if (!good)
            v = 0;
    }
    if (ok)
        *ok = good;
    return double(v);
}

CString CAudioParamConverterEnum::valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData*,
                                              int32_t mode, double value) const
{
    const int64_t k = paramValueToId(value);
    const int32_t nb = stateNames.count(), nc = info.stateNames.count();
    if (nb == 0 && nc == 0)
        return strConstructFromInt64(k);
    // Turns the value back into a list index: 12 with a minimum of 10 gives 2. The 64-bit
    // subtraction cannot wrap for ranges at the 32-bit limits.
    const int64_t idx = k - paramValueToId(minOf(info, i));
    const char* reserve = mode == kParamTextCompact ? "Rsv" : "Reserve";
    auto pick = [mode](const CStringList& longNames, const CStringList& shortNames, int32_t at) -> CString {
        // The short list may hold fewer entries than the long one, so a missing entry becomes
        // empty text instead of an out-of-range read.
        const CString& shortName = at < shortNames.count() ? shortNames[at] : emptyString;
        if (mode == kParamTextShort)
            return shortName;
        if (mode == kParamTextCompact)
            return strConstructSubstring(shortName, 0, 3);
        return longNames[at];
    };
    if (idx < 0)
        return CString(reserve);
    if (idx < nb)
        return pick(stateNames, stateShortNames, int32_t(idx));
    // The parameter info's names only fill indexes past the converter's own list: with 2 own names
    // and 5 here, index 3 is taken from this list. Anything beyond both lists shows the reserve
    // text.
    if (idx < nc)
        return pick(info.stateNames, info.stateShortNames, int32_t(idx));
    return CString(reserve);
}

} // namespace dax
