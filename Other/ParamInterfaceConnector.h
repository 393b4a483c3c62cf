#pragma once
// Connectors carry the command channel's messages between one instance's
// base (CParamInterfaceBase, the audio side) and any number of clients
// (CParamInterfaceClient, one per open editor); neither end holds a pointer
// to the other. The single-process forms shipped here hand a message towards
// the base over at once, on the sender's thread, and put a message towards a
// client into that client's queue inside the base connector, from which the
// client connector fetches it on a main-loop timer.
//
// Threads and locks:
// - Messages towards the base run on the client's thread (the editor's main
//   thread) under the base connector's message mutex, then the base's.
// - Messages towards a client may be queued by any thread, the host's audio
//   thread included: queueing takes only the queue lock, a spin lock whose
//   holders swap a few pointers, and allocates only pooled blocks. A queue
//   has a preallocated ring; when it is full, the thread that registered the
//   clients (the editor's thread) grows it, up to a bound, allocating outside
//   the lock; every other thread, and any thread at the bound, drops the
//   newest message and counts it. A dropped value change marks its
//   parameter: the client connector's next poll has the base queue the
//   parameter's values again, so the editor ends on the latest ones.
// - Fetching and delivery run on the editor's main thread; delivery holds the
//   client connector's mutex, then the client's message mutex.
//
// Ownership: both connectors are tree objects. The base connector owns the
// queues and every message in them; a client connector owns its timer child
// and the messages fetched but not yet delivered. A base connector that is
// destroyed first leaves its client connectors unconnected, so they neither
// send nor poll afterwards.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Platform/SpinLock.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace dax {

class CParamInterfaceBase;
class CParamInterfaceClient;
class CParamInterfaceClientConnectorUni;

// One message waiting for delivery.
struct ParamInterfaceQueuedBlock : CDaxMemAllocator {
    ByteBuffer block;
};

// A parameter listener whose value change was refused for a full queue: the
// client is sent its parameter's values again (with the description when a
// description was refused).
struct ParamInterfaceReread {
    uint32_t listenerId = 0;
    bool withInfo = false;
};

// The rereads owed to one client: a fixed list, so that the thread refusing
// a message allocates nothing; past its size, every listener of the client
// is read again.
struct ParamInterfaceRereads {
    static constexpr int32_t kMaxListed = 64;
    // Notes the refused block when it carries a parameter's values.
    void noteRefused(const ByteBuffer& block);
    bool isEmpty() const { return count == 0 && !all; }

    ParamInterfaceReread listed[kMaxListed];
    int32_t count = 0;
    // Every listener, with the description when one unlisted needs it.
    bool all = false;
    bool allWithInfo = false;
};

// The messages waiting for one client, oldest first, in a ring.
struct ParamInterfaceClientQueue : CDaxMemAllocator {
    static constexpr int32_t kInitialCapacity = 256;
    static constexpr int32_t kMaxCapacity = 65536;

    explicit ParamInterfaceClientQueue(int32_t capacity);
    ~ParamInterfaceClientQueue();
    ParamInterfaceClientQueue(const ParamInterfaceClientQueue&) = delete;
    ParamInterfaceClientQueue& operator=(const ParamInterfaceClientQueue&) = delete;

    // False when the ring is full.
    bool push(ParamInterfaceQueuedBlock* block);
    // The oldest block, taken out; null when empty.
    ParamInterfaceQueuedBlock* pop();
    const ParamInterfaceQueuedBlock* front() const { return count ? slots[head] : nullptr; }
    // Moves the blocks, in order, into slots of newCapacity (at least count)
    // and returns the old slot array for the caller to free.
    ParamInterfaceQueuedBlock** adopt(ParamInterfaceQueuedBlock** newSlots, int32_t newCapacity);

    ParamInterfaceQueuedBlock** slots = nullptr;
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t count = 0;
    // Messages refused because the ring was full.
    uint64_t dropped = 0;
    // The parameters those refusals left stale in the client.
    ParamInterfaceRereads rereads;
};

class CParamInterfaceBaseConnector : public CObject {
public:
    using QueueMap = CRBTree<int32_t, ParamInterfaceClientQueue*>;

    CParamInterfaceBaseConnector() = default;
    ~CParamInterfaceBaseConnector() override;

    // Addresses one client, or every registered client with -1; takes the
    // block's content over. Any thread.
    virtual void sendToClient(int32_t clientId, ByteBuffer& block) = 0;
    // Handles one message of a client on the caller's thread: the base's
    // event named by the message runs. "No base object defined." while no
    // base is attached.
    virtual ErrorChain* processClientData(const uint8_t* data, int32_t size);

