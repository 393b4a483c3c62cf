/*
 * Links one audio parameter to the ui-params that show and edit it. handleParamInfo takes in the
 * parameter's description, and handleParamChange applies each matching update to storage and
 * raises the event. Reads take stored values first, then defaults, and convert them through info.
 * The value setters end in sendValues, which clamps, sends under the open undo entry and applies
 * the same update locally. beginChange or setUndoId must come before the writes that belong to an
 * entry, and submitChange after them. Without info, reads give neutral results and writes do
 * nothing.
 */
#include "UI/Params/ParamBridge.h"

#include "Audio/AudioParamConverter.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Other/ParamInterfaceConnector.h"
#include "UI/Params/UIParam.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Into the bounds a..b; a reversed pair clamps into b..a.
double clampToBounds(double v, double a, double b)
{
    // Both orders are handled because a parameter's bounds may run downwards: with a = 10 and b =
    // -10, the value 15 gives 10 and -12 gives -10.
    if (a <= b)
        return v < a ? a : (v > b ? b : v);
    return v < b ? b : (v > a ? a : v);
}

} // namespace

CParamBridge::~CParamBridge()
{
    delete info;
}

void CParamBridge::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "param", DAX_ATTR_THUNK(CParamBridge, setParamName));
    classInfoSetEventWithArgs(info, "reset", DAX_EVENT_ARGS_THUNK(CParamBridge, onResetParam));
}

ErrorChain* CParamBridge::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // setParamName may already have bound the reference, so it is bound here only if it has no
    // owner yet.
    if (!interfaceClient.owner)
        interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    return nullptr;
}

void CParamBridge::attachUIParam(CUIParam* uiParam)
{
    uiParams.append(uiParam);
}

// Removes the first match and stops; a ui-param that is not in the list is ignored.
void CParamBridge::detachUIParam(CUIParam* uiParam)
{
    for (int32_t k = 0; k < uiParams.count; ++k)
        if (uiParams[k] == uiParam) {
            uiParams.removeAt(k);
            return;
        }
}

void CParamBridge::uninit()
{
    // A ui-param outliving its bridge (a state switch replaced the bridge,
    // or the tree is torn down bridge first) must not call into freed
    // memory.
    while (uiParams.count > 0) {
        // The entry comes off the list before the call, and the count is read afresh on each turn,
        // so the loop stays valid if the ui-param detaches itself meanwhile.
        CUIParam* uiParam = uiParams[uiParams.count - 1];
        uiParams.count -= 1;
        uiParam->letGoOfBridge();
    }
    // The reference has no owner when neither init nor setParamName has run; then there is nothing
    // to unlisten.
    if (CAudioInterfaceClient* client = interfaceClient.owner ? interfaceClient.resolve() : nullptr) {
        if (listenId != -1)
            client->unlistenParam(uint32_t(listenId));
        if (undoId != -1)
            client->removeUndoData(uint32_t(undoId));
    }
    // Both ids are cleared even when the client is already gone, so no later call can use them.
    listenId = -1;
    undoId = -1;
    CObject::uninit();
}

// Changing the path ends the old listening first and drops info with it, so the writers refuse to
// send until the new parameter's description arrives. An empty path therefore just disconnects the
// bridge.
ErrorChain* CParamBridge::setParamName(CAttrValue& value)
{
    // The attribute can be set before init has run, and listening needs the client, so the
    // reference is bound here if necessary.
    if (!interfaceClient.owner)
        interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (listenId != -1) {
        if (client)
            client->unlistenParam(uint32_t(listenId));
        listenId = -1;
        delete info;
        info = nullptr;
    }
    const CString path = value.getText();
    if (path.isEmpty() || !client)
        return nullptr;
    listenId = idFromClient(client->listenParam(path, this));
    return nullptr;
}

