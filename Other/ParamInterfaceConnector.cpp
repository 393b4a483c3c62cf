/*
 * Moves message blocks between a base and its clients. A block for a client goes into that
 * client's bounded ring, from which the client connector polls it into a pending list; an event
 * then dispatches the list to the client under the connector's and the client's mutexes. The other
 * way is a direct call: the client's block is handled by the base on the calling thread, and the
 * result comes back at once. When a ring is full, the block is dropped, but the listener of a lost
 * value message is noted so that its parameter can be sent again once the ring is drained. A
 * client must be registered before it can queue or poll, and unregistering frees whatever is still
 * queued for it.
 */
#include "Other/ParamInterfaceConnector.h"

#include "Core/Memory/ByteOrder.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Other/ParamInterfaceBase.h"
#include "Other/ParamInterfaceClient.h"
#include "Other/ParamInterfaceMessage.h"

#include <cstring>
#include <utility>

namespace dax {

namespace {

// The slots need no clearing, because pop and adopt read only the count entries from head on,
// which push has filled.
ParamInterfaceQueuedBlock** allocSlots(int32_t capacity)
{
    return static_cast<ParamInterfaceQueuedBlock**>(poolAlloc(size_t(capacity) * sizeof(ParamInterfaceQueuedBlock*)));
}

// The name in a block has no terminator, so its length is compared first. That also keeps
// "update-param" (12 bytes) from matching the start of "update-param-info" (17 bytes).
bool namedCommand(const uint8_t* name, uint32_t length, const char* command)
{
    return length == std::strlen(command) && std::memcmp(name, command, length) == 0;
}

// The listener of a message that carries a parameter's values:
// "update-param", or "update-param-info" (isInfo), whose listener id follows
// the command name. False for every other message.
bool valueMessageListener(const ByteBuffer& block, uint32_t& listenerId, bool& isInfo)
{
    if (block.size < 4)
        return false;
    const uint32_t length = loadU32LE(block.data);
    // The layout is a u32 length, the name, then the u32 listener id. "update-param" therefore
    // needs at least 12 + 8 = 20 bytes, with the id at offset 16. The sum is made in 64 bits so
    // that a huge length cannot wrap round and pass the test.
    if (uint64_t(length) + 8 > block.size)
        return false;
    const uint8_t* name = block.data + 4;
    isInfo = namedCommand(name, length, "update-param-info");
    if (!isInfo && !namedCommand(name, length, "update-param"))
        return false;
    listenerId = loadU32LE(name + length);
    return true;
}

} // namespace

// ---------------------------------------------------------------- rereads

void ParamInterfaceRereads::noteRefused(const ByteBuffer& block)
{
    uint32_t listenerId = 0;
    bool isInfo = false;
    // Only lost parameter values can be made good by reading them again. Any other refused block
    // leaves no trace here.
    if (!valueMessageListener(block, listenerId, isInfo))
        return;
    // Once everything is to be reread, single listeners no longer matter; only the need for the
    // info part can still be added.
    if (all) {
        allWithInfo = allWithInfo || isInfo;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (listed[i].listenerId == listenerId) {
            // The flag only ever goes from false to true: a plain update lost after an info
            // message must not cancel the reread of the info.
            listed[i].withInfo = listed[i].withInfo || isInfo;
            return;
        }
    if (count < kMaxListed) {
        listed[count++] = ParamInterfaceReread {listenerId, isInfo};
        return;
    }
    // The list is full and this listener is not in it, so the record widens to all parameters. The
    // info part is then wanted for all if this message or any listed entry wanted it.
    all = true;
    allWithInfo = isInfo;
    for (int32_t i = 0; i < count; ++i)
        allWithInfo = allWithInfo || listed[i].withInfo;
}

// ---------------------------------------------------------------- client queue

ParamInterfaceClientQueue::ParamInterfaceClientQueue(int32_t cap) : slots(allocSlots(cap)), capacity(cap) { }

// The queue owns the blocks in it, so those never polled are deleted here before the slot array is
// freed.
ParamInterfaceClientQueue::~ParamInterfaceClientQueue()
{
    while (ParamInterfaceQueuedBlock* b = pop())
        delete b;
    freePoolBlock(slots);
}

// Adds at the tail, wrapping round: with capacity 4, head 3 and count 2, the block goes to slot (3
// + 2) % 4 = 1. On false the block still belongs to the caller.
bool ParamInterfaceClientQueue::push(ParamInterfaceQueuedBlock* block)
{
    if (count == capacity)
        return false;
    slots[(head + count) % capacity] = block;
    ++count;
    return true;
}

// Hands the oldest block to the caller, who must delete it; null when the ring is empty.
ParamInterfaceQueuedBlock* ParamInterfaceClientQueue::pop()
{
    if (count == 0)
        return nullptr;
    ParamInterfaceQueuedBlock* b = slots[head];
    head = (head + 1) % capacity;
    --count;
    return b;
}

// Moves the entries to a larger array, oldest first from slot 0: with capacity 4, head 3 and count
// 4, slots 3, 0, 1, 2 become 0, 1, 2, 3. newCapacity must be at least count. The old array is
// returned for the caller to free, so no freeing is needed under the lock.
ParamInterfaceQueuedBlock** ParamInterfaceClientQueue::adopt(ParamInterfaceQueuedBlock** newSlots, int32_t newCapacity)
{
    for (int32_t i = 0; i < count; ++i)
        newSlots[i] = slots[(head + i) % capacity];
    ParamInterfaceQueuedBlock** old = slots;
    slots = newSlots;
    capacity = newCapacity;
    head = 0;
    return old;
}

// ---------------------------------------------------------------- base connector

CParamInterfaceBaseConnector::~CParamInterfaceBaseConnector()
{
    // The map holds plain pointers, so the queues must be deleted before its nodes are cleared.
    for (QueueMap::Node* n = clientQueues.first(); n; n = QueueMap::next(n))
        delete n->value;
    clientQueues.clear();
}

void CParamInterfaceBaseConnector::attachParamInterfaceBase(CParamInterfaceBase* newBase)
{
    // Waits for a message being handled on another thread, so the base is not exchanged in the
    // middle of it.
    std::lock_guard<std::recursive_mutex> guard(messageMutex);
    base = newBase;
}

ErrorChain* CParamInterfaceBaseConnector::processClientData(const uint8_t* data, int32_t size)
{
    std::lock_guard<std::recursive_mutex> guard(messageMutex);
    if (!base)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
    // The lock order is this connector's mutex, then the base's; queueRereads keeps the same
    // order. The base's mutex also covers its messageReader, which the dispatch uses.
    std::lock_guard<std::recursive_mutex> baseGuard(base->messageMutex);
    if (ErrorChain* e = dispatchParamInterfaceMessage(base, base->messageReader, data, size))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

// The calling thread becomes the owner for all queues of this connector, the only thread whose
// enqueue may enlarge a ring. Opening an id again replaces its queue and discards the blocks in
// the old one.
void CParamInterfaceBaseConnector::openClientQueue(int32_t clientId)
{
    auto* queue = new ParamInterfaceClientQueue(ParamInterfaceClientQueue::kInitialCapacity);
    ParamInterfaceClientQueue* replaced = nullptr;
    {
        platform::SpinLockYieldGuard guard(queueLock);
        queueOwnerThread = pthread_self();
        hasQueueOwner = true;
        QueueMap::Node* n = clientQueues.findOrInsert(clientId);
        replaced = n->value;
        n->value = queue;
    }
    delete replaced;
}

void CParamInterfaceBaseConnector::closeClientQueue(int32_t clientId)
{
    ParamInterfaceClientQueue* queue = nullptr;
    {
        // The queue is unlinked under the lock, after which no other thread can find it, and can
        // then be deleted outside the lock. Later blocks for this id are deleted by enqueue.
        platform::SpinLockYieldGuard guard(queueLock);
        if (QueueMap::Node* n = clientQueues.find(clientId)) {
            queue = n->value;
            clientQueues.remove(n);
        }
    }
    delete queue;
}

// Takes ownership of the block in every case: it is queued, or deleted when the client has no
// queue or the ring is full and may not grow. The owner thread doubles a full ring up to
// kMaxCapacity and tries again; other threads drop at once.
void CParamInterfaceBaseConnector::enqueue(int32_t clientId, ParamInterfaceQueuedBlock* block)
{
    const pthread_t self = pthread_self();
    for (;;) {
        int32_t grownFrom = 0;
        {
            platform::SpinLockYieldGuard guard(queueLock);
            const bool mayGrow = hasQueueOwner && pthread_equal(queueOwnerThread, self);
            QueueMap::Node* n = clientQueues.find(clientId);
            if (n && n->value->push(block))
                return;
            if (n && mayGrow && n->value->capacity < ParamInterfaceClientQueue::kMaxCapacity) {
                grownFrom = n->value->capacity;
            } else if (n) {
                ++n->value->dropped;
                // The listener id is read out of the block, so this must come before the block is
                // deleted below.
                n->value->rereads.noteRefused(block->block);
            }
        }
        if (!grownFrom) {
            delete block;
            return;
        }
        // The larger ring is made outside the lock; only the owner thread
        // grows, so nobody else can have grown it meanwhile.
        const int32_t newCapacity = grownFrom * 2 < ParamInterfaceClientQueue::kMaxCapacity
            ? grownFrom * 2
            : ParamInterfaceClientQueue::kMaxCapacity;
        ParamInterfaceQueuedBlock** spare = allocSlots(newCapacity);
        {
            platform::SpinLockYieldGuard guard(queueLock);
            // The lock was open meanwhile, so the queue is looked up again: it may have been
            // closed or replaced.
            QueueMap::Node* n = clientQueues.find(clientId);
            if (n && n->value->capacity == grownFrom)
                spare = n->value->adopt(spare, newCapacity);
        }
        // Frees the old array after a successful exchange, or the unused new one otherwise. The
        // loop then tries the push again.
        freePoolBlock(spare);
    }
}

// Takes the contents out of the caller's buffer. Empty blocks are not queued, since a size of 0
// from peekQueuedDataSize stands for an empty queue.
void CParamInterfaceBaseConnector::queueDataBlock(int32_t clientId, ByteBuffer& block)
{
    if (block.size == 0)
        return;
    auto* queued = new ParamInterfaceQueuedBlock();
    queued->block = std::move(block);
    enqueue(clientId, queued);
}

bool CParamInterfaceBaseConnector::popQueuedDataBlock(int32_t clientId, ByteBuffer& out)
{
    ParamInterfaceQueuedBlock* b = nullptr;
    {
        // Only the pointer is taken under the spin lock; moving the buffer and deleting the block
        // happen after it. On false, out is left as it was.
        platform::SpinLockYieldGuard guard(queueLock);
        if (QueueMap::Node* n = clientQueues.find(clientId))
            b = n->value->pop();
    }
    if (!b)
        return false;
    out = std::move(b->block);
    delete b;
    return true;
}

uint32_t CParamInterfaceBaseConnector::peekQueuedDataSize(int32_t clientId)
{
    // The lock is held until the size is read, because a concurrent pop could otherwise delete the
    // front block.
    platform::SpinLockYieldGuard guard(queueLock);
    QueueMap::Node* n = clientQueues.find(clientId);
    const ParamInterfaceQueuedBlock* b = n ? n->value->front() : nullptr;
    return b ? b->block.size : 0;
}

int32_t CParamInterfaceBaseConnector::queuedCount(int32_t clientId)
{
    platform::SpinLockYieldGuard guard(queueLock);
    QueueMap::Node* n = clientQueues.find(clientId);
    return n ? n->value->count : 0;
}

uint64_t CParamInterfaceBaseConnector::droppedCount(int32_t clientId)
{
    platform::SpinLockYieldGuard guard(queueLock);
    QueueMap::Node* n = clientQueues.find(clientId);
    return n ? n->value->dropped : 0;
}

// True means that rereads were owed, even if no base was there to send them.
bool CParamInterfaceBaseConnector::queueRereads(int32_t clientId)
{
    ParamInterfaceRereads owed;
    {
        platform::SpinLockYieldGuard guard(queueLock);
        QueueMap::Node* n = clientQueues.find(clientId);
        if (!n || n->value->rereads.isEmpty())
            return false;
        owed = n->value->rereads;
        // Cleared in the same locked step as the copy, so a drop that happens while the rereads
        // are sent is noted for the next round. The spin lock is released before the message
        // mutexes are taken, as a handler holding those may itself queue blocks.
        n->value->rereads = ParamInterfaceRereads();
    }
    std::lock_guard<std::recursive_mutex> guard(messageMutex);
    if (base) {
        std::lock_guard<std::recursive_mutex> baseGuard(base->messageMutex);
        base->sendRereads(clientId, owed);
    }
    return true;
}

// ---------------------------------------------------------------- single-process base connector

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    // Client connectors of editors still open must not reach a freed
    // connector: they go unconnected.
    platform::SpinLockYieldGuard guard(queueLock);
    for (ClientMap::Node* n = registeredClients.first(); n; n = ClientMap::next(n))
        n->value->baseConnector = nullptr;
    registeredClients.clear();
}

// Ids only count upwards and are not given out again after a client leaves. Returns -1 when they
// are used up. The caller's thread becomes the queue owner through openClientQueue.
int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* clientConnector)
{
    int32_t id = -1;
    {
        platform::SpinLockYieldGuard guard(queueLock);
        if (lastClientId < kParamInterfaceMaxClientId) {
            id = ++lastClientId;
            registeredClients.findOrInsert(id)->value = clientConnector;
        }
    }
    if (id < 0) {
        writeObjectLogLine(getFullName(), "No client id left: ids 0 to 65535 are used up.");
        return -1;
    }
    openClientQueue(id);
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int32_t clientId)
{
    {
        platform::SpinLockYieldGuard guard(queueLock);
        // The client leaves the map first, so new broadcasts skip it. A broadcast that has already
        // copied its id finds no queue, and enqueue deletes the block.
        registeredClients.erase(clientId);
    }
    closeClientQueue(clientId);
}

void CParamInterfaceBaseConnectorUni::sendToClient(int32_t clientId, ByteBuffer& block)
{
    if (block.size == 0)
        return;
    if (clientId != kParamInterfaceAllClients) {
        queueDataBlock(clientId, block);
        return;
    }
    // The ids are taken under the lock; the copies are made outside it.
    CInlineArray<int32_t> ids;
    {
        platform::SpinLockYieldGuard guard(queueLock);
        if (registeredClients.count() > ids.capacity)
            ids.resize(registeredClients.count());
        for (ClientMap::Node* n = registeredClients.first(); n; n = ClientMap::next(n))
            ids.append(n->key);
    }
    // With no clients the buffer is released here, so the block is used up on this path too.
    if (ids.count == 0) {
        byteBufRelease(block);
        return;
    }
    // All clients but the last get a copy and the last takes the original buffer: three clients
    // cost two copies.
    for (int32_t i = 0; i + 1 < ids.count; ++i) {
        auto* copy = new ParamInterfaceQueuedBlock();
        byteBufAssign(copy->block, block.data, block.size);
        enqueue(ids[i], copy);
    }
    queueDataBlock(ids[ids.count - 1], block);
}

// ---------------------------------------------------------------- client connector

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
    // Blocks received but not yet processed still belong to the connector.
    if (pending) {
        for (ParamInterfaceQueuedBlock* b : *pending)
            delete b;
        delete pending;
    }
}

