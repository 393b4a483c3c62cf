// CAudioWrapper: the host state as one compressed "aprs" record, program
// changes, the editor window size, users' edit gestures, the host's track
// and channel names, and the automatic channel routing that follows the
// host's layout until the user changes the routing. Main thread, except the
// forced routing update that the host form runs after a channel change in
// its audio callback.
#include "Audio/AudioWrapper.h"

#include "Audio/AudioExtParam.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamData.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioWrapperRouting.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Platform/ThreadRules.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace dax {

namespace {

constexpr uint32_t kPresetStateId = kPresetRecordId;
constexpr uint32_t kBankStateId = kBankRecordId;

// Reads one zlib record whose content must be exactly its stored size, at
// most CAudioWrapper::kMaxStateBytes; anything else is an error and block is
// left as it was.
ErrorChain* readStateRecord(CInputStream& stream, uint32_t id, ByteBuffer& block)
{
    uint32_t head[3] = {0, 0, 0};
    DAX_TRY(stream.read(head, sizeof head));
    if (head[0] != id)
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
                             "compressed data (expected %1, read %2).",
            strConstructFromInt(int32_t(id)), strConstructFromInt(int32_t(head[0])));
    const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&head[1]), 4));
    if (check != head[2])
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                             "compressed data (expected %1, read %2).",
            strConstructFromInt(int32_t(head[2])), strConstructFromInt(int32_t(check)));
    if (head[1] > CAudioWrapper::kMaxStateBytes)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_TooLarge State record of %1 bytes is larger than "
                             "allowed.",
            strConstructFromInt64(head[1]));
    DAX_TRY(stream.checkIncomingSize(head[1], 1032));
    // The content grows with what the stream really delivers: a stored size
    // of a damaged or hostile record reserves no more than twice the data
    // that arrived.
    constexpr uint32_t kFirstPiece = 64u * 1024u;
    ByteBuffer content;
    byteBufAllocate(content, head[1] < kFirstPiece ? head[1] : kFirstPiece);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_Inflate Compressed state could not be read.");
    zs.next_out = content.data;
    zs.avail_out = content.size;
    uint8_t chunk[4096];
    int r = Z_OK;
    ErrorChain* error = nullptr;
    // Inflate until the stream's end: its checksum is verified there, and
    // the content must fill the stored size exactly.
    while (r != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            int32_t got = int32_t(sizeof chunk);
            if ((error = stream.readUpTo(chunk, got)))
                break;
            if (got <= 0) {
                error = DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_Truncated State record ends early.");
                break;
            }
            zs.next_in = chunk;
            zs.avail_in = uInt(got);
        }
        if (zs.avail_out == 0 && content.size < head[1]) {
            const uint32_t have = content.size;
            byteBufResize(content, int32_t(head[1] - have < have ? head[1] : 2 * have));
            zs.next_out = content.data + have;
            zs.avail_out = content.size - have;
        }
        uint8_t overflow = 0;
        const bool full = zs.avail_out == 0;
        if (full) {
            // Room for one byte more shows content beyond the stored size.
            zs.next_out = &overflow;
            zs.avail_out = 1;
        }
        r = inflate(&zs, Z_NO_FLUSH);
        if (full && zs.avail_out == 0) {
            error = DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_SizeMismatch State record holds more than "
                                  "its stored size of %1 bytes.",
                strConstructFromInt64(head[1]));
            break;
        }
        if (r != Z_OK && r != Z_STREAM_END) {
            error = DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_Inflate Compressed state is damaged (zlib "
                                  "error %1).",
                strConstructFromInt(r));
            break;
        }
    }
    const uint32_t produced = uint32_t(zs.total_out);
    inflateEnd(&zs);
    if (error)
        return DAX_PASS_ERROR(error);
    if (produced != head[1])
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadPresetState_SizeMismatch State record holds %1 bytes instead "
                             "of its stored size of %2.",
            strConstructFromInt64(produced), strConstructFromInt64(head[1]));
    block = std::move(content);
    return nullptr;
}

bool hasDefinition(CAudioParam* p)
{
    return p && p->info && p->storage.isDefined;
}

bool isStringParam(CAudioParam* p)
{
    return hasDefinition(p) && p->storage.dtype == kParamDataString;
}

bool isNumericParam(CAudioParam* p)
{
    return hasDefinition(p) && p->storage.dtype == kParamDataFloat;
}

