/*
 * Moves argument maps from any thread to the main-thread loop. postEvent stores a copy in a shared
 * table under a serial and posts only the bridge's address and that serial; the loop later takes
 * the map out by both keys and hands it to the handler. Unregistering a bridge removes its entry,
 * so deliveries already queued in the loop find nothing. One spin lock guards the table, and no
 * handler runs while it is held.
 */
#include "UI/Window/UIEventBridge.h"

#include "Core/Memory/SerialCounter.h"
#include "Core/System/WorkerThreadPool.h"
#include "Platform/MainLoop.h"
#include "Platform/SpinLock.h"

namespace dax {

namespace {

struct PostedArgs : CDaxMemAllocator {
    CAttrMap map;
};

using PendingMap = CRBTree<uint32_t, PostedArgs*>;
// What the table keeps for one live bridge: deliveries reach the handler
// through here, never through a bridge pointer that may be stale.
struct BridgeEntry {
    CObjectEventBridgeHandler* handler = nullptr;
    PendingMap pending;
};
using BridgeMap = CRBTree<CUIEventBridge*, BridgeEntry>;

// Held only for look-ups, insertions and removals: maps are copied and
// destroyed outside it.
struct PostedEvents {
    platform::SpinLock lock;
    BridgeMap bridges;
    CSerialCounter serials;

    // A serial waiting for any bridge: a late delivery to a bridge address
    // that a new bridge took over then finds nothing either.
    bool isWaiting(uint32_t serial) const
    {
        for (BridgeMap::Node* b = bridges.first(); b; b = BridgeMap::next(b))
            if (b->value.pending.find(serial))
                return true;
        return false;
    }

    // Frees the maps still waiting when the static table is destroyed at exit, since the tree
    // holds plain pointers.
    ~PostedEvents()
    {
        for (BridgeMap::Node* b = bridges.first(); b; b = BridgeMap::next(b))
            for (PendingMap::Node* p = b->value.pending.first(); p; p = PendingMap::next(p))
                delete p->value;
    }
};

PostedEvents& postedEvents()
{
    static PostedEvents table;
    return table;
}

void deliverOnLoop(void* bridge, uint64_t serial)
{
    // The bridge may be gone: its address is only a key of the table.
    ErrorChain* e = CUIEventBridge::runPostedEventOf(static_cast<CUIEventBridge*>(bridge), uint32_t(serial));
    if (e) {
        logAndFree(e);
    }
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner)
{
    PostedEvents& t = postedEvents();
    platform::SpinLockGuard guard(t.lock);
    // This entry is what makes the bridge live: without it, posts are dropped and deliveries find
    // nothing.
    t.bridges.findOrInsert(this)->value.handler = owner;
}

CUIEventBridge::~CUIEventBridge()
{
    unregister();
    deleteParkedWorkerThreads();
}

ErrorChain* CUIEventBridge::postEvent(const CAttrMap& args)
{
    PostedArgs* copy = new PostedArgs();
    // The copy lets the caller change or destroy args as soon as the post returns.
    copy->map = args;
    PostedEvents& t = postedEvents();
    uint32_t serial = 0;
    {
        platform::SpinLockGuard guard(t.lock);
        if (BridgeMap::Node* b = t.bridges.find(this)) {
            // Choosing the serial and storing the map happen under one lock, so two posting
            // threads cannot get the same number.
            serial = t.serials.take([&t](uint32_t s) { return t.isWaiting(s); });
            b->value.pending.findOrInsert(serial)->value = copy;
            // From here the table owns the map; a copy that is still set after the block means
            // that no entry was found.
            copy = nullptr;
        }
    }
    if (copy) {
        // The bridge is being taken down: nothing will deliver this.
        delete copy;
        return nullptr;
    }
    // Posted only after the map is in the table, so the loop may run the delivery at once, even
    // before this call returns.
    platform::mainLoop().post(deliverOnLoop, this, uint64_t(serial));
    return nullptr;
}

ErrorChain* CUIEventBridge::runPostedEvent(uint32_t serial)
{
    return runPostedEventOf(this, serial);
}

ErrorChain* CUIEventBridge::runPostedEventOf(CUIEventBridge* bridge, uint32_t serial)
{
    PostedEvents& t = postedEvents();
    PostedArgs* posted = nullptr;
    CObjectEventBridgeHandler* target = nullptr;
    {
        platform::SpinLockGuard guard(t.lock);
        BridgeMap::Node* b = t.bridges.find(bridge);
        PendingMap::Node* p = b ? b->value.pending.find(serial) : nullptr;
        if (p) {
            posted = p->value;
            target = b->value.handler;
            // Taking the map out under the same lock as the look-up means a serial is delivered at
            // most once, and the map now belongs to this call.
            b->value.pending.remove(p);
        }
    }
    if (!posted)
        return nullptr;
    // The lock is released by now, so the handler can post further events or unregister the bridge
    // without deadlock.
    ErrorChain* e = target->deliverBridgedEvent(posted->map);
    // The map is freed whether or not the handler failed; the error is passed on afterwards.
    delete posted;
    return e ? DAX_PASS_ERROR(e) : nullptr;
}

void CUIEventBridge::unregister()
{
    PostedEvents& t = postedEvents();
    PendingMap dropped;
    {
        platform::SpinLockGuard guard(t.lock);
        if (BridgeMap::Node* b = t.bridges.find(this)) {
            // The waiting maps are moved out so that they can be deleted after the lock is
            // released. A second call finds no entry and does nothing, which matters because both
            // uninit and the bridge's destructor come here.
            dropped = static_cast<PendingMap&&>(b->value.pending);
            t.bridges.remove(b);
        }
    }
    for (PendingMap::Node* p = dropped.first(); p; p = PendingMap::next(p))
        delete p->value;
}

int32_t CUIEventBridge::pendingCount() const
{
    PostedEvents& t = postedEvents();
    platform::SpinLockGuard guard(t.lock);
    BridgeMap::Node* b = t.bridges.find(const_cast<CUIEventBridge*>(this));
    // An unregistered bridge counts as having 0 maps waiting.
    return b ? b->value.pending.count() : 0;
}

uint32_t CUIEventBridge::nextSerial()
{
    PostedEvents& t = postedEvents();
    platform::SpinLockGuard guard(t.lock);
    return t.serials.peek();
}

void CUIEventBridge::setNextSerial(uint32_t serial)
{
    PostedEvents& t = postedEvents();
    platform::SpinLockGuard guard(t.lock);
    t.serials.reset(serial);
}

// The bridge's constructor only stores the handler pointer, so passing this before construction
// has finished is fine.
CStdEventBridge::CStdEventBridge() : uiEventBridge(new CUIEventBridge(this))
{
    eventBridge = uiEventBridge;
    bridgeThread = pthread_self();
    usesAncestorBridge = false;
}

CStdEventBridge::~CStdEventBridge()
{
    delete uiEventBridge;
}

void CStdEventBridge::uninit()
{
    // Unregistering comes before the base class takes the object down, so no later delivery
    // reaches a half-dismantled handler. The bridge itself lives on until the destructor, and
    // posts made in between are dropped.
    uiEventBridge->unregister();
    CObject::uninit();
}

} // namespace dax
