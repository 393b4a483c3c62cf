#pragma once
// An instance and its editor joined by the command channel, for the tests
// of the colour theme. The shared tree is ThemeShared.xml (the instance
// template with the palette parameter and the UI-colour registry, the
// editor's run-time templates); the editor is ThemeEditor.xml (the palette
// bridge, the style, a small palette and a root view of swatches shown
// through a window renderer on the headless window back end). The program
// keeps its application data (the palette cache) in a folder of its own.
#include "support/InterfaceFixture.h"
#include "support/RawParam.h"
#include "support/TempFolder.h"

#include "ViewRenderSupport.h"

#include "Core/ObjectTestSupport.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicColorData.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Theme/Style.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

namespace themetest {

using Attrs = ifacetest::Attrs;

// Loads the shared fixture once per process; the load error ("" on success).
inline const std::string& sharedTreeError()
{
    static const std::string error = [] {
        static daxtest::TempFolder preferences;
        setenv("XDG_CONFIG_HOME", (preferences / "cfg").c_str(), 1);
        daxtest::registerRenderTestClasses();
        return ifacetest::loadSharedFixture("ThemeShared.xml");
    }();
    return error;
}

// The captured log lines that contain part.
inline std::vector<std::string> linesWith(const daxtest::LogCapture& log, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& l : log.lines)
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

// The instance and one editor; the editor's window is shown at the backing
// scale given, and the bridge of the palette parameter holds its information
// once the fixture is made.
struct Fixture : daxtest::HeadlessWindows {
    explicit Fixture(double scale = 1.0, const char* editorFixture = "ThemeEditor.xml") : HeadlessWindows(scale)
    {
        error = sharedTreeError();
        if (!error.empty())
            return;
        error = ifacetest::makeInstanceRoot(instanceRoot, {"uicolor-params.mode-name", "uicolor-params.palette"});
        collector = ifacetest::findAs<dax::CAudioParamCollector>(instanceRoot, "plugin.param-collector");
        base = ifacetest::findAs<dax::CAudioInterfaceBase>(instanceRoot, "plugin.interface-base");
        if (!error.empty())
            return;

        dax::platform::mainLoop().setLoopThread();
        dax::platform::setDesktop(&desktop);
        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        daxtest::takeText(root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
        error = daxtest::takeText(root->loadXMLData(ifacetest::fixturePath(editorFixture).c_str(), false));
        palette = dynamic_cast<dax::CDynamicPalette*>(find("ui.palette"));
        style = dynamic_cast<dax::CStyle*>(find("ui.style"));
        main = dynamic_cast<dax::CView*>(find("ui.main"));
        renderer = dynamic_cast<dax::CWindowRenderer*>(find("ui.main.window-renderer"));
        auto* connector =
            ifacetest::findAs<dax::CParamInterfaceClientConnectorUni>(root, "ui.interface-client-connector");
        if (connector)
            error += daxtest::takeText(connector->setAttrDouble("fps", 20.0, true));
        pump();
    }
    ~Fixture()
    {
        if (root)
            root->destroy();
        if (instanceRoot)
            instanceRoot->destroy();
        dax::platform::mainLoop().runUntilIdle();
        dax::platform::setDesktop(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    static void pump(int ticks = 3) { ifacetest::pump(ticks); }

    dax::CObject* find(const std::string& path) { return root->findObject(path.c_str()); }
    dax::CDynamicColor* color(const std::string& name)
    {
        auto* n = palette ? palette->colorsByName.find(name.c_str()) : nullptr;
        return n ? n->value : nullptr;
    }
    dax::CView* view(const std::string& name) { return dynamic_cast<dax::CView*>(find("ui.main." + name)); }
    dax::CUIParam* paletteParam() { return palette ? palette->paletteParam() : nullptr; }
    // Makes an object by tag under parent with attributes set as a
    // definition sets them; the error text goes to lastError.
    template <class T = dax::CObject>
    T* make(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs = {})
    {
        return ifacetest::makeWithAttrs<T>(parent, tag, name, attrs, lastError);
    }

    // The audio side's palette data.
    std::vector<uint8_t> paletteData() { return daxtest::rawParamBytes(paletteParamOfInstance()); }
    // Sets the audio side's palette data as another instance or a preset
    // would, and carries the update to the editor.
    void setPaletteData(const std::vector<uint8_t>& bytes)
    {
        daxtest::setRawParamBytes(paletteParamOfInstance(), bytes);
        pump();
    }
    dax::CAudioParam* paletteParamOfInstance()
    {
        return collector->getParam("plugin.modMain.uicolor-params.palette");
    }
    std::vector<std::string> historyTitles() { return ifacetest::historyTitles(base); }
    // Palette data without records: every editable colour at its defaults,
    // every colour computed and ready.
    void applyDefaults();

    dax::platform::HeadlessSurface& surface()
    {
        auto* window = renderer ? static_cast<dax::platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
        return window ? window->framebuffer() : none;
    }
    // One frame as the desktop drives it (see daxtest::RenderTree::frame).
    std::string frame()
    {
        std::string text;
        if (renderer)
            text = daxtest::takeText(renderer->runEvent(dax::CString("render-timer")));
        windows.pump();
        return text;
    }

    std::string error;
    std::string lastError;
    dax::platform::HeadlessDesktop desktop;
    dax::CObject* instanceRoot = nullptr;
    dax::CObject* root = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    dax::CAudioInterfaceBase* base = nullptr;
    dax::CDynamicPalette* palette = nullptr;
    dax::CStyle* style = nullptr;
    dax::CView* main = nullptr;
    dax::CWindowRenderer* renderer = nullptr;
    dax::platform::HeadlessSurface none;
};

// Palette data as the palette writes it: version, records, the empty name.
struct PaletteRecord {
    std::string name;
    double brightness = 0.0;
    double contrast = 0.5;
    double opacity = 1.0;
    int32_t tone = -1;
    int32_t tone2 = -1;
    int32_t tone3 = -1;
};

inline std::vector<uint8_t> paletteBytes(const std::vector<PaletteRecord>& records, uint32_t version = 1)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    put(&version, 4);
    for (const PaletteRecord& r : records) {
        const uint32_t length = uint32_t(r.name.size());
        put(&length, 4);
        put(r.name.data(), r.name.size());
        put(&r.brightness, 8);
        put(&r.contrast, 8);
        put(&r.opacity, 8);
        put(&r.tone, 4);
        put(&r.tone2, 4);
        put(&r.tone3, 4);
    }
    const uint32_t end = 0;
    put(&end, 4);
    return out;
}

inline dax::ByteBuffer bufferOf(const std::vector<uint8_t>& bytes)
{
    dax::ByteBuffer b(uint32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        b.data[i] = bytes[i];
    return b;
}

inline std::vector<uint8_t> bytesOf(const dax::ByteBuffer& b)
{
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

inline void Fixture::applyDefaults()
{
    setPaletteData(paletteBytes({}));
}

// Entry i of a colour's table as r, g, b.
inline std::vector<int> entry(const dax::CColor* c, int32_t i)
{
    if (!c || !c->table)
        return {};
    return {c->table[4 * i], c->table[4 * i + 1], c->table[4 * i + 2]};
}

} // namespace themetest
