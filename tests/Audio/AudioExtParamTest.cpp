// Host parameters: names, clamping, gap filling, texts and the rules by
// which changes made elsewhere reach the host.
#include "Audio/AudioExtParam.h"
#include "Audio/AudioExtParamHostBridge.h"
#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace dax;
using namespace h15test;

namespace {

struct Notification {
    int32_t hostIndex;
    double value;
};

// Keeps the calls in arrival order, so a test can check both how many notifications were sent and
// what they carried.
class RecordingBridge : public CAudioExtParamHostBridge {
public:
    void notifyExtParamChange(int32_t hostIndex, double normValue) override
    {
        seen.push_back({hostIndex, normValue});
    }
    std::vector<Notification> seen;
};

struct HostParams : ::testing::Test {
    Instance in;
    CObject* list = nullptr;

    void SetUp() override { ASSERT_EQ(makeObject(in.plugin, "audio:ext-param-list", "ext-param-list", {}, &list), ""); }

    // Returns the error text of the creation, empty on success. The object itself needs a name, so
    // an empty extName makes an object called "unnamed" whose ext-name attribute stays empty.
    // Unless told otherwise, the entry exposes element 0 of group 0.
    std::string make(const char* extName, const char* param, CAudioExtParam** out, const char* group = "0",
                     const char* element = "0")
    {
        CObject* obj = nullptr;
        // The two '^' climb from the entry past the list to the plugin, where the collector is
        // found by name.
        std::string err = makeObject(list, "audio:ext-param", extName[0] ? extName : "unnamed",
                                     {{"ext-name", extName},
                                      {"param-name", param},
                                      {"param-collector", "^^param-collector"},
                                      {"group", group},
                                      {"element-index", element}},
                                     &obj);
        if (out)
            *out = dynamic_cast<CAudioExtParam*>(obj);
        return err;
    }
    // Copies the group's values out while the lock is held, so the result stays valid after the
    // lock ends. A group without storage gives an empty vector.
    std::vector<double> group(const char* rel, int32_t g)
    {
        CAudioParam* p = in.param(rel);
        CAudioParamLock lock(p, nullptr);
        const double* v = p->storage.getGroup(g);
        return v ? std::vector<double>(v, v + p->storage.getElementCount(g)) : std::vector<double>();
    }
};

} // namespace

// Seven characters is the limit: "Oversmp" passes, while "Oversamp" with eight is refused. The
// empty name is refused with the same message, although it is not long.
TEST_F(HostParams, NamesOfOneToSevenCharactersAreAccepted)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"Oversmp", true}, {"Bypass", true}, {"B", true}, {"Oversamp", false}, {"", false}};
    for (const Case& c : cases) {
        const std::string err = make(c.name, "plugin.modMain.bypass-enable", nullptr);
        if (c.ok) {
            EXPECT_EQ(err, "") << c.name;
        } else {
            EXPECT_NE(err.find(std::string("Externalized parameter name '") + c.name + "' is too long"),
                      std::string::npos)
                << err;
        }
    }
    auto* l = dynamic_cast<CAudioExtParamList*>(list);
    ASSERT_NE(l, nullptr);
    // Every created entry is listed in definition order, failed ones too (they
    // are children of the list), so the host numbering follows the tree.
    ASSERT_GE(l->params.count, 3);
    EXPECT_EQ(daxtest::str(l->params[0]->extName), "Oversmp");
    EXPECT_EQ(daxtest::str(l->params[1]->extName), "Bypass");
}

TEST_F(HostParams, HostValuesAreClampedAndWrittenInPlainForm)
{
    CAudioExtParam* os = nullptr;
    ASSERT_EQ(make("Oversmp", "plugin.modMain.oversampling", &os), "");
    struct Case {
        double in, stored;
    } cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {1.0, 1.0}};
    // The expected plain value comes from the parameter's own converter, so the check does not
    // depend on the shape of its curve.
    const CAudioParamConverter* conv = in.param("oversampling")->info->converters[0];
    for (const Case& c : cases) {
        os->setNormValue(c.in);
        EXPECT_EQ(os->lastNormValue, c.stored) << c.in;
        EXPECT_DOUBLE_EQ(in.value("oversampling"), conv->normToPlain(*in.param("oversampling")->info, 0, c.stored))
            << c.in;
    }
    // 1.5 is clamped to 1.0, the top of the range at 12, and -0.2 to 0.0, the bottom at -60.
    os->setNormValue(1.5);
    EXPECT_EQ(in.value("oversampling"), 12.0);
    os->setNormValue(-0.2);
    EXPECT_EQ(in.value("oversampling"), -60.0);
}

