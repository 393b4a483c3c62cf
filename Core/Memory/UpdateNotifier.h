#pragma once
// Change announcements between long-lived objects that may live on different
// threads and die in either order. A notifier keeps its listeners by 64-bit
// key; a listener checks, under a lock, that its notifier is still alive
// (liveNotifierSet) before touching it.
//
// Lock order: listener mutex, then the notifier's bucket of the live set,
// then the notifier mutex. A dying notifier first leaves the live set, then
// takes its own mutex and the listeners' mutexes, so the two orders never meet.
// None of these is held while a listener runs: handlers may take any lock
// (docs/lock-order.md has the order of the whole framework).
#include "Core/Memory/CheckedObject.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dax {

class CUpdateListener;

// What an announcement carries: who caused it and the key it is for;
// notifier classes append their own fields.
struct UpdateRecord {
    void* sender = nullptr;
    int64_t key = 0;
};

class CUpdateNotifier : public CDaxMemAllocator {
public:
    using ListenerSet = CRBTree<CUpdateListener*, RBNoValue>;
    using ListenerMap = CRBTree<int64_t, ListenerSet>;

    CUpdateNotifier();
    // Retires the notifier (see retire) if its class has not done so.
    virtual ~CUpdateNotifier();
    CUpdateNotifier(const CUpdateNotifier&) = delete;
    CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

    // The key under which a listener attached with this argument listens;
    // by default the argument's address.
    virtual int64_t getListenerKey(const void* argument);

    // Calls onUpdate of every listener under the record's key (key 0 for a
    // null record), in ascending listener address, on this thread, with no
    // lock of the notifier held. A listener attached during the walk is
    // called when its address lies above the last one called; one detached
    // during the walk is not called after the detach, and the detach waits
    // for a call already under way on another thread.
    void notifyUpdate(const UpdateRecord* record);
    void addListener(CUpdateListener* listener, int64_t key);
    void removeListener(CUpdateListener* listener, int64_t key);

    // Listeners under key (for tests and diagnostics).
    int32_t listenerCount(int64_t key);
    bool hasKey(int64_t key);

protected:
    // A class that overrides getListenerKey constructs its base with
    // DeferLive and calls goLive() at the end of its own constructor, so no
    // listener calls the override before the object is complete (a listener
    // may hold a stale pointer whose address a new notifier reuses).
    struct DeferLive {};
    explicit CUpdateNotifier(DeferLive);
    void goLive();

    // Leaves the live set and orphans every listener; later calls do nothing.
    // A class that overrides getListenerKey calls it first in its own
    // destructor: until then listeners on other threads may still call the
    // override, which must not run on a half-destroyed object.
    void retire();

private:
    friend class CUpdateListener;
    std::recursive_mutex m_mutex;
    ListenerMap m_listeners;
    bool m_retired = false;
};

class CUpdateListener : public CDaxMemAllocator {
public:
    CUpdateListener() = default;
    virtual ~CUpdateListener();
    CUpdateListener(const CUpdateListener&) = delete;
    CUpdateListener& operator=(const CUpdateListener&) = delete;

    // Runs on the notifying thread. A class that implements it detaches in
    // its own destructor (setNotifier(nullptr, nullptr)): by the time this
    // base destructor detaches, a concurrent notification could already call
    // into a half-destroyed object.
    virtual void onUpdate(const UpdateRecord* record) = 0;

    // Detaches from the current notifier (when it is still alive) and
    // attaches to another under its key for argument; null only detaches.
    // A notifier that is no longer alive is remembered but nothing registers.
    void setNotifier(CUpdateNotifier* notifier, const void* argument);
    void clearNotifier();
    CUpdateNotifier* notifier();
    int64_t key();

private:
    friend class CUpdateNotifier;
    // Leaves the current notifier; waits while a dying notifier still lists
    // this listener, then for calls of onUpdate under way on other threads.
    // Called with m_mutex held through guard.
    void detachLocked(std::unique_lock<std::recursive_mutex>& guard);

    std::recursive_mutex m_mutex;
    // Calls of onUpdate under way on any thread (see notifyUpdate).
    std::atomic<int32_t> m_callsInFlight{0};
    CUpdateNotifier* m_notifier = nullptr;
    int64_t m_key = 0;
    // Entered in m_notifier's map (false for a notifier that was dead when
    // attached, and after the notifier orphaned this listener).
    bool m_registered = false;
};

// A listener that calls back an owner of class T.
template <class T>
class COwnedUpdateListener : public CUpdateListener {
public:
    explicit COwnedUpdateListener(T* owner = nullptr) : owner(owner) {}
    T* owner;
};

// Marks listeners registered with application-data stores.
template <class T>
class CAppDataListener : public COwnedUpdateListener<T> {
public:
    using COwnedUpdateListener<T>::COwnedUpdateListener;
};

// Whether a notifier is alive (constructed and not yet being destroyed).
bool isNotifierAlive(const CUpdateNotifier* notifier);

} // namespace dax
