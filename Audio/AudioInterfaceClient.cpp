/*
 * Mirrors the audio side's channel counts, group count and sample rate in the editor and relays
 * visualisation traffic. init sends request commands; the answers come in as the events bound in
 * initClassInfo, and each update handler reads messageReader, stores what it read and fires an
 * event of the same name for the listeners. Visualisation messages go straight to vizProcessor and
 * are dropped while none is set. The group-names listener keeps a description and its values in
 * the client, and getGroupName turns them into text.
 */
#include "Audio/AudioInterfaceClient.h"

#include "Audio/AudioParamConverter.h"
#include "Core/Text/NumberText.h"
#include "Other/ParamInterfaceMessage.h"

namespace dax {

CAudioInterfaceClient::~CAudioInterfaceClient()
{
    groupNamesValues.clear();
    delete groupNamesInfo;
    groupNamesInfo = nullptr;
}

void CAudioInterfaceClient::initClassInfo(CClassInfo& info)
{
    CParamInterfaceClient::initClassInfo(info);
    classInfoSetEvent(info, "start-viz", DAX_EVENT_THUNK(CAudioInterfaceClient, onStartViz));
    classInfoSetEvent(info, "stop-viz", DAX_EVENT_THUNK(CAudioInterfaceClient, onStopViz));
    classInfoSetEvent(info, "clear-client", DAX_EVENT_THUNK(CAudioInterfaceClient, onClearClient));
    classInfoSetEvent(
        info, "update-internal-channel-count", DAX_EVENT_THUNK(CAudioInterfaceClient, onUpdateInternalChannelCount));
    classInfoSetEvent(info, "update-group-count", DAX_EVENT_THUNK(CAudioInterfaceClient, onUpdateGroupCount));
    classInfoSetEvent(
        info, "update-io-channel-counts", DAX_EVENT_THUNK(CAudioInterfaceClient, onUpdateIOChannelCounts));
    classInfoSetEvent(info, "update-sample-rate", DAX_EVENT_THUNK(CAudioInterfaceClient, onUpdateSampleRate));
    // The base class answers this one: the thunk names CParamInterfaceClient because this class
    // declares no handler of its own.
    classInfoSetEvent(info, "registry-data", DAX_EVENT_THUNK(CParamInterfaceClient, onRegistryData));
    classInfoSetEvent(info, "viz-data", DAX_EVENT_THUNK(CAudioInterfaceClient, onVizData));
    classInfoSetEvent(info, "export-slot-names", DAX_EVENT_THUNK(CAudioInterfaceClient, onExportSlotNames));
    classInfoSetEvent(info, "import-channel-labels", DAX_EVENT_THUNK(CAudioInterfaceClient, importChannelLabels));
}

// ---------------------------------------------------------------- lifecycle

ErrorChain* CAudioInterfaceClient::init()
{
    if (ErrorChain* e = CParamInterfaceClient::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The defaults go in before any request is sent, so an answer that comes in during the sends
    // overwrites them and not the other way round.
    internalChannelCount = groupCount = inputChannelCount = outputChannelCount = kDefaultChannelCount;
    sideChainChannelCount = 0;
    sampleRate = kDefaultSampleRate;
    requestInternalChannelCount();
    requestGroupCount();
    requestIOChannelCounts();
    requestSampleRate();
    const CString& groupNames = getAttrString("group-names-param");
    if (!groupNames.isEmpty()) {
        // owner is set before listenParam so that a callback made from within that call already
        // finds the client.
        groupNamesListener.owner = this;
        listenParam(groupNames, &groupNamesListener);
    }
    return nullptr;
}

void CAudioInterfaceClient::uninit()
{
    // The unlisten messages have to go out before the base tear-down. Each carries the map's key,
    // which is the id that listenViz returned.
    for (VizListenMap::Node* n = vizListeners.first(); n; n = VizListenMap::next(n)) {
        CParamInterfaceMessage m("unlisten-viz");
        m.putU32(n->key);
        sendMessage(m);
    }
    CParamInterfaceClient::uninit();
}

// ---------------------------------------------------------------- requests

void CAudioInterfaceClient::sendClientRequest(const char* command)
{
    // The whole body is the client id. The answer is not returned here but comes in as an event of
    // its own, for example "update-group-count" after "request-group-count".
    CParamInterfaceMessage m(command);
    m.putI32(clientId);
    sendMessage(m);
}

void CAudioInterfaceClient::requestInternalChannelCount()
{
    sendClientRequest("request-internal-channel-count");
}

void CAudioInterfaceClient::requestGroupCount()
{
    sendClientRequest("request-group-count");
}

void CAudioInterfaceClient::requestIOChannelCounts()
{
    sendClientRequest("request-io-channel-counts");
}

void CAudioInterfaceClient::requestSampleRate()
{
    sendClientRequest("request-sample-rate");
}

void CAudioInterfaceClient::requestExportSlotNames()
{
    sendClientRequest("request-export-slot-names");
}

void CAudioInterfaceClient::requestVizData(double framesPerSecond)
{
    // The body starts like that of sendClientRequest and then adds the rate as a 64-bit float; the
    // reader has to take them in this order.
    CParamInterfaceMessage m("request-viz-data");
    m.putI32(clientId);
    m.putF64(framesPerSecond);
    sendMessage(m);
}

uint32_t CAudioInterfaceClient::listenViz(int32_t exportSlot, const CString& sourceName)
{
    if (!connector)
        return 0;
    // An id of 0 means that none could be made; it is passed on as the refusal, and nothing is
    // stored or sent.
    const uint32_t id = makeParamInterfaceId(clientId, vizListenerCounter, "visualisation listener");
    if (id == 0)
        return 0;
    // The request is stored under its id before the message leaves, so unlistenViz and uninit can
    // find every listener that was announced.
    VizListenRequest& request = vizListeners.findOrInsert(id)->value;
    request.exportSlot = exportSlot;
    request.sourceName = sourceName;
    CParamInterfaceMessage m("listen-viz");
    m.putI32(exportSlot);
    m.putString(sourceName);
    m.putU32(id);
    sendMessage(m);
    return id;
}

// An unknown id, such as the 0 of a refused listenViz, sends nothing. Removal from the map makes a
// second call for the same id do nothing as well.
void CAudioInterfaceClient::unlistenViz(uint32_t listenerId)
{
    VizListenMap::Node* n = vizListeners.find(listenerId);
    if (!n)
        return;
    CParamInterfaceMessage m("unlisten-viz");
    m.putU32(listenerId);
    sendMessage(m);
    vizListeners.remove(n);
}

ErrorChain* CAudioInterfaceClient::importChannelLabels()
{
    CParamInterfaceMessage m("import-channel-labels");
    sendMessage(m);
    return nullptr;
}

// ---------------------------------------------------------------- handlers

ErrorChain* CAudioInterfaceClient::announce(const char* event)
{
    // The handlers store the new value before they call this, so a listener that reads the client
    // sees the new state. A listener's error goes back to the handler's caller.
    if (ErrorChain* e = notifyListeners(event, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CAudioInterfaceClient::onClearClient()
{
    if (vizProcessor)
        vizProcessor->clearViz();
    return nullptr;
}

ErrorChain* CAudioInterfaceClient::onStartViz()
{
    if (vizProcessor)
        vizProcessor->startViz();
    return nullptr;
}

ErrorChain* CAudioInterfaceClient::onStopViz()
{
    if (vizProcessor)
        vizProcessor->stopViz();
    return nullptr;
}

ErrorChain* CAudioInterfaceClient::onUpdateInternalChannelCount()
{
    // The value is read into a local: if the read fails, the handler ends with the old count in
    // place and no event fired.
    uint32_t count = 0;
    DAX_TRY(readMessageU32(messageReader, count));
    internalChannelCount = count;
    return announce("update-internal-channel-count");
}

ErrorChain* CAudioInterfaceClient::onUpdateGroupCount()
{
    uint32_t count = 0;
    DAX_TRY(readMessageU32(messageReader, count));
    groupCount = count;
    return announce("update-group-count");
}

ErrorChain* CAudioInterfaceClient::onUpdateIOChannelCounts()
{
    // The body holds input, output and side-chain counts in that order. They are stored only once
    // all three are read, so a short message cannot leave a mix of old and new.
    uint32_t in = 0, out = 0, side = 0;
    DAX_TRY(readMessageU32(messageReader, in));
    DAX_TRY(readMessageU32(messageReader, out));
    DAX_TRY(readMessageU32(messageReader, side));
    inputChannelCount = in;
    outputChannelCount = out;
    sideChainChannelCount = side;
    return announce("update-io-channel-counts");
}

ErrorChain* CAudioInterfaceClient::onUpdateSampleRate()
{
    uint32_t sequence = 0;
    double rate = 0.0;
    // Both fields are read before the sequence is judged. With 5 as the last sequence, a 4 is
    // dropped without an event, while another 5 is still taken.
    DAX_TRY(readMessageU32(messageReader, sequence));
    DAX_TRY(readMessageF64(messageReader, rate));
    // A rate never gives way to one numbered before it.
    if (sequence < lastSampleRateSequence)
        return nullptr;
    lastSampleRateSequence = sequence;
    sampleRate = rate;
    return announce("update-sample-rate");
}

ErrorChain* CAudioInterfaceClient::onVizData()
{
    if (!vizProcessor)
        return nullptr;
    if (ErrorChain* e = vizProcessor->processVizData(messageReader))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CAudioInterfaceClient::onExportSlotNames()
{
    if (!vizProcessor)
        return nullptr;
    if (ErrorChain* e = vizProcessor->processExportSlotNames(messageReader))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- group names

ErrorChain* CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(CInputStream& reader)
{
    // The block opens with a 32-bit flag. 0 says that there is no description, so the old one and
    // its values go; any other value is followed by a description.
    uint32_t flag = 0;
    DAX_TRY(reader.read(&flag, 4));
    if (flag == 0) {
        delete owner->groupNamesInfo;
        owner->groupNamesInfo = nullptr;
        owner->groupNamesValues.clear();
        return nullptr;
    }
    DAX_TRY(CAudioParamInfo::createAndLoad(owner->groupNamesInfo, reader));
    return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamUpdate(const CAudioParamUpdate& update)
{
    // Values are kept only if they match the description in all four format fields, because
    // getGroupName hands them to that description's converter.
    const CAudioParamInfo* info = owner->groupNamesInfo;
    if (!info || update.esize != info->elementSize || update.dtype != info->dataType ||
        update.isSingleGroup != info->isSingleGroup || update.isSingleElement != info->isSingleElement)
        return;
    owner->groupNamesValues.applyUpdate(update);
}

CString CAudioInterfaceClient::getGroupName(int32_t group)
{
    // Displayed numbers start at 1, so group 0 reads "1". Both early returns below fall back to
    // this text.
    const CString number = strConstructFromInt(group + 1);
    const CAudioParamInfo* info = groupNamesInfo;
    if (!info || group < 0)
        return number;
    // pool is always chosen together with value, since an item's id has a meaning only in the pool
    // of its own storage.
    const double* value = nullptr;
    const CAudioParamData* pool = nullptr;
    const CAudioParamStorage& values = groupNamesValues;
    // The names are the elements of group 0, one for each channel group. With 2 elements received,
    // groups 0 and 1 use them; group 2 goes to the defaults and takes element 2 there, or element
    // 0 if that list is shorter.
    if (values.isDefined && values.getElementCount(0) > group) {
        value = values.getGroup(0) + size_t(group) * size_t(values.esize);
        pool = &values.data;
    } else {
        const CAudioParamStorage& defs = info->defaults;
        value = defs.defaultElement(defs.defaultElementCount() > group ? group : 0);
        pool = &defs.data;
    }
    if (!value || info->converters.count == 0 || !info->converters[0])
        return number;
    return info->converters[0]->valueToText(*info, 0, pool, kParamTextNormal, value[0]);
}

} // namespace dax
