#include "Core/Memory/UpdateNotifier.h"

#include <thread>

#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
#endif

namespace dax {

namespace {

constexpr int kBucketCount = 64;

struct LiveBucket {
    std::recursive_mutex mutex;
    CRBTree<CUpdateNotifier*, RBNoValue> notifiers;
};

LiveBucket* liveNotifierSet()
{
    static LiveBucket buckets[kBucketCount];
    return buckets;
}

LiveBucket& bucketOf(const CUpdateNotifier* notifier)
{
    // Blocks are 16-byte aligned: drop those bits, then mix the rest.
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(notifier)) >> 4;
    a ^= a >> 17;
    a *= 0x9E3779B97F4A7C15ull;
    return liveNotifierSet()[(a >> 58) % kBucketCount];
}

// Called once nothing can take the mutex any more. A std::recursive_mutex
// ends without telling the thread checker (no pthread_mutex_destroy), so
// the next object made at its address (on the stack of the next caller,
// typically) would inherit its place in the lock order: a listener's lock
// and, later, a notifier's lock at the same address would read as a cycle.
void forgetLock(std::recursive_mutex& mutex)
{
#ifdef __SANITIZE_THREAD__
    __tsan_mutex_destroy(mutex.native_handle(), 0);
#else
    (void)mutex;
#endif
}

} // namespace

bool isNotifierAlive(const CUpdateNotifier* notifier)
{
    LiveBucket& b = bucketOf(notifier);
    std::lock_guard<std::recursive_mutex> guard(b.mutex);
    return b.notifiers.find(const_cast<CUpdateNotifier*>(notifier)) != nullptr;
}

CUpdateNotifier::CUpdateNotifier()
{
    goLive();
}

CUpdateNotifier::CUpdateNotifier(DeferLive) {}

void CUpdateNotifier::goLive()
{
    LiveBucket& b = bucketOf(this);
    std::lock_guard<std::recursive_mutex> guard(b.mutex);
    b.notifiers.findOrInsert(this);
}

CUpdateNotifier::~CUpdateNotifier()
{
    retire();
    forgetLock(m_mutex);
}

void CUpdateNotifier::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    {
        LiveBucket& b = bucketOf(this);
        std::lock_guard<std::recursive_mutex> guard(b.mutex);
        b.notifiers.erase(this);
    }
    // No listener can reach this notifier's mutex any more: take the
    // listeners out, then orphan each one without holding the notifier's
    // mutex, so the only lock order stays listener before notifier.
    ListenerSet all;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        for (ListenerMap::Node* k = m_listeners.first(); k; k = ListenerMap::next(k))
            for (ListenerSet::Node* l = k->value.first(); l; l = ListenerSet::next(l))
                all.findOrInsert(l->key);
        m_listeners.clear();
    }
    for (ListenerSet::Node* l = all.first(); l; l = ListenerSet::next(l)) {
        CUpdateListener* listener = l->key;
        std::lock_guard<std::recursive_mutex> lg(listener->m_mutex);
        if (listener->m_notifier == this && listener->m_registered) {
            listener->m_notifier = nullptr;
            listener->m_registered = false;
        }
    }
}

int64_t CUpdateNotifier::getListenerKey(const void* argument)
{
    return int64_t(reinterpret_cast<intptr_t>(argument));
}

namespace {

// The listeners this thread is calling now, innermost first: a handler may
// detach its own listener, which must not wait for its own call to end.
struct ListenerCall {
    CUpdateListener* listener;
    ListenerCall* outer;
};
// Initial-exec: nothing from malloc at a thread's first use (see
// PoolAllocator.h).
[[gnu::tls_model("initial-exec")]] thread_local ListenerCall* tCallsOnThread = nullptr;

int32_t callsOnThisThread(const CUpdateListener* listener)
{
    int32_t n = 0;
    for (ListenerCall* c = tCallsOnThread; c; c = c->outer)
        n += c->listener == listener ? 1 : 0;
    return n;
}

} // namespace

