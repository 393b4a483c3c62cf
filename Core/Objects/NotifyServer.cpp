/*
 * Delivers announcements from a sender to the objects subscribed to it and keeps those
 * subscriptions. notify finds the sender's entry, posts to the bridges of listeners served by
 * other threads, queues calls for listeners on the announcing thread, and then runs that thread's
 * queued calls; with force it posts to the bridge in both cases. Entries live by use count: a
 * subscribed listener holds one use and a running operation another, so each entry got from
 * acquireSender must go back through one releaseSender. A registry maps ids to servers for callers
 * that hold just an id.
 */
#include "Core/Objects/NotifyServer.h"

#include "Core/Objects/Object.h"
#include "Core/Objects/ObjectEventBridge.h"

namespace dax {

namespace {

// The mutex is recursive because notifyById keeps it while handlers run, and such a handler may
// create a server or announce by id on the same thread.
struct ServerRegistry {
    std::recursive_mutex mutex;
    CIntKeyMap<CNotifyServer*> servers;
    int32_t lastId = 0;
};

ServerRegistry& serverRegistry()
{
    static ServerRegistry r;
    return r;
}

} // namespace

CNotifyServer::CNotifyServer()
{
    ServerRegistry& r = serverRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.mutex);
    // Counting up before use makes the first id 1, which leaves 0 free to mean "no server" in
    // CObject::getNotifyServerId.
    id = ++r.lastId;
    r.servers.findOrInsert(id)->value = this;
}

CNotifyServer::~CNotifyServer()
{
    {
        // The server leaves the registry before anything is freed. notifyById holds this mutex for
        // its whole announcement, so the erase waits for one still running on another thread.
        ServerRegistry& r = serverRegistry();
        std::lock_guard<std::recursive_mutex> guard(r.mutex);
        r.servers.erase(id);
    }
    // Entries are freed here whatever their use count, so no operation may still be working on
    // this server.
    for (SenderMap::Node* n = m_senders.first(); n; n = SenderMap::next(n))
        delete n->value;
    m_senders.clear();
}

int32_t CNotifyServer::drawInstanceNumber()
{
    platform::SpinLockGuard guard(m_instanceLock);
    return m_instanceCounter++;
}

int32_t CNotifyServer::senderCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_senders.count();
}

int32_t CNotifyServer::queuedCallCount(const CString& sender)
{
    SenderEntry* s = acquireSender(sender, false);
    if (!s)
        return 0;
    int32_t n;
    {
        std::lock_guard<std::recursive_mutex> guard(s->mutex);
        n = int32_t(s->queue.size());
    }
    releaseSender(sender, s);
    return n;
}

CNotifyServer::SenderEntry* CNotifyServer::acquireSender(const CString& sender, bool create)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    SenderMap::Node* n = create ? m_senders.findOrInsert(sender) : m_senders.find(sender);
    if (!n)
        return nullptr;
    // A node that findOrInsert has just made holds no entry yet; it gets one here, still under the
    // server mutex, so two threads cannot each make one.
    if (!n->value)
        n->value = new SenderEntry();
    // The use is taken before the mutex is released; otherwise another thread's releaseSender
    // could free the entry before the caller locks it.
    n->value->useCount.fetch_add(1);
    return n->value;
}

void CNotifyServer::releaseSender(const CString& sender, SenderEntry* entry)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // fetch_sub gives the count before the subtraction, so 1 means that this was the last use. The
    // caller must have unlocked the entry's mutex by now, because the mutex is deleted with the
    // entry.
    if (entry->useCount.fetch_sub(1) != 1)
        return;
    m_senders.erase(sender);
    delete entry;
}

void CNotifyServer::addListener(CObject* listener, const CString& handlerName, const CString& sender,
                                const CString& event, const EventHandlerEntry& entry)
{
    SenderEntry* s = acquireSender(sender, true);
    {
        std::lock_guard<std::recursive_mutex> guard(s->mutex);
        bool inserted = false;
        ListenerMap::Node* l = s->events.findOrInsert(event)->value.findOrInsert(listener, &inserted);
        // A new listener keeps one use of its own. For a first subscription the count goes 1
        // (acquire), 2 (here), 1 (release), so the entry stays; subscribing again adds no use and
        // just replaces the handler below.
        if (inserted)
            s->useCount.fetch_add(1);
        l->value.entry = entry;
        l->value.handlerName = handlerName;
    }
    releaseSender(sender, s);
}

void CNotifyServer::removeListener(CObject* listener, const CString& sender, const CString& event)
{
    SenderEntry* s = acquireSender(sender, false);
    if (!s)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(s->mutex);
        EventMap::Node* e = s->events.find(event);
        ListenerMap::Node* l = e ? e->value.find(listener) : nullptr;
        if (l) {
            bool anyLeft = false;
            for (size_t i = size_t(s->queuePosition); i < s->queue.size(); ++i) {
                DeferredCall& call = s->queue[i];
                // Queued calls hold a bare pointer to the listener, which uninit unsubscribes
                // shortly before the object is deleted, so they are cancelled here.
                if (call.listener == listener)
                    call.done = true;
                anyLeft = anyLeft || !call.done;
            }
            if (!anyLeft) {
                s->queue.clear();
                s->queuePosition = 0;
            }
            e->value.remove(l);
            if (e->value.isEmpty())
                s->events.remove(e);
            // This gives back the use taken in addListener. It cannot reach 0 here, as this
            // operation still holds its own use until releaseSender.
            s->useCount.fetch_sub(1);
        }
    }
    releaseSender(sender, s);
}

