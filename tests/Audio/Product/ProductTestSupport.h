#pragma once
// One instance of the product made from its own embedded definitions and
// factory bank (the shared tree loaded once per program), with helpers to
// read and write its parameters and to run it block by block in process.
// Shared by the product's definition, sound and meter tests; ProductEditor
// opens the product's editor tree over an instance.
#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPresetBank.h"
#include "Audio/AudioWrapper.h"
#include "Audio/Processes/ModRouter.h"
#include "Core/App/AppData.h"
#include "Core/App/Application.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "Platform/Headless/HeadlessDesktop.h"
#include "Platform/Headless/HeadlessInput.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "Platform/MainLoop.h"
#include "Platform/WindowInput.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace producttest {

// The envelope panel's curve surface in the main window.
inline const std::string kSurface = "ui.main-window.cs-container.control-surface";

// The program's own preferences folder: instances load and save the
// product's shared settings (meter timing, colour scheme) there, never in
// the user's. Set before the first instance resolves the stores' folders.
inline void useTestPreferences()
{
    static daxtest::TempFolder folder;
    setenv("XDG_CONFIG_HOME", (folder / "cfg").c_str(), 1);
}

inline const std::string& sharedTreeError()
{
    static const std::string error = [] {
        useTestPreferences();
        daxtest::startFramework();
        return daxtest::takeText(dax::sharedTreeRoot()->loadXMLData("SharedData.xml", true));
    }();
    return error;
}

class ProductWrapper : public dax::CAudioWrapper {
public:
    void setHostParamValue(int32_t, double) override { }
    void onProgramChanged() override { }
    void beginHostEdit(int32_t) override { }
    void endHostEdit(int32_t) override { }
};

inline double dB(double gain)
{
    return 20.0 * std::log10(gain);
}

inline double lin(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct Product {
    Product()
    {
        error = sharedTreeError();
        if (!error.empty())
            return;
        wrapper = new ProductWrapper();
        error = daxtest::takeText(wrapper->init());
        if (error.empty())
            wrapper->postInit();
    }
    ~Product() { delete wrapper; }
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    dax::CAudioParam* param(const std::string& rel)
    {
        return wrapper->treeContext.paramCollector->getParam(("plugin.modMain." + rel).c_str());
    }
    std::vector<double> values(const std::string& rel, int32_t group = 0)
    {
        dax::CAudioParam* p = param(rel);
        dax::CAudioParamLock lock(p, nullptr);
        const double* v = p->storage.getGroup(group);
        const int32_t n = p->storage.getElementCount(group) * p->storage.esize;
        return v ? std::vector<double>(v, v + n) : std::vector<double>();
    }
    void setValues(const std::string& rel, const std::vector<double>& v, int32_t group = 0,
        const dax::CAudioParamChangeContext& ctx = {})
    {
        dax::CAudioParam* p = param(rel);
        dax::CAudioParamUpdate u;
        u.group = group;
        u.elementCount = int32_t(v.size() / size_t(p->storage.esize));
        u.isReplacing = true;
        u.setFormat(p->storage);
        u.values = v.data();
        p->applyUpdate(u, nullptr, ctx);
    }

    // Processing as a host sets it up: rate, channel counts, started.
    void start(double rate, int32_t channels = 2)
    {
        wrapper->setSampleRate(rate);
        wrapper->refreshOversamplingSettings();
        wrapper->setOffline(false);
        wrapper->startProcessing();
        channelCount = channels;
    }
    // A stereo main bus in and out, its channels named as a host's
    // arrangement names them.
    void arrangeStereo()
    {
        {
            std::lock_guard<std::recursive_mutex> guard(wrapper->wrapperMutex);
            dax::strListClear(wrapper->inputChannelNames);
            dax::strListAddCStr(wrapper->inputChannelNames, "L");
            dax::strListAddCStr(wrapper->inputChannelNames, "R");
            wrapper->channelNamesKnown = true;
        }
        wrapper->setHostChannelCounts(2, 0, 2);
        wrapper->updateRouting(true, nullptr, nullptr);
    }
    // One host block of 32-bit planar audio.
    void run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32_t n)
    {
        void* ip[16] = {};
        void* op[16] = {};
        for (size_t c = 0; c < in.size() && c < 16; ++c)
            ip[c] = in[c].data();
        for (size_t c = 0; c < out.size() && c < 16; ++c)
            op[c] = out[c].data();
        dax::HostBlock block;
        block.hasBuses = true;
        block.inputs = ip;
        block.outputs = op;
        block.length = n;
        block.mainInputs = int32_t(in.size());
        block.outputChannels = int32_t(out.size());
        wrapper->processBlock(block);
    }
    // A whole signal in blocks of block samples; returns the output.
    std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& input, int32_t block = 512)
    {
        const size_t total = input.empty() ? 0 : input[0].size();
        std::vector<std::vector<float>> result(input.size(), std::vector<float>(total, 0.0f));
        std::vector<std::vector<float>> in(input.size(), std::vector<float>(size_t(block)));
        std::vector<std::vector<float>> out(input.size(), std::vector<float>(size_t(block)));
        for (size_t at = 0; at < total; at += size_t(block)) {
            const int32_t n = int32_t(std::min(size_t(block), total - at));
            for (size_t c = 0; c < input.size(); ++c)
                std::copy(input[c].begin() + long(at), input[c].begin() + long(at) + n, in[c].begin());
            run(in, out, n);
            for (size_t c = 0; c < input.size(); ++c)
                std::copy(out[c].begin(), out[c].begin() + n, result[c].begin() + long(at));
        }
        return result;
    }

    ProductWrapper* wrapper = nullptr;
    std::string error;
    int32_t channelCount = 2;
};

