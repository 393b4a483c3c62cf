// Process definitions: the common attributes, the parameter collections of
// a definition, parameter paths and the parameters a definition creates.
#include "../ParamTestSupport.h"
#include "Audio/AudioParamSharedStorage.h"
#include "GraphTestSupport.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dax;
using namespace graphtest;

namespace {

// Joins the suffixes with spaces in list order, so that one comparison checks number, order and
// names. An empty list gives an empty string.
std::string suffixes(const CInlineArray<DefParamEntry*>& list)
{
    std::string s;
    for (int32_t k = 0; k < list.count; ++k)
        s += (k ? " " : "") + daxtest::str(list[k]->suffix);
    return s;
}

} // namespace

// The match is exact, including case and trailing spaces. Other text is not an error: the object
// is still made and falls back to the sum.
TEST(ProcessDef, InputComboModeIsSumUnlessExactlyAvgOrMax)
{
    const std::pair<const char*, InputComboMode> cases[] = {{"avg", InputComboMode::kAvg},
        {"max", InputComboMode::kMax}, {"AVG", InputComboMode::kSum}, {"Max", InputComboMode::kSum},
        {"", InputComboMode::kSum}, {"sum", InputComboMode::kSum}, {"avg ", InputComboMode::kSum}};
    for (const auto& [text, mode] : cases) {
        CObject* obj = nullptr;
        ASSERT_EQ(
            daxtest::makeObject(scratch(), "audio:modNodeStatic", "combo", {{"input-combo-mode", text}}, &obj), "");
        EXPECT_EQ(dynamic_cast<CAudioProcessDefBase*>(obj)->inputComboMode, mode) << "'" << text << "'";
    }
}

// Zero is the lowest shift accepted. A negative one makes creation of the object fail, with the
// refused text quoted in the error.
TEST(ProcessDef, NegativeStackIndexShiftIsRefused)
{
    CObject* obj = nullptr;
    const std::string error =
        daxtest::makeObject(scratch(), "audio:process-def", "shifted", {{"stack-index-shift", "-1"}}, &obj);
    EXPECT_NE(error.find("Invalid stack index shift value '-1' specified."), std::string::npos) << error;
    for (const char* shift : {"0", "3"}) {
        ASSERT_EQ(
            daxtest::makeObject(scratch(), "audio:process-def", "shifted", {{"stack-index-shift", shift}}, &obj), "");
        EXPECT_EQ(dynamic_cast<CAudioProcessDefBase*>(obj)->stackIndexShift, atoi(shift));
    }
    // Without attributes the definition shows its defaults.
    ASSERT_EQ(daxtest::makeObject(scratch(), "audio:process-def", "plain", {}, &obj), "");
    auto* def = dynamic_cast<CAudioProcessDef*>(obj);
    EXPECT_EQ(def->stackIndexShift, 0);
    EXPECT_FALSE(def->isAutoLinks);
    EXPECT_EQ(def->bypassStateId, 0);
    EXPECT_EQ(def->inputComboMode, InputComboMode::kSum);
}

// Suffixes start with a dot, so they can be appended directly to a process name. A parameter
// inside a group carries the group's name in front of its own, while the filter's suffix is the
// group's name alone, since its parameter names are resolved within that group.
TEST(ProcessDef, ParameterChildrenAreCollectedWithTheirNames)
{
    auto* def = fixtureDef("params");
    ASSERT_NE(def, nullptr) << fixtureError();
    EXPECT_EQ(suffixes(def->params), ".io-params.in-routing .io-params.inverted .direct .local");
    EXPECT_EQ(suffixes(def->paramFilters), ".io-params");
    ASSERT_EQ(def->allocations.count(), 3);
    EXPECT_EQ(daxtest::str(def->allocations.find(0)->value->paramName), "second") << "the later of one index";
    EXPECT_EQ(daxtest::str(def->allocations.find(1)->value->paramName), "local");

    auto* shared = fixtureDef("sharedDefs");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(suffixes(shared->sharedStorages), ".grp.shared-x .shared-y");
    EXPECT_EQ(shared->allocations.count(), 0) << "allocations inside a group are not collected";
}