ErrorChain* CParamBridge::onResetParam(CAttrMap& args)
{
    if (!info)
        return nullptr;
    // The id arrives as text and is read as a double, which holds every 32-bit id exactly. A
    // missing, unreadable or non-finite id stays -1, and resetParam then goes by "do-create-undo".
    CAttrValue* undo = attrMapFind(args, "undo-id");
    int64_t undoDataId = -1;
    if (undo) {
        bool ok = false;
        const double v = strToDouble(undo->getText(), &ok);
        if (ok && std::isfinite(v))
            undoDataId = roundHalfAwayToInt64(v);
    }
    resetParam(attrArgInt(args, "group"), attrArgInt(args, "element"), undoDataId, attrArgBool(args, "do-create-undo"),
        attrArgBool(args, "use-first-element"));
    return nullptr;
}

ErrorChain* CParamBridge::handleParamInfo(CInputStream& reader)
{
    uint32_t flag = 0;
    if (ErrorChain* e = reader.read(&flag, 4))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A leading flag of 0 means there is no parameter to describe. The information and the stored
    // values go together, so values of a former parameter are not read in a new format.
    if (flag == 0) {
        delete info;
        info = nullptr;
        storage.clear();
        return nullptr;
    }
    if (ErrorChain* e = CAudioParamInfo::createAndLoad(info, reader))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CParamBridge::handleParamChange(const CAudioParamUpdate& u)
{
    // Stored values are addressed by element size and interpreted by data type, so an update in
    // another format than info describes is dropped without an event.
    if (!info || u.esize != info->elementSize || u.dtype != info->dataType ||
        u.isSingleGroup != info->isSingleGroup || u.isSingleElement != info->isSingleElement)
        return;
    // The storage changes before the event is raised, so listeners that read the bridge in
    // response get the new values.
    storage.applyUpdate(u);
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "group").setInt(u.group);
    attrMapFindOrInsertCStr(args, "element-offset").setInt(u.elementOffset);
    attrMapFindOrInsertCStr(args, "element-count").setInt(u.elementCount);
    attrMapFindOrInsertCStr(args, "is-replacing").setBool(u.isReplacing);
    logAndFree(notifyListenersWithArgs("param-change", args, false));
}

// ---------------------------------------------------------------- conversions

const CAudioParamConverter* CParamBridge::converterOf(int32_t valueIndex) const
{
    if (!info || valueIndex < 0 || valueIndex >= info->converters.count)
        return nullptr;
    return info->converters[valueIndex];
}

bool CParamBridge::isDiscrete(int32_t valueIndex) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c && c->isDiscrete;
}

double CParamBridge::normToPlain(int32_t valueIndex, double x) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c ? c->normToPlain(*info, valueIndex, x) : 0.0;
}

double CParamBridge::plainToNorm(int32_t valueIndex, double x) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c ? c->plainToNorm(*info, valueIndex, x) : 0.0;
}

double CParamBridge::normToDisplay(int32_t valueIndex, double x) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c ? c->normToDisplay(*info, valueIndex, x) : 0.0;
}

double CParamBridge::displayToNorm(int32_t valueIndex, double x) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c ? c->displayToNorm(*info, valueIndex, x) : 0.0;
}

bool CParamBridge::parseText(int32_t valueIndex, const CString& text, double& out) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    if (!c)
        return false;
    bool ok = false;
    out = c->textToValue(*info, valueIndex, text, &ok);
    return ok;
}

// Without the clamp, a plain value outside the parameter's range would go to the converter as it
// is.
double CParamBridge::clampedPlainToNorm(int32_t valueIndex, double x) const
{
    if (!info)
        return 0.0;
    return plainToNorm(valueIndex, CAudioParamConverter::clampToRange(*info, valueIndex, x));
}

bool CParamBridge::parseValueText(int32_t valueIndex, const CString& text, double& out) const
{
    out = 0.0;
    double v = 0.0;
    // Text that parses to infinity or NaN is refused like text that does not parse, and out keeps
    // the 0 set above.
    if (!info || !parseText(valueIndex, text, v) || !std::isfinite(v))
        return false;
    out = CAudioParamConverter::clampToRange(*info, valueIndex, v);
    return true;
}