// A sine of the given frequency and peak level, on every channel.
inline std::vector<std::vector<float>> sine(int32_t channels, double rate, double freq, double peak, size_t n)
{
    std::vector<std::vector<float>> s(static_cast<size_t>(channels), std::vector<float>(n));
    for (size_t i = 0; i < n; ++i) {
        const float v = float(peak * std::sin(2.0 * M_PI * freq * double(i) / rate));
        for (auto& c : s)
            c[i] = v;
    }
    return s;
}

// The peak level in dB of the component at freq in x[from, from + n)
// (Hann window, normalised so that a full-scale sine reads 0 dB).
inline double levelAt(const std::vector<float>& x, size_t from, size_t n, double rate, double freq)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        const double ph = 2.0 * M_PI * freq * double(i) / rate;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / wsum + 1e-30);
}

// The bank of a global bank-list item holding exactly one bank (its
// embedded default while nothing is stored); the error text, "" on success.
inline std::string loadOnlyBank(const char* item, dax::CAudioPresetBank& bank)
{
    dax::ByteBuffer bytes;
    dax::appDataGlobal().loadItem(item, bytes, dax::kBankListRecordId, false);
    dax::CMemoryReader reader(bytes.data, int32_t(bytes.size));
    uint32_t banks = 0;
    std::string error = daxtest::takeText(reader.read(&banks, 4));
    if (error.empty() && banks != 1)
        error = std::to_string(banks) + " banks";
    if (error.empty())
        error = daxtest::takeText(bank.load(reader));
    return error;
}

// The product's editor tree over an instance, as the VST3 editor view builds
// it, shown on the headless window back end with the main-thread loop on a
// hand clock.
struct ProductEditor {
    explicit ProductEditor(Product& product) : ProductEditor(product.wrapper->rootObject) {}
    // Over any instance's root object; the windows at the backing scale given
    // and, withInput, the headless pointer, keyboard and key-focus back ends
    // installed for tests that inject input.
    explicit ProductEditor(dax::CObject* instance, double scale = 1.0, bool withInput = false)
        : instanceRoot(instance), hasInput(withInput)
    {
        windows.scale = scale;
        if (hasInput) {
            windows.input = &input;
            dax::platform::setInputBackend(&input);
            dax::platform::setKeyFocusBackend(&keyFocus);
        }
        previousWindows = dax::platform::windowBackend();
        dax::platform::setWindowBackend(&windows);
        dax::platform::setDesktop(&desktop);
        dax::platform::mainLoop().setLoopThread();
        dax::platform::mainLoop().setClock(&clock);
        error = daxtest::takeText(dax::theApplication->initRootObject(root, dax::CString()));
        if (!root)
            return;
        dax::freeErrorChain(root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        error += daxtest::takeText(root->loadXMLData("UserInterface.xml", true));
        palette = dynamic_cast<dax::CDynamicPalette*>(root->findObject("ui.palette"));
        renderer = dynamic_cast<dax::CWindowRenderer*>(root->findObject("ui.main-window.window-renderer"));
        if (renderer)
            renderer->processors = 1; // the paint on this thread alone
    }
    ~ProductEditor()
    {
        if (root)
            root->destroy();
        dax::platform::mainLoop().runUntilIdle();
        dax::platform::mainLoop().setClock(nullptr);
        dax::platform::setDesktop(nullptr);
        dax::platform::setWindowBackend(previousWindows);
        if (hasInput) {
            dax::platform::setKeyFocusBackend(nullptr);
            dax::platform::setInputBackend(nullptr);
        }
    }
    // Runs the loop for a while: the interface client fetches the audio
    // side's answers on its timer.
    void pump(int ticks = 10)
    {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(0.05);
            dax::platform::mainLoop().runPending();
        }
    }
    std::string frame()
    {
        std::string text = renderer ? daxtest::takeText(renderer->runEvent(dax::CString("render-timer"))) : "";
        windows.pump();
        return text;
    }

