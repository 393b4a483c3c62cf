#pragma once
// The layout context of one view tree: value cells computed by small stack
// programs, the constant table the programs read, and the four work queues of
// the update pass. A cell that changes re-evaluates every cell whose program
// reads it, depth first, and queues the view area that owns it for
// re-clipping, so geometry follows sizes, borders and the window scale
// without any layout code running again.
//
// Ownership: the root view area creates the context and destroys it; every
// area of the tree shares it. Cells live in pages of 2048 that never move
// before the context dies, so areas keep direct pointers to their values.
// Threads: the user-interface thread only; nothing here is locked.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CViewArea;

// The instructions of a cell program. Codes 0 and 13 take one operand word;
// any other word in opcode position is skipped as a one-word instruction.
enum PlacementOp : int32_t {
    opPushConst = 0, // k: push constant k of the table
    opDiv = 1, // a b -> a / b
    opDivOr = 2, // a b c -> a / b when b is non-zero and finite, else c
    opHalf = 3, // a -> a * 0.5
    opFloor = 4, // a -> floor(a)
    opMax = 5, // a b -> max(a, b)
    opMaxN = 6, // x1 .. xN N -> max(-1e20, x1 .. xN); N = 0 gives 0
    opMin = 7, // a b -> min(a, b)
    opClamp = 8, // a lo hi -> min(max(a, lo), hi)
    opSub = 9, // a b -> a - b
    opMul = 10, // a b -> a * b
    opAdd = 11, // a b -> a + b
    opRound = 12, // a -> a rounded half away from zero
    opPushCell = 13, // id: push the value of that cell
};

// A program: 32-bit words read from the front, 12 of them inside the cell.
using PlacementProgram = CInlineArray<int32_t, 12>;

// One value cell.
struct PlacementCell {
    double value = 0.0;
    CViewArea* owner = nullptr; // queued for re-clipping when value changes
    PlacementProgram program; // empty: the cell holds a constant
    int32_t nextFree = -1; // next cell of the free list, -1 ends it
    bool faultLogged = false; // this program's fault has been logged
    CInlineArray<int32_t, 3> dependents; // cells whose programs read this one
};

// A queue of view areas: the live queues of the context, or a batch that the
// update pass has taken out of it. Areas are read through `areas`; changes go
// through the operations, which keep a hash set of the members once the
// queue is long, so that queueing the owner of every changed cell stays
// cheap while a scale change moves the cells of a thousand areas.
struct ViewAreaQueue : CDaxMemAllocator {
    ViewAreaQueue() = default;
    ~ViewAreaQueue();
    ViewAreaQueue(const ViewAreaQueue&) = delete;
    ViewAreaQueue& operator=(const ViewAreaQueue&) = delete;

    CInlineArray<CViewArea*> areas;

    bool contains(const CViewArea* area) const;
    // Index of the first occurrence, -1 when absent.
    int32_t indexOf(const CViewArea* area) const;
    void append(CViewArea* area);
    // Removes the first occurrence, keeping the order of the others.
    bool remove(const CViewArea* area);
    void removeAt(int32_t index);
    CViewArea* popLast();

private:
    void indexInsert(CViewArea* area);
    void indexErase(const CViewArea* area);
    void rebuildIndex(int32_t capacity);

    CViewArea** memberSet = nullptr; // open addressing; null free, kGone erased
    int32_t memberSetCapacity = 0; // a power of two, 0 while the queue is short
    int32_t memberSetUsed = 0; // members and erased slots
};

class CPlacementGraph : public CDaxMemAllocator {
public:
    static constexpr int32_t kPageCells = 2048;
    static constexpr int32_t kPageShift = 11;
    // Propagation stops, logged, at this depth of computed assignments.
    static constexpr int32_t kMaxLevel = 200;

    CPlacementGraph();
    ~CPlacementGraph();
    CPlacementGraph(const CPlacementGraph&) = delete;
    CPlacementGraph& operator=(const CPlacementGraph&) = delete;

