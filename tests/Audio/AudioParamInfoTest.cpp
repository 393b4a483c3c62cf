/*
 * Exercises how parameter descriptions are parsed, checked and stored: value ranges, state and
 * switch names, defaults, the binary record, and the definition objects for parameters,
 * allocations and remaps. Some tests call the parsers of CAudioParamInfo directly, while others
 * set attributes through defineParam or makeObject and read the outcome as text, where an empty
 * string means success. The record tests feed saved or hand-built bytes to createAndLoad and load,
 * which differ on failure: the first leaves its slot null, the second keeps the old contents.
 * Names and their short forms, as well as switch values and names, are lists matched by index.
 */
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamRemapDef.h"
#include "Core/Streams/MemoryReader.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using daxtest::Attrs;
using daxtest::defineParam;

namespace {

// Error texts carry more than the expected sentence, such as the path of the object concerned, so
// a test looks for a part.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Turns the returned error into text, so success can be compared with an empty string.
std::string minMax(CAudioParamInfo& info, const char* lo, const char* hi)
{
    return daxtest::takeText(info.parseMinMaxValues(lo, hi));
}

} // namespace

TEST(ParamInfo, MinMaxValues)
{
    daxtest::TestInfo ti({"freq", "gain"}, {0, 0}, {1, 1});
    ASSERT_EQ(minMax(ti.info, "20 -66", "20000 18"), "");
    EXPECT_DOUBLE_EQ(ti.info.minValues[0], 20);
    // The converter of each element reads the text, so -66 is taken as dB. The divisor is 20 /
    // ln(10), which makes the stored gain about 0.0005.
    EXPECT_NEAR(ti.info.minValues[1], std::exp(-66 / 8.685889638065037), 1e-15);
    EXPECT_DOUBLE_EQ(ti.info.maxValues[0], 20000);

    daxtest::TestInfo one({"real"}, {0}, {1});
    // Only equal bounds are refused; the reversed range 5 to 1 on the next check is accepted.
    EXPECT_TRUE(contains(minMax(one.info, "0", "0"), "Zero default min-max values difference detected in element 0."));
    EXPECT_EQ(minMax(one.info, "5", "1"), "");
    EXPECT_TRUE(contains(minMax(ti.info, "0", "1 2"), "Not enough minimum values defined 1 (should be 2)."));
    EXPECT_TRUE(contains(minMax(ti.info, "0 1", ""), "Not enough maximum values defined 0 (should be 2)."));
    // Surplus values are ignored: the third pair, 2 and 9, has no element to go to.
    EXPECT_EQ(minMax(ti.info, "20 -6 2", "200 6 9"), "");

    // The last argument selects string data. Empty limits are then accepted, and a fixed range
    // replaces the 0 to 1 given here.
    daxtest::TestInfo str({"text"}, {0}, {1}, 1);
    ASSERT_EQ(minMax(str.info, "", ""), "");
    EXPECT_EQ(str.info.minValues[0], 0);
    EXPECT_EQ(str.info.maxValues[0], 8388608);
}

TEST(ParamInfo, SwitchEntries)
{
    daxtest::TestInfo ti({"freq"}, {20}, {20000});
    ti.info.switchValues.append(1000);
    strListAdd(ti.info.switchNames, "Max");
    CString name;
    double v = 0;
    // 996 is 0.4 percent away from 1000 and still matches, while 994 at 0.6 percent doesn't.
    EXPECT_TRUE(ti.info.getSwitchName(996, name));
    EXPECT_EQ(daxtest::str(name), "Max");
    EXPECT_FALSE(ti.info.getSwitchName(994, name));
    EXPECT_TRUE(ti.info.getSwitchValue("Max", v));
    EXPECT_EQ(v, 1000);
    // The search for a name distinguishes upper and lower case.
    EXPECT_FALSE(ti.info.getSwitchValue("max", v));
    // Changing the value in place keeps the name at the same index. Near -100 the match is much
    // tighter: a distance of 0.004 passes and 0.01 fails, so the margin isn't the same proportion
    // as above.
    ti.info.switchValues[0] = -100;
    EXPECT_TRUE(ti.info.getSwitchName(-100.004, name));
    EXPECT_FALSE(ti.info.getSwitchName(-100.01, name));
}

