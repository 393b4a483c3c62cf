// Value cells: the program instructions, propagation and its limit, the
// constant table, the free list, and programs that cannot run.
#include "UI/View/PlacementGraph.h"
#include "UI/Layout/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace dax;
using daxtest::CapturedLog;

namespace {

// Checks a CPlacementGraph on its own, with no view tree around it. The instruction tests list a
// program as items, which programOf() turns into words and run() installs on a cell to read the
// value it gives. The propagation tests wire cells together with PlacementProgramBuilder, change
// an input with setConstant() and look at the values that follow, the evaluation counter, the log
// and the queues of owners. Cell ids start at 0 in a new graph, and some tests rely on that. Where
// only later changes should show in a queue, the test first deletes the queue and nulls its
// pointer.
constexpr double kInf = std::numeric_limits<double>::infinity();
// No program in the tables yields this number, so a cell that still holds it shows that its
// program stored nothing.
constexpr double kUnset = 12345.0;

// Owners are only queued by the graph, never followed: tags stand in for
// areas.
struct OwnerTags {
    // The graph tests compare only the addresses of these bytes, so one byte per owner is enough;
    // valid indices are 0 to 3.
    alignas(8) char tags[4] = {};
    CViewArea* operator[](int i) { return reinterpret_cast<CViewArea*>(&tags[i]); }
};

// A program item: a constant to push or an instruction word.
struct Item {
    enum Kind { Constant, Word } kind;
    // Holds an instruction word as well as a constant; a double represents every int32_t exactly,
    // so the cast back in programOf() loses nothing.
    double value;
};
// A constant becomes two words, the push instruction and its index in the constant table, which
// matters when counting the word positions in the log messages.
Item k(double v)
{
    return {Item::Constant, v};
}
// Takes any number, not just valid instructions, so that tables can hold raw operands, unknown
// words and truncated programs.
Item w(int32_t word)
{
    return {Item::Word, double(word)};
}

PlacementProgram programOf(CPlacementGraph& g, const std::vector<Item>& items)
{
    // The builder is bound to g because a program refers to constants by their index in that
    // graph's table; the result belongs on a cell of the same graph.
    PlacementProgramBuilder b(g);
    for (const Item& item : items) {
        if (item.kind == Item::Constant)
            b.constant(item.value);
        else
            b.word(int32_t(item.value));
    }
    // The program is copied out because the builder ends with this function.
    PlacementProgram out;
    copyPlacementProgram(out, b.program);
    return out;
}

// The value a program gives a cell that held kUnset.
double run(CPlacementGraph& g, const std::vector<Item>& items)
{
    const int32_t id = g.allocCell(nullptr);
    // The order matters: setConstant() drops a cell's program, so the marker value goes in first.
    // setProgram() then evaluates at once, and the value can be read without any further call.
    g.setConstant(id, kUnset);
    g.setProgram(id, programOf(g, items));
    return g.cell(id).value;
}

// A queue pointer may be null when nothing has been queued, which reads here as an empty list.
std::vector<CViewArea*> queued(const ViewAreaQueue* q)
{
    std::vector<CViewArea*> out;
    if (q)
        for (CViewArea* a : q->areas)
            out.push_back(a);
    return out;
}

} // namespace

