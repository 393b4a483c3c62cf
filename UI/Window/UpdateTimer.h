#pragma once
// Update timers: everything in the editor that animates or polls states how
// often it wants to tick with a CUpdateTimer (tag "ui:update-timer"); all
// timers of one period share a CUpdateTimerGroup (tag
// "ui:update-timer-group"), which drives them from one system timer
// ("core:timer") on the main-thread loop. Within one pass the timers of a
// group fire by ascending "order-asc", timers of equal order in the order
// they joined.
//
// Ownership: the groups are children of the editor's window shared data
// (UI/Window/WindowSharedData.h), which creates a group for the first timer of a
// period and destroys it when the last one leaves; a group holds its timers
// by pointer without owning them, and each timer leaves its group when it is
// uninitialised. A tear-down may take the groups down before their timers
// (they are children of the shared data made at run time, so they go
// first): a group going away leaves the shared data's map and its timers
// stop referring to it, whatever the order. Threads: main thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"

namespace dax {

class CWindowSharedData;

class CUpdateTimer : public CObject {
public:
    // order := "order-asc" (0 when absent).
    ErrorChain* init() override;
    // Leaves its group, then the object's own tear-down.
    void uninit() override;

    // Handlers of "fps" (ticks a second) and "interval" (seconds). An empty
    // value is not applied.
    virtual ErrorChain* setUpdateFPS(CAttrValue& value);
    virtual ErrorChain* setUpdateInterval(CAttrValue& value);

    // Moves the timer to the group of a period in milliseconds (below 2
    // counts as 1); the same period as now changes nothing, so the timer
    // keeps its place. The editor's shared data is "ui.window-shared-data":
    // outside such a tree the find error is returned and the timer joins
    // nothing.
    ErrorChain* setPeriod(int32_t milliseconds);
    // Raises "tick" to the timer's listeners, which may destroy the timer.
    ErrorChain* fire();

    // The period of fps ticks a second (fps held to 0.001 .. 1000) and of an
    // interval in seconds: milliseconds rounded half away from zero.
    static int32_t periodOfFps(double fps);
    static int32_t periodOfInterval(double seconds);

    static void initClassInfo(CClassInfo& info);

    int32_t period = -1; // milliseconds; -1 until it joins a group
    int32_t order = 0;   // "order-asc"

private:
    ErrorChain* findSharedData(CWindowSharedData*& out);
};

class CUpdateTimerGroup : public CObject {
public:
    // Reads "interval" (milliseconds) and "timer-tag", creates the system
    // timer child "system-timer" from the run-time template of that tag with
    // "interval" in seconds, and listens to its "tick".
    ErrorChain* init() override;
    // Leaves the shared data's map of groups and lets its timers go: they
    // are in no group afterwards (period -1), so none reaches this group
    // once it is freed.
    void uninit() override;
    // One pass: fires every member, lowest order first; stops at the first
    // error and returns it.
    virtual ErrorChain* onSystemTimerTick();

    // Inserts before the first member of lower or equal order: members stay
    // sorted by descending order, a newcomer ahead of its equals.
    void addTimer(CUpdateTimer* timer);
    // Removes the first occurrence, also from the timers still to fire in a
    // pass in progress.
    void removeTimer(CUpdateTimer* timer);
    int32_t memberCount() const { return members.count; }
    CUpdateTimer* memberAt(int32_t i) const { return members[i]; }

    // A pass of this group is running: the group must not be destroyed now.
    bool isInPass() const { return inPass; }
    // The group has lost its last member during its own pass: it stops
    // firing and asks its parent, through the event bridge, to destroy it
    // once the pass and its system timer's tick have ended.
    void retireAfterPass();

    static void initClassInfo(CClassInfo& info);

    CTarget<CObject> systemTimer;
    CInlineArray<CUpdateTimer*> members;
    CInlineArray<CUpdateTimer*>* passSnapshot = nullptr;

private:
    bool inPass = false;
    bool retired = false;
};

} // namespace dax
