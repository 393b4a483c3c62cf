#include "Other/ParamInterfaceBase.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Core/Text/NumberText.h"
#include "Other/ParamInterfaceConnector.h"
#include "Other/ParamInterfaceMessage.h"

#include <algorithm>

namespace dax {

namespace {

// The undo entry keys touched elements as group | element << 8, so a group
// must fit 8 bits.
constexpr int32_t kMaxEditGroups = 256;

// Whether a client's change of elements [offset, offset + count) of group
// may touch the parameter: the group fits the entry keys and the storage,
// and the range starts inside what the parameter holds or could hold by its
// defaults. The numbers come from a message; anything else is dropped
// before it can widen a storage or open host gestures.
bool editFitsParam(const CAudioParam& p, int32_t group, int32_t offset, int32_t count)
{
    if (group < 0 || group >= kMaxEditGroups || group >= CAudioParamStorage::kMaxGroups)
        return false;
    if (offset < 0 || count < 0 || int64_t(offset) + int64_t(count) > CAudioParamStorage::kMaxElements)
        return false;
    int32_t limit = std::max(p.storage.getElementCount(group), p.storage.defaultElementCount());
    limit = std::max(limit, p.defaultStorage.getElementCount(group));
    if (p.info)
        limit = std::max(limit, p.info->defaults.defaultElementCount());
    return offset <= limit;
}

// The update describing a whole group (or, with the redefinition group,
// the defaults) of a parameter.
CAudioParamUpdate wholeUpdate(const CAudioParam& p, int32_t group, int32_t count, const double* values, void* source)
{
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = 0;
    u.elementCount = count;
    u.isReplacing = true;
    u.source = source;
    u.setFormat(*p.info);
    u.values = count ? values : nullptr;
    u.data = &p.storage.data;
    return u;
}

// Adds a listener for id to map, unless id is taken (then null). The map is
// changed under the undo mutex, so two commands for one id never both add.
template <class Listener, class Target>
Listener* addListener(std::recursive_mutex& mutex, CRBTree<uint32_t, Listener*>& map, CParamInterfaceBase* owner,
    Target* target, uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    bool inserted = false;
    typename CRBTree<uint32_t, Listener*>::Node* n = map.findOrInsert(id, &inserted);
    if (!inserted)
        return nullptr;
    n->value = new Listener(owner, target, id);
    return n->value;
}

// A listen command: reads the name of what to listen to and the listener's
// id, finds what the name names in the collector (find runs outside the undo
// mutex: the look-up takes the collector's own lock) and adds a listener for
// it, which holds what was found. listener stays null, with nothing added,
// when the id is 0 or taken or the base has no collector.
template <class Listener, class Find>
ErrorChain* readListenCommand(CParamInterfaceBase& base, CRBTree<uint32_t, Listener*>& map, Find find,
    Listener*& listener)
{
    CString name;
    uint32_t id = 0;
    DAX_TRY(readMessageString(base.messageReader, name));
    DAX_TRY(readMessageU32(base.messageReader, id));
    if (id == 0 || !base.collector)
        return nullptr;
    listener = addListener(base.mutex, map, &base, find(*base.collector, name), id);
    return nullptr;
}

// Takes the listener of id out of map under the undo mutex and deletes it
// once the mutex is released: its detach reaches the parameter's or the
// registry's notifier, which is never done under that mutex.
template <class Listener>
void removeListener(std::recursive_mutex& mutex, CRBTree<uint32_t, Listener*>& map, uint32_t id)
{
    Listener* listener = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        if (typename CRBTree<uint32_t, Listener*>::Node* n = map.find(id)) {
            listener = n->value;
            map.remove(n);
        }
    }
    delete listener;
}

// An unlisten command: reads the listener's id and removes its listener.
template <class Listener>
ErrorChain* readUnlistenCommand(CParamInterfaceBase& base, CRBTree<uint32_t, Listener*>& map)
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(base.messageReader, id));
    removeListener(base.mutex, map, id);
    return nullptr;
}

} // namespace

CParamInterfaceBase::~CParamInterfaceBase()
{
    for (RegistryListenerMap::Node* n = registryListeners.first(); n; n = RegistryListenerMap::next(n))
        delete n->value;
    registryListeners.clear();
    for (ParamListenerMap::Node* n = paramListeners.first(); n; n = ParamListenerMap::next(n))
        delete n->value;
    paramListeners.clear();
    undoDataMapDestroyNodes(undoData);
}