// Operands are pushed from left to right, so sub of 3 and 10 is 3 - 10 = -7, and divOr takes
// dividend, divisor and fallback. For maxN the top value is the count and the candidates lie below
// it: 2.5 rounds to 3 and takes in 3, 9 and 4.
TEST(PlacementGraph, InstructionsGiveTheirResults)
{
    struct Case {
        const char* what;
        std::vector<Item> program;
        double expected;
    };
    // Clamp applies the lower bound before the upper one: 5 with bounds 8 and 6 is raised to 8,
    // then cut to 6. The maxN row with -5e20 and -7e20 shows that the running maximum starts at
    // -1e20, so smaller candidates cannot win.
    const Case cases[] = {
        {"div", {k(7), k(2), w(opDiv)}, 3.5},
        {"divOr with a divisor", {k(6), k(3), k(42), w(opDivOr)}, 2},
        {"divOr with b 0", {k(6), k(0), k(42), w(opDivOr)}, 42},
        {"divOr with b infinite", {k(6), k(kInf), k(42), w(opDivOr)}, 42},
        {"divOr with b -infinite", {k(6), k(-kInf), k(42), w(opDivOr)}, 42},
        {"half", {k(7), w(opHalf)}, 3.5},
        {"floor", {k(-1.5), w(opFloor)}, -2},
        {"max", {k(3), k(-4), w(opMax)}, 3},
        {"min", {k(3), k(-4), w(opMin)}, -4},
        {"clamp inside", {k(5), k(0), k(10), w(opClamp)}, 5},
        {"clamp below", {k(-5), k(0), k(10), w(opClamp)}, 0},
        {"clamp: the upper bound wins", {k(5), k(8), k(6), w(opClamp)}, 6},
        {"sub", {k(3), k(10), w(opSub)}, -7},
        {"mul", {k(3), k(-2), w(opMul)}, -6},
        {"add", {k(3), k(2), w(opAdd)}, 5},
        {"round 2.5", {k(2.5), w(opRound)}, 3},
        {"round -2.5", {k(-2.5), w(opRound)}, -3},
        {"round 2.4999", {k(2.4999), w(opRound)}, 2},
        {"maxN of three", {k(3), k(9), k(4), k(3), w(opMaxN)}, 9},
        {"maxN count rounded half away", {k(3), k(9), k(4), k(2.5), w(opMaxN)}, 9},
        {"maxN count 0", {k(0), w(opMaxN)}, 0},
        {"maxN floor of -1e20", {k(-5e20), k(-7e20), k(2), w(opMaxN)}, -1e20},
        {"unknown words are skipped", {k(2), w(99), w(-3), w(14), k(3), w(opAdd)}, 5},
    };
    for (const Case& c : cases) {
        CPlacementGraph g;
        EXPECT_EQ(run(g, c.program), c.expected) << c.what;
    }
}

// A result is stored only when exactly one value is left on the stack. Leaving none or two is not
// a fault, so nothing is logged either.
TEST(PlacementGraph, ProgramsThatLeaveNoSingleValueChangeNothing)
{
    const std::vector<std::vector<Item>> programs = {
        {}, {k(1), k(2)}, {k(7), k(0), w(opMaxN)}, // the count 0 replaces only the top
    };
    CapturedLog log;
    for (const auto& p : programs) {
        CPlacementGraph g;
        EXPECT_EQ(run(g, p), kUnset);
    }
    EXPECT_TRUE(log.lines.empty());
}

