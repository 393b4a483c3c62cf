#pragma once
// The process tree: the builder that turns a process definition into a live
// process (createProcessTree), and the container process (CAudioProcess,
// made by "audio:process-def") that holds sub-processes and runs them in
// dependency order. Which children run and how they are linked is worked
// out again whenever a link state or bypass state changes, so a switched-off
// branch of the graph costs nothing: its processes are destroyed, or, where
// they can start afresh without being built again (terminals), set aside
// for its return, so that switching a branch back in builds nothing on the
// audio thread.
//
// Ownership: whoever holds the process slot owns the process (the wrapper
// its two trees, a container its children). The full name text and the
// definition must outlive the process.
//
// Threads: trees are built on the main thread during instance set-up;
// update, rebuild and the building and destroying of children run on the
// audio thread inside block processing, from pooled memory.
#include "Audio/Processes/AudioProcessBase.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAudioEnv;
class CAudioParamCollector;
class CAudioParamStorage;
class CAudioVizCollector;
struct BypassStateBinding;
struct LinkStateBinding;
struct ProcessChild;

// What the wrapper hands to every process of its trees.
struct ProcessTreeContext {
    CAudioEnv* env = nullptr;
    AudioBufferPool* pool = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    AudioPoolRow* poolRow = nullptr;
    // Set while the tree plays on with the hand-over settings it has (the
    // values below) while another tree takes over from it. What reads one
    // of those values is held: a process that watches one
    // (CAudioProcessBase::isFrozen) runs its blocks but takes no parameter
    // change and prepares no new input plan, so its changes wait, flagged,
    // until the tree is released, and a container keeps its link and
    // bypass states that read one as they were. So the tree's path stays
    // the one it plays, and everything else in it (levels, curves, band
    // counts, the other states) takes its changes as in a tree that is not
    // held. Its meters measure nothing.
    bool isFrozen = false;
    // The audio-side values that a change hands over from one tree to the
    // other: those of the project's hand-over parameters and of the
    // parameters that parameter filters derive from them. Set by the wrapper
    // once its trees are built.
    static constexpr int32_t kMaxHandedOver = 16;
    const CAudioParamStorage* handedOver[kMaxHandedOver] = {};
    int32_t handedOverCount = 0;
    // Whether values are among them.
    bool handsOver(const CAudioParamStorage* values) const;
    // Set with isFrozen while the tree plays on without a whole set of
    // values that came (a program, a host's state, a preset: the other tree
    // takes it over): what reads any value is held as well, unless the
    // value was changed on its own after the set (a change numbered above
    // frozenSince, CAudioParamStorage::lastChangeAlone): the host's
    // automation after a program is heard at once.
    bool isFrozenWhole = false;
    uint64_t frozenSince = 0;
    // Whether values changed on their own since the tree was frozen whole.
    bool changedSinceFrozen(const CAudioParamStorage* values) const;
    // Whether the tree holds what reads values now.
    bool holds(const CAudioParamStorage* values) const
    {
        return isFrozen && (handsOver(values) || (isFrozenWhole && !changedSinceFrozen(values)));
    }
    // Holds the tree to the hand-over settings it has; also to every other
    // value it has, as the values were when the change numbered since came
    // (a whole set's last); lets the tree take every change.
    void freeze() { isFrozen = true; }
    void freezeWhole(uint64_t since);
    void release();
    // Holds the tree to its hand-over settings only, as a spare waits
    // between hand-overs: a whole freeze it had is let go.
    void freezeHandOverOnly()
    {
        isFrozenWhole = false;
        isFrozen = true;
    }
};

// Builds the process of a definition into slot (replacing what it holds):
// the multiband or stacked wrapper when the definition asks for one and the
// flags allow, else the definition's own process; names it, places it in the
// instance, registers the definition's remaps, parameters and filters, binds
// and initialises it.
ErrorChain* createProcessTree(CAudioProcessDefBase* definition, CAudioProcessBase*& slot, const CString& fullName,
    ProcessTreeContext* context, int32_t groupIndex, int32_t elementIndex, AudioPoolRow* poolRow, bool isMember,
    bool isBand);

