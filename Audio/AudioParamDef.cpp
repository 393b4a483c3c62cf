/*
 * Turns the attribute texts of a parameter definition into its embedded info record and stops at
 * the first one that cannot be used. The element size comes first, since it fixes how many
 * converters and range values are needed. Converters are resolved before the range texts they
 * convert, and the defaults are parsed last, against the info filled in so far. Errors from these
 * steps leave readInfo without the definition's name, which init adds.
 */
#include "Audio/AudioParamDef.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"

namespace dax {

ErrorChain* CAudioParamDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = readInfo())
        return createError(e, __FILE__, __LINE__, getFullName(), emptyString);
    return nullptr;
}

ErrorChain* CAudioParamDef::readInfo()
{
    info.elementSize = getAttrInt("element-size");
    if (info.elementSize < 1)
        return DAX_NEW_ERROR("@daxstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                             getAttrString("element-size"));
    if (info.elementSize > CAudioParamStorage::kMaxElementSize)
        return DAX_NEW_ERROR("@daxstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                             getAttrString("element-size"));
    const CString& type = getAttrString("data-type");
    info.dataType = type == "string" ? kParamDataString : type == "raw" ? kParamDataRaw : kParamDataFloat;
    if (info.dataType != kParamDataFloat && info.elementSize >= 2)
        return DAX_NEW_ERROR("@daxstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
                             "specified.",
                             strConstructFromInt(info.elementSize));
    info.isSingleGroup = getAttrBool("is-single-group");
    info.isSingleElement = getAttrBool("is-single-element");
    info.isPersistent = getAttrBool("is-persistent");
    // A persistent parameter is not storable, whatever its attribute says. Either property makes
    // the parameter global, so is-global is read only when both are false.
    info.isStorable = info.isPersistent ? false : getAttrBool("is-storable");
    info.isGlobal = (info.isPersistent || info.isStorable) ? true : getAttrBool("is-global");
    info.visualName = getAttrString("visual-name");
    info.name = getFullName();
    info.registryName = getAttrString("param-registry");

    strListClear(info.converterNames);
    strListAdd(info.converterNames, getAttrString("converter"));
    // The first attribute carries no number, so an element size of 3 reads converter, converter2
    // and converter3. The position in the list is the component's index.
    for (int32_t k = 2; k <= info.elementSize; ++k) {
        const CString attr = CString("converter") + strConstructFromInt(k);
        strListAdd(info.converterNames, getAttrString(attr.c_str()));
    }
    DAX_TRY(info.parseConverterNames());
    DAX_TRY(info.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")));
    DAX_TRY(info.parseStateNames(this, getAttrString("state-names")));
    parseSwitches();
    DAX_TRY(info.defaults.parseDefValues(getAttrString("def-values"), info));
    if (info.defaults.groupCount == 0)
        return DAX_NEW_ERROR("@daxstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

// Switches are optional, and one item that is not a number drops them all without an error.
// Missing names are filled up with empty ones: values "0,1" with the single name "Off" give two
// names, the second empty.
void CAudioParamDef::parseSwitches()
{
    info.switchValues.count = 0;
    strListClear(info.switchNames);
    const CString& text = getAttrString("switch-values");
    if (text.isEmpty())
        return;
    CStringList parts;
    strSplit(text, parts, U',', true, true);
    for (int32_t k = 0; k < parts.count(); ++k) {
        bool ok = false;
        const double v = strToDouble(parts[k], &ok);
        if (!ok) {
            info.switchValues.count = 0;
            return;
        }
        info.switchValues.append(v);
    }
    if (info.switchValues.count == 0)
        return;
    strSplit(getAttrString("switch-names"), info.switchNames, U',', true, true);
    while (info.switchNames.count() < info.switchValues.count)
        strListAddNew(info.switchNames);
}

} // namespace dax