TEST(ParamInfo, RecordRoundTripAndFailures)
{
    CAudioParamDef* def = nullptr;
    // In def-values a semicolon starts a new group and a comma a new element: group 0 holds two
    // points of two values each, group 1 holds one point. In state-names a bar separates the long
    // name from the short one.
    ASSERT_EQ(defineParam("rt-env", {{"element-size", "2"},
                                      {"converter", "shared::audio.paramcvt.freq"},
                                      {"converter2", "shared::audio.paramcvt.gain"},
                                      {"min-values", "20 -36"},
                                      {"max-values", "20000 24"},
                                      {"def-values", "20 6,20000 6;100 0"},
                                      {"state-names", "A|a;B"},
                                      {"switch-values", "1000"},
                                      {"switch-names", "Top"},
                                      {"is-storable", "true"},
                                      {"visual-name", "Envelope"}},
                          &def),
              "");
    CWriteSeqBuffer w;
    ASSERT_EQ(def->info.save(w), nullptr);
    // Kept as the reference for the second save, and as the material for the damaged copies
    // further down.
    const std::vector<uint8_t> record = daxtest::bytesOf(w);

    // createAndLoad makes the object itself, so the slot starts out null.
    CAudioParamInfo* slot = nullptr;
    CMemoryReader r(record.data(), int32_t(record.size()));
    ASSERT_EQ(CAudioParamInfo::createAndLoad(slot, r), nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->isSameAs(def->info));
    // The definition set is-storable alone, yet the parameter is global too, and the record keeps
    // that.
    EXPECT_TRUE(slot->isStorable && slot->isGlobal && !slot->isPersistent);
    EXPECT_EQ(daxtest::str(slot->visualName), "Envelope");
    // The record names its converters, and loading looks them up again, so both infos point to the
    // same object.
    EXPECT_EQ(slot->converters[1], def->info.converters[1]);
    EXPECT_EQ(slot->minValues[1], def->info.minValues[1]);
    EXPECT_EQ(daxtest::str(slot->stateShortNames[0]), "a");
    EXPECT_EQ(daxtest::str(slot->switchNames[0]), "Top");
    EXPECT_EQ(slot->defaults.groupCount, 2);
    // This counts single values of the first group: two elements of size 2.
    EXPECT_EQ(slot->defaults.defaultCount(), 4);
    CWriteSeqBuffer again;
    ASSERT_EQ(slot->save(again), nullptr);
    // Saving the loaded copy must give the same bytes, which also covers fields that aren't
    // compared one by one above.
    EXPECT_EQ(daxtest::bytesOf(again), record);

    // Version 2: the slot is left empty.
    std::vector<uint8_t> bad = record;
    // The version is the first number in the record, with its low byte first, so this turns 1 into
    // 2.
    bad[0] = 2;
    CMemoryReader r2(bad.data(), int32_t(bad.size()));
    EXPECT_TRUE(contains(daxtest::takeText(CAudioParamInfo::createAndLoad(slot, r2)),
                         "Unsupported data set version 2."));
    // The slot held a loaded info before the call, so a caller can't go on using the old pointer
    // after a failure.
    EXPECT_EQ(slot, nullptr);

    // A bad record leaves a loaded info as it was.
    CAudioParamInfo keep;
    CMemoryReader r3(record.data(), int32_t(record.size()));
    ASSERT_EQ(keep.load(r3), nullptr);
    // Cutting three bytes off the end lets nearly the whole record read properly before the
    // failure, so fields copied over too early would show up below.
    CMemoryReader r4(record.data(), int32_t(record.size()) - 3);
    EXPECT_NE(daxtest::takeText(keep.load(r4)), "");
    EXPECT_TRUE(keep.isSameAs(def->info));
    EXPECT_EQ(keep.defaults.groupCount, 2);
}

