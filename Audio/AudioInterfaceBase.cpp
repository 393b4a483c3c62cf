/*
 * Answers the editor's messages and keeps its visualisation listeners registered at the collector.
 * Each handler reads its arguments from messageReader in a fixed order; most then call a sender,
 * which builds a message and passes it to sendMessage. The vizListeners map, guarded by the
 * interface mutex, records what was registered under which listener id, so that an unlisten
 * message or uninit can undo exactly that. init has to find the collector before listeners can be
 * registered, while a missing data provider is covered by default answers.
 */
#include "Audio/AudioInterfaceBase.h"

#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizSlotManager.h"
#include "Core/Text/NumberText.h"
#include "Other/ParamInterfaceMessage.h"

namespace dax {

CAudioInterfaceBase::~CAudioInterfaceBase()
{
    // The listener detaches itself in its own destructor, and deleting null does nothing, so this
    // also works when init never ran.
    delete exportSlotNameListener;
    exportSlotNameListener = nullptr;
}

void CAudioInterfaceBase::initClassInfo(CClassInfo& info)
{
    CParamInterfaceBase::initClassInfo(info);
    classInfoSetEvent(info, "listen-viz", DAX_EVENT_THUNK(CAudioInterfaceBase, onListenViz));
    classInfoSetEvent(info, "unlisten-viz", DAX_EVENT_THUNK(CAudioInterfaceBase, onUnlistenViz));
    classInfoSetEvent(info, "request-viz-data", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestVizData));
    classInfoSetEvent(
        info, "request-export-slot-names", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestExportSlotNames));
    classInfoSetEvent(
        info, "request-internal-channel-count", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestInternalChannelCount));
    classInfoSetEvent(info, "request-group-count", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestGroupCount));
    classInfoSetEvent(
        info, "request-io-channel-counts", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestIOChannelCounts));
    classInfoSetEvent(info, "request-sample-rate", DAX_EVENT_THUNK(CAudioInterfaceBase, onRequestSampleRate));
    classInfoSetEvent(info, "import-channel-labels", DAX_EVENT_THUNK(CAudioInterfaceBase, onImportChannelLabels));
}

// ---------------------------------------------------------------- lifecycle

ErrorChain* CAudioInterfaceBase::init()
{
    if (ErrorChain* e = CParamInterfaceBase::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr(vizCollector, "viz-collector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Frees the listener of an earlier init, so that a repeated set-up does not leave two of them
    // announcing the same change.
    delete exportSlotNameListener;
    exportSlotNameListener = new CExportSlotNameListener(this);
    exportSlotNameListener->setNotifier(vizCollector, nullptr);
    return nullptr;
}

void CAudioInterfaceBase::uninit()
{
    // Null when init failed before creating the listener.
    if (exportSlotNameListener)
        exportSlotNameListener->setNotifier(nullptr, nullptr);
    {
        // The entries stay; the collector is forgotten until the next init,
        // so a second uninit does not take them off again.
        std::lock_guard<std::recursive_mutex> guard(mutex);
        for (VizListenerMap::Node* n = vizListeners.first(); n; n = VizListenerMap::next(n))
            unlistenAtCollector(n->value);
        vizCollector = nullptr;
    }
    CParamInterfaceBase::uninit();
}

// Undoes what onListenViz registered, using the same key: the source pointer for a source of this
// instance, the slot and source name for an export slot. An error is only logged, so the loop in
// uninit goes on to the remaining entries.
void CAudioInterfaceBase::unlistenAtCollector(const VizListenerEntry& entry)
{
    // After uninit the collector is null; onUnlistenViz then merely drops its map entry.
    if (!vizCollector)
        return;
    if (entry.exportSlot == -1) {
        if (entry.source)
            vizCollector->unlistenSource(entry.source);
        return;
    }
    logAndFree(vizCollector->unlistenExportSource(entry.exportSlot, entry.sourceName));
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (dataProvider)
        dataProvider->beginParamEdit(param, uint32_t(group), uint32_t(element));
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (dataProvider)
        dataProvider->endParamEdit(param, uint32_t(group), uint32_t(element));
}

// A changed slot name concerns every editor, so the whole list goes to all clients. The owner
// pointer stays valid because the owner deletes this listener in its destructor.
void CAudioInterfaceBase::CExportSlotNameListener::onUpdate(const UpdateRecord*)
{
    owner->sendExportSlotNames(kParamInterfaceAllClients);
}

// ---------------------------------------------------------------- handlers

ErrorChain* CAudioInterfaceBase::onListenViz()
{
    int32_t exportSlot = -1;
    CString name;
    uint32_t id = 0;
    DAX_TRY(readMessageI32(messageReader, exportSlot));
    DAX_TRY(readMessageString(messageReader, name));
    DAX_TRY(readMessageU32(messageReader, id));
    if (exportSlot != -1 && !CAudioVizSlotManager::isSlotIndex(exportSlot))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioInterfaceBase_onListenViz_BadSlot Export slot %1 does not exist.",
            strConstructFromInt(exportSlot));
    // Listener id 0 registers nothing and is ignored without an error, as is a request that
    // arrives while there is no collector.
    if (id == 0 || !vizCollector)
        return nullptr;
    // The source is found (and made) before the undo mutex is taken: making
    // one reaches the parameter collector's directory.
    VizSource* source = exportSlot == -1 ? vizCollector->getVizSource(name) : nullptr;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    bool inserted = false;
    VizListenerMap::Node* n = vizListeners.findOrInsert(id, &inserted);
    // A repeated id keeps its first registration. Listening again would add a second one at the
    // collector, while the map holds a single entry from which to undo it.
    if (!inserted)
        return nullptr;
    VizListenerEntry& entry = n->value;
    entry.owner = this;
    entry.exportSlot = exportSlot;
    entry.listenerId = id;
    if (exportSlot == -1) {
        entry.source = source;
        vizCollector->listenSource(source);
        return nullptr;
    }
    // Kept because unlistenAtCollector needs the same name to release the slot; entries for this
    // instance's sources go by pointer and leave it empty.
    entry.sourceName = name;
    DAX_TRY(vizCollector->listenExportSource(exportSlot, name));
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onUnlistenViz()
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    std::lock_guard<std::recursive_mutex> guard(mutex);
    VizListenerMap::Node* n = vizListeners.find(id);
    // An unknown id, such as one already removed, is accepted quietly.
    if (!n)
        return nullptr;
    // Has to come before the removal, since the entry passed here lives inside the map node.
    unlistenAtCollector(n->value);
    vizListeners.remove(n);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onRequestVizData()
{
    uint32_t clientId = 0;
    double rate = 0.0;
    DAX_TRY(readMessageU32(messageReader, clientId));
    DAX_TRY(readMessageF64(messageReader, rate));
    // Without a collector the request stays unanswered, unlike the export-slot names, for which an
    // answer is sent even then.
    if (!vizCollector)
        return nullptr;
    CParamInterfaceMessage m("viz-data");
    // A failed write is recorded in the message and does not end the handler.
    m.noteWriteError(vizCollector->saveVizData(m.stream(), rate));
    sendMessage(int32_t(clientId), m);
    return nullptr;
}

namespace {

// The handlers that only name the client to answer.
ErrorChain* readClientId(CMemoryReader& reader, int32_t& clientId)
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(reader, id));
    // The id travels unsigned, so 4294967295 becomes -1 here, and the answer then goes to every
    // client.
    clientId = int32_t(id);
    return nullptr;
}

} // namespace

