#pragma once
// CParamInterfaceClient: the editor-side end of the command channel. Editor
// objects call it to listen to parameters and registries, change and reset
// parameters inside undo entries, walk the undo history and manage presets;
// each call becomes one message to the instance's base, sent through the
// client connector. The updates that come back are handed to the listener
// that asked for them. The editor's object is its subclass
// CAudioInterfaceClient.
//
// Threads: everything runs on the editor's main thread; the connector holds
// the message mutex while it delivers.
//
// Ownership: the listeners belong to the editor objects that registered
// them; the client keeps only their names and pointers, and they must
// unlisten before they go.
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/CheckedObject.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAudioPreset;
class CAudioPresetBank;
class CInputStream;
class CParamInterfaceClientConnector;
class CParamInterfaceMessage;

// An editor object that follows one parameter.
class CParamInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceParamListener() = default;
    // Reads the info part of "update-param-info" itself: a u32 flag and,
    // when it is not 0, the parameter's info record.
    virtual ErrorChain* onParamInfo(CInputStream& reader) = 0;
    virtual void onParamUpdate(const CAudioParamUpdate& update) = 0;
};

// An editor object that follows one parameter registry.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceRegistryListener() = default;
    // Runs right after "listen-registry" was sent; the id is known then.
    virtual void onRegistryListening() = 0;
    virtual void onRegistryUpdate(
        bool factoryList, const CString& registryId, const CStringList& names, int32_t currentIndex);
    virtual ErrorChain* onPresetData(uint32_t requestId, CAudioPreset& preset);
    virtual ErrorChain* onBankData(uint32_t requestId, CAudioPresetBank& bank);
};

class CParamInterfaceClient : public CObject {
public:
    struct ParamListenerEntry {
        CString name;
        CParamInterfaceParamListener* listener = nullptr;
    };
    struct RegistryListenerEntry {
        CString name;
        CParamInterfaceRegistryListener* listener = nullptr;
    };
    using ParamListenerMap = CRBTree<uint32_t, ParamListenerEntry>;
    using RegistryListenerMap = CRBTree<uint32_t, RegistryListenerEntry>;

    CParamInterfaceClient() = default;
    ~CParamInterfaceClient() override;

    // Finds "client-connector" (required), attaches to it, takes the client
    // id and asks for the undo history.
    ErrorChain* init() override;
    // Tells the base to drop every listener still held, then detaches.
    void uninit() override;

    // Handlers of the base's update messages.
    virtual ErrorChain* onUpdateUndoHistory();
    virtual ErrorChain* onUpdateParamInfo();
    virtual ErrorChain* onUpdateParam();
    virtual ErrorChain* onUpdateRegistry();
    virtual ErrorChain* onRegistryData();

    static void initClassInfo(CClassInfo& info);

    // ---- senders; an id of 0 means the call was refused and sent nothing
    // (ids used up, or no connector) ----
    uint32_t listenParam(const CString& paramName, CParamInterfaceParamListener* listener);
    void unlistenParam(uint32_t listenerId);
    void changeParam(uint32_t listenerId, const CAudioParamUpdate& update, uint32_t undoDataId);
    void resetParam(uint32_t listenerId, int32_t group, int32_t element, uint32_t undoDataId, bool useFirstElement);
    uint32_t createUndoData(const CString& title, bool merge, int32_t mergeKey);
    void removeUndoData(uint32_t undoDataId);
    void submitUndoData(uint32_t undoDataId, const CString& title);
    void setUndoHistoryPos(int32_t position);
    void requestUndoHistory();
    // Writes the id to outId before the message is sent and before the
    // listener's onRegistryListening runs.
    void listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener, uint32_t& outId);
    void unlistenRegistry(uint32_t registryListenerId);
    void setCurrentProgram(uint32_t registryListenerId, int32_t programIndex);
    void renamePreset(uint32_t registryListenerId, int32_t presetIndex, const CString& name);
    void activateFactoryPreset(uint32_t registryListenerId, int32_t presetIndex);
    // True when the base took the preset without error.
    bool activatePreset(uint32_t registryListenerId, const CAudioPreset& preset, int32_t group);
    void requestPreset(
        uint32_t registryListenerId, uint32_t requestId, bool fromFactory, int32_t presetIndex, int32_t group);
    void requestBank(uint32_t registryListenerId, uint32_t requestId, bool fromFactory);
    void setDefaultPreset(uint32_t registryListenerId, const CAudioPreset& preset);
    void activateDefaultPreset(uint32_t registryListenerId);
    void exchangeShadowPreset(uint32_t registryListenerId);
    void updateShadowPreset(uint32_t registryListenerId);

    // Finishes a message and hands it to the connector; false when it was
    // refused, could not be sent or failed at the base.
    bool sendMessage(CParamInterfaceMessage& message);

    int32_t clientId = -1;
    CParamInterfaceClientConnector* connector = nullptr;
    CStringList undoTitles;
    uint32_t undoPosition = 0;
    std::recursive_mutex messageMutex;
    CMemoryReader messageReader {nullptr, 0};
    // Numbers of "update-sample-rate" (CAudioInterfaceClient).
    uint32_t lastSampleRateSequence = 0;
    uint32_t undoDataCounter = 0;
    uint32_t paramListenerCounter = 0;
    ParamListenerMap paramListeners;
    uint32_t registryListenerCounter = 0;
    RegistryListenerMap registryListeners;

protected:
    // A list count read from a message: refused when the bytes left cannot
    // hold that many entries of at least minBytes each.
    ErrorChain* readListCount(uint32_t& count, uint32_t minBytes);
    // Reads count strings into list.
    ErrorChain* readStrings(uint32_t count, CStringList& list);
};

} // namespace dax