TEST(ParamInfo, RecordChecks)
{
    using daxtest::Bytes;
    // Builds the start of a record in the order in which the loader reads it. A case then adds the
    // converter name, the two limits, the state count and the switch count, as far as it needs to
    // reach its check.
    auto head = [](int32_t esize, int32_t dtype) {
        Bytes b;
        b.i32(1).i32(0).i32(0).i32(0).str("").str("p").str("").i32(esize).i32(dtype).i32(0).i32(0);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        // An empty text matches any error, for the case where just the failure matters.
        const char* message;
    };
    // The counts and sizes come straight from the bytes, so negative or huge ones must be refused
    // before they are used. In the last case 1000 is accepted as a count, but no bytes follow it.
    std::vector<Case> cases{
        {"element size 0", head(0, 0), "element size 0"},
        {"data type 3", head(1, 3), "data type 3"},
        {"string of size 2", head(2, 1), "element size 2"},
        {"huge element size", head(0x7fffffff, 0), "element size"},
        {"missing converter", head(1, 0).str("shared::audio.paramcvt.nothing").f64(0).f64(1),
         "Audio parameter converter 'shared::audio.paramcvt.nothing' not found."},
        {"state count", head(1, 0).str("shared::audio.paramcvt.real").f64(0).f64(1).i32(0x40000000), "state count"},
        {"switch count", head(1, 0).str("shared::audio.paramcvt.real").f64(0).f64(1).i32(0).i32(-1), "switch count"},
        {"states past the end", head(1, 0).str("shared::audio.paramcvt.real").f64(0).f64(1).i32(1000), ""},
    };
    // Called for its effect: the converters have to exist, or the cases that test the counts would
    // already stop at the converter name.
    daxtest::converterFolder();
    for (Case& c : cases) {
        CAudioParamInfo* slot = nullptr;
        CMemoryReader r(c.bytes.b.data(), int32_t(c.bytes.b.size()));
        const std::string text = daxtest::takeText(CAudioParamInfo::createAndLoad(slot, r));
        // Needed besides the next check, which an empty expected message would always pass.
        EXPECT_NE(text, "") << c.what;
        EXPECT_TRUE(contains(text, c.message)) << c.what << ": " << text;
        EXPECT_EQ(slot, nullptr);
    }
}