// Group 0, element i (first value of the element), or fallback.
double valueAt(CAudioParam* p, int32_t i, double fallback)
{
    const int32_t n = p->storage.getElementCount(0);
    const double* v = p->storage.getGroup(0);
    if (!v || i < 0 || i >= n)
        return fallback;
    return v[size_t(i) * size_t(p->storage.esize)];
}

int32_t intAt(CAudioParam* p, int32_t i, double fallback)
{
    return roundHalfAwayToInt32(valueAt(p, i, fallback));
}

CString stringAt(CAudioParam* p, int32_t i)
{
    if (i < 0 || i >= p->storage.getElementCount(0))
        return CString();
    return p->getStringValue(0, i);
}

void writeNumbers(CAudioParam* p, CAudioParamLock* lock, const std::vector<double>& values, void* source,
    const CAudioParamChangeContext& ctx, int32_t group = 0)
{
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = 0;
    u.elementCount = int32_t(values.size());
    u.isReplacing = true;
    u.source = source;
    u.setFormat(p->storage);
    u.esize = 1;
    u.values = values.data();
    p->applyUpdate(u, lock, ctx);
}

void writeStrings(CAudioParam* p, CAudioParamLock* lock, const std::vector<CString>& texts, void* source,
    const CAudioParamChangeContext& ctx)
{
    CAudioParamData pool;
    std::vector<double> ids;
    for (const CString& t : texts)
        ids.push_back(double(pool.addString(t)));
    CAudioParamUpdate u;
    u.group = 0;
    u.elementOffset = 0;
    u.elementCount = int32_t(ids.size());
    u.isReplacing = true;
    u.source = source;
    u.setFormat(p->storage);
    u.values = ids.data();
    u.data = &pool;
    p->applyUpdate(u, lock, ctx);
}

// The host's channel names as the in-channel labels list them: the main
// input's, then the side chain's.
std::vector<CString> channelLabels(const CStringList& input, const CStringList& sideChain)
{
    std::vector<CString> names;
    for (int32_t j = 0; j < input.count(); ++j)
        names.push_back(input[j]);
    for (int32_t j = 0; j < sideChain.count(); ++j)
        names.push_back(sideChain[j]);
    return names;
}

// Whether a string parameter's first elements (group 0) read these texts;
// elements beyond them are not compared.
bool namesEqual(CAudioParam* p, const std::vector<CString>& texts)
{
    for (size_t j = 0; j < texts.size(); ++j)
        if (!(stringAt(p, int32_t(j)) == texts[j]))
            return false;
    return true;
}

std::vector<double> asValues(const std::vector<int32_t>& numbers)
{
    return std::vector<double>(numbers.begin(), numbers.end());
}

// The channel index the routing reads from a routing value: rounded half
// away from zero (NaN reads as 0), held to the parameter's range.
double routingIndex(const CAudioParamInfo& info, double v)
{
    const double k = double(roundHalfAwayToInt32(v));
    if (info.minValues.count < 1 || info.maxValues.count < 1)
        return k;
    const double lo = std::min(info.minValues[0], info.maxValues[0]);
    const double hi = std::max(info.minValues[0], info.maxValues[0]);
    return k < lo ? lo : (k > hi ? hi : k);
}

