/*
 * Shows the name of the current session preset in a readout, steps to its neighbours and renames
 * it from edited text. The registry drives the display: onRegistryUpdate stores names and index
 * and writes the title, while the step events only send a command and leave currentIndex as it is
 * until an update arrives. All commands need the listener id obtained in initChilds.
 */
#include "UI/Presets/InstancePresetSelector.h"

#include "Audio/AudioInterfaceClient.h"
#include "UI/Controls/Values/ReadOut.h"
#include "Core/Text/StringUtils.h"
#include "UI/Presets/PresetStore.h"

namespace dax {

void CInstancePresetSelector::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEvent(info, "next-preset", DAX_EVENT_THUNK(CInstancePresetSelector, onNextPreset));
    classInfoSetEvent(info, "prev-preset", DAX_EVENT_THUNK(CInstancePresetSelector, onPrevPreset));
    classInfoSetEvent(info, "text-changed", DAX_EVENT_THUNK(CInstancePresetSelector, onTextChanged));
}

ErrorChain* CInstancePresetSelector::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    interfaceClient.required = true;
    presetNameReadout.init(this, emptyString, emptyString, nullptr, CString("preset-name-readout"));
    presetNameReadout.required = true;
    // The readout's event is received under the same name, which initClassInfo maps to
    // onTextChanged.
    presetNameReadout.listen(CString("text-changed"), CString("text-changed"));
    return nullptr;
}

ErrorChain* CInstancePresetSelector::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& registry = getAttrString("param-registry");
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.getChecked())
            client->listenRegistry(registry, this, registryListenerId);
    return nullptr;
}

void CInstancePresetSelector::uninit()
{
    // Nothing to undo when no registry was followed; otherwise listening ends before the base
    // class is torn down.
    if (registryListenerId != 0)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(registryListenerId);
    CView::uninit();
}

void CInstancePresetSelector::onRegistryUpdate(bool factoryList, const CString& id, const CStringList& names,
                                               int32_t index)
{
    // Factory names are not shown here; storing them would replace the session names that
    // currentIndex counts in.
    if (factoryList)
        return;
    registryId = id;
    strListCopy(presetNames, names);
    currentIndex = index;
    logAndFree(updatePresetName());
}

ErrorChain* CInstancePresetSelector::updatePresetName()
{
    CReadOut* readout = presetNameReadout.getChecked();
    if (!readout)
        return nullptr;
    // An index outside the names, such as -1, clears the title instead of reading past the list.
    const bool has = currentIndex >= 0 && currentIndex < presetNames.count();
    const CString name = has ? presetDisplayName(presetNames[currentIndex]) : CString();
    if (ErrorChain* e = readout->setAttribute(CString("title"), name, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CInstancePresetSelector::stepPreset(int32_t step)
{
    const int32_t n = presetNames.count();
    if (registryListenerId == 0 || n == 0)
        return;
    // Wraps at both ends. With 8 presets, next from 7 gives 8 and becomes 0, and previous from 0
    // gives -1 and becomes 7. From an index of -1, next gives 0 and previous gives -2, which also
    // becomes 7.
    int32_t target = currentIndex + step;
    if (target < 0)
        target = n - 1;
    else if (target >= n)
        target = 0;
    if (CAudioInterfaceClient* client = interfaceClient.getChecked())
        client->setCurrentProgram(registryListenerId, target);
}

ErrorChain* CInstancePresetSelector::onNextPreset()
{
    stepPreset(1);
    return nullptr;
}

ErrorChain* CInstancePresetSelector::onPrevPreset()
{
    stepPreset(-1);
    return nullptr;
}

ErrorChain* CInstancePresetSelector::onTextChanged()
{
    CReadOut* readout = presetNameReadout.getChecked();
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Without a followed registry or a current preset there is nothing the text could rename, so
    // the edit is ignored without an error.
    if (!readout || !client || registryListenerId == 0 || currentIndex < 0)
        return nullptr;
    client->renamePreset(registryListenerId, currentIndex, readout->getAttrString("title"));
    return nullptr;
}

} // namespace dax
