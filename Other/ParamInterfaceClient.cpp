/*
 * Turns an editor's calls into named command messages for the base and turns the base's update
 * messages into listener callbacks. Commands are built field by field and leave through
 * sendMessage, which needs the connector found by init. Parameter and registry listeners are known
 * to both ends by an id made here; it keys the local maps and leads each update meant for a
 * listener. Messages carry no field names that the handlers check, so the order and width of
 * fields must match on both ends. State such as the undo titles changes when an update arrives,
 * not when a command is sent.
 */
#include "Other/ParamInterfaceClient.h"

#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Other/ParamInterfaceConnector.h"
#include "Other/ParamInterfaceMessage.h"

namespace dax {

// ---------------------------------------------------------------- registry listener defaults

void CParamInterfaceRegistryListener::onRegistryUpdate(bool, const CString&, const CStringList&, int32_t) { }

// This default drops the preset. Null counts as success, so onRegistryData ends without an error.
ErrorChain* CParamInterfaceRegistryListener::onPresetData(uint32_t, CAudioPreset&)
{
    return nullptr;
}

ErrorChain* CParamInterfaceRegistryListener::onBankData(uint32_t, CAudioPresetBank&)
{
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

CParamInterfaceClient::~CParamInterfaceClient() = default;

// Binds each incoming message name to its handler. The strings must equal the names the sending
// end uses, since a handler is reached by name.
void CParamInterfaceClient::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "update-undo-history", DAX_EVENT_THUNK(CParamInterfaceClient, onUpdateUndoHistory));
    classInfoSetEvent(info, "update-param-info", DAX_EVENT_THUNK(CParamInterfaceClient, onUpdateParamInfo));
    classInfoSetEvent(info, "update-param", DAX_EVENT_THUNK(CParamInterfaceClient, onUpdateParam));
    classInfoSetEvent(info, "update-registry", DAX_EVENT_THUNK(CParamInterfaceClient, onUpdateRegistry));
    classInfoSetEvent(info, "registry-data", DAX_EVENT_THUNK(CParamInterfaceClient, onRegistryData));
}

