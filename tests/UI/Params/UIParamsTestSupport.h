#pragma once
// An instance and its editor joined by the command channel, for the tests
// of the editor's parameter bindings. The shared tree is UIParamsShared.xml
// (the instance template and its parameters, the run-time templates); the
// editor is UIParamsEditor.xml: a root view, the interface client and one
// bridge per parameter. Tests add owners (test:owner, a plain object, and
// test:param-view, a view; both record every hook of the update handler),
// ui-params and the other bindings by code, and pump the main-thread loop to
// carry the audio side's answers to the editor.
#include "support/InstanceEditorFixture.h"
#include "support/TestClasses.h"

#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/ViewBaseCtlEvents.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace uiptest {

using Attrs = ifacetest::Attrs;

// Records every hook as a line: "register p", "on p", "off p",
// "change p offset count", "update id offset count", "activity 0|1".
// Attributes read in init: "register" (blank-separated child names, a
// leading "?" for an entry that is not required), "absent-allowed".
template <class Base>
class CRecordingOwner : public Base, public dax::CUIParamUpdateHandler {
public:
    dax::ErrorChain* init() override
    {
        if (dax::ErrorChain* e = Base::init())
            return DAX_PASS_ERROR(e);
        isAbsentAllowed = this->getAttrBool("absent-allowed");
        dax::CStringList names;
        dax::strSplit(this->getAttrString("register"), names, U' ', true, true);
        for (int32_t i = 0; i < names.count(); ++i) {
            std::string n = daxtest::str(names[i]);
            const bool required = n[0] != '?';
            if (!required)
                n = n.substr(1);
            ids.push_back(registerUIParam(("." + n).c_str(), required));
        }
        return nullptr;
    }
    void onRegisterUIParam(dax::CUIParam* p) override { log.push_back("register " + name(p)); }
    void onUIParamActivated(dax::CUIParam* p) override { log.push_back("on " + name(p)); }
    void onUIParamDeactivated(dax::CUIParam* p) override { log.push_back("off " + name(p)); }
    dax::ErrorChain* onUIParamChange(dax::CUIParam* p, int32_t offset, int32_t count) override
    {
        log.push_back("change " + name(p) + " " + std::to_string(offset) + " " + std::to_string(count));
        return nullptr;
    }
    dax::ErrorChain* onUIParamUpdate(const dax::UIParamUpdate& u) override
    {
        log.push_back("update " + std::to_string(u.id) + " " + std::to_string(u.elementOffset) + " " +
            std::to_string(u.elementCount));
        return nullptr;
    }
    dax::ErrorChain* onUIParamActivityChanged(bool active) override
    {
        log.push_back(std::string("activity ") + (active ? "1" : "0"));
        return nullptr;
    }
    static std::string name(dax::CUIParam* p) { return daxtest::str(p->getShortName()); }
    // The lines that start with prefix.
    std::vector<std::string> lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    std::vector<int32_t> ids;
    std::vector<std::string> log;
};

class CTestOwner : public CRecordingOwner<dax::CObject> {};

// A view at the end of the base layers that draws nothing.
class CTestParamView : public CRecordingOwner<dax::CViewBaseCtlEvents> {
public:
    void markTilesDirty(const dax::ViewRect&, dax::CViewBasePlacement*) override {}
    dax::ErrorChain* refreshAfterShowHide() override { return updateViewArea(); }
    double getTime() override { return 0.0; }
    dax::CViewColorTable* getColorTable() override { return &colors; }
    dax::CViewColorTable colors;
};

// The classes the fixture trees name beside the framework's.
inline const dax::ClassTable uiParamsTestClasses[] = {
    {"test:owner", &dax::createObjectOfClass<CTestOwner>, &dax::CObject::initClassInfo},
    {"test:param-view", &dax::createObjectOfClass<CTestParamView>, &dax::CViewBaseCtlEvents::initClassInfo},
    {"", nullptr, nullptr},
};

// Loads the shared fixture once per process; the load error ("" on success).
inline const std::string& sharedTreeError()
{
    static const std::string error =
        ifacetest::loadSharedFixture(daxtest::withTestClasses(uiParamsTestClasses, "UIParamsShared.xml"));
    return error;
}

inline const std::vector<std::string>& paramNames()
{
    static const std::vector<std::string> names = {"single", "multi", "other", "gain", "text", "raw", "swapped",
        "quality", "host-quality", "group", "flag", "group-names"};
    return names;
}

// The instance and one editor, with every bridge holding its parameter's
// information.
struct Fixture : ifacetest::InstanceEditor {
    Fixture() { open(sharedTreeError(), paramNames(), "UIParamsEditor.xml", 2); }

    static void pump(int ticks = 2) { ifacetest::pump(ticks); }

    dax::CUIParam* uiParam(dax::CObject* owner, const char* name, const Attrs& attrs = {})
    {
        return make<dax::CUIParam>(owner, "ui:ui-param", name, attrs);
    }
};

inline std::vector<double> vec(const dax::UIParamValue& v, int32_t n)
{
    return std::vector<double>(v.values, v.values + n);
}

} // namespace uiptest