    dax::CObject* instanceRoot;
    dax::platform::HeadlessWindowBackend windows;
    dax::platform::WindowBackend* previousWindows = nullptr;
    dax::platform::HeadlessDesktop desktop;
    dax::platform::ManualMainLoopClock clock;
    dax::platform::HeadlessInput input;
    dax::platform::HeadlessKeyFocus keyFocus;
    bool hasInput = false;
    dax::CObject* root = nullptr;
    dax::CDynamicPalette* palette = nullptr;
    dax::CWindowRenderer* renderer = nullptr;
    std::string error;
};

// The log lines that report a fault, one a line: the timing notes of the
// palette, the loader and the renderer are not.
inline std::string faultLines(const std::vector<std::string>& lines)
{
    static const char* const notes[] = {
        "Dynamic palette init time", "Open window on:", "loadXMLData", "First render time"};
    std::string out;
    for (const auto& l : lines) {
        bool note = false;
        for (const char* n : notes)
            note = note || l.rfind(n, 0) == 0;
        if (!note)
            out += l + "\n";
    }
    return out;
}

// The object at a full path of the editor's tree, as class T (null when it
// is missing or of another class).
template <class T>
T* findIn(ProductEditor& e, const std::string& path)
{
    return dynamic_cast<T*>(e.root->findObject(dax::CString(path.c_str())));
}

// Runs a pointer event of a view at (x, y), with a wheel delta when one is
// given; the error's text, empty on success.
inline std::string send(dax::CObject* view, const char* event, double x, double y, double delta = 0.0)
{
    dax::CAttrMap args;
    dax::attrMapFindOrInsertCStr(args, "x").setDouble(x);
    dax::attrMapFindOrInsertCStr(args, "y").setDouble(y);
    if (delta != 0.0)
        dax::attrMapFindOrInsertCStr(args, "delta").setDouble(delta);
    return daxtest::takeText(view->runEventWithArgs(dax::CString(event), args));
}

// The pixels of the headless window a root view is drawn into.
inline dax::platform::HeadlessSurface* surfaceOf(dax::CView* root)
{
    auto* renderer =
        root ? dynamic_cast<dax::CWindowRenderer*>(root->findObject(dax::CString(".window-renderer"))) : nullptr;
    auto* window = renderer ? dynamic_cast<dax::platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
    return window ? &window->framebuffer() : nullptr;
}

// One frame of another window of the editor (its root view given), drawn on
// this thread; the errors' text.
inline std::string frameOf(ProductEditor& e, dax::CView* root)
{
    auto* renderer =
        root ? dynamic_cast<dax::CWindowRenderer*>(root->findObject(dax::CString(".window-renderer"))) : nullptr;
    if (!renderer)
        return "no renderer";
    renderer->processors = 1;
    std::string text = daxtest::takeText(renderer->runEvent(dax::CString("render-timer")));
    e.windows.pump();
    return text;
}

// A press and a release of the left button at (x, y) of a view, then the
// loop run; the errors' text.
inline std::string clickView(ProductEditor& e, dax::CObject* view, double x = 5, double y = 5)
{
    std::string error = send(view, "mouse-press", x, y) + send(view, "mouse-release", x, y);
    e.pump();
    return error;
}

// The root view of the window a view opened last, null for none.
inline dax::CView* openedWindow(ProductEditor& e, dax::CView* opener)
{
    dax::CObject* renderer = opener->localPopupWindow.isEmpty() ? nullptr : e.root->findObject(opener->localPopupWindow);
    return renderer ? dynamic_cast<dax::CView*>(renderer->parent) : nullptr;
}

// The root view of the window of a tag that a view's window holds open,
// null for none.
inline dax::CView* windowOfTag(ProductEditor& e, dax::CView* view, const char* tag)
{
    dax::CView* top = view->getTopRootView();
    dax::CStringMap::Node* entry = top ? top->popupWindows.find(dax::CString(tag)) : nullptr;
    dax::CObject* renderer = entry ? e.root->findObject(entry->value) : nullptr;
    return renderer ? dynamic_cast<dax::CView*>(renderer->parent) : nullptr;
}