CString CParamBridge::formatPlainValue(int32_t valueIndex, int32_t textStyle, double x) const
{
    const CAudioParamConverter* c = converterOf(valueIndex);
    return c ? c->valueToText(*info, valueIndex, &storage.data, std::max(textStyle, 0), x) : CString();
}

CString CParamBridge::formatNormValue(int32_t valueIndex, int32_t textStyle, double x) const
{
    return formatPlainValue(valueIndex, textStyle, normToPlain(valueIndex, x));
}

// ---------------------------------------------------------------- reads

const double* CParamBridge::lookupValues(int32_t group, int32_t element, const CAudioParamData** pool) const
{
    // Looks in three places: the stored element, the defaults held in storage, then the defaults
    // in info. For a group with 3 stored elements, element 5 is answered by default element 5. The
    // pool is returned along with the values because text and raw values are ids into the item
    // pool of the place they came from.
    const int32_t g = effectiveGroup(group);
    *pool = &storage.data;
    // Elements lie one after another: with an element size of 4, element 2 starts at value 8.
    if (storage.isDefined && element >= 0 && element < storage.getElementCount(g))
        return storage.getGroup(g) + size_t(element) * size_t(storage.esize);
    const int32_t k = element < 0 ? 0 : element;
    if (storage.defaultCount() > 0)
        return storage.defaultElement(k);
    if (info) {
        *pool = &info->defaults.data;
        return info->defaults.defaultElement(k);
    }
    return nullptr;
}

UIParamValue CParamBridge::getValues(int32_t group, int32_t element) const
{
    UIParamValue out;
    if (!info)
        return out;
    const CAudioParamData* pool = nullptr;
    const double* v = lookupValues(group, element, &pool);
    if (!v)
        return out;
    // UIParamValue has room for four values, so a larger element is cut off here; the raw lookup
    // still gives all of them.
    const int32_t n = std::min(info->elementSize, 4);
    for (int32_t i = 0; i < n; ++i)
        out.values[i] = v[i];
    return out;
}

UIParamValue CParamBridge::getNormValues(int32_t group, int32_t element) const
{
    UIParamValue out = getValues(group, element);
    if (!info)
        return out;
    // Places beyond the element size are not converted and stay 0. If neither a stored nor a
    // default value was found, a plain 0 is what gets normalised.
    const int32_t n = std::min(info->elementSize, 4);
    for (int32_t i = 0; i < n; ++i)
        out.values[i] = plainToNorm(i, out.values[i]);
    return out;
}

int32_t CParamBridge::getElementCount(int32_t group) const
{
    if (!info || !storage.isDefined)
        return 0;
    return storage.getElementCount(effectiveGroup(group));
}

// Follows the default half of lookupValues and ignores stored values: defaults in storage win over
// those in info, and a negative element stands for element 0.
double CParamBridge::getDefaultValue(int32_t element, int32_t valueIndex) const
{
    if (!info || valueIndex < 0 || valueIndex >= info->elementSize)
        return 0.0;
    const CAudioParamData* pool = nullptr;
    const double* v = nullptr;
    const int32_t k = element < 0 ? 0 : element;
    if (storage.defaultCount() > 0)
        v = storage.defaultElement(k);
    else
        v = info->defaults.defaultElement(k);
    (void)pool;
    return v ? v[valueIndex] : 0.0;
}

double CParamBridge::getDefaultNormValue(int32_t element, int32_t valueIndex) const
{
    if (!info)
        return 0.5;
    return plainToNorm(valueIndex, getDefaultValue(element, valueIndex));
}

CString CParamBridge::formatValue(int32_t group, int32_t element, int32_t valueIndex, int32_t textStyle) const
{
    if (!info || valueIndex < 0 || valueIndex >= info->elementSize)
        return CString();
    const CAudioParamConverter* c = converterOf(valueIndex);
    const CAudioParamData* pool = nullptr;
    const double* v = lookupValues(group, element, &pool);
    if (!c || !v)
        return CString();
    // The converter gets the pool that the value came from, since an id looked up in another pool
    // could name a different item or none.
    return c->valueToText(*info, valueIndex, pool, std::max(textStyle, 0), v[valueIndex]);
}