TEST(ParamDef, AttributesAndFlags)
{
    CAudioParamDef* d = nullptr;
    ASSERT_EQ(defineParam("latency", {{"element-size", "1"}, {"data-type", ""}, {"min-values", "0"},
                                      {"max-values", "14"}, {"def-values", "6"},
                                      {"converter", "shared::audio.paramcvt.real"}},
                          &d),
              "");
    EXPECT_EQ(d->info.dataType, 0);
    // An empty data-type is read as the numeric type, so "6" is stored as a number.
    EXPECT_EQ(d->info.defaults.getGroup(0)[0], 6);
    // The info takes the full path name of the definition, not the short name passed in.
    EXPECT_EQ(daxtest::str(d->info.name), daxtest::str(d->getFullName()));
    EXPECT_FALSE(d->info.isGlobal || d->info.isStorable || d->info.isPersistent);

    ASSERT_EQ(defineParam("bypass-enable", {{"element-size", "1"}, {"is-persistent", "true"}, {"is-storable", "true"},
                                            {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"},
                                            {"converter", "shared::audio.paramcvt.enum-enable"}},
                          &d),
              "");
    // Persistent wins when both flags are set: storable is cleared, and the parameter still
    // becomes global.
    EXPECT_TRUE(d->info.isPersistent && !d->info.isStorable && d->info.isGlobal);

    ASSERT_EQ(defineParam("instance-name", {{"element-size", "1"}, {"data-type", "string"}, {"def-values", ""},
                                            {"converter", "shared::audio.paramcvt.text"}},
                          &d),
              "");
    EXPECT_EQ(d->info.dataType, 1);
    // Empty text is a valid default for string data and counts as one element, not as a missing
    // default.
    EXPECT_EQ(d->info.defaults.getElementCount(0), 1);

    ASSERT_EQ(defineParam("index", {{"element-size", "1"},
                                    {"state-names", "Off;;Peaking;Lo-shelf|Lo-shlf;Bandpass12"},
                                    {"min-values", "0"}, {"max-values", "5"}, {"def-values", "0"},
                                    {"switch-values", "-100"},
                                    {"converter", "shared::audio.paramcvt.enum"}},
                          &d),
              "");
    // The empty entry between the two semicolons is dropped, so five pieces give four names.
    ASSERT_EQ(d->info.stateNames.count(), 4);
    EXPECT_EQ(daxtest::str(d->info.stateShortNames[2]), "Lo-shlf");
    // Without a bar the short name is the long one cut to seven characters.
    EXPECT_EQ(daxtest::str(d->info.stateShortNames[3]), "Bandpas");
    ASSERT_EQ(d->info.switchValues.count, 1);
    // The value came without a name and gets an empty one, so that both lists stay equally long.
    EXPECT_EQ(daxtest::str(d->info.switchNames[0]), "");

    ASSERT_EQ(defineParam("sw-bad", {{"element-size", "1"}, {"min-values", "0"}, {"max-values", "5"},
                                     {"def-values", "0"}, {"switch-values", "-100,x"}, {"switch-names", "a,b"},
                                     {"converter", "shared::audio.paramcvt.real"}},
                          &d),
              "");
    // One unreadable value, the x, discards the whole set, the valid -100 and both names included.
    // The definition itself still succeeds.
    EXPECT_EQ(d->info.switchValues.count, 0);
    EXPECT_EQ(d->info.switchNames.count(), 0);

    ASSERT_EQ(defineParam("typed", {{"element-size", "1"}, {"data-type", "String"}, {"min-values", "0"},
                                    {"max-values", "1"}, {"def-values", "0"},
                                    {"converter", "shared::audio.paramcvt.real"}},
                          &d),
              "");
    // The type name is matched exactly: "String" with a capital is not recognised and falls back
    // to the numeric type 0.
    EXPECT_EQ(d->info.dataType, 0);
}

TEST(ParamDef, Messages)
{
    struct Case {
        const char* name;
        Attrs attrs;
        const char* message;
    };
    // Each case is valid up to the check it aims at, so the order of the checks matters here. With
    // element size 2 a second converter is required, and as none was given the message quotes an
    // empty name.
    const std::vector<Case> cases{
        {"es0", {{"element-size", "0"}}, "Invalid element size 0 specified."},
        {"es-missing", {}, "Invalid element size  specified."},
        {"es-str", {{"element-size", "2"}, {"data-type", "string"}}, "Invalid element size 2 for non-float data specified."},
        {"cvt-missing", {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"}},
         "Audio parameter converter '' not found."},
        {"min-short", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", ""}},
         "Not enough minimum values defined 0 (should be 1)."},
        {"no-defs", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"},
                     {"max-values", "1"}, {"def-values", "abc"}},
         "Default values parsing error."},
        {"stored-names", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"},
                          {"max-values", "1"}, {"state-names", "@no-such-item-h12"}},
         "No state names data available in '@no-such-item-h12'."},
    };
    for (const Case& c : cases) {
        const std::string text = defineParam(c.name, c.attrs);
        EXPECT_TRUE(contains(text, c.message)) << c.name << ": " << text;
        // The text must also name the failing definition by its path, so a bad entry can be found
        // among many.
        EXPECT_TRUE(contains(text, std::string("defs.") + c.name)) << c.name << ": " << text;
    }
}

