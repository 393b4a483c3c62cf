// The layout engine on an editor-sized tree (about 1000 areas: a header and
// a footer with rows of 20 controls, a side panel of 20 docked lines, and a
// main area of 22 frames, each a title over two rows of 20 controls): the
// first update pass, and a change of the window scale with the pass after
// it. A single row of N inline children shows how the work grows with the
// length of a row. Counters: cell evaluations per live cell (evals_per_cell)
// and per child of the row (evals_per_child).
#include "UI/View/ViewArea.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace dax;

namespace {

// The areas of one tree in creation order (parents before children).
struct Tree {
    std::vector<std::unique_ptr<CViewArea>> areas;
    CViewAreaUpdateHandler handler;

    ~Tree()
    {
        while (!areas.empty())
            areas.pop_back();
    }
    CViewArea* root() { return areas.front().get(); }
    CViewArea* add(CViewArea* parent, int32_t placement, bool scrollable = false)
    {
        areas.push_back(std::make_unique<CViewArea>(&handler, parent, scrollable));
        CViewArea* a = areas.back().get();
        a->setPlacement(placement);
        return a;
    }
    // A row of fixed-size controls, the first of them starting a new row.
    void row(CViewArea* parent, int n, bool newRow)
    {
        for (int i = 0; i < n; ++i) {
            CViewArea* c = add(parent, kPlacementInline);
            c->setWidth(30);
            c->setHeight(20);
            c->setOuterBorderLeft(2);
            c->setOuterBorderRight(2);
            if (i == 0 && newRow)
                c->setNewInlineRow(true);
        }
    }
};

std::unique_ptr<Tree> editorTree()
{
    auto t = std::make_unique<Tree>();
    CViewArea* root = t->add(nullptr, kPlacementNone);
    root->setWidth(1200);
    root->setHeight(800);
    for (auto set : {&CViewArea::setInnerBorderLeft, &CViewArea::setInnerBorderTop, &CViewArea::setInnerBorderRight,
             &CViewArea::setInnerBorderBottom})
        (root->*set)(4);

    for (int32_t edge : {kPlacementTop, kPlacementBottom}) {
        CViewArea* bar = t->add(root, edge);
        bar->setWidthFull();
        bar->setHeight(40);
        bar->setInlineAlignmentH(-1);
        t->row(bar, 20, /*newRow=*/false);
    }

    CViewArea* side = t->add(root, kPlacementLeft);
    side->setWidth(180);
    side->setHeightFull();
    for (int i = 0; i < 20; ++i) {
        CViewArea* line = t->add(side, kPlacementTop);
        line->setWidthFull();
        line->setHeight(24);
        line->setOuterBorderBottom(2);
        for (int k = 0; k < 2; ++k) {
            CViewArea* part = t->add(line, kPlacementInline);
            part->setWidthPercent(0.5);
            part->setHeightFull();
        }
    }

    CViewArea* main = t->add(root, kPlacementFull, true);
    main->setWidthFull();
    main->setHeightFull();
    main->setScrollerWidth(12);
    main->setInlineAlignmentH(-1);
    main->setInlineAlignmentV(-1);
    for (int f = 0; f < 22; ++f) {
        CViewArea* frame = t->add(main, kPlacementInline);
        frame->setWidthCompact();
        frame->setHeightCompact();
        for (auto set : {&CViewArea::setInnerBorderLeft, &CViewArea::setInnerBorderTop, &CViewArea::setInnerBorderRight,
                 &CViewArea::setInnerBorderBottom})
            (frame->*set)(3);
        frame->setOuterBorderLeft(4);
        frame->setOuterBorderTop(4);
        if (f % 2 == 0)
            frame->setNewInlineRow(true);
        CViewArea* title = t->add(frame, kPlacementTop);
        title->setWidthFull();
        title->setHeight(16);
        t->row(frame, 20, /*newRow=*/true);
        t->row(frame, 20, /*newRow=*/true);
    }
    return t;
}

// One centred row of n fixed-size children.
std::unique_ptr<Tree> rowTree(int n)
{
    auto t = std::make_unique<Tree>();
    CViewArea* root = t->add(nullptr, kPlacementNone);
    root->setWidth(40 * n + 100);
    root->setHeight(100);
    t->row(root, n, /*newRow=*/false);
    return t;
}

int64_t liveCells(const CPlacementGraph& g)
{
    int64_t free = 0;
    for (int32_t id = g.freeHead; id >= 0; id = g.cell(id).nextFree)
        ++free;
    return g.cellCapacity - free;
}

void runPass(CViewArea* root)
{
    if (ErrorChain* e = root->performUpdates())
        freeErrorChain(e);
}

// Times the first pass over freshly built trees.
void firstPass(benchmark::State& state, std::unique_ptr<Tree> (*build)(int), int n)
{
    uint64_t evaluations = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Tree> t = build(n);
        CPlacementGraph& g = *t->root()->context;
        const uint64_t before = g.evaluations;
        state.ResumeTiming();
        runPass(t->root());
        state.PauseTiming();
        evaluations = g.evaluations - before;
        cells = liveCells(g);
        t.reset();
        state.ResumeTiming();
    }
    state.counters["areas"] = double(n > 0 ? n + 1 : 0);
    state.counters["cells"] = double(cells);
    state.counters["evals_per_cell"] = double(evaluations) / double(cells);
    if (n > 0)
        state.counters["evals_per_child"] = double(evaluations) / double(n);
}

// Times a change of the window scale (1 and 2 in turn) with the pass after it.
void scaleChange(benchmark::State& state, std::unique_ptr<Tree> (*build)(int), int n)
{
    std::unique_ptr<Tree> t = build(n);
    CViewArea* root = t->root();
    CPlacementGraph& g = *root->context;
    runPass(root);
    double scale = 1.0;
    uint64_t evaluations = 0;
    for (auto _ : state) {
        scale = scale == 1.0 ? 2.0 : 1.0;
        const uint64_t before = g.evaluations;
        root->setScale(scale, 1.0);
        runPass(root);
        evaluations += g.evaluations - before;
    }
    const double perChange = double(evaluations) / double(state.iterations());
    state.counters["cells"] = double(liveCells(g));
    state.counters["evals_per_cell"] = perChange / double(liveCells(g));
    if (n > 0)
        state.counters["evals_per_child"] = perChange / double(n);
}

std::unique_ptr<Tree> editorBuild(int)
{
    return editorTree();
}

void BM_EditorFirstPass(benchmark::State& state)
{
    firstPass(state, editorBuild, 0);
    state.counters["areas"] = double(editorTree()->areas.size());
}
BENCHMARK(BM_EditorFirstPass)->Unit(benchmark::kMillisecond);

void BM_EditorScaleChange(benchmark::State& state)
{
    scaleChange(state, editorBuild, 0);
    state.counters["areas"] = double(editorTree()->areas.size());
}
BENCHMARK(BM_EditorScaleChange)->Unit(benchmark::kMillisecond);

void BM_RowFirstPass(benchmark::State& state)
{
    firstPass(state, rowTree, int(state.range(0)));
}
BENCHMARK(BM_RowFirstPass)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RowScaleChange(benchmark::State& state)
{
    scaleChange(state, rowTree, int(state.range(0)));
}
BENCHMARK(BM_RowScaleChange)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