void CParamInterfaceClientConnector::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "process-base-data", DAX_EVENT_THUNK(CParamInterfaceClientConnector, onProcessBaseData));
}

ErrorChain* CParamInterfaceClientConnector::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Ties the notification raised by receiveBaseData to the event that runs onProcessBaseData.
    listenObject(getFullName(), "process-base-data-proxy", "process-base-data");
    return nullptr;
}

// Does nothing here; a connector that has to fetch its data overrides it.
ErrorChain* CParamInterfaceClientConnector::pollBaseData()
{
    return nullptr;
}

// The returned id is the one the connector got when it registered, so the connector must be
// initialised before a client attaches.
int32_t CParamInterfaceClientConnector::attachClient(CParamInterfaceClient* newClient)
{
    std::lock_guard<std::recursive_mutex> guard(connectorMutex);
    client = newClient;
    return clientId;
}

void CParamInterfaceClientConnector::detachClient()
{
    // onProcessBaseData holds this mutex while it dispatches, so detaching waits for a delivery
    // running on another thread.
    std::lock_guard<std::recursive_mutex> guard(connectorMutex);
    client = nullptr;
}

// Takes the contents out of block, leaving the caller's variable free for the next one. The list
// is made on demand; a null list means that nothing waits.
void CParamInterfaceClientConnector::receiveBaseData(ByteBuffer& block)
{
    auto* received = new ParamInterfaceQueuedBlock();
    received->block = std::move(block);
    {
        platform::SpinLockYieldGuard guard(pendingLock);
        if (!pending)
            pending = new PendingList();
        pending->append(received);
    }
    // Raised after pendingLock is released, because the handler takes that lock itself.
    logAndFree(notifyListeners("process-base-data-proxy", false));
}