CRawData CParamBridge::getValueData(int32_t group, int32_t element, int32_t valueIndex) const
{
    CRawData out;
    if (!info || valueIndex < 0 || valueIndex >= info->elementSize)
        return out;
    const CAudioParamData* pool = nullptr;
    const double* v = lookupValues(group, element, &pool);
    if (!v)
        return out;
    // For raw parameters the stored double is the id of an item. An unknown id, or an item of
    // another type, gives empty data.
    const CAudioParamDataItem* item = pool->find(paramValueToId(v[valueIndex]));
    if (!item || item->getType() != kParamItemRaw)
        return out;
    const ByteBuffer& bytes = static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
    out = ByteBuffer(bytes.size);
    if (bytes.size)
        std::copy(bytes.data, bytes.data + bytes.size, out.data);
    return out;
}

// ---------------------------------------------------------------- writes

void CParamBridge::setValues(int32_t group, int32_t element, const double* values)
{
    if (!info)
        return;
    sendValues(group, element, 1, values, false, true);
}

// The array must hold one value for each place of the element, and unlike setNormValues there is
// no limit of four. Each input is clamped to 0..1 before conversion.
void CParamBridge::setNormValue(int32_t group, int32_t element, const double* values)
{
    if (!info)
        return;
    CInlineArray<double> plain;
    plain.resize(info->elementSize);
    for (int32_t i = 0; i < info->elementSize; ++i)
        plain[i] = normToPlain(i, clamp01(values[i]));
    sendValues(group, element, 1, plain.items, false, true);
}

void CParamBridge::setNormValues(int32_t group, int32_t firstElement, int32_t count, const UIParamValue* values,
                                 bool isReplacing)
{
    // Elements arrive as UIParamValue, which holds four values, so a larger element size is
    // refused rather than read past its end.
    if (!info || count < 0 || info->elementSize > 4)
        return;
    const int32_t es = info->elementSize;
    CInlineArray<double> plain;
    plain.resize(count * es);
    for (int32_t e = 0; e < count; ++e)
        for (int32_t i = 0; i < es; ++i)
            plain[e * es + i] = normToPlain(i, clamp01(values[e].values[i]));
    sendValues(group, firstElement, count, plain.items, isReplacing, true);
}

void CParamBridge::sendOneValue(int32_t group, int32_t element, int32_t valueIndex, double value,
                                const CAudioParamData*)
{
    // A write covers a whole element, so the other values are copied from the current ones, or
    // from defaults, and only one is replaced. Callers must have checked info and the value index.
    const CAudioParamData* pool = nullptr;
    const double* current = lookupValues(group, element, &pool);
    CInlineArray<double> v;
    v.resize(info->elementSize);
    for (int32_t i = 0; i < info->elementSize; ++i)
        v[i] = current ? current[i] : 0.0;
    v[valueIndex] = value;
    sendValues(group, element, 1, v.items, false, true);
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text)
{
    if (!info || valueIndex < 0 || valueIndex >= info->elementSize || group < 0)
        return;
    // Text goes into the local pool as an item and its id is sent; a float is parsed, and text
    // that does not parse changes nothing. Other data types are ignored.
    if (info->dataType == kParamDataString) {
        sendPooledValue(group, element, valueIndex, storage.data.addString(text));
    } else if (info->dataType == kParamDataFloat) {
        double v = 0.0;
        if (parseText(valueIndex, text, v))
            sendOneValue(group, element, valueIndex, v, nullptr);
    }
}

void CParamBridge::setValueData(int32_t group, int32_t element, int32_t valueIndex, CRawData& data)
{
    if (!info || info->dataType != kParamDataRaw || valueIndex < 0 || valueIndex >= info->elementSize ||
        group < 0)
        return;
    sendPooledValue(group, element, valueIndex, storage.data.addRaw(data));
}

void CParamBridge::sendPooledValue(int32_t group, int32_t element, int32_t valueIndex, int32_t id)
{
    sendOneValue(group, element, valueIndex, double(id), nullptr);
    // The element now holds a copy of the item (the update copies from the
    // pool), and the message carried its own: the item itself is no one's,
    // and kept it would make every later write copy it again.
    storage.data.remove(id);
}

