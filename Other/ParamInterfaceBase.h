#pragma once
// CParamInterfaceBase: the audio-side end of one instance's command channel.
// It owns the instance's undo history (it is the undo object the registries
// record into), runs the commands that editor clients send (listen to,
// change and reset parameters inside undo entries, walk the history, drive
// the parameter registries) and sends the updates back through its base
// connector. The instance's object is its subclass CAudioInterfaceBase.
//
// Threads: commands run on the sending client's thread (the editor's main
// thread) under the base connector's message mutex and this object's message
// mutex, so they never overlap. Handlers take the undo mutex only around the
// look-ups in their maps, never while they write parameters or reach
// registries (which take it inside their own lock). Listener
// notifications run on whatever thread changed the parameter, registry or
// history (the host's audio thread included); they only build a message and
// queue it through the base connector.
//
// Ownership: the open undo entries and both listener maps belong to the base.
#include "Audio/AudioParam.h"
#include "Audio/AudioParamUndo.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Memory/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dax {

class CAudioParamCollector;
class CAudioParamRegistry;
class CParamInterfaceBaseConnector;
class CParamInterfaceMessage;
struct ParamInterfaceRereads;

class CParamInterfaceBase : public CAudioParamUndo {
public:
    // Watches one parameter for one client listener.
    class CParamListener : public CUpdateListener {
    public:
        CParamListener(CParamInterfaceBase* owner, CAudioParam* param, uint32_t id)
            : owner(owner), param(param), listenerId(id)
        {
        }
        ~CParamListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;

        CParamInterfaceBase* owner;
        CAudioParam* param;
        uint32_t listenerId;
    };

    // Watches one registry for one client listener; registry is null when
    // the name found none.
    class CRegistryListener : public CUpdateListener {
    public:
        CRegistryListener(CParamInterfaceBase* owner, CAudioParamRegistry* registry, uint32_t id)
            : owner(owner), registry(registry), listenerId(id)
        {
        }
        ~CRegistryListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;

        CParamInterfaceBase* owner;
        CAudioParamRegistry* registry;
        uint32_t listenerId;
    };

    using ParamListenerMap = CRBTree<uint32_t, CParamListener*>;
    using RegistryListenerMap = CRBTree<uint32_t, CRegistryListener*>;

    CParamInterfaceBase() = default;
    ~CParamInterfaceBase() override;

    // Reads "undo-count-max", finds "base-connector" and "param-collector"
    // (both required) and attaches to the base connector.
    ErrorChain* init() override;
    // Detaches every listener (the maps keep them) and leaves the connector.
    void uninit() override;
    // Every client gets the new history.
    void onHistoryChanged() override;

    // A user starts and ends changing one element of a parameter inside an
    // undo entry; nothing here.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element);
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element);

    // The command handlers; each reads its fields from messageReader.
    virtual ErrorChain* onCreateUndoData();
    virtual ErrorChain* onRemoveUndoData();
    virtual ErrorChain* onSubmitUndoData();
    virtual ErrorChain* onRequestUndoHistory();
    virtual ErrorChain* onSetUndoHistoryPos();
    virtual ErrorChain* onListenParam();
    virtual ErrorChain* onUnlistenParam();
    virtual ErrorChain* onChangeParam();
    virtual ErrorChain* onResetParam();
    virtual ErrorChain* onListenRegistry();
    virtual ErrorChain* onUnlistenRegistry();
    virtual ErrorChain* onSetCurrentProgram();
    virtual ErrorChain* onRenamePreset();
    virtual ErrorChain* onActivateFactoryPreset();
    virtual ErrorChain* onActivatePreset();
    virtual ErrorChain* onRequestPreset();
    virtual ErrorChain* onRequestBank();
    virtual ErrorChain* onSetDefaultPreset();
    virtual ErrorChain* onActivateDefaultPreset();
    virtual ErrorChain* onExchangeShadowPreset();
    virtual ErrorChain* onUpdateShadowPreset();

    static void initClassInfo(CClassInfo& info);

    // The registry of a registry listener id: "No param registry object" for
    // an unknown id, "Param registry object ... is NULL." for a listener
    // whose name found none.
    ErrorChain* getRegistry(uint32_t registryListenerId, CAudioParamRegistry*& out);
    // Reads a registry listener id from the message and resolves it; the
    // second form then reads the command's one number (an index, a group).
    ErrorChain* readRegistry(CAudioParamRegistry*& out);
    ErrorChain* readRegistry(CAudioParamRegistry*& out, uint32_t& number);

    // Senders of the update messages (client id -1: every client).
    void sendUndoHistory(int32_t clientId);
    void sendParamInfo(uint32_t listenerId, const CAudioParamInfo* info, const CAudioParamUpdate* update);
    void sendParamUpdate(uint32_t listenerId, const CAudioParamUpdate& update);
    // listKind 0: the session bank, 1: the factory bank (only sent for the
    // master registry or an enumerated one).
    void sendRegistryUpdate(uint32_t registryListenerId, int32_t listKind);
    // Finishes a message and hands it to the base connector.
    void sendMessage(int32_t clientId, CParamInterfaceMessage& message);
    // What a listener is told of its parameter's state: with withInfo the
    // description with the defaults first, then every group whole. The
    // caller holds the parameter's lock.
    void sendParamState(uint32_t listenerId, const CAudioParam& param, bool withInfo);
    // The parameters whose value changes the client missed, sent again;
    // under the message mutex, as a command.
    void sendRereads(int32_t clientId, const ParamInterfaceRereads& owed);

    // Runs endParamEdit for every element the entry touched.
    void endUndoDataEdits(CAudioParamUndoData* entry);

    // Read by senders on any thread; cleared at uninit.
    std::atomic<CParamInterfaceBaseConnector*> baseConnector {nullptr};
    UndoDataMap undoData;
    // Numbers every "update-sample-rate" (CAudioInterfaceBase).
    uint32_t sampleRateSequence = 0;
    std::recursive_mutex messageMutex;
    CMemoryReader messageReader {nullptr, 0};
    ParamListenerMap paramListeners;
    RegistryListenerMap registryListeners;

private:
    // The open entry of an id, else null; takeEntry also removes it.
    CAudioParamUndoData* openEntry(uint32_t undoDataId);
    CAudioParamUndoData* takeEntry(uint32_t undoDataId);
    // The parameter of a listener id, else null.
    CAudioParam* listenedParam(uint32_t listenerId);
};

} // namespace dax