// The list of the pop-up list a button opens when pressed.
inline dax::CTextView* pressForList(ProductEditor& e, dax::CView* button)
{
    EXPECT_EQ(send(button, "mouse-press", 5, 5), "");
    e.pump();
    EXPECT_EQ(e.frame(), "");
    dax::CView* popup = openedWindow(e, button);
    return popup ? dynamic_cast<dax::CTextView*>(popup->findObject(dax::CString(".list"))) : nullptr;
}

// The source texts of a text view's paragraphs (a pop-up list's items as
// the user reads them); none for no view.
inline std::vector<std::string> paragraphs(dax::CTextView* list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < list->wrapper->paragraphCount(); ++i)
        out.push_back(daxtest::str(list->wrapper->paragraphAt(i).sourceText));
    return out;
}

// A click on the middle of a paragraph's first line.
inline std::string clickParagraph(ProductEditor& e, dax::CTextView* list, int32_t paragraph)
{
    list->wrapper->updateLayout();
    const dax::CTextLine* line = list->wrapper->paragraphAt(paragraph).lines[0];
    return clickView(e, list, 5, line->startY + line->height / 2);
}

// Pointer input through the window's input translator, at view pixels of
// one view of an editor with input (ProductEditor's withInput): what a user's
// mouse does over that view, in whichever of the editor's windows it is.
struct ViewPointer {
    ProductEditor& editor;
    dax::CView* view;
    bool buttonLeft = false;

    // The renderer of the view's window; the main window's without a view.
    dax::CWindowRenderer* renderer()
    {
        dax::CViewWindow* own = view ? view->getWindowRenderer() : nullptr;
        auto* r = own ? dynamic_cast<dax::CWindowRenderer*>(own->windowObject()) : nullptr;
        return r ? r : editor.renderer;
    }
    dax::platform::HeadlessWindow* window()
    {
        auto* r = renderer();
        return r ? static_cast<dax::platform::HeadlessWindow*>(r->platformWindow()) : nullptr;
    }
    void send(dax::platform::PointerInput in, double vx, double vy)
    {
        dax::platform::HeadlessWindow* w = window();
        if (!w || !view || !view->area)
            return;
        const double e = renderer()->pixelRatio();
        const dax::platform::PointRect content = w->contentRect();
        in.x = content.x + (view->area->areaRect.x + vx) / e;
        in.y = content.y + (view->area->areaRect.y + vy) / e;
        in.isButtonLeft = buttonLeft;
        editor.input.state.x = in.x;
        editor.input.state.y = in.y;
        dax::platform::deliverPointer(*w, in);
    }
    void press(double vx, double vy, int32_t clicks = 1, dax::platform::Modifiers m = {})
    {
        dax::platform::PointerInput in;
        in.action = dax::platform::PointerInput::Action::kButton;
        in.button = dax::platform::kButtonLeft;
        in.isDown = true;
        in.clickCount = clicks;
        in.modifiers = m;
        buttonLeft = true;
        send(in, vx, vy);
    }
    void release(double vx, double vy, dax::platform::Modifiers m = {})
    {
        dax::platform::PointerInput in;
        in.action = dax::platform::PointerInput::Action::kButton;
        in.button = dax::platform::kButtonLeft;
        in.isDown = false;
        in.modifiers = m;
        buttonLeft = false;
        send(in, vx, vy);
    }
    void move(double vx, double vy, dax::platform::Modifiers m = {})
    {
        dax::platform::PointerInput in;
        in.action = dax::platform::PointerInput::Action::kMove;
        in.modifiers = m;
        send(in, vx, vy);
    }
    // A key as the view's window gets it from the desktop (Ctrl chords
    // before their translation: undo is 'z' with Ctrl); false when no window
    // of the editor holds the keyboard.
    bool key(int32_t code, bool ctrl = false, bool shift = false)
    {
        dax::platform::HeadlessWindow* w = window();
        dax::platform::KeyInput in;
        in.keyCode = code;
        in.modifiers.isCtrl = ctrl;
        in.modifiers.isShift = shift;
        return w && dax::platform::deliverKey(*w, in);
    }
    // Each character of text as a key.
    void type(const std::string& text)
    {
        for (const char c : text)
            EXPECT_TRUE(key(c)) << c;
    }
    // Two clicks, the second counted as a double click.
    void doubleClick(double vx, double vy)
    {
        move(vx, vy);
        press(vx, vy, 1);
        release(vx, vy);
        press(vx, vy, 2);
        release(vx, vy);
    }
    // A left drag by (0, dy) view pixels in four moves.
    void dragBy(double vx, double vy, double dy)
    {
        move(vx, vy);
        press(vx, vy);
        for (int i = 1; i <= 4; ++i)
            move(vx, vy + dy * i / 4);
        release(vx, vy + dy);
    }
};

} // namespace producttest
