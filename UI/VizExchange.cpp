/*
 * Keeps the export-slot names that the audio side announces and answers queries about them. init
 * hooks the exchange to the client and asks for the list; the reply is decoded by
 * processExportSlotNames and stored by setExportSlotNames, which raises the event. Texts are
 * stored whole and split only when a slot is queried.
 */
#include "UI/VizExchange.h"

#include "Core/NumberText.h"
#include "Core/StringUtils.h"
#include "Other/ParamInterfaceMessage.h"

namespace dax {

ErrorChain* CVizExchange::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    interfaceClient.required = true;
    isActive = true;
    if (CAudioInterfaceClient* client = interfaceClient.getChecked()) {
        // The processor is set before the request, so the reply has an exchange to go to.
        client->setVizProcessor(this);
        client->requestExportSlotNames();
    }
    return nullptr;
}

void CVizExchange::uninit()
{
    // Only its own registration is removed: a client that has since been given another processor
    // keeps it.
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        if (client->vizProcessor == this)
            client->setVizProcessor(nullptr);
    CObject::uninit();
}

ErrorChain* CVizExchange::processVizData(CInputStream&)
{
    return nullptr;
}

ErrorChain* CVizExchange::processExportSlotNames(CInputStream& reader)
{
    uint32_t count = 0;
    if (ErrorChain* e = readMessageU32(reader, count))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CIntStringMap names;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = 0;
        CString name;
        if (ErrorChain* e = readMessageU32(reader, slot))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = readMessageString(reader, name))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // A slot listed twice keeps its last text.
        names.findOrInsert(int32_t(slot))->value = name;
    }
    if (ErrorChain* e = setExportSlotNames(names))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CVizExchange::setExportSlotNames(const CIntStringMap& names)
{
    // The map is replaced before the event, so a listener that queries a name sees the new list.
    exportSlotNames = names;
    if (ErrorChain* e = notifyListeners("export-slot-names-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CString CVizExchange::getExportSlotText(int32_t slot) const
{
    auto* node = exportSlotNames.find(slot);
    return node ? node->value : CString();
}

void CVizExchange::getExportSlotName(int32_t slot, CString& name, int32_t* opt1, int32_t* opt2) const
{
    name = getExportSlotText(slot);
    if (opt1)
        *opt1 = -1;
    if (opt2)
        *opt2 = -1;
    CStringList parts;
    strSplit(name, parts, U'`', true, true);
    if (parts.count() < 2)
        return;
    name = parts[0];
    for (int32_t i = 1; i < parts.count(); ++i) {
        const CString& part = parts[i];
        CString tail;
        // 5 is the length of both "opt1=" and "opt2=": "Kick`opt1=3" gives the name "Kick" and the
        // tail "3".
        strAppendSubstring(tail, part, 5, -1);
        if (opt1 && strStartsWith(part, "opt1="))
            *opt1 = strToInt(tail, -1);
        else if (opt2 && strStartsWith(part, "opt2="))
            *opt2 = strToInt(tail, -1);
    }
}

} // namespace dax