void CParamInterfaceBase::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "create-undo-data", DAX_EVENT_THUNK(CParamInterfaceBase, onCreateUndoData));
    classInfoSetEvent(info, "remove-undo-data", DAX_EVENT_THUNK(CParamInterfaceBase, onRemoveUndoData));
    classInfoSetEvent(info, "submit-undo-data", DAX_EVENT_THUNK(CParamInterfaceBase, onSubmitUndoData));
    classInfoSetEvent(info, "request-undo-history", DAX_EVENT_THUNK(CParamInterfaceBase, onRequestUndoHistory));
    classInfoSetEvent(info, "set-undo-history-pos", DAX_EVENT_THUNK(CParamInterfaceBase, onSetUndoHistoryPos));
    classInfoSetEvent(info, "listen-param", DAX_EVENT_THUNK(CParamInterfaceBase, onListenParam));
    classInfoSetEvent(info, "unlisten-param", DAX_EVENT_THUNK(CParamInterfaceBase, onUnlistenParam));
    classInfoSetEvent(info, "change-param", DAX_EVENT_THUNK(CParamInterfaceBase, onChangeParam));
    classInfoSetEvent(info, "reset-param", DAX_EVENT_THUNK(CParamInterfaceBase, onResetParam));
    classInfoSetEvent(info, "listen-registry", DAX_EVENT_THUNK(CParamInterfaceBase, onListenRegistry));
    classInfoSetEvent(info, "unlisten-registry", DAX_EVENT_THUNK(CParamInterfaceBase, onUnlistenRegistry));
    classInfoSetEvent(info, "set-current-program", DAX_EVENT_THUNK(CParamInterfaceBase, onSetCurrentProgram));
    classInfoSetEvent(info, "rename-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onRenamePreset));
    classInfoSetEvent(info, "activate-factory-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onActivateFactoryPreset));
    classInfoSetEvent(info, "activate-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onActivatePreset));
    classInfoSetEvent(info, "request-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onRequestPreset));
    classInfoSetEvent(info, "request-bank", DAX_EVENT_THUNK(CParamInterfaceBase, onRequestBank));
    classInfoSetEvent(info, "set-default-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onSetDefaultPreset));
    classInfoSetEvent(info, "activate-default-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onActivateDefaultPreset));
    classInfoSetEvent(info, "exchange-shadow-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onExchangeShadowPreset));
    classInfoSetEvent(info, "update-shadow-preset", DAX_EVENT_THUNK(CParamInterfaceBase, onUpdateShadowPreset));
}

// ---------------------------------------------------------------- lifecycle

ErrorChain* CParamInterfaceBase::init()
{
    if (ErrorChain* e = CAudioParamUndo::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CParamInterfaceBaseConnector* connector = nullptr;
    if (ErrorChain* e = findObjectByAttr(connector, "base-connector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAudioParamCollector* paramCollector = nullptr;
    if (ErrorChain* e = findObjectByAttr(paramCollector, "param-collector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    collector = paramCollector;
    baseConnector = connector;
    connector->attachParamInterfaceBase(this);
    return nullptr;
}

void CParamInterfaceBase::uninit()
{
    // Detaching waits for a notification in progress on another thread, so
    // none runs once the connector is gone. It takes the notifiers' locks:
    // the listeners are gathered under the undo mutex and detached after it.
    CInlineArray<CUpdateListener*> listeners;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        for (ParamListenerMap::Node* n = paramListeners.first(); n; n = ParamListenerMap::next(n))
            listeners.append(n->value);
        for (RegistryListenerMap::Node* n = registryListeners.first(); n; n = RegistryListenerMap::next(n))
            listeners.append(n->value);
    }
    for (CUpdateListener* listener : listeners)
        listener->setNotifier(nullptr, nullptr);
    if (CParamInterfaceBaseConnector* connector = baseConnector.exchange(nullptr))
        connector->attachParamInterfaceBase(nullptr);
    CAudioParamUndo::uninit();
}

void CParamInterfaceBase::onHistoryChanged()
{
    sendUndoHistory(kParamInterfaceAllClients);
}

void CParamInterfaceBase::beginParamEdit(CAudioParam*, int32_t, int32_t) { }

void CParamInterfaceBase::endParamEdit(CAudioParam*, int32_t, int32_t) { }

// ---------------------------------------------------------------- senders

void CParamInterfaceBase::sendMessage(int32_t clientId, CParamInterfaceMessage& message)
{
    ByteBuffer block;
    if (!message.finish(block))
        return;
    if (CParamInterfaceBaseConnector* connector = baseConnector)
        connector->sendToClient(clientId, block);
}

void CParamInterfaceBase::sendUndoHistory(int32_t clientId)
{
    CStringList titles;
    int32_t position = 0;
    getHistoryList(titles, position);
    CParamInterfaceMessage m("update-undo-history");
    m.putU32(uint32_t(position));
    m.putU32(uint32_t(titles.count()));
    for (int32_t i = 0; i < titles.count(); ++i)
        m.putString(titles[i]);
    sendMessage(clientId, m);
}

void CParamInterfaceBase::sendParamInfo(
    uint32_t listenerId, const CAudioParamInfo* info, const CAudioParamUpdate* update)
{
    CParamInterfaceMessage m("update-param-info");
    m.putU32(listenerId);
    m.putFlag(info != nullptr);
    if (info)
        m.noteWriteError(info->save(m.stream()));
    m.putFlag(update != nullptr);
    if (update)
        m.noteWriteError(update->save(m.stream()));
    sendMessage(paramInterfaceClientOf(listenerId), m);
}

void CParamInterfaceBase::sendParamUpdate(uint32_t listenerId, const CAudioParamUpdate& update)
{
    CParamInterfaceMessage m("update-param");
    m.putU32(listenerId);
    m.noteWriteError(update.save(m.stream()));
    sendMessage(paramInterfaceClientOf(listenerId), m);
}

namespace {

// The "update-registry" message of one list of a registry.
void sendRegistryList(CParamInterfaceBase& base, uint32_t listenerId, CAudioParamRegistry* registry, int32_t listKind)
{
    // The factory list: the master registry's factory bank, and the
    // (empty) list of an enumerated registry.
    if (listKind != 0 && !registry->isEnumerated && !registry->isMaster)
        return;
    CStringList names;
    int32_t current = -1;
    registry->getPresetNameList(listKind != 0, names, current);
    CParamInterfaceMessage m("update-registry");
    m.putU32(listenerId);
    m.putU32(uint32_t(listKind));
    m.putString(registry->getAttrString("id"));
    m.putI32(current);
    m.putU32(uint32_t(names.count()));
    for (int32_t i = 0; i < names.count(); ++i)
        m.putString(names[i]);
    base.sendMessage(paramInterfaceClientOf(listenerId), m);
}

} // namespace

void CParamInterfaceBase::sendRegistryUpdate(uint32_t registryListenerId, int32_t listKind)
{
    CAudioParamRegistry* registry = nullptr;
    if (ErrorChain* e = getRegistry(registryListenerId, registry)) {
        freeErrorChain(e);
        return;
    }
    sendRegistryList(*this, registryListenerId, registry, listKind);
}

void CParamInterfaceBase::CParamListener::onUpdate(const UpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (!notice || !notice->update)
        return;
    if (notice->update->group == kParamGroupRedefine)
        owner->sendParamInfo(listenerId, param->info, notice->update);
    else
        owner->sendParamUpdate(listenerId, *notice->update);
}

void CParamInterfaceBase::CRegistryListener::onUpdate(const UpdateRecord*)
{
    // The registry is known here: the announcement needs no look-up under
    // the undo mutex, which a handler may hold while it attaches to this
    // registry's notifier.
    if (registry)
        sendRegistryList(*owner, listenerId, registry, 0);
}

// ---------------------------------------------------------------- undo entries

CAudioParamUndoData* CParamInterfaceBase::openEntry(uint32_t undoDataId)
{
    if (undoDataId == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    UndoDataMap::Node* n = undoData.find(int32_t(undoDataId));
    return n ? n->value : nullptr;
}

CAudioParam* CParamInterfaceBase::listenedParam(uint32_t listenerId)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    ParamListenerMap::Node* n = paramListeners.find(listenerId);
    return n ? n->value->param : nullptr;
}

void CParamInterfaceBase::endUndoDataEdits(CAudioParamUndoData* entry)
{
    CInlineArray<UndoEditedElements*> lists;
    entry->listParamSnapshots(lists);
    for (UndoEditedElements* edited : lists)
        for (UndoEditedElements::Node* n = edited->first(); n; n = UndoEditedElements::next(n))
            endParamEdit(n->value, n->key & 0xFF, n->key >> 8);
}

CAudioParamUndoData* CParamInterfaceBase::takeEntry(uint32_t undoDataId)
{
    if (undoDataId == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    UndoDataMap::Node* n = undoData.find(int32_t(undoDataId));
    if (!n)
        return nullptr;
    CAudioParamUndoData* entry = n->value;
    undoData.remove(n);
    return entry;
}

ErrorChain* CParamInterfaceBase::onCreateUndoData()
{
    uint32_t id = 0, mergeKey = 0;
    CString title;
    bool merge = false;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(readMessageString(messageReader, title));
    DAX_TRY(readMessageFlag(messageReader, merge));
    DAX_TRY(readMessageU32(messageReader, mergeKey));
    if (id == 0)
        return nullptr;
    // An id still open is closed as if it had been submitted: its host
    // gestures end and its changes stay undoable.
    CAudioParamUndoData* previous = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        UndoDataMap::Node* n = undoData.findOrInsert(int32_t(id));
        previous = n->value;
        n->value = new CAudioParamUndoData(title, merge, int32_t(mergeKey));
    }
    if (previous) {
        endUndoDataEdits(previous);
        recordUndoState(this, previous);
    }
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onRemoveUndoData()
{
    uint32_t id = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    if (CAudioParamUndoData* entry = takeEntry(id)) {
        endUndoDataEdits(entry);
        delete entry;
    }
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onSubmitUndoData()
{
    uint32_t id = 0;
    CString title;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(readMessageString(messageReader, title));
    CAudioParamUndoData* entry = takeEntry(id);
    if (!entry)
        return nullptr;
    endUndoDataEdits(entry);
    if (!title.isEmpty())
        entry->title = title;
    recordUndoState(this, entry);
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onRequestUndoHistory()
{
    uint32_t clientId = 0;
    DAX_TRY(readMessageU32(messageReader, clientId));
    sendUndoHistory(int32_t(clientId));
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onSetUndoHistoryPos()
{
    uint32_t position = 0;
    DAX_TRY(readMessageU32(messageReader, position));
    setHistoryPos(int32_t(position), true);
    return nullptr;
}

// ---------------------------------------------------------------- parameters

ErrorChain* CParamInterfaceBase::onListenParam()
{
    CParamListener* listener = nullptr;
    // The look-up takes the collector's directory lock: not under the undo
    // mutex, which registries take inside their own lock.
    auto find = [](CAudioParamCollector& c, const CString& name) { return c.getParam(name); };
    DAX_TRY(readListenCommand(*this, paramListeners, find, listener));
    if (!listener)
        return nullptr;
    // Under the parameter's lock no change can fall between the answer and
    // the first notification.
    CAudioParamLock lock(listener->param, nullptr);
    listener->setNotifier(collector, listener->param);
    sendParamState(listener->listenerId, *listener->param, /*withInfo=*/true);
    return nullptr;
}

void CParamInterfaceBase::sendParamState(uint32_t listenerId, const CAudioParam& param, bool withInfo)
{
    if (!param.info) {
        if (withInfo)
            sendParamInfo(listenerId, nullptr, nullptr);
        return;
    }
    const CAudioParamStorage& s = param.storage;
    if (withInfo) {
        const CAudioParamUpdate whole =
            wholeUpdate(param, kParamGroupRedefine, s.defaultElementCount(), s.defaultValues.items, this);
        sendParamInfo(listenerId, param.info, &whole);
    }
    for (int32_t g = 0; g < s.groupCount; ++g) {
        const CAudioParamUpdate u = wholeUpdate(param, g, s.getElementCount(g), s.getGroup(g), this);
        sendParamUpdate(listenerId, u);
    }
}

void CParamInterfaceBase::sendRereads(int32_t clientId, const ParamInterfaceRereads& owed)
{
    struct Owed {
        uint32_t listenerId;
        CAudioParam* param;
        bool withInfo;
    };
    // The listeners are looked up under the undo mutex; the values are read
    // after it, under each parameter's lock.
    CInlineArray<Owed, 16> list;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        if (owed.all) {
            for (ParamListenerMap::Node* n = paramListeners.first(); n; n = ParamListenerMap::next(n))
                if (paramInterfaceClientOf(n->key) == clientId)
                    list.append(Owed {n->key, n->value->param, owed.allWithInfo});
        } else {
            for (int32_t i = 0; i < owed.count; ++i)
                if (ParamListenerMap::Node* n = paramListeners.find(owed.listed[i].listenerId))
                    list.append(Owed {n->key, n->value->param, owed.listed[i].withInfo});
        }
    }
    for (const Owed& o : list) {
        if (!o.param)
            continue;
        CAudioParamLock lock(o.param, nullptr);
        sendParamState(o.listenerId, *o.param, o.withInfo);
    }
}

ErrorChain* CParamInterfaceBase::onUnlistenParam()
{
    return readUnlistenCommand(*this, paramListeners);
}

ErrorChain* CParamInterfaceBase::onChangeParam()
{
    uint32_t id = 0, undoId = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(readMessageU32(messageReader, undoId));
    CAudioParamUpdateBuffer buffer;
    CAudioParamUpdate u;
    DAX_TRY(CAudioParamUpdate::load(buffer, messageReader, u, this));
    // The maps are only looked up under the undo mutex: the write below
    // reaches registries, which take their lock and then the undo mutex.
    // Commands come one at a time, so the entry stays open meanwhile.
    CAudioParam* param = listenedParam(id);
    if (!param)
        return nullptr;
    CAudioParamUndoData* entry = openEntry(undoId);
    CAudioParamLock lock(param, nullptr);
    const CAudioParamInfo* info = param->info;
    if (!info || u.esize != info->elementSize || u.dtype != info->dataType || u.isSingleGroup != info->isSingleGroup ||
        u.isSingleElement != info->isSingleElement)
        return nullptr;
    if (!editFitsParam(*param, u.group, u.elementOffset, u.elementCount))
        return nullptr;
    if (entry) {
        CAudioParamUndoParam* record = undoParamMapFindOrInsert(entry->params, param->name());
        for (int32_t e = u.elementOffset; e < u.elementOffset + u.elementCount; ++e) {
            const int32_t key = u.group | (e << 8);
            bool inserted = false;
            UndoEditedElements::Node* k = record->editedElements.findOrInsert(key, &inserted);
            if (!inserted)
                continue;
            k->value = param;
            beginParamEdit(param, u.group, e);
        }
    }
    param->setPresetNamesToUser(&lock, u.group, entry);
    param->applyUpdate(u, &lock, CAudioParamChangeContext {entry, nullptr, false});
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onResetParam()
{
    uint32_t id = 0, group = 0, element = 0, undoId = 0;
    bool useFirstElement = false;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(readMessageU32(messageReader, group));
    DAX_TRY(readMessageU32(messageReader, element));
    DAX_TRY(readMessageU32(messageReader, undoId));
    DAX_TRY(readMessageFlag(messageReader, useFirstElement));
    CAudioParam* param = listenedParam(id);
    if (!param)
        return nullptr;
    CAudioParamUndoData* entry = openEntry(undoId);
    CAudioParamLock lock(param, nullptr);
    if (!param->info)
        return nullptr;
    const int32_t g = int32_t(group), e = int32_t(element);
    // -1 stands for every group or every element; other values must name
    // something the parameter holds.
    if (g < -1 || e < -1 || (g >= 0 && e >= 0 && !editFitsParam(*param, g, e, 1)) ||
        (g >= 0 && e == -1 && !editFitsParam(*param, g, 0, 0)))
        return nullptr;
    param->resetToDefault(g, e, &lock, CAudioParamChangeContext {entry, nullptr, false}, useFirstElement);
    return nullptr;
}

// ---------------------------------------------------------------- registries

ErrorChain* CParamInterfaceBase::getRegistry(uint32_t registryListenerId, CAudioParamRegistry*& out)
{
    out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    RegistryListenerMap::Node* n = registryListeners.find(registryListenerId);
    if (!n)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' "
            "found.",
            strConstructFromInt64(registryListenerId));
    if (!n->value->registry)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is "
            "NULL.",
            strConstructFromInt64(registryListenerId));
    out = n->value->registry;
    return nullptr;
}

ErrorChain* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& out)
{
    out = nullptr;
    uint32_t id = 0;
    DAX_TRY(readMessageU32(messageReader, id));
    DAX_TRY(getRegistry(id, out));
    return nullptr;
}

ErrorChain* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& out, uint32_t& number)
{
    DAX_TRY(readRegistry(out));
    DAX_TRY(readMessageU32(messageReader, number));
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onListenRegistry()
{
    CRegistryListener* listener = nullptr;
    auto find = [](CAudioParamCollector& c, const CString& name) { return c.findRegistry(name); };
    DAX_TRY(readListenCommand(*this, registryListeners, find, listener));
    if (!listener || !listener->registry)
        return nullptr;
    listener->setNotifier(listener->registry, nullptr);
    // The lists are read under the registry's own mutex, outside the undo
    // mutex: the registry takes them the other way round.
    sendRegistryList(*this, listener->listenerId, listener->registry, 0);
    sendRegistryList(*this, listener->listenerId, listener->registry, 1);
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onUnlistenRegistry()
{
    return readUnlistenCommand(*this, registryListeners);
}

ErrorChain* CParamInterfaceBase::onSetCurrentProgram()
{
    CAudioParamRegistry* registry = nullptr;
    uint32_t index = 0;
    DAX_TRY(readRegistry(registry, index));
    registry->setCurrentProgram(int32_t(index), this);
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onRenamePreset()
{
    CAudioParamRegistry* registry = nullptr;
    uint32_t index = 0;
    CString name;
    DAX_TRY(readRegistry(registry, index));
    DAX_TRY(readMessageString(messageReader, name));
    registry->renamePreset(int32_t(index), name, this);
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onActivateFactoryPreset()
{
    CAudioParamRegistry* registry = nullptr;
    uint32_t index = 0;
    DAX_TRY(readRegistry(registry, index));
    registry->activateFactoryPreset(int32_t(index));
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onActivatePreset()
{
    CAudioParamRegistry* registry = nullptr;
    uint32_t group = 0;
    DAX_TRY(readRegistry(registry, group));
    // The preset is read straight from the message, into a temporary first:
    // a damaged one changes nothing.
    DAX_TRY(registry->activatePreset(messageReader, false, int32_t(group)));
    return nullptr;
}

namespace {

// A request for a registry's data: the registry listener's id, the request's
// id and whether the factory bank is meant, then the request's own fields
// (readRest). The answer "registry-data" to the requesting client carries
// both ids, the kind (1: one preset, 0: the bank) and what acquire writes.
template <class ReadRest, class Acquire>
ErrorChain* answerRegistryRequest(CParamInterfaceBase& base, uint32_t kind, ReadRest readRest, Acquire acquire)
{
    uint32_t id = 0, requestId = 0;
    bool fromFactory = false;
    DAX_TRY(readMessageU32(base.messageReader, id));
    CAudioParamRegistry* registry = nullptr;
    DAX_TRY(base.getRegistry(id, registry));
    DAX_TRY(readMessageU32(base.messageReader, requestId));
    DAX_TRY(readMessageFlag(base.messageReader, fromFactory));
    DAX_TRY(readRest());
    CParamInterfaceMessage m("registry-data");
    m.putU32(id);
    m.putU32(requestId);
    m.putU32(kind);
    m.noteWriteError(acquire(*registry, fromFactory, m.stream()));
    base.sendMessage(paramInterfaceClientOf(id), m);
    return nullptr;
}

} // namespace

ErrorChain* CParamInterfaceBase::onRequestPreset()
{
    uint32_t index = 0, group = 0;
    auto readPlace = [&]() -> ErrorChain* {
        DAX_TRY(readMessageU32(messageReader, index));
        DAX_TRY(readMessageU32(messageReader, group));
        return nullptr;
    };
    auto acquire = [&](CAudioParamRegistry& registry, bool fromFactory, COutputStream& out) {
        return registry.acquirePreset(fromFactory, int32_t(index), int32_t(group), out);
    };
    return answerRegistryRequest(*this, 1, readPlace, acquire);
}

ErrorChain* CParamInterfaceBase::onRequestBank()
{
    auto readNothing = []() -> ErrorChain* { return nullptr; };
    auto acquire = [](CAudioParamRegistry& registry, bool fromFactory, COutputStream& out) {
        return registry.acquireBank(fromFactory, out);
    };
    return answerRegistryRequest(*this, 0, readNothing, acquire);
}

ErrorChain* CParamInterfaceBase::onSetDefaultPreset()
{
    CAudioParamRegistry* registry = nullptr;
    DAX_TRY(readRegistry(registry));
    registry->setDefaultPreset(messageReader);
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onActivateDefaultPreset()
{
    CAudioParamRegistry* registry = nullptr;
    DAX_TRY(readRegistry(registry));
    registry->activateDefaultPreset();
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onExchangeShadowPreset()
{
    CAudioParamRegistry* registry = nullptr;
    DAX_TRY(readRegistry(registry));
    registry->exchangeShadowPreset();
    return nullptr;
}

ErrorChain* CParamInterfaceBase::onUpdateShadowPreset()
{
    CAudioParamRegistry* registry = nullptr;
    DAX_TRY(readRegistry(registry));
    registry->updateShadowPreset();
    return nullptr;
}

} // namespace dax