// Each program begins by pushing cell 0, which makes its cell a reader of the input even though
// the rest of the program fails. Without that, changing the input would not run it again and the
// single log line would prove nothing.
TEST(PlacementGraph, FaultyProgramsKeepTheirCellAndLogOnce)
{
    struct Case {
        const char* what;
        std::vector<Item> program;
        const char* line;
    };
    // Positions count words from 0. In the ternary case the cell push takes words 0 and 1 and the
    // constant words 2 and 3, so the clamp is word 4. An unknown constant or cell is reported at
    // its operand, a missing operand at the instruction.
    const Case cases[] = {
        {"underflow", {w(opPushCell), w(0), w(opAdd)}, "stack underflow at word 2"},
        {"ternary underflow", {w(opPushCell), w(0), k(1), w(opClamp)}, "stack underflow at word 4"},
        {"negative maxN count", {w(opPushCell), w(0), k(-1), w(opMaxN)}, "bad maximum count at word 4"},
        {"maxN count beyond the values", {w(opPushCell), w(0), k(2), w(opMaxN)}, "bad maximum count at word 4"},
        {"maxN count NaN", {w(opPushCell), w(0), k(std::nan("")), w(opMaxN)}, "bad maximum count at word 4"},
        {"missing operand", {w(opPushCell), w(0), w(opPushConst)}, "missing operand at word 2"},
        {"unknown constant", {w(opPushCell), w(0), w(opPushConst), w(77), w(opAdd)}, "unknown constant at word 3"},
        {"unknown cell", {w(opPushCell), w(0), w(opPushCell), w(1 << 20), w(opAdd)}, "unknown cell at word 3"},
    };
    for (const Case& c : cases) {
        CPlacementGraph g;
        CapturedLog log;
        // This must be allocated first: the programs name the input as cell 0, and the messages
        // name the faulty cell as cell 1.
        const int32_t input = g.allocCell(nullptr);
        const int32_t id = g.allocCell(nullptr);
        g.setConstant(id, kUnset);
        g.setProgram(id, programOf(g, c.program));
        // Every change of the input runs the program again.
        g.setConstant(input, 1.0);
        g.setConstant(input, 2.0);
        EXPECT_EQ(g.cell(id).value, kUnset) << c.what;
        // The program has run three times by now, once on installation and once for each change of
        // the input, yet only the first failure is logged.
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_EQ(log.lines[0], "Placement program of cell 1: " + std::string(c.line) + "; the cell keeps its value")
            << c.what;
        // A new program may log again.
        g.setProgram(id, programOf(g, {w(opAdd)}));
        EXPECT_EQ(log.lines.size(), 2u) << c.what;
    }
}

// With the count there are 301 values on the stack. The largest candidate is at index 150, among
// those pushed before the stack has to grow, so it must survive the growth and maxN must reach
// back across it.
TEST(PlacementGraph, TheStackGrowsBeyond256Values)
{
    CPlacementGraph g;
    std::vector<Item> p;
    for (int i = 0; i < 300; ++i)
        p.push_back(k(i == 150 ? 5000.0 : double(i)));
    p.push_back(k(300));
    p.push_back(w(opMaxN));
    CapturedLog log;
    EXPECT_EQ(run(g, p), 5000.0);
    EXPECT_TRUE(log.lines.empty());
}

// The cells form a diamond: d reads a directly and also through b and c. With a = 10, b becomes
// 11, c 22 and d 10 + 22 = 32.
TEST(PlacementGraph, ChangesPropagateDepthFirstAndQueueOwnersAfterTheirReaders)
{
    CPlacementGraph g;
    OwnerTags owner;
    const int32_t a = g.allocCell(owner[0]);
    const int32_t b = g.allocCell(owner[1]);
    const int32_t c = g.allocCell(owner[2]);
    const int32_t d = g.allocCell(owner[3]);
    PlacementProgramBuilder pb(g);
    g.setProgram(b, pb.cell(a).constant(1).op(opAdd).program); // b = a + 1
    // The builder keeps adding to the same program until it is cleared; without this, c's program
    // would begin with b's words.
    pb.clear();
    g.setProgram(c, pb.cell(b).constant(2).op(opMul).program); // c = b * 2
    pb.clear();
    g.setProgram(d, pb.cell(a).cell(c).op(opAdd).program); // d = a + c
    // Installing the programs may have queued owners already. Starting from a null queue leaves
    // only what the next change adds; the graph makes a new queue when it needs one.
    delete g.reclipQueue;
    g.reclipQueue = nullptr;

    g.setConstant(a, 10);
    EXPECT_EQ(g.cell(b).value, 11);
    EXPECT_EQ(g.cell(c).value, 22);
    EXPECT_EQ(g.cell(d).value, 32);
    // b's branch (c, then d through c) before a's second reader; each owner
    // after the cells that read its cell.
    EXPECT_EQ(queued(g.reclipQueue), (std::vector<CViewArea*> {owner[3], owner[2], owner[1], owner[0]}));
    // d is reached along two paths and evaluated once per path.
    const uint64_t before = g.evaluations;
    g.setConstant(a, 20);
    // The second evaluation of d finds the same value, 20 + 42 = 62, so the extra path costs an
    // evaluation but does not alter the result.
    EXPECT_EQ(g.evaluations - before, 4u); // b, c, d (through c), d (from a)
    EXPECT_EQ(g.cell(d).value, 62);
}

