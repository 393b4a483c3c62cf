#pragma once
// The event bridge of the editor: events posted from any thread run later on
// the thread that made the bridge (the main thread), through the main-thread
// loop, in the order they were posted.
#include "Core/ObjectEventBridge.h"

namespace dax {

// Carries argument maps to its handler's thread. Posted maps wait in a
// process-wide table under a serial; the main-thread loop delivers each
// serial, and a serial whose bridge is gone finds nothing.
class CUIEventBridge : public CObjectEventBridge {
public:
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    ~CUIEventBridge() override;

    // Copies args and schedules its delivery. Never fails.
    ErrorChain* postEvent(const CAttrMap& args) override;
    // Delivers the map posted under serial, if it is still waiting.
    ErrorChain* runPostedEvent(int32_t serial);
    // The same for a bridge that may already be destroyed: its address is
    // only looked up, never followed.
    static ErrorChain* runPostedEventOf(CUIEventBridge* bridge, int32_t serial);
    // Drops every map still waiting for this bridge and unregisters it:
    // later posts are dropped, later deliveries find nothing.
    void unregister();

    // Maps waiting for this bridge.
    int32_t pendingCount() const;

private:
    CObjectEventBridgeHandler* m_handler;
};

// The standard bridge object (tag "ui:ui-event-bridge"): serves itself and
// every object below it. Must be made on the thread that pumps the
// main-thread loop.
class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    CStdEventBridge();
    ~CStdEventBridge() override;
    void uninit() override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CUIEventBridge* bridge() const { return m_bridge; }

private:
    CUIEventBridge* m_bridge;
};

} // namespace dax
