#pragma once
// Process definitions: the audio graph of an instance is described in the
// shared definition tree, one definition per process, nested as the
// processes nest. A definition's attributes say how its process is built and
// behaves; its children are the definitions of sub-processes, links, link
// states, bypass states and of the parameters the process owns.
//
// CAudioProcessDefBaseInit sorts the parameter children into collections,
// CAudioProcessDefBase reads the attributes every process shares and makes
// the process (createProcess), CAudioProcessDef ("audio:process-def")
// defines a container and sorts its process children. Each module and
// structural process has a definition class of its own.
//
// Definitions are loaded on the main thread with the shared tree and never
// change afterwards; the processes of every instance read them without locks.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"

#include <atomic>
#include <cstdint>

namespace dax {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;
class CAudioProcessBase;
class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

// How several links arriving at one input port are combined.
enum class InputComboMode : int32_t { kSum = 0, kAvg = 1, kMax = 2 };

// A parameter child with the name text that, appended to the full name of
// the process built from the definition, gives the parameter's full name
// (a prefix of that kind for a parameter filter).
struct DefParamEntry : CDaxMemAllocator {
    CObject* object = nullptr;
    CString suffix;
};

class CAudioProcessDefBaseInit : public CObject {
public:
    using AllocMap = CIntKeyMap<CAudioParamAllocDef*>;

    ~CAudioProcessDefBaseInit() override;

    // Fills the five collections once the children exist.
    ErrorChain* initChilds() override;

    // The entries (object: CAudioParamSharedStorage, CAudioParamFilterDef,
    // CAudioParamDef) as their classes.
    static CAudioParamSharedStorage* sharedStorageOf(const DefParamEntry* entry);
    static CAudioParamFilterDef* filterDefOf(const DefParamEntry* entry);
    static CAudioParamDef* paramDefOf(const DefParamEntry* entry);

    AllocMap allocations;
    CInlineArray<CAudioParamRemapDef*> remaps;
    CInlineArray<DefParamEntry*> sharedStorages;
    CInlineArray<DefParamEntry*> paramFilters;
    CInlineArray<DefParamEntry*> params;

private:
    void clearCollections();
    void collectChild(CObject* child, const CString& groupName);
};

class CAudioProcessDefBase : public CAudioProcessDefBaseInit {
public:
    // Reads the attributes below; a negative stack-index-shift is an error.
    ErrorChain* init() override;
    // A new process, owned by the caller, constructed but not initialised.
    virtual CAudioProcessBase* createProcess() = 0;

    bool isStacked = false;
    bool isSmoothUpdate = false;
    const CString* multibandFreqParam = &emptyString;
    const CString* multibandCountParam = &emptyString;
    const CString* stackParam = &emptyString;
    int32_t stackIndexShift = 0;
    bool isMultiband = false;
    bool isTerminalWhole = false;
    bool isChannelStack = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    int32_t bypassStateId = 0;
    bool isCompInput = false;
    InputComboMode inputComboMode = InputComboMode::kSum;
    // Parameter indexes 0..63 that a module of this definition asked for
    // without an allocation and that were logged: the processes made from
    // the definition later, on the audio thread among them, and the
    // instances on other threads do not write the same line again.
    std::atomic<uint64_t> loggedMissingParams {0};
};

// "audio:process-def": a container of sub-processes.
class CAudioProcessDef : public CAudioProcessDefBase {
public:
    using LinkList = CInlineArray<CAudioProcessLinkDef*>;
    using LinksByState = CIntKeyMap<LinkList>;

    ErrorChain* initChilds() override;
    CAudioProcessBase* createProcess() override;

    bool isAutoLinks = false;
    CInlineArray<CAudioProcessDefBase*> childDefs;
    LinksByState linksByState;
    CInlineArray<CAudioProcessLinkStateDef*> linkStates;
    CInlineArray<CAudioProcessBypassStateDef*> bypassStates;
};

// Turns a parameter path written in a definition into a full parameter name:
// "/a.b" is absolute ("a.b"); each leading "^" steps from the process name
// to its parent; the rest is appended with a dot. The definition is not used.
CString resolveParamPath(const CAudioProcessDefBase* definition, const CString& path, const CString& processName);

// Creates the live parameters a definition declares: its global parameter
// definitions (unless remapped away) and its shared parameters.
void createProcessParams(
    const CAudioProcessDefBase* definition, const CString& processName, CAudioParamCollector* collector);

} // namespace dax
