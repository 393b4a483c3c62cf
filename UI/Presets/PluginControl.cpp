/*
 * Sends A/B, copy and reset commands to one followed parameter registry, and supplies that
 * registry with a default preset read from local application data. init reads the preset before it
 * asks to follow the registry, so onRegistryListening already has something to hand over. While
 * registryListenerId is 0, followingClient gives null and the commands quietly do nothing. A save
 * of the stored item arrives as "default-preset-update", which reads the item again and sends it
 * through the same onRegistryListening path.
 */
#include "UI/Presets/PluginControl.h"

#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioPreset.h"
#include "Core/App/AppData.h"
#include "Core/Streams/MemoryReader.h"

namespace dax {

CPluginControl::CPluginControl() : defaultPresetListener(nullptr, "default-preset-update") {}

CPluginControl::~CPluginControl()
{
    delete defaultPreset;
}

void CPluginControl::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "on-ab", DAX_EVENT_THUNK(CPluginControl, onAB));
    classInfoSetEvent(info, "on-copy", DAX_EVENT_THUNK(CPluginControl, onCopy));
    classInfoSetEvent(info, "on-reset", DAX_EVENT_THUNK(CPluginControl, onReset));
    classInfoSetEvent(info, "default-preset-update", DAX_EVENT_THUNK(CPluginControl, onDefaultPresetUpdate));
}

ErrorChain* CPluginControl::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    interfaceClient.required = true;
    delete defaultPreset;
    defaultPreset = new CAudioPreset();
    // The new preset is only a blank. The flag stays false until an item has been read, which
    // keeps the blank from reaching the registry.
    hasDefaultPreset = false;
    loadDefaultPreset();
    const CString& registry = getAttrString("param-registry");
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.getChecked())
            client->listenRegistry(registry, this, registryListenerId);
    return nullptr;
}

ErrorChain* CPluginControl::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    defaultPresetListener.owner = this;
    defaultPresetListener.setNotifier(&appDataLocal(), &kDefaultPresetItem);
    return nullptr;
}

void CPluginControl::uninit()
{
    // The item listener is detached first; the id is cleared only after unlistenRegistry has used
    // it.
    defaultPresetListener.setNotifier(nullptr, nullptr);
    if (registryListenerId != 0)
        if (CAudioInterfaceClient* client = interfaceClient.getChecked())
            client->unlistenRegistry(registryListenerId);
    registryListenerId = 0;
    CObject::uninit();
}

CParamInterfaceClient* CPluginControl::followingClient()
{
    return registryListenerId != 0 ? interfaceClient.getChecked() : nullptr;
}

void CPluginControl::onRegistryListening()
{
    if (!hasDefaultPreset || !defaultPreset)
        return;
    // onDefaultPresetUpdate also calls this method, possibly while no registry is followed, hence
    // the check.
    if (CParamInterfaceClient* client = followingClient())
        client->setDefaultPreset(registryListenerId, *defaultPreset);
}

ErrorChain* CPluginControl::onAB()
{
    if (CParamInterfaceClient* client = followingClient())
        client->exchangeShadowPreset(registryListenerId);
    return nullptr;
}

ErrorChain* CPluginControl::onCopy()
{
    if (CParamInterfaceClient* client = followingClient())
        client->updateShadowPreset(registryListenerId);
    return nullptr;
}

ErrorChain* CPluginControl::onReset()
{
    if (CParamInterfaceClient* client = followingClient())
        client->activateDefaultPreset(registryListenerId);
    return nullptr;
}

ErrorChain* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    // If the item could not be read, this sends the earlier preset again, provided there was one.
    onRegistryListening();
    return nullptr;
}

void CPluginControl::loadDefaultPreset()
{
    ByteBuffer bytes;
    appDataLocal().loadItem(kDefaultPresetItem, bytes, kPresetRecordId, false);
    if (bytes.size == 0)
        return;
    // Loading into a separate object leaves defaultPreset untouched when the record fails part
    // way; ownership moves over only after success.
    auto* loaded = new CAudioPreset();
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    if (ErrorChain* e = loaded->load(reader)) {
        // A damaged item keeps the preset read before; nothing to show.
        freeErrorChain(e);
        delete loaded;
        return;
    }
    delete defaultPreset;
    defaultPreset = loaded;
    hasDefaultPreset = true;
}

} // namespace dax
