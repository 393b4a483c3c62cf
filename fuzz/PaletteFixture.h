#pragma once
// The palette fixture of the fuzz build: a palette made by code with a few
// colours of every kind (gradient, three stops, hoverable, an alias and an
// alias of an alias, editable features of each letter), the way the
// editor's definitions make them. Application data goes to a folder of the
// run's own, where the palette cache is stored empty, so that a palette
// starts from nothing. The palette targets and make_seeds use it; all run on
// one thread. A fixture owns its tree.
#include "Core/App/AppData.h"
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicPalette.h"
#include "fuzz/FuzzRegistry.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace daxfuzz {

// The registry, and the palette cache stored empty in the run's settings.
inline void ensurePaletteSetUp()
{
    static bool done = [] {
        ensureRegistry();
        dax::appDataLocal().saveItem(
            "ui-palette-cache", dax::ByteBuffer(), nullptr, dax::CDynamicPalette::kCacheRecordId);
        return true;
    }();
    (void)done;
}

struct PaletteFixture {
    using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

    PaletteFixture()
    {
        ensurePaletteSetUp();
        root = new dax::CObject();
        root->setupAsTreeRoot(new dax::CNotifyServer());
        dax::CObject* ui = make(root, "core:object", "ui", {});
        palette = dynamic_cast<dax::CDynamicPalette*>(
            make(ui, "ui:dynamic-palette", "palette", {{"brightness", "0"}, {"contrast", "0.5"}, {"opacity", "1"}}));
        if (!palette)
            return;
        dax::CObject* panel = color(palette, "Panel",
            {{"tone", "3f3e2b"}, {"is-hoverable", "true"}, {"editable-features", "tco"}, {"hover-brightness", "6"}});
        color(palette, "Border", {{"tone", "1e1d16"}, {"editable-features", "tco-o"}});
        color(palette, "Ramp",
            {{"tone", "f6edce"}, {"tone2", "000000"}, {"gradient-size", "16"}, {"editable-features", "ob"}});
        color(palette, "Steps",
            {{"tone", "ff0000"}, {"tone2", "00ff00"}, {"tone3", "0000ff"}, {"gradient-size", "3"},
                {"editable-features", "cob"}});
        color(palette, "FlatPanels", {{"brightness", "60"}, {"editable-features", "be"}});
        color(palette, "Label", {{"tone", "b3ad8f"}, {"copy-default-from", "Panel"}, {"editable-features", "to"}});
        if (panel) {
            dax::CObject* frame =
                make(panel, "ui:dynamic-color", "Frame", {{"palette", "ui.palette"}, {"is-copy-parent-color", "true"}});
            if (frame)
                make(frame, "ui:dynamic-color", "FrameEdge",
                    {{"palette", "ui.palette"}, {"is-copy-parent-color", "true"}});
        }
    }
    ~PaletteFixture()
    {
        if (palette)
            palette->isCacheDirty = false; // nothing goes into the settings
        root->destroy();
    }
    PaletteFixture(const PaletteFixture&) = delete;
    PaletteFixture& operator=(const PaletteFixture&) = delete;

    dax::CObject* make(dax::CObject* parent, const char* tag, const char* name, Attrs attrs)
    {
        dax::CAttrMap map;
        for (const auto& [key, value] : attrs)
            dax::attrMapFindOrInsertCStr(map, key).setFromText(value);
        dax::CObject* out = nullptr;
        if (dax::ErrorChain* e = parent->createChild(out, tag, name, false, &map, nullptr)) {
            dax::freeErrorChain(e);
            return nullptr;
        }
        return out;
    }
    // A colour with the palette's usual bindings and the attributes given.
    dax::CObject* color(dax::CObject* parent, const char* name, Attrs attrs)
    {
        dax::CAttrMap map;
        for (const auto& [key, value] :
            {std::pair {"palette", "ui.palette"}, std::pair {"gradient-size", "1"}, std::pair {"brightness", "0"},
                std::pair {"contrast", "0.5"}, std::pair {"opacity", "1"}, std::pair {"tone", "454545"}})
            dax::attrMapFindOrInsertCStr(map, key).setFromText(value);
        for (const auto& [key, value] : attrs)
            dax::attrMapFindOrInsertCStr(map, key).setFromText(value);
        dax::CObject* out = nullptr;
        if (dax::ErrorChain* e = parent->createChild(out, "ui:dynamic-color", name, false, &map, nullptr)) {
            dax::freeErrorChain(e);
            return nullptr;
        }
        return out;
    }

    dax::CObject* root = nullptr;
    dax::CDynamicPalette* palette = nullptr;
};

} // namespace daxfuzz