void CUpdateNotifier::notifyUpdate(const UpdateRecord* record)
{
    int64_t key = record ? record->key : 0;
    // Each listener is called with no lock of this notifier held, so a
    // handler may take any lock that is taken before listeners are added or
    // removed, and may attach and detach listeners itself. The walk picks
    // the next listener above the last one called, under the mutex, and
    // marks it as in a call: a detach that comes after waits for the call.
    CUpdateListener* last = nullptr;
    for (;;) {
        CUpdateListener* listener = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            ListenerMap::Node* k = m_listeners.find(key);
            if (!k)
                return;
            ListenerSet::Node* l = last ? k->value.findAbove(last) : k->value.first();
            if (!l)
                return;
            listener = l->key;
            listener->m_callsInFlight.fetch_add(1, std::memory_order_relaxed);
        }
        ListenerCall call{listener, tCallsOnThread};
        tCallsOnThread = &call;
        listener->onUpdate(record);
        tCallsOnThread = call.outer;
        listener->m_callsInFlight.fetch_sub(1, std::memory_order_release);
        last = listener;
    }
}

void CUpdateNotifier::addListener(CUpdateListener* listener, int64_t key)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_listeners.findOrInsert(key)->value.findOrInsert(listener);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, int64_t key)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    ListenerMap::Node* k = m_listeners.find(key);
    if (!k)
        return;
    k->value.erase(listener);
    if (k->value.isEmpty())
        m_listeners.remove(k);
}

int32_t CUpdateNotifier::listenerCount(int64_t key)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    ListenerMap::Node* k = m_listeners.find(key);
    return k ? k->value.count() : 0;
}

bool CUpdateNotifier::hasKey(int64_t key)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_listeners.find(key) != nullptr;
}

void CUpdateListener::detachLocked(std::unique_lock<std::recursive_mutex>& guard)
{
    // A notifier that is being destroyed still lists this listener until its
    // destructor has orphaned it; this listener must not go away or move on
    // before that, or the destructor would touch it afterwards.
    for (;;) {
        if (!m_notifier || !m_registered)
            break;
        LiveBucket& b = bucketOf(m_notifier);
        std::unique_lock<std::recursive_mutex> bg(b.mutex);
        if (b.notifiers.find(m_notifier)) {
            m_notifier->removeListener(this, m_key);
            m_registered = false;
            break;
        }
        bg.unlock();
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
    }
    m_notifier = nullptr;
    m_registered = false;
    // No new call can start now; one that started before may still run on
    // another thread, and this listener must outlive it.
    const int32_t own = callsOnThisThread(this);
    while (m_callsInFlight.load(std::memory_order_acquire) > own) {
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
    }
}

CUpdateListener::~CUpdateListener()
{
    {
        std::unique_lock<std::recursive_mutex> guard(m_mutex);
        detachLocked(guard);
    }
    // Detached: no notifier, dying or not, takes this mutex any more.
    forgetLock(m_mutex);
}

void CUpdateListener::setNotifier(CUpdateNotifier* notifier, const void* argument)
{
    std::unique_lock<std::recursive_mutex> guard(m_mutex);
    detachLocked(guard);
    m_notifier = notifier;
    if (!notifier)
        return;
    LiveBucket& b = bucketOf(notifier);
    std::lock_guard<std::recursive_mutex> bg(b.mutex);
    if (!b.notifiers.find(notifier))
        return;
    m_key = notifier->getListenerKey(argument);
    notifier->addListener(this, m_key);
    m_registered = true;
}

void CUpdateListener::clearNotifier()
{
    // Leaves the notifier's map too: a cleared listener must not stay listed
    // there, or its destruction would leave the notifier a dangling entry.
    std::unique_lock<std::recursive_mutex> guard(m_mutex);
    detachLocked(guard);
}

CUpdateNotifier* CUpdateListener::notifier()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_notifier;
}

int64_t CUpdateListener::key()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_key;
}

} // namespace dax
