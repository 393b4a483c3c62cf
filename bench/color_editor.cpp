// The palette editor's drag tick over the product, at display scale 2: the
// product's editor with its colour editor window open on "Border", on the
// headless window back end. One drag tick moves the square's marker, and
// the picker's tick commits the tone: one colour recomputed, the palette
// data stored into its parameter (one undo entry), every view's colours
// rebuilt; then a frame of both windows. Against it: a full repaint of the
// same two windows (every view drawn again). Goal: the drag tick with its
// frame at most 1.5 times the full repaint.
#include "../tests/Audio/Product/ProductTestSupport.h"

#include "UI/Controls/Values/ColorPicker.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/TextView.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/View.h"
#include "Other/SectorMap.h"
#include "UI/Window/WindowRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace dax;

namespace {

struct Editor {
    Editor() : editor(product.wrapper ? product.wrapper->rootObject : nullptr, 2.0, true)
    {
        error = product.error + editor.error;
        if (!error.empty() || !editor.root)
            return;
        editor.pump();
        CObject* made = nullptr;
        if (CObject* ui = editor.root->findObject(CString("ui")))
            error += daxtest::takeText(ui->createChild(made, "ui:uicolor-editor", "uicolor-editor", true, nullptr, nullptr));
        picker = dynamic_cast<CColorPicker*>(editor.root->findObject(CString("ui.uicolor-editor.color-picker")));
        window = dynamic_cast<CWindowRenderer*>(editor.root->findObject(CString("ui.uicolor-editor.window-renderer")));
        if (!picker || !window || !editor.renderer) {
            error += "no colour editor";
            return;
        }
        window->processors = 1;
        select("Border");
        editor.pump(2);
        frame();
    }
    void select(const char* name)
    {
        auto* list = dynamic_cast<CValueList*>(editor.root->findObject(CString("ui.palette.color-list")));
        auto* view = dynamic_cast<CTextView*>(picker->findObject(CString(".color-selector.list")));
        const std::string tail = std::string(";") + name;
        for (int32_t i = 0; list && view && i < list->values.count(); ++i) {
            const std::string item = daxtest::str(list->values[i]);
            if (item.size() > tail.size() && item.compare(item.size() - tail.size(), tail.size(), tail) == 0) {
                view->wrapper->setSelectedParagraph(i);
                freeErrorChain(view->notifyListeners(CString("selected-paragraph-changed"), false));
            }
        }
    }
    void frame()
    {
        freeErrorChain(editor.renderer->runEvent(CString("render-timer")));
        freeErrorChain(window->runEvent(CString("render-timer")));
        editor.windows.pump();
    }

    producttest::Product product;
    producttest::ProductEditor editor;
    CColorPicker* picker = nullptr;
    CWindowRenderer* window = nullptr;
    std::string error;
};

Editor& theEditor()
{
    static std::unique_ptr<Editor> editor(new Editor());
    return *editor;
}

void BM_DragTickWithFrame(benchmark::State& state)
{
    Editor& e = theEditor();
    if (!e.error.empty()) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    const double k = e.picker->displayScale();
    int32_t step = 0;
    for (auto _ : state) {
        // Two points apart, so every tick commits a new tone.
        const double x = (step % 2 ? 100.0 : 140.0) * k;
        ++step;
        e.picker->setGradPosition(x, 80.0 * k);
        e.picker->isTonePending = true;
        freeErrorChain(e.picker->onUpdateTimer());
        e.frame();
    }
}
BENCHMARK(BM_DragTickWithFrame)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state)
{
    Editor& e = theEditor();
    if (!e.error.empty()) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    const int64_t tiles0 = e.editor.renderer->tilesRendered + e.window->tilesRendered;
    for (auto _ : state) {
        // The root views too: their tree leaves them out, and without them
        // the tiles where only a root view draws would be kept.
        for (CView* root : {e.editor.renderer->rootView, e.window->rootView}) {
            root->redraw();
            root->redrawTree();
        }
        e.frame();
    }
    const int64_t tiles = e.editor.renderer->tilesRendered + e.window->tilesRendered - tiles0;
    state.counters["tiles"] = double(tiles) / double(state.iterations());
    state.counters["gridTiles"] = double(e.editor.renderer->sectorMap->columns * e.editor.renderer->sectorMap->rows +
        e.window->sectorMap->columns * e.window->sectorMap->rows);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
