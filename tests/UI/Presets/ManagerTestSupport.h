#pragma once
// The preset manager tests' tree: a PresetsTree with one preset manager
// ("ui.main.pm") over a shared-bank item of its own, helpers that choose in
// its lists as the user does, run its events and read what it stored, and
// the count of its error states (logged by the fixture's view commands).
#include "PresetsTestSupport.h"

#include "Core/App/AppData.h"
#include "UI/Presets/PresetManager.h"
#include "UI/Presets/PresetStore.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

namespace daxtest {

struct ManagerTree : PresetsTree {
    explicit ManagerTree(double scale = 1.0) : PresetsTree(scale)
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(joinError, "");
        dax::saveAppDataString(dax::appDataLocal(), dax::CString("preset-manager-selection"), dax::CString(), nullptr);
        store = uniqueItem("shared-banks");
        color("Text", 220, 220, 210);
        color("Select", 60, 90, 130);
        color("SelectText", 255, 255, 255);
        color("Hover", 50, 50, 60);
        color("ListBack", 30, 34, 44);
        color("Button", 90, 90, 100);
    }
    std::string open(const ViewAttrs& extra = {}, const char* tmpl = "test:presets-window")
    {
        ViewAttrs attrs = {{"param-registry", "plugin.param-registry"}, {"store-name", store},
            {"filename-prefix", "Varnelle_"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        std::string error = addManager("pm", attrs, tmpl);
        pm = get<dax::CPresetManager>("ui.main.pm");
        return error;
    }
    std::vector<std::string> texts(dax::CTextView* list)
    {
        std::vector<std::string> out;
        dax::CValueList* values = list ? list->valueListTarget.resolve() : nullptr;
        if (values)
            for (int32_t i = 0; i < values->values.count(); ++i)
                out.push_back(str(values->values[i]));
        return out;
    }
    std::vector<std::string> banks() { return texts(pm->bankList); }
    std::vector<std::string> presets() { return texts(pm->presetList); }
    // A user's choice in a list.
    void choose(dax::CTextView* list, int32_t paragraph)
    {
        list->wrapper->setSelectedParagraph(paragraph);
        EXPECT_EQ(takeText(list->notifyListeners(dax::CString("selected-paragraph-changed"), false)), "");
    }
    std::string run(const char* event, std::vector<std::pair<const char*, std::string>> args = {})
    {
        dax::CAttrMap map;
        for (const auto& [k, v] : args)
            dax::attrMapFindOrInsertCStr(map, k).setText(dax::CString(v.c_str()));
        std::string error = takeText(pm->runEventWithArgs(dax::CString(event), map));
        pump();
        return error;
    }
    std::vector<std::string> stored() { return storedBanks(dax::appDataLocal(), store.c_str()); }
    int errors(const char* state)
    {
        int n = 0;
        for (const std::string& line : all())
            n += line.rfind(std::string(state) + " record", 0) == 0;
        return n;
    }
    std::string store;
    dax::CPresetManager* pm = nullptr;
};

// The stored name of the registry's current program.
inline std::string currentName(ManagerTree& t)
{
    return t.pm->currentProgram >= 0 && t.pm->currentProgram < t.pm->sessionNames.count()
        ? str(t.pm->sessionNames[t.pm->currentProgram])
        : std::string();
}


} // namespace daxtest
