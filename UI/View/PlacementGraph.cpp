/*
 * Keeps numeric cells up to date, each holding a constant or the result of a small stack program
 * that may read other cells. setProgram registers the cell as a dependent of those it reads; when
 * a value changes, its dependents are evaluated at once, depth first, and the owning areas are
 * queued for re-clipping. Cells live in pages that never move, are named by id, and are recycled
 * through a free list. The four area queues hold plain pointers, so forgetArea has to run before
 * an area is destroyed.
 */
#include "UI/View/PlacementGraph.h"

#include "Core/System/Log.h"

#include <cmath>
#include <new>

namespace dax {

namespace {

// Relative tolerance under which two constants share a table entry.
constexpr double kConstantTolerance = 0.0001;
// The evaluation stack starts with this many values inside the evaluator's
// frame and grows beyond it (a row of many children keeps one value each).
constexpr int32_t kStackInline = 256;

using EvalStack = CInlineArray<double, kStackInline>;

// Calls f(id) for every opPushCell operand of a program.
template <typename F> void forEachCellRead(const PlacementProgram& program, F f)
{
    // The two push codes take up two words and the others one. Stepping over the operand keeps an
    // id or constant index from being mistaken for a code. A cell read twice is reported twice.
    const int32_t n = program.count;
    const int32_t* w = program.items;
    for (int32_t i = 0; i < n;) {
        const int32_t code = w[i];
        if (code == opPushConst || code == opPushCell) {
            if (code == opPushCell && i + 1 < n)
                f(w[i + 1]);
            i += 2;
        } else {
            ++i;
        }
    }
}

bool sameWords(const PlacementProgram& a, const PlacementProgram& b)
{
    if (a.count != b.count)
        return false;
    for (int32_t i = 0; i < a.count; ++i)
        if (a.items[i] != b.items[i])
            return false;
    return true;
}

// Keeps the order of the rest and does nothing when the id is absent, which happens when a program
// reads the same cell twice: the reader is registered once but unregistered once per read.
void removeFirst(CInlineArray<int32_t, 3>& ids, int32_t id)
{
    for (int32_t i = 0; i < ids.count; ++i) {
        if (ids.items[i] == id) {
            for (int32_t j = i + 1; j < ids.count; ++j)
                ids.items[j - 1] = ids.items[j];
            --ids.count;
            return;
        }
    }
}

bool containsId(const CInlineArray<int32_t, 3>& ids, int32_t id)
{
    for (int32_t i = 0; i < ids.count; ++i)
        if (ids.items[i] == id)
            return true;
    return false;
}

// Back to the fresh state of a new cell: the arrays' own storage, nothing
// on the heap.
template <typename A> void resetArray(A& array)
{
    // Setting the count to 0 would keep grown storage, so the array is destroyed and constructed
    // again in place.
    array.~A();
    new (&array) A();
}

// When the comparison fails because of a NaN, the first argument is returned, here and in minOf.
// opMaxN relies on the order of arguments to pass over NaN values.
double maxOf(double a, double b)
{
    return a < b ? b : a;
}
double minOf(double a, double b)
{
    return b < a ? b : a;
}

} // namespace

// Decides whether a change travels on to the dependents. The tolerance is relative: around 100 a
// difference up to about 4.4e-14 counts as none, so rounding noise does not spread. Two NaNs count
// as equal, since otherwise a NaN cell would seem changed at every evaluation.
bool placementValueChanged(double before, double after)
{
    if (std::isfinite(before) && std::isfinite(after))
        return std::fabs(before - after) > (std::fabs(before) + std::fabs(after)) * 2.2204461e-16;
    if (std::isnan(before) && std::isnan(after))
        return false;
    return !(before == after);
}

void copyPlacementProgram(PlacementProgram& to, const PlacementProgram& from)
{
    if (to.capacity < from.count)
        to.resize(from.count);
    for (int32_t i = 0; i < from.count; ++i)
        to.items[i] = from.items[i];
    to.count = from.count;
}

PlacementProgramBuilder& PlacementProgramBuilder::append(const PlacementProgram& other)
{
    for (int32_t i = 0; i < other.count; ++i)
        program.append(other.items[i]);
    return *this;
}

// ---- queues ----

namespace {

// Queues up to this long are searched; longer ones keep a hash set.
constexpr int32_t kIndexFrom = 32;
// Marks an erased slot. An empty slot ends a probe, so clearing the slot instead would hide
// entries that had been pushed past it.
CViewArea* const kGone = reinterpret_cast<CViewArea*>(uintptr_t(1));

// The capacity must be a power of two, because the mask replaces a modulo here and in the probe
// loops.
uint32_t slotOf(const CViewArea* area, int32_t capacity)
{
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(area)) >> 4) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32) & uint32_t(capacity - 1);
}

} // namespace