// Writes every group of a routing parameter that holds a value other than
// a channel index as the indices the routing reads from its values, so that
// the parameter holds (and a state saves) what plays.
void takeAsIndices(CAudioParam* p, void* source, const CAudioParamChangeContext& ctx)
{
    CAudioParamLock lock(p, nullptr);
    if (!isNumericParam(p) || p->storage.esize != 1)
        return;
    for (int32_t g = 0; g < p->storage.groupCount; ++g) {
        const int32_t n = p->storage.getElementCount(g);
        const double* v = p->storage.getGroup(g);
        if (!v || n <= 0)
            continue;
        std::vector<double> indices(v, v + n);
        bool changed = false;
        for (double& x : indices) {
            const double k = routingIndex(*p->info, x);
            changed = changed || std::memcmp(&k, &x, sizeof k) != 0;
            x = k;
        }
        if (changed)
            writeNumbers(p, &lock, indices, source, ctx, g);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Host state

ErrorChain* CAudioWrapper::savePresetState(COutputStream& stream)
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    CWriteSeqBuffer buffer;
    if (ErrorChain* e = paramRegistry->acquirePreset(false, -1, -1, buffer))
        return DAX_PASS_ERROR(e);
    ByteBuffer bytes;
    buffer.moveToBuffer(bytes);
    if (ErrorChain* e = stream.writeCompressedData(bytes, kPresetStateId))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* CAudioWrapper::loadPresetState(CInputStream& stream, bool* applied)
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    if (applied)
        *applied = false;
    ByteBuffer bytes;
    if (ErrorChain* e = readStateRecord(stream, kPresetStateId, bytes))
        return DAX_PASS_ERROR(e);
    // A host may read the state and load it straight back (one answers the
    // instance's every call to reread its values so): nothing changes, the
    // undo history neither.
    if (holdsState(bytes))
        return nullptr;
    selectStoredProgram(bytes);
    // The instance's whole state, persistent parameters too (bypass, the
    // window size): they are kept with the project, not with a program. A
    // project opened is where its undo history starts, as a fresh
    // instance's starts at its defaults.
    // A value of it that does not read leaves the others loading (the
    // parameters hold the state, that value taken as left out), and the
    // load still fails.
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    if (ErrorChain* e = paramRegistry->activatePresetAsStart(reader, true, applied))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

bool CAudioWrapper::holdsState(const ByteBuffer& content)
{
    CWriteSeqBuffer buffer;
    if (ErrorChain* e = paramRegistry->acquirePreset(false, -1, -1, buffer)) {
        logAndFree(DAX_PASS_ERROR(e));
        return false;
    }
    ByteBuffer current;
    buffer.moveToBuffer(current);
    return current.size == content.size &&
        (current.size == 0 || std::memcmp(current.data, content.data, current.size) == 0);
}

void CAudioWrapper::selectStoredProgram(const ByteBuffer& content)
{
    // The state carries the name of the program it was saved from. When a
    // program of that name exists, it becomes the current one before the
    // state's values apply, so the program that was chosen is chosen again
    // (and no other program takes its name).
    CAudioPreset stored;
    CMemoryReader reader(content.data, int32_t(content.size));
    if (ErrorChain* e = stored.load(reader)) {
        freeErrorChain(e);
        return;
    }
    if (!paramRegistry->isCompatible(stored))
        return;
    const int32_t current = paramRegistry->getCurrentProgram();
    if (paramRegistry->getProgramName(current) == stored.name)
        return;
    const int32_t count = paramRegistry->getProgramCount();
    for (int32_t i = 0; i < count; ++i) {
        if (paramRegistry->getProgramName(i) == stored.name) {
            paramRegistry->setCurrentProgram(i, this);
            return;
        }
    }
}

ErrorChain* CAudioWrapper::saveBankState(ByteBuffer& out, bool preset, bool prefix)
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    CWriteSeqBuffer content;
    if (ErrorChain* e =
            preset ? paramRegistry->acquirePreset(false, -1, -1, content) : paramRegistry->acquireBank(false, content))
        return DAX_PASS_ERROR(e);
    ByteBuffer bytes;
    content.moveToBuffer(bytes);
    CWriteSeqBuffer whole;
    if (prefix) {
        const uint32_t zeros[4] = {0, 0, 0, 0};
        DAX_TRY(whole.write(zeros, sizeof zeros));
    }
    DAX_TRY(whole.writeCompressedData(bytes, preset ? kPresetStateId : kBankStateId));
    whole.moveToBuffer(out);
    return nullptr;
}

ErrorChain* CAudioWrapper::loadBankState(const void* data, int32_t size, bool preset, bool prefix)
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (prefix) {
        if (size <= 16)
            return nullptr;
        bytes += 16;
        size -= 16;
    }
    if (!bytes || size <= 0)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_loadBankState_Empty State data is empty.");
    CMemoryReader reader(bytes, size);
    ByteBuffer content;
    DAX_TRY(readStateRecord(reader, preset ? kPresetStateId : kBankStateId, content));
    CMemoryReader contentReader(content.data, int32_t(content.size));
    if (!preset)
        DAX_TRY(paramRegistry->activateBank(contentReader, false));
    else if (!holdsState(content))
        DAX_TRY(paramRegistry->activatePresetAsStart(contentReader, true));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Programs

void CAudioWrapper::CProgramChangeListener::onUpdate(const UpdateRecord* record)
{
    if (!owner || !owner->initialised || (record && record->sender == static_cast<void*>(owner)))
        return;
    owner->onProgramChanged();
}

// ---------------------------------------------------------------------------
// Window size

void CAudioWrapper::CWinSizeParamListener::onUpdate(const UpdateRecord*)
{
    if (owner)
        owner->updateWindowSize();
}

void CAudioWrapper::CUiScaleListener::onUpdate(const UpdateRecord*)
{
    if (owner)
        owner->followStoredUiScale();
}

void CAudioWrapper::followStoredUiScale()
{
    if (loadStoredUiScale() == windowSize.uiScale)
        return;
    computeWindowSize();
    if (initialised)
        requestHostResizeAtNewScale();
}

void CAudioWrapper::computeWindowSize()
{
    // The editor's own scale rule: a stored scale far out of range would
    // ask the host for a window no screen holds.
    windowSize.uiScale = loadStoredUiScale();
    double w = 400.0, h = 300.0;
    if (windowSize.param) {
        CAudioParamLock lock(windowSize.param, nullptr);
        if (hasDefinition(windowSize.param)) {
            w = valueAt(windowSize.param, 0, 400.0);
            h = valueAt(windowSize.param, 1, 300.0);
        }
    }
    windowSize.width = roundHalfAwayToInt32(w * windowSize.uiScale);
    windowSize.height = roundHalfAwayToInt32(h * windowSize.uiScale);
    int32_t minW = 0, minH = 0;
    if (getMinWindowSize(minW, minH)) {
        windowSize.width = windowSize.width > minW ? windowSize.width : minW;
        windowSize.height = windowSize.height > minH ? windowSize.height : minH;
    }
}

bool CAudioWrapper::getMinWindowSize(int32_t& width, int32_t& height)
{
    const double mw = projectObject ? projectObject->getAttrDouble("min-window-width") : 0.0;
    const double mh = projectObject ? projectObject->getAttrDouble("min-window-height") : 0.0;
    if (!(mw > 0.0) || !(mh > 0.0))
        return false;
    width = roundHalfAwayToInt32(mw * windowSize.uiScale);
    height = roundHalfAwayToInt32(mh * windowSize.uiScale);
    return true;
}

bool CAudioWrapper::updateWindowSize()
{
    if (!windowSize.useResizing || !windowSize.param)
        return false;
    int32_t w = 0, h = 0;
    {
        CAudioParamLock lock(windowSize.param, nullptr);
        if (!hasDefinition(windowSize.param))
            return false;
        w = roundHalfAwayToInt32(valueAt(windowSize.param, 0, 0.0) * windowSize.uiScale);
        h = roundHalfAwayToInt32(valueAt(windowSize.param, 1, 0.0) * windowSize.uiScale);
    }
    int32_t minW = 0, minH = 0;
    if (getMinWindowSize(minW, minH)) {
        w = w > minW ? w : minW;
        h = h > minH ? h : minH;
    }
    if (w == windowSize.width && h == windowSize.height)
        return true;
    windowSize.width = w;
    windowSize.height = h;
    return initialised ? requestHostResize() : true;
}

void CAudioWrapper::setWindowSize(int32_t width, int32_t height)
{
    if (!windowSize.useResizing || !windowSize.param)
        return;
    CAudioParamLock lock(windowSize.param, nullptr);
    if (!isNumericParam(windowSize.param))
        return;
    const std::vector<double> values = {double(roundHalfAwayToInt64(width / windowSize.uiScale)),
        double(roundHalfAwayToInt64(height / windowSize.uiScale))};
    writeNumbers(windowSize.param, &lock, values, this, CAudioParamChangeContext {});
}

bool CAudioWrapper::fitWindowSize(int32_t maxWidth, int32_t maxHeight)
{
    if (!windowSize.useResizing || !windowSize.param || maxWidth < 1 || maxHeight < 1)
        return false;
    if (windowSize.width <= maxWidth && windowSize.height <= maxHeight)
        return false;
    const double scale = windowSize.uiScale;
    const double minW = projectObject ? projectObject->getAttrDouble("min-window-width") : 0.0;
    const double minH = projectObject ? projectObject->getAttrDouble("min-window-height") : 0.0;
    CAudioParamLock lock(windowSize.param, nullptr);
    if (!isNumericParam(windowSize.param) || !hasDefinition(windowSize.param))
        return false;
    const double w = valueAt(windowSize.param, 0, 0.0), h = valueAt(windowSize.param, 1, 0.0);
    if (!(w > 0.0) || !(h > 0.0) || !(scale > 0.0))
        return false;
    // Whole points that, scaled, stay within the room.
    const double k = std::min(maxWidth / (w * scale), maxHeight / (h * scale));
    const double fitW = std::max(minW > 0.0 ? minW : 0.0, std::floor(w * k));
    const double fitH = std::max(minH > 0.0 ? minH : 0.0, std::floor(h * k));
    int32_t width = roundHalfAwayToInt32(fitW * scale), height = roundHalfAwayToInt32(fitH * scale);
    int32_t minWidth = 0, minHeight = 0;
    if (getMinWindowSize(minWidth, minHeight)) {
        width = std::max(width, minWidth);
        height = std::max(height, minHeight);
    }
    if (width == windowSize.width && height == windowSize.height)
        return false;
    // Taken before the parameter tells its listener, which then finds the
    // size it holds: the caller asks the host once.
    windowSize.width = width;
    windowSize.height = height;
    writeNumbers(windowSize.param, &lock, {fitW, fitH}, this, CAudioParamChangeContext {});
    return true;
}

// ---------------------------------------------------------------------------
// Edits and names

int32_t CAudioWrapper::findExtIndex(CAudioParam* param, uint32_t group, uint32_t element)
{
    auto* node = extIndexMap.find(param);
    if (!node || !node->value)
        return -1;
    auto* inner = node->value->find(int32_t(element * 256 + group));
    return inner ? inner->value : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, uint32_t group, uint32_t element)
{
    const int32_t index = findExtIndex(param, group, element);
    if (index >= 0 && initialised)
        beginHostEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, uint32_t group, uint32_t element)
{
    const int32_t index = findExtIndex(param, group, element);
    if (index >= 0 && initialised)
        endHostEdit(index);
}

void CAudioWrapper::setTrackName(const CString& text)
{
    if (!hostTrackNameParam)
        return;
    CAudioParamLock lock(hostTrackNameParam, nullptr);
    const CString current = stringAt(hostTrackNameParam, 0);
    if (current.length() == text.length() && current == text)
        return;
    hostTrackNameParam->setStringValue(0, 0, text, this, &lock, CAudioParamChangeContext {});
}

void CAudioWrapper::importChannelLabels()
{
    CAudioParam* p = treeContext.paramCollector->getParam("plugin.modMain.io-params.in-channel-names");
    auto* entry = new CAudioParamUndoData();
    entry->title = "Channel label import";
    entry->isMergeable = false;
    entry->mergeKey = -1;
    {
        // The wrapper's mutex before the parameter's lock (AudioWrapper.h),
        // both held from reading the names to writing them, so that a bus
        // arrangement meanwhile cannot leave the labels of the one before.
        std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
        CAudioParamLock lock(p, nullptr);
        if (isStringParam(p)) {
            const std::vector<CString> names = channelLabels(inputChannelNames, sideChainChannelNames);
            CAudioParamChangeContext ctx;
            ctx.undoData = entry;
            if (!namesEqual(p, names))
                writeStrings(p, &lock, names, this, ctx);
        }
    }
    // The undo mutex comes before both, so the entry is recorded after them;
    // one that holds no change is dropped there.
    recordUndoState(interfaceBase, entry);
}

// ---------------------------------------------------------------------------
// Routing

void CAudioWrapper::updateRoutingLocked(CAudioParamUndoData* entry, ParamUpdateQueue* queue)
{
    updateRouting(false, entry, queue);
}

void CAudioWrapper::takeRoutingAsIndices(CAudioParamUndoData* entry, ParamUpdateQueue* queue)
{
    // A state or preset may hold any number where the routing keeps channel
    // indices (a damaged record, a hand-written file). The routing and the
    // audio side read each value rounded; the parameters take that reading
    // at once, so a state saved afterwards holds what plays and loads back
    // to itself. One parameter lock at a time, none of the wrapper's mutex.
    CAudioParamChangeContext ctx;
    ctx.undoData = entry;
    ctx.queue = queue;
    const RoutingParams& p = routing.params;
    for (CAudioParam* param : {p.inRouting, p.grouping, p.outRouting, p.msPairs, p.sideChain, p.sideChainMute})
        if (param)
            takeAsIndices(param, this, ctx);
}

void CAudioWrapper::updateRouting(bool force, CAudioParamUndoData* entry, ParamUpdateQueue* queue)
{
    // The wrapper's mutex before any parameter's lock (AudioWrapper.h): the
    // channel names are read under it, and it is held to the end, so that
    // the routing written is the one of the names read.
    std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
    if (force)
        routing.armed = true;
    else if (!routing.armed)
        return;
    if (!routing.useRouting)
        return;
    const RoutingParams& p = routing.params;

    // All parameter locks, in the fixed order, held to the end.
    CAudioParamLock lockNames(p.inChannelNames, nullptr);
    CAudioParamLock lockGroups(p.groupNames, nullptr);
    CAudioParamLock lockIn(p.inRouting, nullptr);
    CAudioParamLock lockGrouping(p.grouping, nullptr);
    CAudioParamLock lockOut(p.outRouting, nullptr);
    CAudioParamLock lockMs;
    CAudioParamLock lockSc;
    CAudioParamLock lockScMute;
    if (!isStringParam(p.inChannelNames) || !isStringParam(p.groupNames) || !isNumericParam(p.inRouting) ||
        !isNumericParam(p.grouping) || !isNumericParam(p.outRouting))
        return;
    if (routing.useMidSide) {
        lockMs.acquire(p.msPairs, nullptr);
        if (!isNumericParam(p.msPairs))
            return;
    }
    if (useSideChain) {
        lockSc.acquire(p.sideChain, nullptr);
        lockScMute.acquire(p.sideChainMute, nullptr);
        if (!isNumericParam(p.sideChain) || !isNumericParam(p.sideChainMute))
            return;
    }

    RoutingLayout layout;
    layout.internalChannels = internalChannelCount;
    layout.useMidSide = routing.useMidSide;
    layout.useSideChain = useSideChain;
    layout.channelNamesKnown = channelNamesKnown;
    for (int32_t j = 0; j < inputChannelNames.count(); ++j)
        layout.inputNames.push_back(inputChannelNames[j]);
    for (int32_t j = 0; j < sideChainChannelNames.count(); ++j)
        layout.sideChainNames.push_back(sideChainChannelNames[j]);
    RoutingValues next;
    if (!computeLayoutRouting(readRoutingValues(layout), layout, next))
        return;

    // Written in this order, each as one replacing update of group 0.
    CAudioParamChangeContext ctx;
    ctx.undoData = entry;
    ctx.queue = queue;
    writeStrings(p.inChannelNames, &lockNames, next.inChannelNames, this, ctx);
    writeStrings(p.groupNames, &lockGroups, next.groupNames, this, ctx);
    writeNumbers(p.inRouting, &lockIn, asValues(next.inRouting), this, ctx);
    if (useSideChain) {
        writeNumbers(p.sideChain, &lockSc, asValues(next.sideChain), this, ctx);
        writeNumbers(p.sideChainMute, &lockScMute, asValues(next.sideChainMute), this, ctx);
    }
    writeNumbers(p.outRouting, &lockOut, asValues(next.outRouting), this, ctx);
    writeNumbers(p.grouping, &lockGrouping, asValues(next.grouping), this, ctx);
}

RoutingValues CAudioWrapper::readRoutingValues(const RoutingLayout& layout)
{
    const RoutingParams& p = routing.params;
    const int32_t n = layout.internalChannels;
    auto numbers = [n](CAudioParam* param, int32_t fallback) {
        std::vector<int32_t> out(size_t(n), fallback);
        for (int32_t i = 0; i < n; ++i)
            out[size_t(i)] = intAt(param, i, fallback);
        return out;
    };
    RoutingValues v;
    for (int32_t g = 0; g < p.groupNames->storage.getElementCount(0); ++g)
        v.groupNames.push_back(stringAt(p.groupNames, g));
    v.inRouting = numbers(p.inRouting, kRoutingFallbackInRouting);
    v.grouping = numbers(p.grouping, kRoutingFallbackGrouping);
    v.outRouting = numbers(p.outRouting, kRoutingFallbackOutRouting);
    if (layout.useMidSide)
        v.msPairs = numbers(p.msPairs, kRoutingFallbackMsPairs);
    if (layout.useSideChain) {
        v.sideChain = numbers(p.sideChain, kRoutingFallbackSideChain);
        v.sideChainMute = numbers(p.sideChainMute, kRoutingFallbackSideChainMute);
    }
    return v;
}

} // namespace dax
