/*
 * Turns the link and bypass attributes of a container process into checked definitions, then works
 * out which child feeds which port. The init methods refuse bad text, so the later steps can count
 * on ports of 0 or more and state ids of -1 or more. On a rebuild, collectLinks matches link ends
 * to children by name once, chains the children if the definition asks for automatic links, and
 * adds the explicit links of the active states. Links leaving a junction node are replaced by
 * links from whatever feeds that node. Results are added to the children's input lists and the
 * container's output list.
 */
#include "Audio/Processes/AudioProcessLinks.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioProcess.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"

#include <cmath>

namespace dax {

namespace {

// Splits "name/port": the port after the first "/" (0 without one, -1 when it
// does not read).
void splitEnd(const CString& text, CString& name, int32_t& port)
{
    // Only the first slash separates, so for "a/1/2" the name is "a" and the port text is "1/2".
    const int32_t slash = strFind(text, CString("/"), 0);
    if (slash < 0) {
        name = text;
        port = 0;
        return;
    }
    name = strConstructSubstring(text, 0, slash);
    port = strToInt(strConstructSubstring(text, slash + 1, -1), -1);
}

// A bound read as a number of steps; false when it does not read or does not
// fit 32 bits.
bool readBound(const CString& part, double step, int32_t& bound, bool& unbounded)
{
    const CString text = strConstructTrimmed(part);
    // For "*" the number in bound stays as the caller set it; from then on only the flag says that
    // this side is open.
    if (text == "*") {
        unbounded = true;
        return true;
    }
    bool ok = false;
    const double value = strToDouble(text, &ok);
    if (!ok)
        return false;
    // Bounds are kept as whole steps so that contains compares rounded counts, not raw fractions:
    // 0.5 with a step of 0.01 becomes 50.
    const double steps = paramRound(value / step);
    // Written as a negated test so that a NaN, which fails both comparisons, is refused along with
    // values the cast to int32_t could not hold.
    if (!(steps >= -2147483648.0 && steps <= 2147483647.0))
        return false;
    bound = int32_t(steps);
    unbounded = false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Definitions

ErrorChain* CAudioProcessLinkDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& src = getAttrString("src");
    if (src.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    const CString& dst = getAttrString("dst");
    if (dst.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    splitEnd(src, sourceName, sourcePort);
    // Catches both a port that did not read, which splitEnd reports as -1, and one written as a
    // negative number.
    if (sourcePort < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value "
            "'%1' specified.",
            src);
    // The attribute itself is not empty here, so an empty name means that the text began with the
    // slash, as in "/1".
    if (sourceName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute "
            "value '%1' specified.",
            src);
    splitEnd(dst, destName, destPort);
    if (destPort < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value "
            "'%1' specified.",
            dst);
    if (destName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute "
            "value '%1' specified.",
            dst);
    const CString& state = getAttrString("state-id");
    // An absent or unreadable id falls back to -1, the group that is always in force; only numbers
    // below -1 are refused.
    stateId = strToInt(state, -1);
    if (stateId < -1)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.", state);
    bypassStateIds.count = 0;
    CStringList parts;
    strSplit(getAttrString("bypass-state-id"), parts, U' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t k = 0; k < parts.count(); ++k) {
        bool ok = false;
        const int32_t id = strToInt(parts[k], -1, &ok);
        // Entries that do not read or are negative are dropped without an error, and the link then
        // simply does not depend on them.
        if (ok && id >= 0)
            bypassStateIds.append(id);
    }
    return nullptr;
}

ErrorChain* CAudioProcessLinkStateDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    param = getAttrString("param");
    if (param.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return nullptr;
}

bool ValueRange::parse(const CString& text)
{
    *this = ValueRange {};
    const int32_t n = text.length();
    // The shortest text that can pass is five characters long: two brackets, two one-character
    // bounds and the semicolon, as in "[0;1]".
    if (n < 5)
        return false;
    const char32_t open = text.charAt(0), close = text.charAt(n - 1);
    if ((open != U'[' && open != U'(') || (close != U']' && close != U')'))
        return false;
    CStringList parts;
    // Empty parts are skipped before counting, so "[1;;2]" yields two parts and is read like
    // "[1;2]".
    strSplit(strConstructSubstring(text, 1, n - 2), parts, U';', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (parts.count() != 2 && parts.count() != 3)
        return false;
    // Without a third part the bounds are counted in hundredths.
    double s = 0.01;
    if (parts.count() == 3) {
        bool ok = false;
        s = strToDouble(strConstructTrimmed(parts[2]), &ok);
        // A step of 0 would make every bound a division by zero.
        if (!ok || s == 0.0 || !std::isfinite(s))
            return false;
    }
    // Built in a local so that a failure halfway leaves this object at the invalid default set at
    // the top, never with one bound filled in. For "(0;10;1]" the result is low 0 exclusive, high
    // 10 inclusive and step 1.
    ValueRange r;
    r.step = s;
    r.lowInclusive = open == U'[';
    r.highInclusive = close == U']';
    if (!readBound(parts[0], s, r.low, r.lowUnbounded) || !readBound(parts[1], s, r.high, r.highUnbounded))
        return false;
    // The order is checked only when both sides are bounded, since an open side keeps a
    // meaningless 0. Equal bounds pass; with an exclusive bracket on either side such a range
    // contains nothing.
    if (!r.lowUnbounded && !r.highUnbounded && r.low > r.high)
        return false;
    r.valid = true;
    *this = r;
    return true;
}

// The value is rounded to steps before comparing, so the edges are as coarse as the step. With
// "[0.5;*)" the low bound is 50: 0.497 rounds to 50 and is inside, 0.494 rounds to 49 and is
// outside. With "(0;10;1]", 0.4 rounds to 0 and is outside, while 10.4 rounds to 10 and is inside.
bool ValueRange::contains(double x) const
{
    // Compared as doubles: a value far outside the bounds stays outside
    // instead of overflowing a 32-bit step count.
    const double r = paramRound(x / step);
    const bool aboveLow = lowUnbounded || (lowInclusive ? r >= low : r > low);
    const bool belowHigh = highUnbounded || (highInclusive ? r <= high : r < high);
    return aboveLow && belowHigh;
}

ErrorChain* CAudioProcessBypassStateDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    id = getAttrInt("id");
    param = getAttrString("param");
    if (param.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    const CString& rangeText = getAttrString("range");
    // An empty text resets the range to invalid, and range.valid is what evaluateBypassState later
    // uses to choose between range and single value. When a range is given, the "value" attribute
    // is not read.
    if (rangeText.isEmpty()) {
        range = ValueRange {};
        value = getAttrDouble("value");
    } else if (!range.parse(rangeText)) {
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
            "'%1' specified.",
            rangeText);
    }
    const CString& andRangeText = getAttrString("and-range");
    if (andRangeText.isEmpty()) {
        andRange = ValueRange {};
        andValue = getAttrDouble("and-value");
    } else if (!andRange.parse(andRangeText)) {
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
            "value '%1' specified.",
            andRangeText);
    }
    andParam = getAttrString("and-param");
    isInverted = getAttrBool("is-inverted");
    return nullptr;
}

// ---------------------------------------------------------------------------
// States

int32_t readLinkState(const LinkStateBinding& binding)
{
    const CAudioParamStorage* s = binding.value;
    if (!s || !s->isDefined)
        return -99999;
    // A storage with a single group serves every binding from group 0, whatever group the binding
    // names.
    const int32_t g = s->isSingleGroup ? 0 : binding.groupIndex;
    double v;
    // The group's own first element wins; the default is used only when the group holds no
    // elements.
    if (s->getElementCount(g) > 0)
        v = s->getGroup(g)[0];
    else if (const double* def = s->defaultElement(0))
        v = def[0];
    else
        return -99999;
    return paramValueToId(v);
}

// A parameter without a value reads as 0, so a state that compares with 0 holds for it. Single
// values match within 0.1 either way: for a value of 1, 1.05 holds and 1.2 does not.
bool evaluateBypassState(const BypassStateBinding& binding, int32_t element)
{
    const CAudioProcessBypassStateDef& def = *binding.def;
    const double x = readParamValue(binding.value, binding.groupIndex, element, 0.0);
    bool holds;
    if (!binding.hasSecond) {
        holds = def.range.valid ? def.range.contains(x) : std::fabs(x - def.value) <= 0.1;
    } else {
        const double y = readParamValue(binding.secondValue, binding.groupIndex, element, 0.0);
        // Ranges count here only when both are valid. Otherwise both parameters are compared as
        // single values, with 0 standing in on a side that has a range.
        if (def.range.valid && def.andRange.valid) {
            holds = def.range.contains(x) && def.andRange.contains(y);
        } else {
            const double value = def.range.valid ? 0.0 : def.value;
            const double andValue = def.andRange.valid ? 0.0 : def.andValue;
            holds = std::fabs(x - value) <= 0.1 && std::fabs(y - andValue) <= 0.1;
        }
    }
    // Inequality of two bools works as an exclusive or: an inverted state holds exactly when the
    // comparison fails.
    return holds != def.isInverted;
}

// ---------------------------------------------------------------------------
// Collecting the links in force

namespace {

// The working state of one collectLinks call. The depth limit is the number of children: a path
// through distinct nodes cannot be longer, so going deeper proves that some node feeds itself.
struct LinkCollector {
    CAudioProcess* container;
    int32_t depthLimit;
    bool nodeCycle = false;

    bool bypassed(int32_t id) const { return container->isBypassStateActive(id); }

    bool usable(const ProcessChild* child) const { return child && !bypassed(child->definition->bypassStateId); }

    // Adds the links that reach node N to list, ending at destPort. The port
    // a link left its source by is kept, so a link through a node carries
    // the same channels as a direct one.
    void resolveNode(ProcessChild* node, PortLinkList& list, bool isOutput, int32_t destPort, int32_t depth)
    {
        // Ends the recursion on a cycle. The flag is only recorded here, so that collectLinks logs
        // one line however many paths run into the cycle.
        if (depth > depthLimit) {
            nodeCycle = true;
            return;
        }
        for (int32_t k = 0; k < node->inputLinks.count; ++k) {
            const PortLink l = node->inputLinks[k];
            if (l.count == 0)
                continue;
            if (l.source && l.source->isNode)
                resolveNode(l.source, list, isOutput, destPort, depth + 1);
            else if (l.source)
                portLinkListAdd(list, l.source, l.sourcePort, destPort);
            else if (!isOutput)
                portLinkListAdd(list, nullptr, l.sourcePort, destPort);
        }
    }

    // Links the remaining children in order, each to the one before it, always on port 0. For
    // children A, node N and B, the input feeds A, A is recorded as feeding N, B is linked
    // straight to A, and B feeds the output.
    void autoChain()
    {
        CInlineArray<ProcessChild*> items;
        for (int32_t k = 0; k < container->children.count; ++k) {
            ProcessChild* c = container->children[k];
            if (!c->definition->isOutOfOrder && !bypassed(c->definition->bypassStateId))
                items.append(c);
        }
        const int32_t n = items.count;
        if (n == 0)
            return;
        portLinkListAdd(items[0]->inputLinks, nullptr, 0, 0);
        // The inputs of all nodes are recorded before any node is resolved, because resolveNode
        // walks back through these lists and would find nothing in a node not yet filled.
        for (int32_t m = 1; m < n; ++m)
            if (items[m]->isNode)
                portLinkListAdd(items[m]->inputLinks, items[m - 1], 0, 0);
        for (int32_t m = 1; m < n; ++m) {
            if (items[m]->isNode)
                continue;
            if (items[m - 1]->isNode)
                resolveNode(items[m - 1], items[m]->inputLinks, false, 0, 0);
            else
                portLinkListAdd(items[m]->inputLinks, items[m - 1], 0, 0);
        }
        ProcessChild* last = items[n - 1];
        if (last->isNode)
            resolveNode(last, container->outputLinkList, true, 0, 0);
        else
            portLinkListAdd(container->outputLinkList, last, 0, 0);
    }

    // A container may have several link state bindings; a group is in force as soon as one of them
    // has selected it.
    bool stateActive(int32_t id) const
    {
        if (id == -1)
            return true;
        for (int32_t k = 0; k < container->linkStateBindings.count; ++k)
            if (container->linkStateBindings[k]->state == id)
                return true;
        return false;
    }

    // Called twice for each link of an active state: with nodePass set it handles only links into
    // a node, otherwise only the rest. One active bypass state among those the link names is
    // enough to drop it.
    void explicitLink(const CAudioProcessLinkDef* link, const LinkEnds& ends, bool nodePass)
    {
        for (int32_t k = 0; k < link->bypassStateIds.count; ++k)
            if (bypassed(link->bypassStateIds[k]))
                return;
        const bool fromInput = ends.fromInput;
        const bool toOutput = ends.toOutput;
        if (fromInput && toOutput)
            return;
        ProcessChild* source = ends.source;
        // A name that matched no child has a null pointer here and fails usable, so the link is
        // skipped without an error, as it is for a bypassed child.
        if (!fromInput && !usable(source))
            return;
        ProcessChild* dest = ends.dest;
        if (!toOutput && !usable(dest))
            return;
        const bool intoNode = dest && dest->isNode;
        if (nodePass != intoNode)
            return;
        if (intoNode) {
            portLinkListAdd(dest->inputLinks, source, link->sourcePort, link->destPort);
            return;
        }
        // A null dest can only mean the container's output by now, since a destination that was
        // not found has already returned.
        PortLinkList& list = dest ? dest->inputLinks : container->outputLinkList;
        if (source && source->isNode)
            resolveNode(source, list, toOutput, link->destPort, 0);
        else
            portLinkListAdd(list, source, link->sourcePort, link->destPort);
    }
};

// Stores one entry per link, in the order linksByState is walked. collectLinks finds entries by
// position alone, so both walks must stay the same. Inactive states get entries too, which lets a
// state change reuse the array without new lookups by name.
void findLinkEnds(CAudioProcess* container, const CAudioProcessDef* def)
{
    CInlineArray<LinkEnds>& all = container->linkEnds;
    all.count = 0;
    for (auto* n = def->linksByState.first(); n; n = def->linksByState.next(n))
        for (const CAudioProcessLinkDef* link : n->value) {
            LinkEnds e;
            e.fromInput = link->sourceName == "*";
            e.toOutput = link->destName == "*";
            e.source = e.fromInput ? nullptr : container->findChild(link->sourceName);
            e.dest = e.toOutput ? nullptr : container->findChild(link->destName);
            all.append(e);
        }
    container->linkEndsFound = true;
}

} // namespace

// Entries are only added: the lists are not emptied here, so counts build on what they already
// hold. Explicit links come on top of the automatic chain and do not replace it.
void collectLinks(CAudioProcess* container)
{
    CAudioProcessDef* def = container->containerDef();
    if (!def)
        return;
    if (!container->linkEndsFound)
        findLinkEnds(container, def);
    LinkCollector c {container, container->children.count};
    if (def->isAutoLinks)
        c.autoChain();
    int32_t first = 0; // the state's first link in linkEnds
    for (auto* n = def->linksByState.first(); n; n = def->linksByState.next(n)) {
        const int32_t count = n->value.count;
        if (c.stateActive(n->key))
            for (int32_t pass = 0; pass < 2; ++pass)
                for (int32_t k = 0; k < count; ++k)
                    c.explicitLink(n->value[k], container->linkEnds[first + k], pass == 0);
        // Advances for inactive states as well, because linkEnds covers them all: with groups of
        // 2, 3 and 1 links, the third starts at 5 even if the second was skipped.
        first += count;
    }
    if (c.nodeCycle)
        writeObjectLogLine(container->getName(), "process node cycle");
}

} // namespace dax