// A host value that is not a number sets the element's default (and the
// host is given the default's normalised value); either end of the range
// stores the range's end itself, never a value the converter's arithmetic
// puts a few ulps past it (the gain converter's top).
TEST_F(HostParams, AHostValueThatIsNotANumberSetsTheDefaultAndTheEndsStoreTheRangesEnds)
{
    CAudioExtParam* os = nullptr;
    CAudioExtParam* level = nullptr;
    ASSERT_EQ(make("Oversmp", "plugin.modMain.oversampling", &os), "");
    ASSERT_EQ(make("Level", "plugin.modMain.level", &level), "");
    for (CAudioExtParam* ext : {os, level}) {
        const CAudioParamInfo& info = *ext->param->info;
        const char* name = ext == os ? "oversampling" : "level";
        const double def = info.defaults.getGroup(0)[0];
        // An ordinary write goes first, so that the default found afterwards must come from the
        // NaN write and not from the initial state.
        ext->setNormValue(0.25);
        ext->setNormValue(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(in.value(name), def) << name;
        EXPECT_EQ(ext->lastNormValue, info.converters[0]->plainToNorm(info, 0, def)) << name;
        ext->setNormValue(1.0);
        // The ends are compared with EXPECT_EQ because EXPECT_DOUBLE_EQ accepts a difference of up
        // to 4 ulps, which is just the kind of error this test has to catch.
        EXPECT_EQ(in.value(name), info.maxValues[0]) << name;
        ext->setNormValue(0.0);
        EXPECT_EQ(in.value(name), info.minValues[0]) << name;
    }
}

TEST_F(HostParams, WritePastTheGroupEndFillsTheGapWithDefaults)
{
    CAudioExtParam* e = nullptr;
    // Exposes element 2 of group 1, a group that has no values yet.
    ASSERT_EQ(make("Curve2", "plugin.modMain.curve", &e, "1", "2"), "");
    EXPECT_TRUE(group("curve", 1).empty());
    e->setNormValue(0.75);
    // One write creates three elements: 1 and 2 are the defaults that fill places 0 and 1, and 5
    // is the plain value of 0.75 for element 2.
    EXPECT_EQ(group("curve", 1), (std::vector<double>{1, 2, 5}));
}

TEST_F(HostParams, TextsLabelsAndDefaults)
{
    CAudioExtParam* os = nullptr;
    ASSERT_EQ(make("Oversmp", "plugin.modMain.oversampling", &os), "");
    const CAudioParamInfo& info = *in.param("oversampling")->info;
    const CAudioParamConverter* conv = info.converters[0];
    // Starting from "x" shows that a parameter without a unit clears the label and does not merely
    // leave it alone.
    CString label = "x";
    os->getUnitLabel(label);
    EXPECT_EQ(label.length(), 0);
    CAudioExtParam* level = nullptr;
    ASSERT_EQ(make("Level", "plugin.modMain.level", &level), "");
    level->getUnitLabel(label);
    EXPECT_EQ(daxtest::str(label), "dB");
    // Nothing has been written yet, so this is the normalised default, 0.0 in plain form. Text
    // that cannot be parsed falls back to the same value.
    EXPECT_DOUBLE_EQ(os->getNormValue(), conv->plainToNorm(info, 0, 0.0));
    EXPECT_DOUBLE_EQ(os->textToNorm("not a number"), conv->plainToNorm(info, 0, 0.0));
    EXPECT_DOUBLE_EQ(os->textToNorm("-60"), 0.0);
    EXPECT_DOUBLE_EQ(os->textToNorm("+100"), 1.0) << "the converter clamps";
    CString text;
    // 1.7 is clamped before it is turned into text, so it reads the same as 1.0, which is the
    // plain value 12.
    os->normToText(text, 1.7);
    CString top;
    os->normToText(top, 1.0);
    EXPECT_EQ(daxtest::str(text), daxtest::str(top));
    EXPECT_EQ(daxtest::str(top), daxtest::str(conv->valueToText(info, 0, nullptr, kParamTextShort, 12.0)));
}

TEST_F(HostParams, WithoutAnInfoTheQueriesGiveNeutralAnswers)
{
    CAudioExtParam* e = nullptr;
    // A path without a definition is no error at creation; the entry exists, but its parameter has
    // no info to convert with.
    ASSERT_EQ(make("Ghost", "plugin.modMain.no-such-definition", &e), "");
    EXPECT_EQ(e->getNormValue(), 0.5);
    EXPECT_EQ(e->textToNorm("1"), 0.5);
    CString text = "x";
    e->normToText(text, 0.3);
    EXPECT_EQ(text.length(), 0);
    CString label = "x";
    e->getUnitLabel(label);
    EXPECT_EQ(label.length(), 0);
    // Clamping needs no info, so 2.0 is still remembered as 1.0.
    e->setNormValue(2.0);
    EXPECT_EQ(e->lastNormValue, 1.0);
}

TEST_F(HostParams, ChangesMadeElsewhereReachTheHostOnce)
{
    CAudioExtParam* os = nullptr;
    ASSERT_EQ(make("Oversmp", "plugin.modMain.oversampling", &os), "");
    RecordingBridge bridge;
    // The entry exposes group 0, element 0. Its index and bridge are set by hand here, and the
    // index must come back unchanged in each notification.
    os->hostIndex = 1;
    os->hostBridge = &bridge;

    os->setNormValue(0.5);
    EXPECT_TRUE(bridge.seen.empty()) << "a host change is not reported back";

    // This write does not come from the entry, so it is reported: -60 is the bottom of the range
    // and arrives as 0.0.
    in.set("oversampling", -60);
    ASSERT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(bridge.seen[0].hostIndex, 1);
    EXPECT_DOUBLE_EQ(bridge.seen[0].value, 0.0);
    EXPECT_DOUBLE_EQ(os->lastNormValue, 0.0);

    // Another group, or elements that leave the exposed one out: not reported.
    CAudioParam* p = in.param("oversampling");
    // Applies an update that names no source, so a missing notification can only be due to the
    // group or the elements it covers. The update merely points at v, which lives until
    // applyUpdate has returned.
    auto write = [&](int32_t g, int32_t offset, std::vector<double> v) {
        CAudioParamUpdate u;
        u.group = g;
        u.elementOffset = offset;
        u.elementCount = int32_t(v.size());
        u.setFormat(p->storage);
        u.values = v.data();
        p->applyUpdate(u, nullptr, CAudioParamChangeContext());
    };
    // The first write hits element 0 but in group 1; the second is in group 0 but covers only
    // element 1.
    write(1, 0, {3});
    write(0, 1, {3});
    EXPECT_EQ(bridge.seen.size(), 1u);

    // A redefinition is always reported, whatever its source.
    CAudioParamUpdate redefine;
    redefine.group = kParamGroupRedefine;
    redefine.elementCount = 1;
    redefine.isReplacing = true;
    // Naming the entry itself as the source makes this the strictest case, since the entry's own
    // setNormValue above was not reported.
    redefine.source = os;
    redefine.setFormat(p->storage);
    const double twelve = 12;
    redefine.values = &twelve;
    p->applyUpdate(redefine, nullptr, CAudioParamChangeContext());
    ASSERT_EQ(bridge.seen.size(), 2u);
    // The new value 12 is the top of the range, so the host is told 1.0.
    EXPECT_DOUBLE_EQ(bridge.seen[1].value, 1.0);
}

TEST_F(HostParams, ListForgetsARemovedEntry)
{
    CAudioExtParam* a = nullptr;
    CAudioExtParam* b = nullptr;
    ASSERT_EQ(make("A", "plugin.modMain.gain", &a), "");
    ASSERT_EQ(make("B", "plugin.modMain.mix", &b), "");
    auto* l = dynamic_cast<CAudioExtParamList*>(list);
    ASSERT_EQ(l->params.count, 2);
    // Destroying an entry takes it out of the list and closes the gap, so b moves from index 1 to
    // index 0 and no pointer to a remains.
    a->destroy();
    ASSERT_EQ(l->params.count, 1);
    EXPECT_EQ(l->params[0], b);
}