ViewAreaQueue::~ViewAreaQueue()
{
    if (memberSet)
        freePoolBlock(memberSet);
}

// The capacity must be 0, which only drops the set, or a power of two larger than the number of
// areas, or the insertion would never find an empty slot. Refilling from the array leaves the
// erased marks behind.
void ViewAreaQueue::rebuildIndex(int32_t capacity)
{
    if (memberSet)
        freePoolBlock(memberSet);
    memberSet = nullptr;
    memberSetCapacity = 0;
    memberSetUsed = 0;
    if (capacity == 0)
        return;
    memberSet = static_cast<CViewArea**>(poolAlloc(sizeof(CViewArea*) * size_t(capacity)));
    for (int32_t i = 0; i < capacity; ++i)
        memberSet[i] = nullptr;
    memberSetCapacity = capacity;
    for (CViewArea* area : areas)
        indexInsert(area);
}

// Does not look for duplicates. memberSetUsed counts occupied and erased slots alike, as both
// lengthen probes, so reusing an erased slot leaves it unchanged and indexErase does not lower it.
void ViewAreaQueue::indexInsert(CViewArea* area)
{
    uint32_t i = slotOf(area, memberSetCapacity);
    while (memberSet[i] && memberSet[i] != kGone)
        i = (i + 1) & uint32_t(memberSetCapacity - 1);
    if (!memberSet[i])
        ++memberSetUsed;
    memberSet[i] = area;
}

void ViewAreaQueue::indexErase(const CViewArea* area)
{
    if (!memberSet)
        return;
    for (uint32_t i = slotOf(area, memberSetCapacity); memberSet[i]; i = (i + 1) & uint32_t(memberSetCapacity - 1)) {
        if (memberSet[i] == area) {
            memberSet[i] = kGone;
            return;
        }
    }
}

bool ViewAreaQueue::contains(const CViewArea* area) const
{
    if (!memberSet)
        return indexOf(area) >= 0;
    for (uint32_t i = slotOf(area, memberSetCapacity); memberSet[i]; i = (i + 1) & uint32_t(memberSetCapacity - 1))
        if (memberSet[i] == area)
            return true;
    return false;
}

int32_t ViewAreaQueue::indexOf(const CViewArea* area) const
{
    for (int32_t i = 0; i < areas.count; ++i)
        if (areas.items[i] == area)
            return i;
    return -1;
}

void ViewAreaQueue::append(CViewArea* area)
{
    // The area goes into the array first because rebuildIndex fills the set from there. Duplicates
    // are not checked here; queueOnce does that.
    areas.append(area);
    if (memberSet && 2 * (memberSetUsed + 1) <= memberSetCapacity) {
        indexInsert(area);
    } else if (areas.count >= kIndexFrom) {
        // At most a quarter full after a rebuild; erased slots go.
        int32_t capacity = 4 * kIndexFrom;
        // With 32 areas the capacity stays at 128. With 65 areas it has to reach 260, so it
        // doubles from 128 through 256 to 512.
        while (capacity < 4 * areas.count)
            capacity *= 2;
        rebuildIndex(capacity);
    }
}

void ViewAreaQueue::removeAt(int32_t index)
{
    // The entry must leave the set before the shift below overwrites it.
    indexErase(areas.items[index]);
    for (int32_t j = index + 1; j < areas.count; ++j)
        areas.items[j - 1] = areas.items[j];
    --areas.count;
}

bool ViewAreaQueue::remove(const CViewArea* area)
{
    if (memberSet && !contains(area))
        return false;
    const int32_t i = indexOf(area);
    if (i < 0)
        return false;
    removeAt(i);
    return true;
}

// Takes the newest entry, which needs no shifting. The queue must not be empty, or this reads
// before the start of the array.
CViewArea* ViewAreaQueue::popLast()
{
    CViewArea* area = areas.items[--areas.count];
    indexErase(area);
    return area;
}

