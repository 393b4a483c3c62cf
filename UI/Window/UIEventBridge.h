#pragma once
// The event bridge of the editor: events posted from any thread run later on
// the thread that made the bridge (the main thread), through the main-thread
// loop, in the order they were posted.
//
// Ownership: a CStdEventBridge owns its CUIEventBridge; a posted map belongs
// to the process-wide table of waiting events until it is delivered or its
// bridge goes. Threads: postEvent from any thread; everything else on the
// thread that made the bridge.
#include "Core/Objects/ObjectEventBridge.h"

#include <cstdint>

namespace dax {

// Carries argument maps to its handler's thread. Posted maps wait in a
// process-wide table under a serial; the main-thread loop delivers each
// serial, and a serial whose bridge is gone finds nothing. Serials are
// unsigned 32-bit numbers shared by all bridges; when the counter wraps, a
// serial still waiting is passed over, so no waiting map is ever replaced.
class CUIEventBridge : public CObjectEventBridge {
public:
    explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
    // Drops the waiting maps, then deletes the idle worker threads parked
    // for the next render: an editor that goes away leaves no threads.
    ~CUIEventBridge() override;

    // Copies args and schedules its delivery. Never fails.
    ErrorChain* postEvent(const CAttrMap& args) override;
    // Delivers the map posted under serial, if it is still waiting.
    ErrorChain* runPostedEvent(uint32_t serial);
    // The same for a bridge that may already be destroyed: its address is
    // only looked up, never followed.
    static ErrorChain* runPostedEventOf(CUIEventBridge* bridge, uint32_t serial);
    // Drops every map still waiting for this bridge and unregisters it:
    // later posts are dropped, later deliveries find nothing.
    void unregister();

    // Maps waiting for this bridge.
    int32_t pendingCount() const;

    // The serial the next post tries first, and where it starts (tests of
    // the wrap).
    static uint32_t nextSerial();
    static void setNextSerial(uint32_t serial);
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

    CUIEventBridge* bridge() const { return uiEventBridge; }

private:
    CUIEventBridge* uiEventBridge; // owned
};

} // namespace dax