// Writes may start beyond the stored elements, but an update is one unbroken run, so the gap is
// filled. With 3 stored elements, a first element of 5 and a count of 2, start is 3 and filled is
// 2: the update covers elements 3 to 6, two defaults and then the two given values.
void CParamBridge::sendValues(int32_t group, int32_t firstElement, int32_t count, const double* values,
                              bool isReplacing, bool isLocal)
{
    if (!info || group < 0 || firstElement < 0 || count < 0)
        return;
    const int32_t g = effectiveGroup(group);
    const int32_t es = info->elementSize;
    isChanged = true;

    const int32_t stored = getElementCount(g);
    const int32_t start = firstElement > stored ? stored : firstElement;
    const int32_t filled = firstElement - start;
    // The sum is made in 64 bits before the buffer is sized, so an oversized request is turned
    // away before the 32-bit product below could overflow.
    if (!CAudioParamStorage::groupFits(int64_t(start) + int64_t(filled) + int64_t(count), es))
        return;
    CInlineArray<double> buffer;
    buffer.resize((filled + count) * es);
    // The elements between the stored ones and the first written one take
    // their defaults, as they stand (not clamped).
    for (int32_t e = 0; e < filled; ++e) {
        const double* d = storage.defaultCount() > 0 ? storage.defaultElement(start + e)
                                                     : info->defaults.defaultElement(start + e);
        for (int32_t i = 0; i < es; ++i)
            buffer[e * es + i] = d ? d[i] : 0.0;
    }
    for (int32_t e = 0; e < count; ++e) {
        for (int32_t i = 0; i < es; ++i) {
            double v = values[e * es + i];
            // Only places that have both bounds are clamped; the others pass through as given.
            if (i < info->minValues.count && i < info->maxValues.count)
                v = clampToBounds(v, info->minValues[i], info->maxValues[i]);
            buffer[(filled + e) * es + i] = v;
        }
    }

    CAudioParamUpdate u;
    u.group = g;
    u.elementOffset = start;
    u.elementCount = filled + count;
    u.isReplacing = isReplacing;
    u.source = this;
    // The format comes from info, the same source that handleParamChange checks against, so the
    // local echo is accepted.
    u.setFormat(*info);
    // The update points into the local buffer and the bridge's own pool, so both must stay
    // unchanged until the calls below return.
    u.values = buffer.items;
    u.data = &storage.data;

    CAudioInterfaceClient* client = interfaceClient.resolve();
    // undoId is passed as 0 when no entry is open. Without a client or a listening id, the change
    // still reaches the local copy when isLocal is set.
    if (client && listenId != -1)
        client->changeParam(uint32_t(listenId), u, idForSend(undoId));
    if (isLocal)
        handleParamChange(u);
    deliverQueued();
}

void CParamBridge::deliverQueued()
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client || !client->connector)
        return;
    // The write functions return nothing, so an error from polling is logged here.
    logAndFree(client->connector->pollBaseData());
}

// Replaces the whole target group with the source group's stored elements; an empty source sends
// an empty replacement. The local copy is not changed here. A single-group parameter is refused
// because both numbers would mean group 0.
void CParamBridge::copyGroupValues(int32_t srcGroup, int32_t dstGroup, int64_t undoDataId)
{
    if (!info || info->isSingleGroup || srcGroup < 0 || dstGroup < 0)
        return;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client || listenId == -1)
        return;
    CAudioParamUpdate u;
    u.group = dstGroup;
    u.elementOffset = 0;
    u.elementCount = getElementCount(srcGroup);
    u.isReplacing = true;
    u.source = this;
    u.setFormat(*info);
    u.values = u.elementCount > 0 ? storage.getGroup(srcGroup) : nullptr;
    u.data = &storage.data;
    client->changeParam(uint32_t(listenId), u, idForSend(undoDataId));
}