void CPlacementGraph::queueOnce(ViewAreaQueue*& queue, CViewArea* area)
{
    // The queue is created on first use and belongs to the graph, whose destructor deletes it.
    if (!queue)
        queue = new ViewAreaQueue;
    // The cells of one area change one after the other: its own entry is
    // most often the last one.
    const CInlineArray<CViewArea*>& areas = queue->areas;
    if (areas.count > 0 && areas.items[areas.count - 1] == area)
        return;
    if (!queue->contains(area))
        queue->append(area);
}

void CPlacementGraph::queueRecompute(CViewArea* area)
{
    queueOnce(recomputeQueue, area);
}
void CPlacementGraph::queueHandlerNotify(CViewArea* area)
{
    queueOnce(notifyQueue, area);
}
void CPlacementGraph::queueRedraw(CViewArea* area)
{
    queueOnce(redrawQueue, area);
}
void CPlacementGraph::queueReclip(CViewArea* area)
{
    queueOnce(reclipQueue, area);
}

// Cells that name the area as their owner are left alone. As long as they exist, a change in their
// value queues the area again, so they have to be released too.
void CPlacementGraph::forgetArea(CViewArea* area)
{
    for (ViewAreaQueue* queue : {recomputeQueue, notifyQueue, redrawQueue, reclipQueue})
        if (queue)
            queue->remove(area);
}

// ---- cells ----

CPlacementGraph::CPlacementGraph() = default;

CPlacementGraph::~CPlacementGraph()
{
    // addPages constructs each cell of a page in raw memory, so all of them, in use or free, are
    // destroyed by hand before the page is given back.
    for (int32_t p = pageCount - 1; p >= 0; --p) {
        PlacementCell* page = pages[p];
        for (int32_t i = 0; i < kPageCells; ++i)
            page[i].~PlacementCell();
        freePoolBlock(page);
    }
    delete recomputeQueue;
    delete notifyQueue;
    delete redrawQueue;
    delete reclipQueue;
}

void CPlacementGraph::addPages()
{
    // One page more is always enough for one more cell.
    PlacementCell* page = static_cast<PlacementCell*>(allocBigBlock(sizeof(PlacementCell) * kPageCells));
    // Links the new cells in ascending order and the last one to the previous free list. Existing
    // pages stay where they are, so references to cells remain valid.
    const int32_t first = pageCount * kPageCells;
    for (int32_t i = 0; i < kPageCells; ++i) {
        new (&page[i]) PlacementCell();
        page[i].nextFree = i + 1 < kPageCells ? first + i + 1 : freeHead;
    }
    pages.append(page);
    ++pageCount;
    cellCapacity = pageCount * kPageCells;
    freeHead = first;
}

// The new cell starts at 0 without a program. A first result of 0 is therefore no change and
// neither runs dependents nor queues the owner, which may be null.
int32_t CPlacementGraph::allocCell(CViewArea* owner, PlacementCell** cellOut)
{
    if (freeHead < 0)
        addPages();
    const int32_t id = freeHead;
    PlacementCell& c = cell(id);
    freeHead = c.nextFree;
    c.value = 0.0;
    c.owner = owner;
    c.program.count = 0;
    c.program.resize(PlacementProgram::kInlineCount);
    c.nextFree = -1;
    c.faultLogged = false;
    c.dependents.count = 0;
    c.dependents.resize(decltype(c.dependents)::kInlineCount);
    if (cellOut)
        *cellOut = &c;
    return id;
}

void CPlacementGraph::unregisterReads(int32_t id)
{
    // Walks the program the cell has now, so this must run before its words are replaced or
    // dropped, and registerReads after the new ones are in.
    forEachCellRead(cell(id).program, [&](int32_t read) {
        if (isValidCell(read))
            removeFirst(cell(read).dependents, id);
    });
}

void CPlacementGraph::registerReads(int32_t id)
{
    forEachCellRead(cell(id).program, [&](int32_t read) {
        // One entry per reader is enough even if it reads the cell several times, so one change
        // evaluates it once. The check also covers an entry left over from a frozen program.
        if (isValidCell(read) && !containsId(cell(read).dependents, id))
            cell(read).dependents.append(id);
    });
}