TEST(PlacementGraph, ASetConstantWithinTheToleranceDropsTheProgramAndDoesNothingElse)
{
    CPlacementGraph g;
    OwnerTags owner;
    const int32_t a = g.allocCell(owner[0]);
    const int32_t b = g.allocCell(owner[1]);
    const int32_t c = g.allocCell(owner[2]);
    PlacementProgramBuilder pb(g);
    g.setProgram(b, pb.cell(a).constant(1).op(opAdd).program);
    pb.clear();
    g.setProgram(c, pb.cell(b).program);
    g.setConstant(a, 1.0); // b = 2, c = 2
    delete g.reclipQueue;
    g.reclipQueue = nullptr;
    const uint64_t before = g.evaluations;

    // This is the next double above 2.0, close enough to count as unchanged. The program still
    // goes, but the cell keeps exactly 2.0, c is not evaluated and no owner is queued.
    g.setConstant(b, 2.0 + 2.0 * 2.2204461e-16);
    EXPECT_EQ(g.cell(b).program.count, 0);
    EXPECT_EQ(g.evaluations, before);
    EXPECT_TRUE(queued(g.reclipQueue).empty());
    // b no longer follows a.
    g.setConstant(a, 5.0);
    EXPECT_EQ(g.cell(b).value, 2.0);
    // The same program again is not installed or run again.
    g.setProgram(c, pb.program);
    EXPECT_EQ(g.evaluations, before);
}

// Installing x's program starts the loop at level 1 with x = 0 + 1; level 2 copies 1 into y, level
// 3 makes x 2, and so on. Level 199 gives x = 100, level 200 gives y = 100, and level 201 is
// refused.
TEST(PlacementGraph, ACycleThatKeepsChangingStopsAtLevel201)
{
    CPlacementGraph g;
    const int32_t x = g.allocCell(nullptr);
    const int32_t y = g.allocCell(nullptr);
    PlacementProgramBuilder pb(g);
    g.setProgram(y, pb.cell(x).program); // y = x
    pb.clear();
    CapturedLog log;
    g.setProgram(x, pb.cell(y).constant(1).op(opAdd).program); // x = y + 1
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Too many recursions (level 201)");
    // x is assigned at the odd levels up to 199, y at the even ones to 200.
    EXPECT_EQ(g.cell(x).value, 100);
    EXPECT_EQ(g.cell(y).value, 100);
}

// x becomes max(0, 3) = 3 and y follows; the next evaluation of x gives 3 again, and an unchanged
// value is not passed on, which ends the loop.
TEST(PlacementGraph, ACycleThatSettlesEndsWithoutAMessage)
{
    CPlacementGraph g;
    const int32_t x = g.allocCell(nullptr);
    const int32_t y = g.allocCell(nullptr);
    PlacementProgramBuilder pb(g);
    g.setProgram(y, pb.cell(x).program);
    pb.clear();
    CapturedLog log;
    g.setProgram(x, pb.cell(y).constant(3).op(opMax).program); // x = max(y, 3)
    EXPECT_EQ(g.cell(x).value, 3);
    EXPECT_EQ(g.cell(y).value, 3);
    EXPECT_TRUE(log.lines.empty());
}