// One distinct link into a child or into the container's output.
struct PortLink {
    ProcessChild* source; // null: the container's input
    int32_t sourcePort;
    int32_t destPort;
    int32_t count; // definition links that make it now
    int32_t prevCount; // ... and at the previous rebuild
};
using PortLinkList = CInlineArray<PortLink>;

// Adds one to the count of the entry (source, sourcePort, destPort), appending
// it when missing.
void portLinkListAdd(PortLinkList& list, ProcessChild* source, int32_t sourcePort, int32_t destPort);

struct ProcessChild : CDaxMemAllocator {
    CString fullName;
    bool isNode = false;
    CAudioProcessDefBase* definition = nullptr;
    CAudioProcessBase* process = nullptr; // only while active
    // The process kept while no link names the child, set aside to start as
    // a new one (CAudioProcessBase::setAside), and taken back when a link
    // names it again.
    CAudioProcessBase* parked = nullptr;
    PortLinkList inputLinks;
    int32_t orderIndex = 0;
    int32_t index = 0; // position in definition order
    bool isPlaced = false;
};

// The ends of a link of a container's definition: the children it names
// (null for a name that is no child) or the container's own input or output.
struct LinkEnds {
    ProcessChild* source = nullptr;
    ProcessChild* dest = nullptr;
    bool fromInput = false;
    bool toOutput = false;
};

class CAudioProcess : public CAudioProcessBase {
public:
    CAudioProcess();
    ~CAudioProcess() override;

    ErrorChain* init() override;
    void reset() override;
    void resetAsNew() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void primeCrossfades() override;
    void restartMeasurements() override;
    void primeOptionalProcesses(bool linked) override;
    // A frozen tree's container takes its changes: its update step keeps
    // the link and bypass states that read a handed-over value as they
    // were (they wait, and the step runs again in each block until the tree
    // is released) and follows the others.
    bool followsChangesWhileFrozen() const override { return true; }
    int32_t runChildCount() const override { return processingSequence.count; }
    CAudioProcessBase* runChild(int32_t k) const override { return processingSequence[k]; }
    // process in two halves, for running copies side by side: the block's
    // inputs (false: nothing feeds the container, nothing runs), then the
    // children in their order.
    bool startBlock();
    void runSequence();

    // Records a new child; a second child of the same short name is an error.
    ErrorChain* addProcess(CAudioProcessDefBase* childDef, const CString& shortName);
    // Recounts the links, builds and destroys children, reconnects and
    // orders them.
    void rebuildProcessSequence();

    CAudioProcessDef* containerDef() const;
    ProcessChild* findChild(const CString& shortName) const;
    // Whether the bypass state of that id is active now: as the container
    // last found it while its tree holds the state's values.
    bool isBypassStateActive(int32_t id) const;

    PortLinkList outputLinkList;
    CStringKeyMap<ProcessChild*> childrenByName;
    CInlineArray<ProcessChild*> children;
    CInlineArray<LinkStateBinding*> linkStateBindings;
    CInlineArray<BypassStateBinding*> bypassStateBindings;
    CIntKeyMap<BypassStateBinding*> bypassStatesById;
    bool orderDirty = true;
    // Set while priming links every optional child (primeOptionalProcesses).
    bool isBypassSuspended = false;
    // Active children by definition position + 1 (0: the container itself),
    // with the number of current links each takes part in.
    CIntKeyMap<int32_t> activeChildren;
    CInlineArray<CAudioProcessBase*> processingSequence;
    int32_t sequenceBuilds = 0; // rebuilds by update (for tests and diagnostics)
    // What every link of the definition names, in the order collectLinks
    // walks the links: looked up once, since a bypass or link-state change
    // collects the links again in the block that carries it.
    CInlineArray<LinkEnds> linkEnds;
    bool linkEndsFound = false;

private:
    // Whether the tree holds what the state reads now.
    bool isHeld(const BypassStateBinding& b) const;
    void saveCounts();
    bool markReachable();
    void applyLinks(PortLinkList& list, ProcessChild* destination);
    void computeOrder();
    void acquire(ProcessChild* child);
    void release(ProcessChild* child);
    void connectLink(const PortLink& link, ProcessChild* destination);
    void disconnectLink(const PortLink& link, ProcessChild* destination);
};

} // namespace dax
