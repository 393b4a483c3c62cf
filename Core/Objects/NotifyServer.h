#pragma once
// The event subscription server of one tree. Listeners subscribe one of their
// handlers to a sender (by full name) and an event; an announcement reaches
// every such listener on the thread of the event bridge that serves it:
// directly when the announcing thread is that thread, else through the bridge.
//
// Locks: the registry mutex comes before a server's mutex, and a server's
// mutex is never held while a sender entry's mutex is taken: operations raise
// the entry's use count under the server mutex, release it, and only then
// lock the entry. Handlers run with no entry's mutex held.
#include "Core/Objects/AttrMap.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace dax {

class CObject;

class CNotifyServer : public CDaxMemAllocator {
public:
    struct ListenerEntry {
        EventHandlerEntry entry;
        CString handlerName;
    };
    using ListenerMap = CRBTree<CObject*, ListenerEntry>;
    using EventMap = CRBTree<CString, ListenerMap, StringKeyOrder>;

    // A handler call queued by an announcement on the listener's own thread.
    struct DeferredCall {
        CObject* listener;
        EventHandlerEntry entry;
        pthread_t thread;
        bool done;
    };

    struct SenderEntry : CDaxMemAllocator {
        std::recursive_mutex mutex;
        // Listener entries below it plus operations working on it unlocked;
        // changed only by holders of a use, dropped to 0 under the server mutex.
        std::atomic<int32_t> useCount{0};
        EventMap events;
        std::vector<DeferredCall> queue;
        int32_t queuePosition = 0;
    };
    using SenderMap = CRBTree<CString, SenderEntry*, StringKeyOrder>;

    // Registers the server under the next id (1, 2, ...).
    CNotifyServer();
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    // The next instance number of the tree (0 for the root).
    int32_t drawInstanceNumber();

    void addListener(CObject* listener, const CString& handlerName, const CString& sender, const CString& event,
                     const EventHandlerEntry& entry);
    void removeListener(CObject* listener, const CString& sender, const CString& event);
    // Every listener is posted to or called, also after one failed; the
    // failures come back chained in the order they happened.
    ErrorChain* notify(const CString& sender, const CString& event, CAttrMap& args, bool force);
    // For code that keeps only a server's id; announces with force.
    static ErrorChain* notifyById(int32_t id, const CString& sender, const CString& event, CAttrMap& args);

    // Number of sender entries (for tests of their release).
    int32_t senderCount();
    // Deferred calls still held in a sender's queue, run or not (for tests
    // that the queue empties).
    int32_t queuedCallCount(const CString& sender);

    int32_t id = 0;

private:
    SenderEntry* acquireSender(const CString& sender, bool create);
    void releaseSender(const CString& sender, SenderEntry* entry);
    ErrorChain* runDeferredCalls(SenderEntry* entry, CAttrMap& args);

    platform::SpinLock m_instanceLock;
    int32_t m_instanceCounter = 0;
    std::recursive_mutex m_mutex;
    SenderMap m_senders;
};

} // namespace dax