TEST(PlacementGraph, ConstantsWithinARelativeTenThousandthShareAnEntry)
{
    CPlacementGraph g;
    const int32_t i100 = g.internConstant(100);
    EXPECT_EQ(g.internConstant(100.005), i100);
    EXPECT_EQ(g.internConstant(99.995), i100);
    EXPECT_NE(g.internConstant(100.03), i100);
    EXPECT_EQ(g.internConstant(0), g.internConstant(0.0));
    EXPECT_NE(g.internConstant(-100), i100);
    EXPECT_EQ(g.constantAt(i100), 100);
    // An infinity is near nothing but itself.
    const int32_t iInf = g.internConstant(kInf);
    EXPECT_NE(iInf, i100);
    EXPECT_EQ(g.internConstant(kInf), iInf);
    // Looked up after the infinity is in the table, because a tolerance scaled by an infinite
    // entry would itself be infinite and match any finite number.
    EXPECT_NE(g.internConstant(7), iInf);
    EXPECT_NE(g.internConstant(-kInf), iInf);
}

TEST(PlacementGraph, TheFreeListReturnsTheLastReleasedCellFirst)
{
    CPlacementGraph g;
    EXPECT_EQ(g.allocCell(nullptr), 0);
    EXPECT_EQ(g.allocCell(nullptr), 1);
    EXPECT_EQ(g.allocCell(nullptr), 2);
    EXPECT_EQ(g.cellCapacity, 2048);
    g.setConstant(1, 7.0);
    g.releaseCell(1);
    g.releaseCell(2);
    EXPECT_EQ(g.allocCell(nullptr), 2);
    EXPECT_EQ(g.allocCell(nullptr), 1);
    // A reused cell starts from 0 again, not from the 7 it held before its release.
    EXPECT_EQ(g.cell(1).value, 0.0);
    EXPECT_EQ(g.allocCell(nullptr), 3);

    // A new page when the first is full; cells of the first do not move.
    double* first = &g.cell(0).value;
    // Ids 0 to 3 are in use, so this fills the first page up to id 2047.
    for (int i = 4; i < 2048; ++i)
        g.allocCell(nullptr);
    EXPECT_EQ(g.allocCell(nullptr), 2048);
    EXPECT_EQ(g.cellCapacity, 4096);
    EXPECT_EQ(&g.cell(0).value, first);
}

TEST(PlacementGraph, ACellReadingAReleasedCellFreezes)
{
    CPlacementGraph g;
    const int32_t r = g.allocCell(nullptr);
    const int32_t d = g.allocCell(nullptr);
    const int32_t other = g.allocCell(nullptr);
    PlacementProgramBuilder pb(g);
    g.setProgram(d, pb.cell(r).cell(other).op(opAdd).program);
    g.setConstant(r, 4.0);
    g.setConstant(other, 1.0);
    EXPECT_EQ(g.cell(d).value, 5.0);

    // Releasing an input drops the programs that read it, while their cells keep the last value,
    // here 4 + 1 = 5.
    g.releaseCell(r);
    EXPECT_EQ(g.cell(d).program.count, 0);
    EXPECT_EQ(g.cell(d).value, 5.0);
    // The reused id and the other input no longer reach it.
    EXPECT_EQ(g.allocCell(nullptr), r);
    // If d still read either id, it would now move to 41 and then to 50.
    g.setConstant(r, 40.0);
    g.setConstant(other, 10.0);
    EXPECT_EQ(g.cell(d).value, 5.0);
}

TEST(PlacementGraph, ClearProgramKeepsTheValueQuietly)
{
    CPlacementGraph g;
    OwnerTags owner;
    const int32_t a = g.allocCell(owner[0]);
    const int32_t b = g.allocCell(owner[1]);
    PlacementProgramBuilder pb(g);
    g.setProgram(b, pb.cell(a).program);
    g.setConstant(a, 3.0);
    delete g.reclipQueue;
    g.reclipQueue = nullptr;
    // Unlike a new constant, this leaves the value as it is and queues no owner; it only cuts the
    // cell off from its inputs.
    g.clearProgram(b);
    EXPECT_EQ(g.cell(b).value, 3.0);
    EXPECT_TRUE(queued(g.reclipQueue).empty());
    g.setConstant(a, 9.0);
    EXPECT_EQ(g.cell(b).value, 3.0);
}