ErrorChain* CNotifyServer::notify(const CString& sender, const CString& event, CAttrMap& args, bool force)
{
    // No entry means that nobody listens to this sender; args are then left untouched.
    SenderEntry* s = acquireSender(sender, false);
    if (!s)
        return nullptr;
    attrMapFindOrInsertCStr(args, "sender").setFromText(sender);
    attrMapFindOrInsertCStr(args, "event-name").setFromText(event);

    ErrorChain* error = nullptr;
    const pthread_t self = pthread_self();
    {
        std::lock_guard<std::recursive_mutex> guard(s->mutex);
        EventMap::Node* e = s->events.find(event);
        for (ListenerMap::Node* l = e ? e->value.first() : nullptr; l; l = ListenerMap::next(l)) {
            EventBridgeOwner owner = l->key->findEventBridgeOwner();
            if (!owner.owner)
                continue;
            // Calls on the announcing thread wait until the entry's mutex is released, since a
            // handler may change the very listener map being walked.
            if (!force && pthread_equal(owner.thread, self)) {
                s->queue.push_back(DeferredCall{l->key, l->value.entry, self, false});
                continue;
            }
            if (!owner.bridge)
                continue;
            attrMapFindOrInsertCStr(args, "listener").setFromText(l->key->getFullName());
            attrMapFindOrInsertCStr(args, "listener-id").setInt(l->key->instanceNumber);
            attrMapFindOrInsertCStr(args, "listener-proc").setFromText(l->value.handlerName);
            // A listener that cannot be reached keeps none of the others
            // from their call: every failure is reported, in order.
            error = appendErrorChain(error, owner.bridge->postEvent(args));
        }
    }
    error = appendErrorChain(error, runDeferredCalls(s, args));
    releaseSender(sender, s);
    return error ? DAX_PASS_ERROR(error) : nullptr;
}

ErrorChain* CNotifyServer::runDeferredCalls(SenderEntry* s, CAttrMap& args)
{
    const pthread_t self = pthread_self();
    // Calls at the front that already ran or were cancelled are passed over,
    // and a queue whose every call is done starts again empty, so calls that
    // ran out of order do not keep the queue growing.
    auto settle = [s] {
        while (size_t(s->queuePosition) < s->queue.size() && s->queue[size_t(s->queuePosition)].done)
            ++s->queuePosition;
        if (size_t(s->queuePosition) == s->queue.size()) {
            s->queue.clear();
            s->queuePosition = 0;
        }
    };
    // Every call runs, whatever an earlier handler returned; their errors
    // come back chained in the order the calls ran.
    ErrorChain* errors = nullptr;
    for (;;) {
        // The call is taken from the queue under the entry's mutex and runs
        // without it: a handler that announces on, or listens to, another
        // sender would otherwise hold two entries' mutexes, in whatever order
        // the handlers nest. The entry stays alive through the use this
        // announcement holds, and only this thread runs this thread's calls.
        DeferredCall call{};
        {
            std::lock_guard<std::recursive_mutex> guard(s->mutex);
            settle();
            size_t i = size_t(s->queuePosition);
            // Takes the first open call of this thread. With the queue [A of another thread, B of
            // this one], B is marked done at index 1 while the position stays 0; once A has run,
            // settle passes both and empties the queue.
            while (i < s->queue.size() && (s->queue[i].done || !pthread_equal(s->queue[i].thread, self)))
                ++i;
            if (i >= s->queue.size())
                return errors;
            call = s->queue[i];
            if (i == size_t(s->queuePosition))
                ++s->queuePosition;
            else
                s->queue[i].done = true;
        }
        // The handler runs from the copy, because the queue may grow or be cleared meanwhile.
        ErrorChain* e = call.entry.takesArgs ? call.entry.handlerWithArgs(call.listener, args)
                                             : call.entry.handler(call.listener);
        {
            std::lock_guard<std::recursive_mutex> guard(s->mutex);
            settle();
        }
        errors = appendErrorChain(errors, e);
    }
}

// An unknown id counts as success, so an announcement may arrive after its server is gone.
ErrorChain* CNotifyServer::notifyById(int32_t id, const CString& sender, const CString& event, CAttrMap& args)
{
    ServerRegistry& r = serverRegistry();
    std::lock_guard<std::recursive_mutex> guard(r.mutex);
    CIntKeyMap<CNotifyServer*>::Node* n = r.servers.find(id);
    if (!n)
        return nullptr;
    if (ErrorChain* e = n->value->notify(sender, event, args, true))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