    // A cell reset to value 0 with no program and no dependents: the last
    // released cell first, else a new one (pages are added as needed).
    int32_t allocCell(CViewArea* owner, PlacementCell** cellOut = nullptr);
    // Cells that read this one freeze at their values; the cell goes back on
    // the free list.
    void releaseCell(int32_t id);
    // The cell becomes a constant; a change propagates.
    void setConstant(int32_t id, double value);
    // Binds the cell to a copy of the program and evaluates it; a program
    // equal to the installed one changes nothing. An empty program leaves
    // the cell holding its value.
    void setProgram(int32_t id, const PlacementProgram& program);
    // Drops the program without evaluating or queueing anything.
    void clearProgram(int32_t id);
    // Index of a table entry within a relative 0.0001 of value (the first
    // one), else of a new entry.
    int32_t internConstant(double value);

    // Runs the cell's program and assigns its single result at level + 1.
    void evaluate(int32_t id, int32_t level);
    // Stores a computed value when it changed, re-evaluates the dependents at
    // the same level and queues the owner; stops, logged, beyond kMaxLevel.
    void assignComputed(int32_t id, int32_t level, double value);

    // Each adds the area once to its live queue (created when absent).
    void queueRecompute(CViewArea* area);
    void queueHandlerNotify(CViewArea* area);
    void queueRedraw(CViewArea* area);
    void queueReclip(CViewArea* area);
    // Removes the area from the four live queues.
    void forgetArea(CViewArea* area);

    PlacementCell& cell(int32_t id) { return pages[id >> kPageShift][id & (kPageCells - 1)]; }
    const PlacementCell& cell(int32_t id) const { return pages[id >> kPageShift][id & (kPageCells - 1)]; }
    bool isValidCell(int32_t id) const { return id >= 0 && id < cellCapacity; }
    double constantAt(int32_t index) const { return constants[index]; }

    CInlineArray<double> constants;
    int32_t freeHead = -1;
    ViewAreaQueue* recomputeQueue = nullptr;
    ViewAreaQueue* notifyQueue = nullptr;
    ViewAreaQueue* redrawQueue = nullptr;
    ViewAreaQueue* reclipQueue = nullptr;
    int32_t cellCapacity = 0;

    // Programs run since the context was made (for measurements).
    uint64_t evaluations = 0;
    // Areas whose re-clip is under way, innermost last; an area destroyed
    // meanwhile leaves a null entry, so the re-clip stops touching it.
    CInlineArray<CViewArea*> activeReclips;
    // Some area of the tree names a match target: a dying area must be
    // cleared from the areas that follow it.
    bool hasMatchTargets = false;

private:
    void addPages();
    void unregisterReads(int32_t id);
    void registerReads(int32_t id);
    bool runProgram(int32_t id, double& result);
    void logProgramFault(int32_t id, const char* what, int32_t word);
    static void queueOnce(ViewAreaQueue*& queue, CViewArea* area);

    CInlineArray<PlacementCell*> pages;
    int32_t pageCount = 0;
};

// The change test of layout values: the two differ by more than the relative
// rounding error of a double. Non-finite values differ unless they are equal
// (both NaN counts as equal), so a cell that became infinite can come back.
bool placementValueChanged(double before, double after);

// Composes programs in postfix order; constants are interned in the context.
class PlacementProgramBuilder {
public:
    explicit PlacementProgramBuilder(CPlacementGraph& graph) : graph(graph) { }

    PlacementProgramBuilder& cell(int32_t id) { return word(opPushCell).word(id); }
    PlacementProgramBuilder& constant(double value) { return word(opPushConst).word(graph.internConstant(value)); }
    PlacementProgramBuilder& op(PlacementOp code) { return word(code); }
    // Appends the words of another program.
    PlacementProgramBuilder& append(const PlacementProgram& other);
    PlacementProgramBuilder& word(int32_t value)
    {
        program.append(value);
        return *this;
    }
    void clear() { program.count = 0; }

    PlacementProgram program;

private:
    CPlacementGraph& graph;
};

// Copies a program's words into another (its storage grows as needed).
void copyPlacementProgram(PlacementProgram& to, const PlacementProgram& from);

} // namespace dax
