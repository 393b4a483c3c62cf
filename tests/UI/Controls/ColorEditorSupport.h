#pragma once
// The product's colour editor window over an instance of the product: the
// product's editor tree (UserInterface.xml) on the headless back ends with
// input, the window "ui:uicolor-editor" opened under "ui", its picker and
// controls at hand; pointer input through the window's translator at points
// of a view, in layout units from its top-left corner.
#include "ControlsTestSupport.h"

#include "Audio/Product/ProductTestSupport.h"
#include "Platform/WindowInput.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Controls/Buttons/ColorFill.h"
#include "UI/Controls/Values/ColorPicker.h"
#include "UI/Controls/Buttons/Picture.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamSharedParam.h"
#include "Core/Streams/ResourceReader.h"
#include "support/RawParam.h"

#include <string>

namespace daxtest {

// The palette is a global parameter every instance shares: each editor
// starts from the default palette data whatever a test before it stored.
inline bool useDefaultPalette(ProductInstance& product)
{
    if (!product.wrapper)
        return false;
    dax::CResourceReader reader;
    dax::ByteBuffer block;
    if (!takeText(reader.open(dax::CString("AppDataLocal_uicolor-palette"))).empty() ||
        !takeText(reader.readCompressedData(block, dax::CAudioParamSharedParam::kRawRecordId)).empty())
        return false;
    setRawParamBytes(product.wrapper->treeContext.paramCollector->getParam("plugin.modMain.uicolor-params.palette"),
        std::vector<uint8_t>(block.data, block.data + block.size));
    return true;
}

struct ColorEditor {
    explicit ColorEditor(double scale = 1.0)
        : defaultPalette(useDefaultPalette(product)), editor(product.instanceRoot, scale, true)
    {
        if (!defaultPalette)
            error += "no default palette";
        error += product.instanceError + editor.error;
        if (!error.empty() || !editor.root)
            return;
        editor.pump();
        dax::CObject* ui = editor.root->findObject(dax::CString("ui"));
        dax::CObject* made = nullptr;
        if (ui)
            error += takeText(ui->createChild(made, "ui:uicolor-editor", "uicolor-editor", true, nullptr, nullptr));
        picker = get<dax::CColorPicker>("ui.uicolor-editor.color-picker");
        renderer = get<dax::CWindowRenderer>("ui.uicolor-editor.window-renderer");
        if (!picker || !renderer)
            error += "no editor window";
        editor.pump(2);
        error += frame();
    }

    template <class T> T* get(const std::string& path)
    {
        return dynamic_cast<T*>(editor.root->findObject(dax::CString(path.c_str())));
    }
    // A view of the picker by its path below it (".color-editor...").
    template <class T = dax::CView> T* part(const std::string& rel)
    {
        return get<T>("ui.uicolor-editor.color-picker" + rel);
    }
    dax::CDynamicColor* color(const char* name)
    {
        auto* n = editor.palette ? editor.palette->colorsByName.find(dax::CString(name)) : nullptr;
        return n ? n->value : nullptr;
    }
    // Selects the colour of that name in the list, as a click does; its index
    // (-1: not listed).
    int32_t select(const char* name)
    {
        auto* list = get<dax::CValueList>("ui.palette.color-list");
        const std::string tail = std::string(";") + name;
        for (int32_t i = 0; list && i < list->values.count(); ++i) {
            const std::string item = str(list->values[i]);
            if (item.size() >= tail.size() && item.compare(item.size() - tail.size(), tail.size(), tail) == 0) {
                // As a click on the item does it.
                auto* view = part<dax::CTextView>(".color-selector.list");
                view->wrapper->setSelectedParagraph(i);
                error += takeText(view->notifyListeners(dax::CString("selected-paragraph-changed"), false));
                return i;
            }
        }
        return -1;
    }
    double slider(const char* group)
    {
        auto* p = part<dax::CUIParam>(std::string(".color-editor.color-frame.") + group + ".slider.ui-param");
        return p ? p->getAttrDouble("shared-attribute-value") : -1.0;
    }
    // A value set as the slider's controller sets it ("value-changed" follows).
    std::string setSlider(const char* group, double value)
    {
        auto* p = part<dax::CUIParam>(std::string(".color-editor.color-frame.") + group + ".slider.ui-param");
        return p ? takeText(p->setSimpleValue(value)) : "no slider";
    }
    dax::CReadOut* readout() { return part<dax::CReadOut>(".color-editor.color-frame.tone-editor.editbox.readout"); }
    std::string tone() { return readout() ? str(readout()->getAttrString("title")) : "?"; }
    // The marker's outer-border offsets, device pixels.
    static double left(dax::CView* v) { return v && v->area ? v->area->cell(dax::kCellOuterLeft) : -1e9; }
    static double top(dax::CView* v) { return v && v->area ? v->area->cell(dax::kCellOuterTop) : -1e9; }
    dax::CView* gradMarker() { return part(".color-editor.grad-frame.grad.selector"); }
    dax::CView* specMarker() { return part(".color-editor.spec-frame.spec.selector"); }