    // The base attaches itself in its init and detaches (null) in its uninit.
    void attachParamInterfaceBase(CParamInterfaceBase* base);

    // Moves the oldest message of a client into out (its old content
    // released); false when none waits.
    bool popQueuedDataBlock(int32_t clientId, ByteBuffer& out);
    // Appends the block to the client's queue, taking its content over; an
    // empty block, or one for a client without a queue, is dropped.
    void queueDataBlock(int32_t clientId, ByteBuffer& block);
    // Size of the client's oldest message; 0 when none waits.
    uint32_t peekQueuedDataSize(int32_t clientId);
    // Messages waiting for a client, and those dropped for a full queue.
    int32_t queuedCount(int32_t clientId);
    uint64_t droppedCount(int32_t clientId);
    // Queues the current values of every parameter whose change was dropped
    // for the client since the last call, on the client's thread (which may
    // grow the queue) and in the order of a command. True when any was owed.
    bool queueRereads(int32_t clientId);

    platform::SpinLock queueLock;
    QueueMap clientQueues;
    std::recursive_mutex messageMutex;
    CParamInterfaceBase* base = nullptr;
    // The thread that made the queues; it may grow them.
    pthread_t queueOwnerThread {};
    bool hasQueueOwner = false;

protected:
    // Creates a client's queue (on the registering thread, which becomes
    // the queues' owner) and removes it with every message in it.
    void openClientQueue(int32_t clientId);
    void closeClientQueue(int32_t clientId);
    // Queues one block record, growing the ring or dropping the block as
    // the header says.
    void enqueue(int32_t clientId, ParamInterfaceQueuedBlock* block);
};

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    using ClientMap = CRBTree<int32_t, CParamInterfaceClientConnectorUni*>;

    CParamInterfaceBaseConnectorUni() = default;
    ~CParamInterfaceBaseConnectorUni() override;

    void sendToClient(int32_t clientId, ByteBuffer& block) override;

    // Gives the next client id (0 for the first) and opens its queue; -1,
    // with a log line, once the ids 0 to 65535 are used up. Ids are never
    // reused while the connector lives.
    int32_t registerClient(CParamInterfaceClientConnectorUni* client);
    // Forgets the client and destroys its queue with what waits in it.
    void unregisterClient(int32_t clientId);

    int32_t lastClientId = -1;
    ClientMap registeredClients;
};

class CParamInterfaceClientConnector : public CObject {
public:
    using PendingList = CPooled<CInlineArray<ParamInterfaceQueuedBlock*>>;

    CParamInterfaceClientConnector() = default;
    ~CParamInterfaceClientConnector() override;

    // Subscribes the connector's "process-base-data" to its own
    // "process-base-data-proxy", so delivery runs where its events do.
    ErrorChain* init() override;
    // True when the base handled the message without error.
    virtual bool sendToBase(ByteBuffer& block) = 0;
    // Fetches what waits for this client; here nothing.
    virtual ErrorChain* pollBaseData();
    // Delivers every fetched message to the client, in order. A message the
    // client cannot handle does not hold the others back: each is delivered,
    // the first error is returned and later ones are logged.
    virtual ErrorChain* onProcessBaseData();

    // The client attaches itself in its init and gets the client id; it
    // detaches in its uninit.
    int32_t attachClient(CParamInterfaceClient* client);
    void detachClient();
    // Accepts one fetched message (its content taken over) and raises
    // "process-base-data-proxy"; an error of the delivery is logged.
    void receiveBaseData(ByteBuffer& block);

    static void initClassInfo(CClassInfo& info);

    int32_t clientId = -1;
    std::recursive_mutex connectorMutex;
    CParamInterfaceClient* client = nullptr;
    platform::SpinLock pendingLock;
    PendingList* pending = nullptr;
};

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    CParamInterfaceClientConnectorUni() = default;

    // Finds the base connector named by "base-connector" (from the instance
    // root that the editor root's "BaseConnectorRootPtr" points to, else from
    // its own root) and registers with it.
    ErrorChain* init() override;
    // Unregisters from the base connector, then leaves the parent.
    void detachFromParent() override;
    // Refuses (false) while no base connector is known.
    bool sendToBase(ByteBuffer& block) override;
    // Fetches every queued message and hands each to receiveBaseData.
    ErrorChain* pollBaseData() override;
    // "fps": the polling rate; the first value creates the timer child from
    // the tag in "timer-tag".
    virtual ErrorChain* attrFps(CAttrValue& value);
    // "timer": one poll.
    virtual ErrorChain* onTimer();

    static void initClassInfo(CClassInfo& info);

    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CObject* timer = nullptr;
};

} // namespace dax