TEST(ParamAllocDef, Attributes)
{
    // The definitions go into the folder "defs", which is next to the converter folder under the
    // same parent.
    CObject* folder = daxtest::converterFolder()->parent->findChildByName("defs");
    CObject* o = nullptr;
    ASSERT_EQ(daxtest::makeObject(folder, "audio:param-alloc", "a1",
                                  {{"param-name", "pairs"}, {"use-all-elements", "true"}}, &o),
              "");
    auto* a = dynamic_cast<CAudioParamAllocDef*>(o);
    // The index attribute was left out, which means element 0.
    EXPECT_EQ(a->index, 0);
    EXPECT_TRUE(a->useAllElements);
    EXPECT_FALSE(a->useAllGroups);
    // A negative index is refused, and the message quotes both the parameter and the index as
    // written.
    EXPECT_TRUE(contains(daxtest::makeObject(folder, "audio:param-alloc", "a2", {{"param-name", "gain"}, {"index", "-1"}}),
                         "Invalid parameter's 'gain' index '-1' specified."));
    EXPECT_TRUE(contains(daxtest::makeObject(folder, "audio:param-alloc", "a3", {}),
                         "Invalid parameter name specified."));
}

TEST(ParamRemapDef, Pairs)
{
    CObject* folder = daxtest::converterFolder()->parent->findChildByName("defs");
    // Builds the object step by step, because the attributes and the content child have to be in
    // place before init and initChilds run. The result is the error text, and out is set once init
    // has succeeded.
    auto remapWith = [&](const char* name, Attrs attrs, const char* content, CAudioParamRemapDef** out) {
        CObject* o = nullptr;
        if (ErrorChain* e = folder->addChild(o, "audio:param-remap", name, false))
            return daxtest::takeText(e);
        for (auto& a : attrs)
            o->setAttribute(a.first, a.second, true);
        // A null content makes no child at all, which leaves the attributes as the only source of
        // pairs.
        if (content) {
            CObject* c = nullptr;
            daxtest::makeObject(o, "content", "content", {{"value", content}}, &c);
        }
        if (ErrorChain* e = o->init())
            return daxtest::takeText(e);
        *out = dynamic_cast<CAudioParamRemapDef*>(o);
        return daxtest::takeText(o->initChilds());
    };
    CAudioParamRemapDef* r = nullptr;
    ASSERT_EQ(remapWith("r1", {{"orig", "mode"}, {"new", "^oversampling"}}, "lp.freq = freqs; lp.bw = bw;", &r), "");
    // The pair from the attributes comes first, followed by those from the content in order. The ^
    // is kept as part of the name.
    ASSERT_EQ(r->remaps.count(), 3);
    EXPECT_EQ(daxtest::str(r->remaps[0].newName), "^oversampling");
    EXPECT_EQ(daxtest::str(r->remaps[1].origName), "lp.freq");
    EXPECT_EQ(daxtest::str(r->remaps[2].newName), "bw");
    // Without a semicolon, blanks separate the pairs.
    ASSERT_EQ(remapWith("r2", {}, "a=b c=d", &r), "");
    EXPECT_EQ(r->remaps.count(), 2);
    // A doubled equals sign counts as one, since the empty part between the two is dropped.
    ASSERT_EQ(remapWith("r3", {}, "a==b", &r), "");
    EXPECT_EQ(daxtest::str(r->remaps[0].newName), "b");
    // Blanks around the equals sign worked in r1, where semicolons split the list. Here the blanks
    // do the splitting, and no piece holds both names.
    EXPECT_TRUE(contains(remapWith("r4", {}, "a = b", &r), "Invalid remapping string 'a = b' defined."));
    EXPECT_TRUE(contains(remapWith("r5", {}, "a=b=c", &r), "Invalid remapping string 'a=b=c' defined."));
    // The attributes give a pair only if both names are filled in; an empty new name leaves
    // nothing to remap.
    EXPECT_TRUE(contains(remapWith("r6", {{"orig", "x"}, {"new", ""}}, nullptr, &r), "No remappings defined."));
}