ErrorChain* CAudioInterfaceBase::onRequestExportSlotNames()
{
    int32_t clientId = 0;
    // A failed read returns its error at once, so no answer is sent to a client id that was never
    // read.
    DAX_TRY(readClientId(messageReader, clientId));
    sendExportSlotNames(clientId);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onRequestInternalChannelCount()
{
    int32_t clientId = 0;
    DAX_TRY(readClientId(messageReader, clientId));
    sendInternalChannelCount(clientId);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onRequestGroupCount()
{
    int32_t clientId = 0;
    DAX_TRY(readClientId(messageReader, clientId));
    sendGroupCount(clientId);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onRequestIOChannelCounts()
{
    int32_t clientId = 0;
    DAX_TRY(readClientId(messageReader, clientId));
    sendIOChannelCounts(clientId);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onRequestSampleRate()
{
    int32_t clientId = 0;
    DAX_TRY(readClientId(messageReader, clientId));
    sendSampleRate(clientId);
    return nullptr;
}

ErrorChain* CAudioInterfaceBase::onImportChannelLabels()
{
    if (dataProvider)
        dataProvider->importChannelLabels();
    return nullptr;
}

// ---------------------------------------------------------------- senders

void CAudioInterfaceBase::sendBare(const char* command, int32_t clientId)
{
    CParamInterfaceMessage m(command);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::sendClearClient()
{
    sendBare("clear-client", kParamInterfaceAllClients);
}

void CAudioInterfaceBase::sendStartViz(int32_t clientId)
{
    sendBare("start-viz", clientId);
}

void CAudioInterfaceBase::sendStopViz(int32_t clientId)
{
    sendBare("stop-viz", clientId);
}

void CAudioInterfaceBase::sendInternalChannelCount(int32_t clientId)
{
    CParamInterfaceMessage m("update-internal-channel-count");
    // Falls back to 1 channel without a provider, so the client still receives a usable count.
    m.putU32(dataProvider ? dataProvider->getInternalChannelCount() : kDefaultChannelCount);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::sendGroupCount(int32_t clientId)
{
    CParamInterfaceMessage m("update-group-count");
    m.putU32(dataProvider ? dataProvider->getGroupCount() : kDefaultChannelCount);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::sendIOChannelCounts(int32_t clientId)
{
    CParamInterfaceMessage m("update-io-channel-counts");
    // The three counts carry no labels, so their order is part of the message: input, output, side
    // chain. Without a provider they are 1, 1 and 0.
    m.putU32(dataProvider ? dataProvider->getInputChannelCount() : kDefaultChannelCount);
    m.putU32(dataProvider ? dataProvider->getOutputChannelCount() : kDefaultChannelCount);
    m.putU32(dataProvider ? dataProvider->getSideChainChannelCount() : kDefaultSideChainCount);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::sendSampleRate(int32_t clientId)
{
    // Held from the count to the queueing, so the numbers leave in order.
    std::lock_guard<std::recursive_mutex> guard(messageMutex);
    // Raised before it is written, so successive messages carry rising numbers by which a client
    // can tell the newer rate from an older one.
    ++sampleRateSequence;
    CParamInterfaceMessage m("update-sample-rate");
    m.putU32(sampleRateSequence);
    m.putF64(dataProvider ? dataProvider->getSampleRate() : kDefaultSampleRate);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::sendExportSlotNames(int32_t clientId)
{
    CParamInterfaceMessage m("export-slot-names");
    if (vizCollector) {
        m.noteWriteError(vizCollector->saveExportSlotNames(m.stream()));
    } else {
        // A lone zero takes the place of the collector's list, so the client is answered even
        // before init or after uninit.
        m.putU32(0);
    }
    sendMessage(clientId, m);
}

} // namespace dax