ErrorChain* CParamInterfaceClient::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CParamInterfaceClientConnector* found = nullptr;
    if (ErrorChain* e = findObjectByAttr(found, "client-connector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    connector = found;
    clientId = found->attachClient(this);
    // Needs both assignments above: without connector sendMessage gives up, and the request
    // carries clientId. The history arrives later through onUpdateUndoHistory.
    requestUndoHistory();
    return nullptr;
}

// Tells the base to drop the listeners first and detaches after that, because the unlisten
// messages still travel through the connector. The map entries are only walked here, not removed,
// so stepping to the next node stays valid.
void CParamInterfaceClient::uninit()
{
    for (ParamListenerMap::Node* n = paramListeners.first(); n; n = ParamListenerMap::next(n)) {
        CParamInterfaceMessage m("unlisten-param");
        m.putU32(n->key);
        sendMessage(m);
    }
    for (RegistryListenerMap::Node* n = registryListeners.first(); n; n = RegistryListenerMap::next(n)) {
        CParamInterfaceMessage m("unlisten-registry");
        m.putU32(n->key);
        sendMessage(m);
    }
    if (connector)
        connector->detachClient();
    CObject::uninit();
}

// Returns false without a connector, when the message can't be finished, or when the connector
// reports failure. A message that can't be finished is not sent in part.
bool CParamInterfaceClient::sendMessage(CParamInterfaceMessage& message)
{
    if (!connector)
        return false;
    ByteBuffer block;
    if (!message.finish(block))
        return false;
    return connector->sendToBase(block);
}

// ---------------------------------------------------------------- senders

uint32_t CParamInterfaceClient::listenParam(const CString& paramName, CParamInterfaceParamListener* listener)
{
    if (!connector)
        return 0;
    // Zero means "no listener" to the caller, so a failed id ends the call before anything is
    // stored or sent.
    const uint32_t id = makeParamInterfaceId(clientId, paramListenerCounter, "parameter listener");
    if (id == 0)
        return 0;
    // The entry is stored before the message goes out, because the handlers drop updates whose id
    // isn't in the map.
    ParamListenerEntry& entry = paramListeners.findOrInsert(id)->value;
    entry.name = paramName;
    entry.listener = listener;
    CParamInterfaceMessage m("listen-param");
    m.putString(paramName);
    m.putU32(id);
    sendMessage(m);
    return id;
}

// An unknown id is ignored, so a second call does nothing. An update still on its way after the
// removal is dropped by the handlers when their look-up fails.
void CParamInterfaceClient::unlistenParam(uint32_t listenerId)
{
    ParamListenerMap::Node* n = paramListeners.find(listenerId);
    if (!n)
        return;
    CParamInterfaceMessage m("unlisten-param");
    m.putU32(listenerId);
    sendMessage(m);
    paramListeners.remove(n);
}

void CParamInterfaceClient::changeParam(uint32_t listenerId, const CAudioParamUpdate& update, uint32_t undoDataId)
{
    CParamInterfaceMessage m("change-param");
    m.putU32(listenerId);
    m.putU32(undoDataId);
    // The result of save is handed to the message, since this method has no error result of its
    // own.
    m.noteWriteError(update.save(m.stream()));
    sendMessage(m);
}

// Group and element are written as signed numbers, so negative values reach the base as given.
void CParamInterfaceClient::resetParam(
    uint32_t listenerId, int32_t group, int32_t element, uint32_t undoDataId, bool useFirstElement)
{
    CParamInterfaceMessage m("reset-param");
    m.putU32(listenerId);
    m.putI32(group);
    m.putI32(element);
    m.putU32(undoDataId);
    m.putFlag(useFirstElement);
    sendMessage(m);
}

// The id is made on this side, so the caller can pass it to changeParam or resetParam at once,
// without waiting for an answer. The create message has to go first, and submitUndoData or
// removeUndoData ends the sequence. Returns 0 when there is no connector or no id.
uint32_t CParamInterfaceClient::createUndoData(const CString& title, bool merge, int32_t mergeKey)
{
    if (!connector)
        return 0;
    const uint32_t id = makeParamInterfaceId(clientId, undoDataCounter, "undo entry");
    if (id == 0)
        return 0;
    CParamInterfaceMessage m("create-undo-data");
    m.putU32(id);
    m.putString(title);
    m.putFlag(merge);
    m.putI32(mergeKey);
    sendMessage(m);
    return id;
}

void CParamInterfaceClient::removeUndoData(uint32_t undoDataId)
{
    CParamInterfaceMessage m("remove-undo-data");
    m.putU32(undoDataId);
    sendMessage(m);
}

// The title is sent again here, so it may differ from the one given to createUndoData.
void CParamInterfaceClient::submitUndoData(uint32_t undoDataId, const CString& title)
{
    CParamInterfaceMessage m("submit-undo-data");
    m.putU32(undoDataId);
    m.putString(title);
    sendMessage(m);
}

// Leaves undoPosition alone; the local copy moves only when the base's next history update is
// read.
void CParamInterfaceClient::setUndoHistoryPos(int32_t position)
{
    CParamInterfaceMessage m("set-undo-history-pos");
    m.putI32(position);
    sendMessage(m);
}

void CParamInterfaceClient::requestUndoHistory()
{
    CParamInterfaceMessage m("request-undo-history");
    m.putI32(clientId);
    sendMessage(m);
}

void CParamInterfaceClient::listenRegistry(
    const CString& registryName, CParamInterfaceRegistryListener* listener, uint32_t& outId)
{
    // Early returns leave the caller with 0, the value for no listener.
    outId = 0;
    if (!connector)
        return;
    const uint32_t id = makeParamInterfaceId(clientId, registryListenerCounter, "registry listener");
    if (id == 0)
        return;
    RegistryListenerEntry& entry = registryListeners.findOrInsert(id)->value;
    entry.name = registryName;
    entry.listener = listener;
    // Set before the callback below, so a listener that keeps its id in this variable can already
    // use it inside onRegistryListening. A returned value would come too late for that.
    outId = id;
    CParamInterfaceMessage m("listen-registry");
    m.putString(registryName);
    m.putU32(id);
    sendMessage(m);
    // Runs after listen-registry is sent, so commands the listener sends from the callback follow
    // the registration they depend on.
    if (listener)
        listener->onRegistryListening();
}

void CParamInterfaceClient::unlistenRegistry(uint32_t registryListenerId)
{
    RegistryListenerMap::Node* n = registryListeners.find(registryListenerId);
    if (!n)
        return;
    CParamInterfaceMessage m("unlisten-registry");
    m.putU32(registryListenerId);
    sendMessage(m);
    registryListeners.remove(n);
}

void CParamInterfaceClient::setCurrentProgram(uint32_t registryListenerId, int32_t programIndex)
{
    CParamInterfaceMessage m("set-current-program");
    m.putU32(registryListenerId);
    m.putI32(programIndex);
    sendMessage(m);
}

void CParamInterfaceClient::renamePreset(uint32_t registryListenerId, int32_t presetIndex, const CString& name)
{
    CParamInterfaceMessage m("rename-preset");
    m.putU32(registryListenerId);
    m.putI32(presetIndex);
    m.putString(name);
    sendMessage(m);
}

void CParamInterfaceClient::activateFactoryPreset(uint32_t registryListenerId, int32_t presetIndex)
{
    CParamInterfaceMessage m("activate-factory-preset");
    m.putU32(registryListenerId);
    m.putI32(presetIndex);
    sendMessage(m);
}

// Returns the outcome of sending, unlike the other registry commands here. True tells that the
// message was passed on, not that the base has activated the preset.
bool CParamInterfaceClient::activatePreset(uint32_t registryListenerId, const CAudioPreset& preset, int32_t group)
{
    CParamInterfaceMessage m("activate-preset");
    m.putU32(registryListenerId);
    m.putI32(group);
    m.noteWriteError(preset.save(m.stream()));
    return sendMessage(m);
}

// The caller picks requestId, and the reply hands one back to the listener. With request id 7 for
// preset index 3, the listener recognises the answer by onPresetData being called with 7. Use
// different ids for requests that are open together.
void CParamInterfaceClient::requestPreset(
    uint32_t registryListenerId, uint32_t requestId, bool fromFactory, int32_t presetIndex, int32_t group)
{
    CParamInterfaceMessage m("request-preset");
    m.putU32(registryListenerId);
    m.putU32(requestId);
    m.putFlag(fromFactory);
    m.putI32(presetIndex);
    m.putI32(group);
    sendMessage(m);
}

// The reply comes in the same message type as a preset's; its kind field sends it to onBankData
// instead.
void CParamInterfaceClient::requestBank(uint32_t registryListenerId, uint32_t requestId, bool fromFactory)
{
    CParamInterfaceMessage m("request-bank");
    m.putU32(registryListenerId);
    m.putU32(requestId);
    m.putFlag(fromFactory);
    sendMessage(m);
}

// Sends no group, unlike activatePreset, so the preset follows the listener id directly.
void CParamInterfaceClient::setDefaultPreset(uint32_t registryListenerId, const CAudioPreset& preset)
{
    CParamInterfaceMessage m("set-default-preset");
    m.putU32(registryListenerId);
    m.noteWriteError(preset.save(m.stream()));
    sendMessage(m);
}

namespace {

// Serves the commands whose whole body is the registry listener id.
void sendRegistryCommand(CParamInterfaceClient& client, const char* command, uint32_t registryListenerId)
{
    CParamInterfaceMessage m(command);
    m.putU32(registryListenerId);
    client.sendMessage(m);
}

} // namespace

void CParamInterfaceClient::activateDefaultPreset(uint32_t registryListenerId)
{
    sendRegistryCommand(*this, "activate-default-preset", registryListenerId);
}

void CParamInterfaceClient::exchangeShadowPreset(uint32_t registryListenerId)
{
    sendRegistryCommand(*this, "exchange-shadow-preset", registryListenerId);
}

void CParamInterfaceClient::updateShadowPreset(uint32_t registryListenerId)
{
    sendRegistryCommand(*this, "update-shadow-preset", registryListenerId);
}

// ---------------------------------------------------------------- handlers

ErrorChain* CParamInterfaceClient::readListCount(uint32_t& count, uint32_t minBytes)
{
    DAX_TRY(readMessageU32(messageReader, count));
    // Multiplied in 64 bits because a damaged count could wrap: 0x40000001 items of 4 bytes make
    // 0x100000004, which 32 bits would cut to 4 and let pass as a tiny list.
    const uint64_t bytes = uint64_t(count) * minBytes;
    // Totals above kMaxSize are replaced by kMaxSize + 1 before narrowing, so they stay too large.
    // The check comes before readStrings reserves room for the count.
    DAX_TRY(
        messageReader.checkIncomingSize(bytes > ByteBuffer::kMaxSize ? ByteBuffer::kMaxSize + 1u : uint32_t(bytes)));
    return nullptr;
}

ErrorChain* CParamInterfaceClient::readStrings(uint32_t count, CStringList& list)
{
    // Relies on readListCount having bounded the count first. On a read error the list stays
    // partly filled, which is why callers pass a local one.
    strListReserve(list, int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        DAX_TRY(readMessageString(messageReader, strListAddNew(list)));
    return nullptr;
}

ErrorChain* CParamInterfaceClient::onUpdateUndoHistory()
{
    uint32_t position = 0, count = 0;
    DAX_TRY(readMessageU32(messageReader, position));
    DAX_TRY(readListCount(count, 4));
    // Read whole into a new list: a damaged message leaves the old one.
    CStringList titles;
    DAX_TRY(readStrings(count, titles));
    undoTitles = std::move(titles);
    // Set together with the titles once everything is read, and before the notification, so
    // listeners see a matching pair.
    undoPosition = position;
    if (ErrorChain* e = notifyListeners("undo-history-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CParamInterfaceClient::onUpdateParamInfo()
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    ParamListenerMap::Node* n = paramListeners.find(id);
    // Not an error: the listener may have been removed while the update was under way. The rest of
    // the message is left unread.
    if (!n || !n->value.listener)
        return nullptr;
    CParamInterfaceParamListener* listener = n->value.listener;
    // The listener reads the description straight from messageReader and must consume exactly its
    // bytes, because the flag and the update follow in the same stream.
    if (ErrorChain* e = listener->onParamInfo(messageReader))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    bool hasUpdate = false;
    DAX_TRY(readMessageFlag(messageReader, hasUpdate));
    if (!hasUpdate)
        return nullptr;
    CAudioParamUpdateBuffer buffer;
    CAudioParamUpdate u;
    if (ErrorChain* e = CAudioParamUpdate::load(buffer, messageReader, u, this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Comes after onParamInfo, so the description is known before the values. A listener that
    // unlistens inside onParamInfo still gets this call through the saved pointer and must stay
    // alive until the handler returns.
    listener->onParamUpdate(u);
    return nullptr;
}

ErrorChain* CParamInterfaceClient::onUpdateParam()
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    ParamListenerMap::Node* n = paramListeners.find(id);
    if (!n || !n->value.listener)
        return nullptr;
    CAudioParamUpdateBuffer buffer;
    CAudioParamUpdate u;
    if (ErrorChain* e = CAudioParamUpdate::load(buffer, messageReader, u, this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The buffer and the update are locals, so the listener has to take what it needs during the
    // call.
    n->value.listener->onParamUpdate(u);
    return nullptr;
}

ErrorChain* CParamInterfaceClient::onUpdateRegistry()
{
    uint32_t id = 0, kind = 0, count = 0;
    int32_t current = -1;
    CString registryId;
    DAX_TRY(readMessageU32(messageReader, id));
    RegistryListenerMap::Node* n = registryListeners.find(id);
    if (!n || !n->value.listener)
        return nullptr;
    DAX_TRY(readMessageU32(messageReader, kind));
    DAX_TRY(readMessageString(messageReader, registryId));
    DAX_TRY(readMessageI32(messageReader, current));
    DAX_TRY(readListCount(count, 4));
    CStringList names;
    DAX_TRY(readStrings(count, names));
    // Kind 0 is the session bank and gives false; 1 is the factory bank and gives true.
    n->value.listener->onRegistryUpdate(kind != 0, registryId, names, current);
    return nullptr;
}

ErrorChain* CParamInterfaceClient::onRegistryData()
{
    uint32_t id = 0, requestId = 0, kind = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(readMessageU32(messageReader, requestId));
    DAX_TRY(readMessageU32(messageReader, kind));
    RegistryListenerMap::Node* n = registryListeners.find(id);
    if (!n || !n->value.listener)
        return nullptr;
    CParamInterfaceRegistryListener* listener = n->value.listener;
    // Kind has another meaning here than in onUpdateRegistry: nonzero means a single preset
    // follows, zero a whole bank.
    if (kind != 0) {
        CAudioPreset preset;
        if (ErrorChain* e = preset.load(messageReader))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The preset ends with this block, so the listener may change it or take its content but
        // must not keep its address.
        if (ErrorChain* e = listener->onPresetData(requestId, preset))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    CAudioPresetBank bank;
    if (ErrorChain* e = bank.load(messageReader))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The bank too lives only until the handler returns. An error from the listener is passed on
    // as the handler's own.
    if (ErrorChain* e = listener->onBankData(requestId, bank))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