// The test for a change must also work when the old value is an infinity or NaN. Every ordered
// comparison with NaN is false, so a plain "difference above tolerance" check would leave the cell
// stuck there.
TEST(PlacementGraph, ACellThatBecameInfiniteComesBack)
{
    CPlacementGraph g;
    const int32_t a = g.allocCell(nullptr);
    const int32_t b = g.allocCell(nullptr);
    const int32_t q = g.allocCell(nullptr);
    PlacementProgramBuilder pb(g);
    g.setConstant(a, 6.0);
    g.setProgram(q, pb.cell(a).cell(b).op(opDiv).program);
    // b still has its initial 0, so this is 6 / 0.
    EXPECT_EQ(g.cell(q).value, kInf);
    g.setConstant(b, 2.0);
    EXPECT_EQ(g.cell(q).value, 3.0);
    g.setConstant(a, 0.0);
    g.setConstant(b, 0.0);
    EXPECT_TRUE(std::isnan(g.cell(q).value));
    g.setConstant(b, 4.0);
    EXPECT_EQ(g.cell(q).value, 0.0);
}

TEST(PlacementGraph, QueuesHoldEachAreaOnceInFirstOrder)
{
    CPlacementGraph g;
    OwnerTags owner;
    g.queueRecompute(owner[0]);
    g.queueRecompute(owner[1]);
    // A repeated area keeps its first position and is not moved to the end.
    g.queueRecompute(owner[0]);
    g.queueRecompute(owner[2]);
    EXPECT_EQ(queued(g.recomputeQueue), (std::vector<CViewArea*> {owner[0], owner[1], owner[2]}));
    g.queueRedraw(owner[1]);
    g.queueReclip(owner[1]);
    g.queueHandlerNotify(owner[1]);
    // One call takes the area out of all four queues, and the rest of the recompute queue keeps
    // its order.
    g.forgetArea(owner[1]);
    EXPECT_EQ(queued(g.recomputeQueue), (std::vector<CViewArea*> {owner[0], owner[2]}));
    EXPECT_TRUE(queued(g.redrawQueue).empty());
    EXPECT_TRUE(queued(g.reclipQueue).empty());
    EXPECT_TRUE(queued(g.notifyQueue).empty());
}

TEST(PlacementGraph, LongQueuesKeepOrderAndMembership)
{
    // Long enough for the queue to keep a hash set of its members.
    alignas(8) static char tags[300];
    auto area = [](int i) { return reinterpret_cast<CViewArea*>(&tags[i]); };
    CPlacementGraph g;
    // The second round offers every other area again; these 150 repeats must change neither the
    // count nor the order.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; i += 1 + round)
            g.queueReclip(area(i));
    ViewAreaQueue& q = *g.reclipQueue;
    ASSERT_EQ(q.areas.count, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(q.areas[i], area(i));
    // Removes the 100 multiples of 3, from 0 to 297, which leaves 200 areas; popping 299 then
    // leaves 199.
    for (int i = 0; i < 300; i += 3)
        EXPECT_TRUE(q.remove(area(i)));
    EXPECT_FALSE(q.remove(area(0)));
    EXPECT_EQ(q.popLast(), area(299));
    EXPECT_FALSE(q.contains(area(299)));
    EXPECT_TRUE(q.contains(area(298)));
    EXPECT_FALSE(q.contains(area(297)));
    EXPECT_EQ(q.areas.count, 199);
    // Areas taken out may come back, at the end.
    g.queueReclip(area(0));
    g.queueReclip(area(1));
    EXPECT_EQ(q.areas.count, 200);
    EXPECT_EQ(q.areas[199], area(0));
    // area(1) was still queued, so queueing it again added nothing, and with area(0) gone from the
    // front it has moved up to index 0.
    EXPECT_EQ(q.indexOf(area(1)), 0);
}