ErrorChain* CParamInterfaceClientConnector::onProcessBaseData()
{
    PendingList* taken = nullptr;
    {
        platform::SpinLockYieldGuard guard(pendingLock);
        // The whole list is taken in one step, so the dispatch runs without the spin lock and
        // blocks arriving meanwhile start a new list. A notification whose blocks were already
        // taken finds null and returns.
        taken = pending;
        pending = nullptr;
    }
    if (!taken)
        return nullptr;
    // One failing message does not stop those after it: the first error is returned, later ones
    // are logged. Without a client the blocks are discarded and an error is returned.
    ErrorChain* first = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(connectorMutex);
        if (!client) {
            first = createError(nullptr, __FILE__, __LINE__, getFullName(),
                "@daxstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
                "object defined.");
        } else {
            std::lock_guard<std::recursive_mutex> clientGuard(client->messageMutex);
            for (ParamInterfaceQueuedBlock* b : *taken) {
                ErrorChain* e =
                    dispatchParamInterfaceMessage(client, client->messageReader, b->block.data, int32_t(b->block.size));
                if (!e)
                    continue;
                if (!first)
                    first = DAX_PASS_ERROR_OBJ(e, getFullName());
                else
                    logAndFree(DAX_PASS_ERROR_OBJ(e, getFullName()));
            }
        }
    }
    for (ParamInterfaceQueuedBlock* b : *taken)
        delete b;
    delete taken;
    return first;
}