void CPlacementGraph::releaseCell(int32_t id)
{
    if (!isValidCell(id))
        return;
    PlacementCell& c = cell(id);
    // Readers freeze at their current values. Their registrations in other
    // cells stay: re-evaluating an empty program does nothing.
    for (int32_t i = 0; i < c.dependents.count; ++i) {
        const int32_t dep = c.dependents.items[i];
        if (isValidCell(dep)) {
            cell(dep).program.count = 0;
            cell(dep).faultLogged = false;
        }
    }
    unregisterReads(id);
    resetArray(c.program);
    resetArray(c.dependents);
    c.value = 0.0;
    c.owner = nullptr;
    c.faultLogged = false;
    // The freed id goes to the head of the list and is the next one allocCell hands out, so no one
    // may keep using it after the release.
    c.nextFree = freeHead;
    freeHead = id;
}

void CPlacementGraph::setConstant(int32_t id, double value)
{
    if (!isValidCell(id))
        return;
    PlacementCell& c = cell(id);
    unregisterReads(id);
    // The cell stops following its inputs even when the value turns out the same and the
    // dependents have nothing to do.
    c.program.count = 0;
    c.faultLogged = false;
    if (!placementValueChanged(c.value, value))
        return;
    c.value = value;
    for (int32_t i = 0; i < c.dependents.count; ++i)
        evaluate(c.dependents.items[i], 0);
    if (c.owner)
        queueReclip(c.owner);
}

void CPlacementGraph::setProgram(int32_t id, const PlacementProgram& program)
{
    if (!isValidCell(id))
        return;
    PlacementCell& c = cell(id);
    // An unchanged program already follows its inputs and need not run again. An empty one goes
    // on: it removes the registrations, and evaluate then leaves the value as it is.
    if (program.count > 0 && sameWords(program, c.program))
        return;
    unregisterReads(id);
    copyPlacementProgram(c.program, program);
    c.faultLogged = false;
    registerReads(id);
    evaluate(id, 0);
}

void CPlacementGraph::clearProgram(int32_t id)
{
    if (!isValidCell(id))
        return;
    unregisterReads(id);
    cell(id).program.count = 0;
    cell(id).faultLogged = false;
}

int32_t CPlacementGraph::internConstant(double value)
{
    // By the relative test an infinity would be "near" every finite value:
    // an infinite entry or value matches only its equal.
    const bool finite = std::isfinite(value);
    // The first value of a near group serves for all of them: with 100 in the table, 100.01
    // differs by less than the 0.02 allowed and gets the entry for 100, while 100.05 gets its own.
    // Programs store the index, so entries must keep their places.
    for (int32_t i = 0; i < constants.count; ++i) {
        const double a = constants.items[i];
        const bool near = finite && std::isfinite(a)
            ? std::fabs(a - value) <= (std::fabs(a) + std::fabs(value)) * kConstantTolerance
            : a == value;
        if (near)
            return i;
    }
    constants.append(value);
    return constants.count - 1;
}

// ---- evaluation ----

void CPlacementGraph::logProgramFault(int32_t id, const char* what, int32_t word)
{
    PlacementCell& c = cell(id);
    if (c.faultLogged)
        return;
    // A faulty program runs again whenever an input changes, so it is reported once. Giving the
    // cell another program or a constant clears the flag.
    c.faultLogged = true;
    writeLogLineF("Placement program of cell %i: %s at word %i; the cell keeps its value", id, what, word);
}