// A plain path is appended to the process name after a dot, a leading slash makes it absolute, and
// each caret first drops the last part of the name: ^^x against a.b.c goes to a.b, then a, and
// gives a.x. Carets beyond the last part change nothing more, so ^^^^x against a.b gives .x. No
// dot is added when nothing follows the carets or when the rest brings its own, as in ^.y.
TEST(ProcessDef, ParamPathsResolveAgainstTheProcessName)
{
    struct Case {
        std::u32string path;
        const char* process;
        const char* expected;
    };
    const Case cases[] = {
        {U"routing", "plugin.modMain.modInRouter", "plugin.modMain.modInRouter.routing"},
        {U"^io-params.in-routing", "plugin.modMain.modInRouter", "plugin.modMain.io-params.in-routing"},
        {U"/plugin.modMain.meter-rmstime", "plugin.modMain.modInRouter", "plugin.modMain.meter-rmstime"},
        {U"^^x", "a.b.c", "a.x"},
        {U"^^^^x", "a.b", ".x"},
        {U"^", "a.b.c", "a.b"},
        {U"^.y", "a.b.c", "a.b.y"},
    };
    for (const Case& c : cases) {
        // Narrowing character by character works because the paths are plain ASCII.
        const CString narrow(std::string(c.path.begin(), c.path.end()).c_str());
        EXPECT_EQ(daxtest::str(resolveParamPath(nullptr, narrow, c.process)), c.expected) << c.expected;
        // The same path held in 32-bit characters.
        EXPECT_EQ(daxtest::str(resolveParamPath(nullptr, test::wideOf(c.path), c.process)), c.expected) << c.expected;
    }
}

TEST(ProcessDef, GlobalParametersAreCreatedUnderTheProcessName)
{
    GraphHarness h("params");
    ASSERT_EQ(h.error, "");
    CAudioParamCollector& c = *h.collector;
    // In the group: the group's name stands between process and parameter.
    CAudioParam* routing = c.directory.find(CString("plugin.modMain.io-params.in-routing"))
        ? &c.directory.find(CString("plugin.modMain.io-params.in-routing"))->value
        : nullptr;
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(routing->info, nullptr);
    EXPECT_EQ(routing->storage.getElementCount(0), 2);
    EXPECT_NE(c.directory.find(CString("plugin.modMain.direct")), nullptr);
    // The name without its group must not exist beside the full one.
    EXPECT_EQ(c.directory.find(CString("plugin.modMain.in-routing")), nullptr);
    EXPECT_EQ(c.directory.find(CString("plugin.modMain.local")), nullptr) << "not global: read from the definition";
    // The group's filter runs on names resolved within the group: 1 / 4.
    CAudioParam* inverted = h.param("io-params.inverted");
    ASSERT_EQ(h.main->paramFilters.count, 1);
    // The value is there with no further call after the harness is set up, so creating the filter
    // also ran it.
    EXPECT_EQ(inverted->storage.getGroup(0)[0], 0.25);
}

// The collector is built by hand here because the remap has to be in place before the parameters
// are created.
TEST(ProcessDef, RemappedGlobalParameterIsNotCreatedUnderItsOwnName)
{
    fixtures();
    auto* env = new CAudioEnv();
    auto* collector = new CAudioParamCollector();
    collector->env = env;
    collector->addParamRemap("p.direct", "p.elsewhere");
    createProcessParams(fixtureDef("params"), "p", collector);
    EXPECT_EQ(collector->directory.find(CString("p.direct")), nullptr);
    // Leaving out the remapped name does not stop the definition's other global parameters from
    // being created.
    EXPECT_NE(collector->directory.find(CString("p.io-params.in-routing")), nullptr);
    // The collector holds a pointer to the environment, so it goes first.
    delete collector;
    delete env;
}