// ---------------------------------------------------------------- single-process client connector

void CParamInterfaceClientConnectorUni::initClassInfo(CClassInfo& info)
{
    CParamInterfaceClientConnector::initClassInfo(info);
    classInfoSetAttr(info, "fps", DAX_ATTR_THUNK(CParamInterfaceClientConnectorUni, attrFps));
    classInfoSetEvent(info, "timer", DAX_EVENT_THUNK(CParamInterfaceClientConnectorUni, onTimer));
}

ErrorChain* CParamInterfaceClientConnectorUni::init()
{
    if (ErrorChain* e = CParamInterfaceClientConnector::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The editor's root may point at the instance's root, where the base
    // connector lives; otherwise the path is resolved in this tree.
    CObject* from = root ? root : this;
    // The attribute holds the address of a pointer to the root, not the root itself. If either is
    // null, the search stays in this tree.
    if (CAttrValue* v = attrMapFind(from->attributes, "BaseConnectorRootPtr"))
        if (auto* location = static_cast<CObject**>(v->getPointer()); location && *location)
            from = *location;
    CParamInterfaceBaseConnectorUni* found = nullptr;
    if (ErrorChain* e = from->findObjectChecked(found, getAttrString("base-connector")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Registering is the last step that can fail, so a failed init leaves no client entry or queue
    // behind.
    const int32_t id = found->registerClient(this);
    if (id < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CParamInterfaceClientConnectorUni_init_NoClientId No client id left at the base "
            "connector '%1'.",
            found->getFullName());
    std::lock_guard<std::recursive_mutex> guard(connectorMutex);
    baseConnector = found;
    clientId = id;
    return nullptr;
}

void CParamInterfaceClientConnectorUni::detachFromParent()
{
    // The link is null if the base connector was destroyed first, as its destructor clears it.
    // Once it is null, polling and sending do nothing.
    if (baseConnector) {
        baseConnector->unregisterClient(clientId);
        baseConnector = nullptr;
    }
    CParamInterfaceClientConnector::detachFromParent();
}

// The base handles the message before this returns. The caller learns only success or failure: the
// error text is freed, and an unconnected client also gives false. The block is only read and
// stays with the caller.
bool CParamInterfaceClientConnectorUni::sendToBase(ByteBuffer& block)
{
    if (!baseConnector)
        return false;
    ErrorChain* e = baseConnector->processClientData(block.data, int32_t(block.size));
    if (!e)
        return true;
    freeErrorChain(e);
    return false;
}

// The queue is emptied before the rereads are asked for, so that they find room in it and arrive
// after the older values.
ErrorChain* CParamInterfaceClientConnectorUni::pollBaseData()
{
    if (!baseConnector)
        return nullptr;
    ByteBuffer block;
    // A delivery may close the editor and with it this connector's link.
    while (baseConnector && baseConnector->popQueuedDataBlock(clientId, block))
        receiveBaseData(block);
    // Value changes dropped for a full queue since the last poll: their
    // parameters are read again, so the editor ends on the latest values.
    if (baseConnector && baseConnector->queueRereads(clientId))
        while (baseConnector && baseConnector->popQueuedDataBlock(clientId, block))
            receiveBaseData(block);
    byteBufRelease(block);
    return nullptr;
}

// The first call creates the timer with its rate already set; later calls only change the rate.
// "timer-tag" must therefore be known before "fps" is first set.
ErrorChain* CParamInterfaceClientConnectorUni::attrFps(CAttrValue& value)
{
    const double fps = value.getDouble();
    if (timer) {
        if (ErrorChain* e = timer->setAttrDouble("fps", fps, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    const CString& timerTag = getAttrString("timer-tag");
    if (timerTag.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CParamInterfaceClientConnectorUni_attrFps_NoTimerTag No timer tag given for the "
            "polling timer.");
    CAttrMap initial;
    attrMapFindOrInsertCStr(initial, "fps").setDouble(fps);
    CObject* made = nullptr;
    if (ErrorChain* e = createChild(made, timerTag, "timer", false, &initial, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    timer = made;
    // Each "tick" of the timer now arrives as the "timer" event, which runs onTimer and so polls
    // the base.
    listenObject(timer->getFullName(), "tick", "timer");
    return nullptr;
}

ErrorChain* CParamInterfaceClientConnectorUni::onTimer()
{
    if (ErrorChain* e = pollBaseData())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
