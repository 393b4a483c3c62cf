#pragma once
// Links, link states and bypass states of a container process.
//
// A link ("audio:process-link") connects a child's output port (or, with
// "*", the container's input port) to a child's input port (or "*", the
// container's output). Every link belongs to a state group ("state-id",
// -1: always); a link state picks the active group from a parameter. A
// bypass state ("audio:process-bypass-state") compares one or two parameters
// with a value or a range; while it holds, the links and children that name
// it take no part in the graph. Children tagged "audio:modNode" are
// junctions: links through them are resolved into direct links.
//
// The definitions are parsed on the main thread when the shared tree loads;
// the bindings are made by the container and read on the audio thread in its
// update and rebuild.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CAudioParamStorage;
class CAudioProcess;

class CAudioProcessLinkDef : public CObject {
public:
    ErrorChain* init() override;

    int32_t stateId = -1;
    CInlineArray<int32_t> bypassStateIds;
    CString sourceName;
    int32_t sourcePort = 0;
    CString destName;
    int32_t destPort = 0;
};

// Has no tag of its own in the product's class tables; a container still
// honours one that its definition holds.
class CAudioProcessLinkStateDef : public CObject {
public:
    ErrorChain* init() override;

    CString param;
};

// A parsed range text such as "[0.5;*)" or "(0;10;1]": bounds in steps.
struct ValueRange {
    bool valid = false;
    int32_t low = 0;
    bool lowUnbounded = false;
    bool lowInclusive = false;
    int32_t high = 0;
    bool highUnbounded = false;
    bool highInclusive = false;
    double step = 0.01;

    // False (and the range left invalid) for anything but 2 or 3 parts
    // between brackets, numbers that do not read, a step of 0, bounds beyond
    // 32 bits, or a lower bound above the upper one.
    bool parse(const CString& text);
    bool contains(double x) const;
};

class CAudioProcessBypassStateDef : public CObject {
public:
    ErrorChain* init() override;

    int32_t id = 0;
    CString param;
    double value = 0.0;
    ValueRange range;
    CString andParam;
    double andValue = 0.0;
    ValueRange andRange;
    bool isInverted = false;
};

// What a container keeps per link state and per bypass state.
// A state whose parameter its tree holds (ProcessTreeContext::holds) keeps
// what it last selected, and waits to take the change once released.
struct LinkStateBinding : CDaxMemAllocator {
    int32_t groupIndex = 0;
    int32_t state = -99999;
    CAudioProcessLinkStateDef* def = nullptr;
    const CAudioParamStorage* value = nullptr;
    uint32_t changed = 0;
    bool waits = false;
};

struct BypassStateBinding : CDaxMemAllocator {
    int32_t groupIndex = 0;
    CAudioProcessBypassStateDef* def = nullptr;
    const CAudioParamStorage* value = nullptr;
    uint32_t changed = 0;
    bool hasSecond = false;
    const CAudioParamStorage* secondValue = nullptr;
    uint32_t secondChanged = 0;
    // Whether the state held when the container last looked (-1: not yet).
    int8_t held = -1;
    bool waits = false;
};

// The state the binding's parameter selects now (-99999 without values).
int32_t readLinkState(const LinkStateBinding& binding);
// Whether the bypass state holds, read at the binding's group and element.
bool evaluateBypassState(const BypassStateBinding& binding, int32_t element);
// Step 2 of a container's rebuild: counts the links in force into the
// link lists of the container's children and of its output.
void collectLinks(CAudioProcess* container);

} // namespace dax
