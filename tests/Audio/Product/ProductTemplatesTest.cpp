// The class defaults of the product's run-time templates: what an object
// made at run time by tag (a selector's commands and argument holders, a
// readout's controller, timers, labels, windows) starts from before its
// own arguments, read where the product's editor makes such objects. The
// references among them take their values from the object they are made
// under, or follow the editor's style object.
#include "Audio/Product/ProductTestSupport.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using producttest::Product;
using producttest::ProductEditor;
using namespace dax;

namespace {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// An editor over an instance, with a plain holder in its main window under
// which the probes are made.
struct Templates {
    explicit Templates(const Attrs& holderAttrs = {}) : e(p)
    {
        error = p.error + e.error;
        CObject* main = e.root ? e.root->findObject("ui.main-window") : nullptr;
        if (!main) {
            error += "no main window";
            return;
        }
        if (ErrorChain* chain = main->addChild(holder, CString("content"), CString("template-holder"), false))
            error += daxtest::takeText(chain);
        for (const auto& [name, value] : holderAttrs)
            error += daxtest::takeText(holder->setAttribute(CString(name), CString(value), true));
    }
    // The value a template gives an attribute of an object made from it
    // under the holder: a plain object takes the template's attributes,
    // references resolved, with no class acting on them. "<absent>" when the
    // template does not give the attribute.
    // Attributes of its own, given before (as a maker's creation attributes
    // are), come first.
    std::string value(const char* tag, const char* attr, const Attrs& own = {})
    {
        CObject* body = holder ? holder->findTemplate(CString(tag)) : nullptr;
        if (!body)
            return "<no template>";
        CObject* probe = nullptr;
        if (ErrorChain* chain = holder->addChild(probe, CString("content"), CString("probe"), false))
            return daxtest::takeText(chain);
        for (const auto& [name, text] : own)
            if (ErrorChain* chain = probe->setAttribute(CString(name), CString(text), true)) {
                probe->destroy();
                return daxtest::takeText(chain);
            }
        probe->runtimeTemplate = body;
        std::string result = daxtest::takeText(probe->init());
        if (result.empty())
            result = probe->attributes.find(CString(attr)) ? daxtest::str(probe->getAttrString(attr)) : "<absent>";
        probe->destroy();
        return result;
    }
    Product p;
    ProductEditor e;
    CObject* holder = nullptr;
    std::string error;
};

struct TemplateValue {
    const char* tag;
    const char* attr;
    const char* expected;
};

} // namespace

// Made under an object that gives none of them, the objects start from the
// values the product's definitions give their class. (Empty and "false"
// values are not stored at all: they read as an absent attribute does.)
TEST(ProductTemplates, ObjectsMadeAtRunTimeStartFromTheirClassDefaults)
{
    const std::vector<TemplateValue> cases = {
        // A command acts on its own view unless it names another target.
        {"ui:view-command", "run-event-target", "."},
        {"ui:view-command", "state-target", "."},
        {"ui:view-command", "toggle-attr-target", "."},
        {"ui:update-timer", "order-asc", "0"},
        {"ui:update-timer-group", "timer-tag", "core:timer"},
        {"ui:interval-timer", "interval", "1.0"},
        {"ui:ui-param", "element", "0"},
        {"ui:ui-param", "simple-max-value", "1"},
        {"ui:value-list-manual", "max-capacity", "0"},
        {"ui:ui-param-controller", "interface-client", "ui.interface-client"},
        {"ui:ui-param-controller", "timer-tag", "ui:update-timer"},
        {"ui:ui-param-controller", "is-vertical", "true"},
        {"ui:ui-param-controller", "sensitivity", "1.0"},
        {"ui:ui-param-controller", "use-first-element-reset", "false"},
        {"ui:ui-param-controller", "update-fps", "0"},
        {"ui:simple-slider", "multichange-display", ".multichange-display"},
        {"ui:knob", "is-link-inversed", "false"},
        {"ui:knob", "knob-labels-tag", "ui:knob-labels"},
        {"ui:knob", "knob-label-count", "7"},
        {"ui:knob-labels", "label-radius", "38.5"},
        {"ui:knob-labels", "label-tag", "ui:knob-labels-label"},
        {"ui:readout-alt", "tab-group", "readouts"},
        {"ui:readout-alt", "virtual-keyboard-tag", "ui:virtual-keyboard"},
        {"ui:button-curvesel", "height", "24"},
        {"ui:win-error-message", "title", "Error occurred"},
        {"ui:win-error-message", "title-close", "Close"},
        {"ui:win-error-message", "title-message", "..."},
        {"ui:win-error-message", "is-modal-window", "true"},
        {"ui:win-error-message", "window-alignment", "center"},
    };
    Templates t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    for (const TemplateValue& c : cases)
        EXPECT_EQ(t.value(c.tag, c.attr), c.expected) << c.tag << " " << c.attr;
    EXPECT_EQ(log.lines, std::vector<std::string>());
}

// The defaults that are references: a controller made under a control takes
// the control's sensitivity and reset choice, a knob its parent's link
// inversion, a command keeps the target it is made with; a slider's shadows
// follow the style object, later changes too.
TEST(ProductTemplates, ReferencedDefaultsComeFromWhereTheObjectIsMade)
{
    Templates t({{"sensitivity", "2.5"}, {"use-first-element-reset", "true"}, {"is-link-inversed", "true"}});
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    EXPECT_EQ(t.value("ui:ui-param-controller", "sensitivity"), "2.5");
    EXPECT_EQ(t.value("ui:ui-param-controller", "use-first-element-reset"), "true");
    EXPECT_EQ(t.value("ui:knob", "is-link-inversed"), "true");
    // A command's own target, given when it is made, stays.
    for (const char* attr : {"run-event-target", "state-target", "toggle-attr-target"})
        EXPECT_EQ(t.value("ui:view-command", attr, {{attr, "^log"}}), "^log") << attr;

    CObject* style = t.e.root->findObject("ui.style");
    ASSERT_NE(style, nullptr);
    for (const char* hidden : {"true", "false"}) {
        ASSERT_EQ(daxtest::takeText(style->setAttribute(CString("is-shadow-hidden"), CString(hidden), true)), "");
        EXPECT_EQ(t.value("ui:simple-slider", "ui-style-shadow-hidden"), hidden);
    }
    // A slider made earlier follows a later change of the style.
    CObject* slider = nullptr;
    ASSERT_EQ(daxtest::takeText(t.holder->addChild(slider, CString("content"), CString("slider"), false)), "");
    slider->runtimeTemplate = t.holder->findTemplate(CString("ui:simple-slider"));
    ASSERT_EQ(daxtest::takeText(slider->init()), "");
    ASSERT_EQ(daxtest::takeText(style->setAttribute(CString("is-shadow-hidden"), CString("true"), true)), "");
    EXPECT_TRUE(slider->getAttrBool("ui-style-shadow-hidden"));
    ASSERT_EQ(daxtest::takeText(style->setAttribute(CString("is-shadow-hidden"), CString("false"), true)), "");
    EXPECT_FALSE(slider->getAttrBool("ui-style-shadow-hidden"));
    slider->destroy();
    EXPECT_EQ(log.lines, std::vector<std::string>());
}