    // Pointer input at (dx, dy) layout units from the view's top-left: of
    // its whole area, or of its visible part (a scrolled view's clip).
    void deliver(dax::platform::PointerInput in, dax::CView* view, double dx, double dy, bool visiblePart = false)
    {
        auto* window = renderer ? static_cast<dax::platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
        if (!window || !view || !view->area)
            return;
        const double e = renderer->pixelRatio();
        const double k = view->area->scale();
        const dax::platform::PointRect content = window->contentRect();
        const dax::ViewRect& at = visiblePart ? view->area->clipRect : view->area->areaRect;
        in.x = content.x + (at.x + dx * k) / e;
        in.y = content.y + (at.y + dy * k) / e;
        editor.input.state.x = in.x;
        editor.input.state.y = in.y;
        dax::platform::deliverPointer(*window, in);
    }
    void pointer(dax::platform::PointerInput::Action action, dax::CView* view, double dx, double dy, bool down)
    {
        dax::platform::PointerInput in;
        in.action = action;
        in.button = dax::platform::kButtonLeft;
        in.isDown = down;
        in.isButtonLeft = down;
        in.clickCount = 1;
        deliver(in, view, dx, dy);
    }
    // A turn of the wheel over the view's visible part: delta > 0 away from
    // the user (up).
    void wheel(dax::CView* v, double dx, double dy, double delta)
    {
        dax::platform::PointerInput in;
        in.action = dax::platform::PointerInput::Action::kWheel;
        in.wheelDelta = delta;
        deliver(in, v, dx, dy, true);
    }
    void press(dax::CView* v, double dx, double dy)
    {
        pointer(dax::platform::PointerInput::Action::kButton, v, dx, dy, true);
    }
    void drag(dax::CView* v, double dx, double dy) { pointer(dax::platform::PointerInput::Action::kMove, v, dx, dy, true); }
    void release(dax::CView* v, double dx, double dy)
    {
        pointer(dax::platform::PointerInput::Action::kButton, v, dx, dy, false);
    }
    bool key(int32_t code, bool ctrl = false, bool shift = false)
    {
        auto* window = renderer ? static_cast<dax::platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
        dax::platform::KeyInput in;
        in.keyCode = code;
        in.modifiers.isCtrl = ctrl;
        in.modifiers.isShift = shift;
        return window && dax::platform::deliverKey(*window, in);
    }
    std::string frame()
    {
        std::string text = renderer ? takeText(renderer->runEvent(dax::CString("render-timer"))) : "";
        editor.windows.pump();
        return text;
    }
    dax::platform::HeadlessSurface& surface()
    {
        auto* window = renderer ? static_cast<dax::platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
        return window ? window->framebuffer() : none;
    }

    ~ColorEditor() { useDefaultPalette(product); }

    ProductInstance product;
    bool defaultPalette = false;
    producttest::ProductEditor editor;
    dax::CColorPicker* picker = nullptr;
    dax::CWindowRenderer* renderer = nullptr;
    std::string error;
    dax::platform::HeadlessSurface none;
};

} // namespace daxtest