void CParamBridge::resetParam(int32_t group, int32_t element, int64_t undoDataId, bool doCreateUndo,
                              bool useFirstElement)
{
    if (!info)
        return;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client || listenId == -1)
        return;
    // -1 must survive as "every group", so it bypasses the mapping that would turn it into 0 for a
    // single-group parameter.
    const int32_t g = group == -1 ? -1 : effectiveGroup(group);
    // An entry named by the caller is used but not submitted, since it belongs to the caller.
    // Without an id and without a wish for undo, the reset goes out with id 0.
    if (undoDataId != -1 || !doCreateUndo) {
        client->resetParam(uint32_t(listenId), g, element, idForSend(undoDataId), useFirstElement);
        return;
    }
    int64_t id = undoId;
    bool opened = false;
    // An entry already open on this bridge takes in the reset and is left for submitChange.
    // Otherwise an entry is created for this reset alone and submitted right after it; if the
    // client refuses one, the reset is still sent, with id 0.
    if (id != -1) {
        isChanged = true;
    } else {
        id = idFromClient(client->createUndoData(resetTitle(g), false, -1));
        opened = true;
    }
    client->resetParam(uint32_t(listenId), g, element, idForSend(id), useFirstElement);
    if (opened && id != -1)
        client->submitUndoData(uint32_t(id), emptyString);
}

// ---------------------------------------------------------------- undo entries

CString CParamBridge::changeTitle(int32_t group, const int32_t* groups, int32_t groupCount)
{
    CString title = info->visualName;
    if (info->isSingleGroup) {
        title += " change";
        return title;
    }
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Without a client the group number stands in for the name, counted from 1, so group 0 reads
    // as "1".
    auto nameOf = [&](int32_t g) { return client ? client->getGroupName(g) : strConstructFromInt(g + 1); };
    title += " change (";
    if (!groups || groupCount <= 0) {
        title += nameOf(group);
    } else {
        for (int32_t k = 0; k < groupCount; ++k) {
            if (k > 0)
                title += ", ";
            title += nameOf(groups[k]);
        }
    }
    title += ")";
    return title;
}

CString CParamBridge::resetTitle(int32_t group)
{
    CString title = info->visualName;
    // A reset of every group names none of them, and a single-group parameter has no group worth
    // naming.
    if (group == -1 || info->isSingleGroup) {
        title += " reset";
        return title;
    }
    CAudioInterfaceClient* client = interfaceClient.resolve();
    title += " reset (";
    title += client ? client->getGroupName(group) : strConstructFromInt(group + 1);
    title += ")";
    return title;
}

void CParamBridge::beginChange(int32_t group, bool isUndoMerge, int32_t undoMergeKey, const int32_t* groups,
                               int32_t groupCount, bool isNoUndo)
{
    if (info && !isNoUndo) {
        if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
            // An entry still open was not submitted; it is removed first, because its id is about
            // to be overwritten and could no longer be submitted or removed.
            if (undoId != -1)
                client->removeUndoData(uint32_t(undoId));
            undoId = idFromClient(
                client->createUndoData(changeTitle(group, groups, groupCount), isUndoMerge, undoMergeKey));
        }
    }
    // Cleared even when no entry was opened, so that the flag covers only writes after this call.
    isChanged = false;
}

void CParamBridge::submitChange()
{
    if (undoId == -1)
        return;
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->submitUndoData(uint32_t(undoId), emptyString);
    // Forgotten even if the client could not be reached, so later writes do not join a finished
    // entry.
    undoId = -1;
}

void CParamBridge::setUndoId(int64_t id)
{
    // Without this early return, attaching the same id again would remove the very entry being
    // attached.
    if (id == undoId)
        return;
    // Detaching only forgets the id and leaves the entry with the client, for whoever opened it to
    // submit or remove. It works without info, unlike attaching.
    if (id == -1) {
        undoId = -1;
        return;
    }
    if (!info)
        return;
    // An entry being replaced by a different one is removed from the client, since the bridge
    // holds one id at a time.
    if (undoId != -1)
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->removeUndoData(uint32_t(undoId));
    undoId = id;
    isChanged = false;
}

} // namespace dax