bool CPlacementGraph::runProgram(int32_t id, double& result)
{
    const PlacementProgram& program = cell(id).program;
    const int32_t n = program.count;
    const int32_t* w = program.items;
    EvalStack stack;
    stack.resize(kStackInline);
    double* s = stack.items;
    // Index of the top value, -1 while the stack is empty. Words outside the range of codes are
    // skipped without effect.
    int32_t top = -1;

    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = w[i];
        if (code < opPushConst || code > opPushCell)
            continue;
        // How many values each code needs on the stack, indexed by the code itself, so a new code
        // needs its entry at the matching place. For opMaxN this covers the count alone; its own
        // case checks the values below.
        static constexpr int8_t kNeeds[] = {0, 2, 3, 1, 1, 2, 1, 2, 3, 2, 2, 2, 1, 0};
        if (top + 1 < kNeeds[code]) {
            logProgramFault(id, "stack underflow", i);
            return false;
        }
        switch (code) {
        case opPushConst:
        case opPushCell: {
            if (i + 1 >= n) {
                logProgramFault(id, "missing operand", i);
                return false;
            }
            const int32_t operand = w[++i];
            double v;
            if (code == opPushConst) {
                if (operand < 0 || operand >= constants.count) {
                    logProgramFault(id, "unknown constant", i);
                    return false;
                }
                v = constants.items[operand];
            } else {
                if (!isValidCell(operand)) {
                    logProgramFault(id, "unknown cell", i);
                    return false;
                }
                v = cell(operand).value;
            }
            if (top + 1 == stack.capacity) {
                // The count is set first so that the resize carries the live values over, and s is
                // fetched again because the storage may have moved.
                stack.count = top + 1;
                stack.resize(inlineArrayGrownCapacity(stack.capacity));
                s = stack.items;
            }
            s[++top] = v;
            break;
        }
        case opDiv:
            s[top - 1] = s[top - 1] / s[top];
            --top;
            break;
        case opDivOr: {
            const double a = s[top - 2], b = s[top - 1], c = s[top];
            // The test fails for a divisor that is 0, infinite or NaN, and the fallback is taken.
            // So 6, 0, 1 gives 1, while 6, 0.001, 1 still divides and gives 6000.
            s[top - 2] = std::fabs(b) > std::fabs(b) * 0.0001 ? a / b : c;
            top -= 2;
            break;
        }
        case opHalf:
            s[top] = s[top] * 0.5;
            break;
        case opFloor:
            s[top] = std::floor(s[top]);
            break;
        case opMax:
            s[top - 1] = maxOf(s[top - 1], s[top]);
            --top;
            break;
        case opMaxN: {
            // The count lies on top of its values and may itself be computed, hence the rounding.
            // With 4, 9, 2, 3 on the stack, the 3 names three values and 9 replaces all four
            // entries. A count of 0 yields 0, and a NaN count fails the range test.
            const double rounded = std::round(s[top]);
            // The count must name values that are there.
            if (!(rounded >= 0.0 && rounded <= double(top))) {
                logProgramFault(id, "bad maximum count", i);
                return false;
            }
            const int32_t count = int32_t(rounded);
            if (count == 0) {
                s[top] = 0.0;
                break;
            }
            double m = -1e20;
            for (int32_t k = top - count; k < top; ++k)
                m = maxOf(m, s[k]);
            top -= count;
            s[top] = m;
            break;
        }
        case opMin:
            s[top - 1] = minOf(s[top - 1], s[top]);
            --top;
            break;
        case opClamp:
            // The stack holds value, low, high. The upper bound is applied last and wins when the
            // bounds cross: 5, 10, 3 gives 3.
            s[top - 2] = minOf(maxOf(s[top - 2], s[top - 1]), s[top]);
            top -= 2;
            break;
        case opSub:
            s[top - 1] = s[top - 1] - s[top];
            --top;
            break;
        case opMul:
            s[top - 1] = s[top - 1] * s[top];
            --top;
            break;
        case opAdd:
            s[top - 1] = s[top - 1] + s[top];
            --top;
            break;
        case opRound:
            // Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
            s[top] = std::round(s[top]);
            break;
        }
    }
    // A program must leave exactly one value. Otherwise the result is not written and the cell
    // keeps its old value, without a log line.
    if (top != 0)
        return false;
    result = s[0];
    return true;
}

void CPlacementGraph::evaluate(int32_t id, int32_t level)
{
    if (!isValidCell(id) || cell(id).program.count == 0)
        return;
    ++evaluations;
    double value;
    // The level counts the links from the cell that was set. Each step adds one, which lets
    // assignComputed stop an endless chain.
    if (runProgram(id, value))
        assignComputed(id, level + 1, value);
}

void CPlacementGraph::assignComputed(int32_t id, int32_t level, double value)
{
    PlacementCell& c = cell(id);
    if (!placementValueChanged(c.value, value))
        return;
    // Cells that read each other in a circle stop by themselves once their values settle. If they
    // keep changing, this ends the recursion, and the cell keeps its previous value.
    if (level > kMaxLevel) {
        writeLogLineF("Too many recursions (level %i)", level);
        return;
    }
    // Stored before the loop because the dependents read it. A cell reached by two paths is
    // evaluated twice: if B and C copy A, D is B + C and A goes from 1 to 2, D first becomes 2 + 1
    // = 3 and then, after C, 4.
    c.value = value;
    // Cells never move, so c stays valid while the dependents propagate.
    for (int32_t i = 0; i < c.dependents.count; ++i)
        evaluate(c.dependents.items[i], level);
    if (c.owner)
        queueReclip(c.owner);
}

} // namespace dax