TEST(ParamInfo, StateEntriesWithOnePartLoseTheirSeparator)
{
    // An empty part beside the bar is ignored, so the other part serves as the name and, cut to
    // seven characters, as the short name: "Lo-shelf" becomes "Lo-shel". Surrounding blanks are
    // trimmed.
    struct Case {
        const char* text;
        const char* name;
        const char* shortName;
    } cases[] = {
        {"Lo-shelf|", "Lo-shelf", "Lo-shel"},
        {"|Lo", "Lo", "Lo"},
        {" Peak |", "Peak", "Peak"},
        {"Band|Bnd", "Band", "Bnd"},
        {"Plain", "Plain", "Plain"},
    };
    for (const Case& c : cases) {
        CAudioParamInfo info;
        ASSERT_EQ(daxtest::takeText(info.parseStateNames(nullptr, c.text)), "") << c.text;
        ASSERT_EQ(info.stateNames.count(), 1) << c.text;
        EXPECT_EQ(daxtest::str(info.stateNames[0]), c.name) << c.text;
        EXPECT_EQ(daxtest::str(info.stateShortNames[0]), c.shortName) << c.text;
    }
}

#include "Audio/AudioPresetBank.h"

TEST(ParamInfo, StateNamesFromABankList)
{
    CAudioPresetBank first, second;
    // The part up to the colon is left out of the state name, and a semicolon then separates name
    // and short name. The entries cover blanks, a missing colon, an empty name and an empty short
    // name.
    const char* names[] = {"reg:Warm;Wrm", "reg: Bright ", "NoColon", "reg:;", "reg:Solo;"};
    for (const char* n : names)
        presetArrayAddNew(first.presets)->name = n;
    // The state names come from the first bank only, so "Other" must not appear among them.
    presetArrayAddNew(second.presets)->name = "reg:Other";
    CWriteSeqBuffer w;
    const uint32_t banks = 2;
    // A bank list starts with a four-byte count, followed by the saved banks one after another.
    w.write(&banks, 4);
    ASSERT_EQ(first.save(w), nullptr);
    ASSERT_EQ(second.save(w), nullptr);
    ByteBuffer bytes;
    w.moveToBuffer(bytes);

    CAudioParamInfo info;
    ASSERT_EQ(daxtest::takeText(info.parseStoredStateNames(bytes, "@list")), "");
    // The entry without a name keeps its place as an empty string. Dropping it would shift "Solo"
    // from state 4 to state 3.
    ASSERT_EQ(info.stateNames.count(), 5);
    EXPECT_EQ(daxtest::str(info.stateNames[0]), "Warm");
    EXPECT_EQ(daxtest::str(info.stateShortNames[0]), "Wrm");
    EXPECT_EQ(daxtest::str(info.stateNames[1]), "Bright");
    EXPECT_EQ(daxtest::str(info.stateNames[2]), "NoColon");
    EXPECT_EQ(daxtest::str(info.stateNames[3]), "");
    EXPECT_EQ(daxtest::str(info.stateNames[4]), "Solo");
    EXPECT_EQ(info.stateShortNames.count(), 5);

    ByteBuffer none;
    const uint32_t zero = 0;
    // A list of zero banks is valid and clears the five names left from the call before.
    byteBufAssign(none, &zero, 4);
    ASSERT_EQ(daxtest::takeText(info.parseStoredStateNames(none, "@list")), "");
    EXPECT_EQ(info.stateNames.count(), 0);
    ByteBuffer empty;
    // A buffer without any bytes, unlike a count of zero, means that there is no data, and the
    // error quotes the list's name.
    EXPECT_NE(daxtest::takeText(info.parseStoredStateNames(empty, "@list")).find("No state names data available in '@list'."),
              std::string::npos);
    // A bank list cut short is an error, not a crash.
    ByteBuffer cut;
    // The count still promises two banks, but only half of the bytes are there, so reading has to
    // stop at the end of the buffer.
    byteBufAssign(cut, bytes.data, bytes.size / 2);
    EXPECT_NE(daxtest::takeText(info.parseStoredStateNames(cut, "@list")), "");
}
