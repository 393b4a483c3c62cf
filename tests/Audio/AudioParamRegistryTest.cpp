// The parameter registries: claiming, banks at set-up, the value engine,
// programs, banks, preset commands, the host's state and A/B comparison.
#include "RegistryTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Streams/File.h"
#include "Core/System/Log.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace dax;
using namespace h15test;

namespace {

// Error text is the empty string when the call returned no error, so tests compare against "" to
// check for success.
std::string errText(ErrorChain* e)
{
    return daxtest::takeText(e);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Saves one preset of the registry and returns its bytes. Index -1 with factory false takes the
// state in use now, as the round-trip tests rely on. Without an error pointer a failure is
// reported as a test failure here; with one, the text goes to the caller, who decides what was
// expected. The bytes come back in both cases, so they mean something only when the text is empty.
std::vector<uint8_t> acquire(CAudioParamRegistry* r, bool factory, int32_t index, std::string* error = nullptr)
{
    CWriteSeqBuffer w;
    std::string err = errText(r->acquirePreset(factory, index, -1, w));
    if (error)
        *error = err;
    else
        EXPECT_EQ(err, "");
    return bytesOf(w);
}

// The process's application-data stores read and write under a folder of
// this test program, never the user's preferences: set before any test runs,
// since the stores resolve their folders once.
class PreferencesFolder : public ::testing::Environment {
public:
    // The last argument, 1, replaces a value already set in the environment. Without it a
    // developer's own XDG_CONFIG_HOME would win and the tests would write to the real preferences.
    void SetUp() override { setenv("XDG_CONFIG_HOME", (folder.path() + "/cfg").c_str(), 1); }
    daxtest::TempFolder folder;
};
// The variable is never read; its initialiser registers the environment while statics are built,
// before the test runner starts. GoogleTest takes ownership of the object, so nothing here deletes
// it, and the folder member lives as long as the environment does.
[[maybe_unused]] ::testing::Environment* const preferencesFolder =
    ::testing::AddGlobalTestEnvironment(new PreferencesFolder);

// Stores bytes as the user's default preset ("default-preset" item).
void storeDefaultPreset(const std::vector<uint8_t>& bytes)
{
    // An empty vector is accepted and stores a block of length zero, which is how the
    // default-preset test clears the item when it is done.
    ByteBuffer block;
    byteBufAssign(block, bytes.data(), uint32_t(bytes.size()));
    appDataLocal().saveItem("default-preset", block, nullptr, kPresetRecordId);
}

std::string activate(CAudioParamRegistry* r, const std::vector<uint8_t>& bytes, bool includePersistent,
                     int32_t group = -1)
{
    // The reader works directly on the caller's bytes, which must stay alive until activatePreset
    // returns. Group -1 names no particular element; the group tests pass a zero-based index
    // instead.
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return errText(r->activatePreset(reader, includePersistent, group));
}

// Writes a factory bank of two presets to folder/name: "r463:Plain" (the
// definitions' values) and "r463:Warm" (gain -7, mix 20).
std::string writeTwoPresetBank(const daxtest::TempFolder& folder, const char* name)
{
    Instance source;
    CAudioPresetBank bank;
    bank.name = "Bank";
    {
        // Both presets are taken from the live values of one source instance, so order matters:
        // Plain has to be stored before gain and mix are changed, or it would hold Warm's values.
        // The registry's mutex is held over the whole sequence, as at the other direct calls of
        // storeCurrentValues.
        std::lock_guard<std::recursive_mutex> guard(source.master->mutex);
        CAudioPreset* plain = presetArrayAddNew(bank.presets);
        source.master->storeCurrentValues(*plain, -1);
        plain->name = "r463:Plain";
        source.set("gain", -7);
        source.set("mix", 20);
        CAudioPreset* warm = presetArrayAddNew(bank.presets);
        source.master->storeCurrentValues(*warm, -1);
        warm->name = "r463:Warm";
    }
    const std::string path = folder.path() + "/" + name;
    // The bank is written in two stages: first serialised into a sequence buffer, then moved into
    // one block that is compressed into the file under the bank record id.
    // StartUpAppliesProgramZeroAndKeepsTheDefinitionInstanceName builds its file by the same
    // steps.
    CWriteSeqBuffer body;
    EXPECT_EQ(bank.save(body), nullptr);
    ByteBuffer block;
    body.moveToBuffer(block);
    CFileWriter file;
    EXPECT_EQ(file.open(path.c_str()), nullptr);
    EXPECT_EQ(file.writeCompressedData(block, kBankRecordId), nullptr);
    // Closing is checked as well, so that a file that could not be finished fails here and not
    // later as a puzzling load error.
    EXPECT_EQ(file.close(), nullptr);
    return path;
}

} // namespace

// Claiming works in two steps: claimParam decides by name and queues the parameter, and
// mergePendingClaims, called under paramMapMutex, brings it into the map. The key is what follows
// the registry's own hierarchy and its dot.
TEST(ParamRegistry, ClaimsWhatLiesUnderItsHierarchyByRelativeName)
{
    Instance in;
    ASSERT_EQ(in.masterError, "");
    CAudioParamRegistry* r = in.master;
    // The refused names probe the boundary of the prefix "plugin.modMain": the hierarchy itself
    // and the hierarchy with a bare dot leave no relative name, "plugin.modMainly.x" shares the
    // letters but has no dot after them, and "plugin.other.x" lies elsewhere.
    struct Case {
        const char* name;
        bool claimed;
        const char* key;
    } cases[] = {{"plugin.modMain.preset-name", true, "preset-name"},
                 {"plugin.modMain", false, ""},
                 {"plugin.modMainly.x", false, ""},
                 {"plugin.modMain.", false, ""},
                 {"plugin.other.x", false, ""}};
    for (const Case& c : cases) {
        CString name(c.name);
        // This object lives for one pass of the loop only. Once claimed, the map points at it, so
        // the entry must be set back to the real parameter before the pass ends, or the map would
        // keep a dangling pointer.
        CAudioParam dummy;
        EXPECT_EQ(r->claimParam(name, &dummy), c.claimed) << c.name;
        std::lock_guard<std::recursive_mutex> guard(r->paramMapMutex);
        r->mergePendingClaims();
        if (c.claimed) {
            auto* n = r->params.find(CString(c.key));
            ASSERT_NE(n, nullptr) << c.name;
            EXPECT_EQ(n->value, &dummy);
            // Put the real parameter back for the fixture's tear-down.
            n->value = in.param(c.key);
        }
    }
    // Overlapping registries: one parameter under two relative names.
    std::lock_guard<std::recursive_mutex> g1(in.master->paramMapMutex);
    // Each registry guards its map with its own mutex, so both are held while claims are merged
    // and the two maps are compared.
    std::lock_guard<std::recursive_mutex> g2(in.routing->paramMapMutex);
    in.master->mergePendingClaims();
    in.routing->mergePendingClaims();
    // The routing registry sits at "io-params" below the master. The master therefore knows the
    // parameter as "io-params.grouping" and routing as "grouping", while "gain" lies outside
    // routing's hierarchy and must be absent there.
    EXPECT_NE(in.master->params.find(CString("io-params.grouping")), nullptr);
    EXPECT_NE(in.routing->params.find(CString("grouping")), nullptr);
    EXPECT_EQ(in.routing->params.find(CString("gain")), nullptr);
}

// The fixture's master carries one valid pair, "plugin" to "audio". The second half gives a new
// registry a value whose first pair is good and whose second word has no '='.
TEST(ParamRegistry, RemapAttributeGivesPairsOrFailsNamingTheWholeValue)
{
    Instance in;
    ASSERT_EQ(in.masterError, "");
    ASSERT_EQ(in.master->remaps.count(), 1);
    EXPECT_EQ(daxtest::str(in.master->remaps[0].origName), "plugin");
    EXPECT_EQ(daxtest::str(in.master->remaps[0].newName), "audio");

    CObject* child = nullptr;
    ASSERT_EQ(in.plugin->addChild(child, "audio:param-registry", "bad-remap", false), nullptr);
    ASSERT_EQ(child->setAttribute("def-name-remap", "plugin=audio nothing", true), nullptr);
    // The collector path is supplied so that the remap string is what init has to complain about;
    // a registry without a collector also fails its init, as the last test of this group shows.
    ASSERT_EQ(child->setAttribute("param-collector", "^param-collector", true), nullptr);
    const std::string err = errText(child->init());
    EXPECT_TRUE(contains(err, "Invalid remapping string 'plugin=audio nothing' defined.")) << err;
    // One remap remains: "plugin=audio" was parsed and kept before "nothing" stopped the parse. A
    // failed init thus leaves the pairs read so far in place.
    EXPECT_EQ(dynamic_cast<CAudioParamRegistry*>(child)->remaps.count(), 1);
}

// A factory bank that can't be loaded is not an error for the registry: set-up succeeds with an
// empty factory bank and a session bank of one program, and the reason goes to the log.
TEST(ParamRegistry, MissingFactoryBankFallsBackToOneDefaultProgramAndLogsIt)
{
    // The capture has to exist before the instance, because the bank is loaded while the instance
    // is being constructed.
    daxtest::LogCapture log;
    Instance in("NoSuchFactoryBank.cbf");
    ASSERT_EQ(in.masterError, "");
    EXPECT_EQ(daxtest::str(in.master->factoryBank->name), "Factory ROM");
    EXPECT_EQ(in.master->factoryBank->count(), 0);
    EXPECT_EQ(daxtest::str(in.master->sessionBank->name), "Session Bank");
    ASSERT_EQ(in.master->sessionBank->count(), 1);
    EXPECT_EQ(daxtest::str(in.master->sessionBank->preset(0)->name), "r463:Default");
    // The fallback program stores no values. Applying a preset resets what it leaves out, so an
    // empty one is enough to give the definitions' defaults.
    EXPECT_EQ(in.master->sessionBank->preset(0)->values.count(), 0);
    EXPECT_EQ(in.master->getProgramCount(), 1);
    // There is one undo history for each program, so the count has to follow the session bank and
    // not the ten programs of the usual factory bank.
    EXPECT_EQ(in.master->programHistories.count, 1);
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || contains(line, "factory bank");
    EXPECT_TRUE(logged) << "the failed factory bank is named in the log";
}

TEST(ParamRegistry, EmbeddedFactoryBankGivesTenProgramsThatEachApplyCleanly)
{
    Instance in;
    ASSERT_EQ(in.masterError, "");
    ASSERT_EQ(in.master->getProgramCount(), 10);
    CStringList names;
    // Starts at a value that neither call may leave behind, which proves that the index is written
    // each time: -1 for the factory bank, which has no current preset, and the current program, 0,
    // for the session bank.
    int32_t index = 99;
    in.master->getPresetNameList(true, names, index);
    EXPECT_EQ(index, -1);
    ASSERT_EQ(names.count(), 10);
    EXPECT_EQ(daxtest::str(names[0]), "r463:Default");
    in.master->getPresetNameList(false, names, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(names.count(), 10);

    for (int32_t i = 0; i < 10; ++i) {
        const std::vector<uint8_t> bytes = acquire(in.master, true, i);
        CAudioPreset p;
        CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        ASSERT_EQ(p.load(reader), nullptr);
        CAudioParamChangeContext ctx;
        // The lock lasts to the end of the pass, so the activation below runs under it too. That
        // works because the mutex is recursive and the same thread may lock it again.
        std::lock_guard<std::recursive_mutex> guard(in.master->mutex);
        // The values are applied directly first, since this call returns the error of the value
        // engine itself. The full activation follows, and it must also give the current session
        // preset the name of the factory preset.
        EXPECT_EQ(errText(in.master->applyPresetValues(p.values, false, false, ctx, -1, -1, false)), "")
            << daxtest::str(p.name);
        EXPECT_EQ(activate(in.master, bytes, false), "");
        EXPECT_EQ(daxtest::str(in.master->getCurrentPresetName()), daxtest::str(p.name));
    }
}

// Applying program zero at start-up takes gain from the factory preset but not the instance name:
// the preset stores "Stored", yet the new instance shows "Varnelle" from its definition. A default
// preset saved by the user is treated differently, as
// StoredDefaultPresetBecomesProgramZeroAndKeepsItsInstanceName shows.
TEST(ParamRegistry, StartUpAppliesProgramZeroAndKeepsTheDefinitionInstanceName)
{
    // A factory preset that stores an instance name and a gain.
    Instance source;
    source.set("gain", -7);
    source.param("instance-name")->setStringValue(0, 0, "Stored", nullptr, nullptr, CAudioParamChangeContext());
    CAudioPresetBank bank;
    bank.name = "Bank";
    {
        std::lock_guard<std::recursive_mutex> guard(source.master->mutex);
        source.master->storeCurrentValues(*presetArrayAddNew(bank.presets), -1);
    }
    daxtest::TempFolder folder;
    const std::string path = folder.path() + "/Factory.cbf";
    {
        CWriteSeqBuffer body;
        ASSERT_EQ(bank.save(body), nullptr);
        ByteBuffer block;
        body.moveToBuffer(block);
        CFileWriter file;
        ASSERT_EQ(file.open(path.c_str()), nullptr);
        ASSERT_EQ(file.writeCompressedData(block, kBankRecordId), nullptr);
        ASSERT_EQ(file.close(), nullptr);
    }
    Instance fromFile(path.c_str());
    EXPECT_EQ(fromFile.master->getProgramCount(), 1);
    EXPECT_EQ(fromFile.value("gain"), -7.0);
    EXPECT_EQ(fromFile.text("instance-name"), "Varnelle");

    Instance in;
    // No default preset has been stored for this instance, so program zero is the factory's own
    // and mix shows its default of 50.
    EXPECT_FALSE(in.master->hasDefaultPreset);
    EXPECT_EQ(in.text("instance-name"), "Varnelle");
    EXPECT_EQ(in.value("mix"), 50.0);
}

// The same bytes are activated in two ways. With includePersistent set, as for the host's state,
// "persist" goes to the stored 4; without it the live 9 stays, while gain is restored in both.
TEST(ParamRegistry, HostStateRoundTripRestoresPersistentParametersToo)
{
    Instance a;
    a.set("gain", -12.5);
    a.set("mix", 80);
    a.set("persist", 4);
    const std::vector<uint8_t> state = acquire(a.master, false, -1);

    Instance b;
    EXPECT_EQ(activate(b.master, state, true), "");
    EXPECT_EQ(b.value("gain"), -12.5);
    EXPECT_EQ(b.value("mix"), 80.0);
    EXPECT_EQ(b.value("persist"), 4.0);

    // The editor's activation leaves persistent parameters as they are.
    Instance c;
    c.set("persist", 9);
    EXPECT_EQ(activate(c.master, state, false), "");
    EXPECT_EQ(c.value("gain"), -12.5);
    EXPECT_EQ(c.value("persist"), 9.0);
}

TEST(ParamRegistry, HostStateRoundTripOfManyRandomStates)
{
    // The seed is fixed, so a failing round can be repeated; the round number is printed with each
    // failed value.
    std::mt19937 rng(463);
    std::uniform_real_distribution<double> gain(-100, 100), mix(0, 100), persist(0, 10), grouping(0, 8);
    Instance a;
    Instance b;
    // Both instances are reused for all rounds, so each activation has to overwrite what the
    // previous round left. The comparisons are exact, with no tolerance: a state must carry a
    // double without losing a bit.
    for (int round = 0; round < 60; ++round) {
        const double g = gain(rng), m = mix(rng), p = persist(rng), gr = grouping(rng);
        a.set("gain", g);
        a.set("mix", m);
        a.set("persist", p);
        a.set("io-params.grouping", gr);
        const std::vector<uint8_t> state = acquire(a.master, false, -1);
        ASSERT_EQ(activate(b.master, state, true), "");
        ASSERT_EQ(b.value("gain"), g) << round;
        ASSERT_EQ(b.value("mix"), m) << round;
        ASSERT_EQ(b.value("persist"), p) << round;
        ASSERT_EQ(b.value("io-params.grouping"), gr) << round;
        // Restoring must not change what a second save gives.
        ASSERT_EQ(acquire(b.master, false, -1), state) << round;
    }
}

// Values written with set leave no undo step, so the activation is the only title in the list.
// Going to position 0, before the first step, must bring back the gain of 0 that was in use and
// not the 30 from the preset.
TEST(ParamRegistry, ActivationIsOneUndoStepTitledByThePresetNaming)
{
    Instance in;
    in.set("gain", 30);
    const std::vector<uint8_t> state = acquire(in.master, false, -1);
    in.set("gain", 0);
    ASSERT_EQ(activate(in.master, state, true), "");
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"Master preset activate"}));
    in.undo->setHistoryPos(0, false);
    EXPECT_EQ(in.value("gain"), 0.0);
}

TEST(ParamRegistry, GroupActivationTitleNamesTheElement)
{
    Instance in;
    in.set("io-params.grouping", 3);
    const std::vector<uint8_t> routingPreset = acquire(in.routing, false, -1);
    in.set("io-params.grouping", 0);
    // Group 2 is zero-based while the title counts from one, hence "(3)".
    ASSERT_EQ(activate(in.routing, routingPreset, false, 2), "");
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"Routing preset activate (3)"}));

    // The instance is built with a different third flag, and the title must come out the same.
    Instance plain("FactoryROM.cbf", true, false);
    plain.set("io-params.grouping", 5);
    const std::vector<uint8_t> p2 = acquire(plain.routing, false, -1);
    plain.set("io-params.grouping", 1);
    ASSERT_EQ(activate(plain.routing, p2, false, 2), "");
    EXPECT_EQ(plain.historyTitles(), (std::vector<std::string>{"Routing preset activate (3)"}));
}

// A preset applied resets what it leaves out to the definitions' defaults,
// except the parameters the registry keeps when left out ("grouping" here):
// those keep the value in use, and a preset that stores one still sets it.
TEST(ParamRegistry, APresetLeavingOutAKeptParameterKeepsItsValue)
{
    // Traced for "grouping" with an empty preset: the value in use is 5, the preset has no entry,
    // and 5 stays; with an empty kept list the same preset resets it to 0. The two blanks in "mix
    // grouping" check that the list is split cleanly, and "groupings" checks that names are
    // compared whole, not by their beginning.
    const struct {
        const char* kept;
        bool stored; // the preset stores grouping (3), or nothing at all
        double expected;
    } cases[] = {
        {"", false, 0.0},
        {"grouping", false, 5.0},
        {"mix  grouping", false, 5.0},
        {"groupings", false, 0.0},
        {"grouping", true, 3.0},
        {"", true, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kept \"") + c.kept + "\", " + (c.stored ? "stored" : "left out"));
        Instance in("FactoryROM.cbf", true, true, c.kept);
        ASSERT_EQ(in.routingError, "");
        // The stored preset is taken at 3 and the live value is then moved to 5, so the three
        // possible outcomes, 0 for reset, 3 for stored and 5 for kept, can't be confused.
        in.set("io-params.grouping", 3);
        const std::vector<uint8_t> stored = acquire(in.routing, false, -1);
        CAudioPreset nothing;
        // The name needs the "DXIO:" prefix, the id the routing registry accepts. Without it the
        // preset would be refused before any value was looked at.
        nothing.name = "DXIO:Nothing";
        CWriteSeqBuffer w;
        ASSERT_EQ(errText(nothing.save(w)), "");
        in.set("io-params.grouping", 5);
        ASSERT_EQ(activate(in.routing, c.stored ? stored : bytesOf(w), false), "");
        EXPECT_EQ(in.value("io-params.grouping"), c.expected);
    }
}

// The part of a preset's name before ':' is the id of the registry it belongs to. A master preset
// carries "r463", so routing refuses it, and the check comes before any value is written or any
// undo step is recorded.
TEST(ParamRegistry, ForeignPresetIsRefusedAndChangesNothing)
{
    Instance in;
    in.set("io-params.grouping", 6);
    const std::vector<uint8_t> masterPreset = acquire(in.master, false, -1);
    in.set("io-params.grouping", 2);
    EXPECT_TRUE(contains(activate(in.routing, masterPreset, false), "Incompatible preset."));
    EXPECT_EQ(in.value("io-params.grouping"), 2.0);
    EXPECT_TRUE(in.historyTitles().empty());

    // A name without ':' belongs to no registry with an id.
    CAudioPreset p;
    p.name = "r463";
    EXPECT_FALSE(in.master->isCompatible(p));
    p.name = "r463:x";
    EXPECT_TRUE(in.master->isCompatible(p));
    // The id is compared with regard to case, so "R463" is a different registry from "r463".
    p.name = "R463:x";
    EXPECT_FALSE(in.master->isCompatible(p));
}

// The valid range depends on the bank. For the session bank -1 means the current state and 0 to 9
// are its programs; the factory bank has no current state, so -1 is an error there. Index 10 is
// the first one past the end of both.
TEST(ParamRegistry, AcquireWithAnIndexOutsideTheBankNamesTheIndex)
{
    Instance in;
    struct Case {
        bool factory;
        int32_t index;
        const char* message;
    } cases[] = {{false, 10, "Invalid preset index 10 specified."},
                 {false, 7, ""},
                 {false, -2, "Invalid preset index -2 specified."},
                 {true, -1, "Invalid preset index -1 specified."},
                 {true, 10, "Invalid preset index 10 specified."},
                 {true, 9, ""}};
    for (const Case& c : cases) {
        std::string err;
        acquire(in.master, c.factory, c.index, &err);
        if (*c.message == 0)
            EXPECT_EQ(err, "") << c.index;
        else
            EXPECT_TRUE(contains(err, c.message)) << err;
    }
    // The limit is the real size of the bank: index 7, accepted above, is out of range when the
    // session bank holds only the one fallback program.
    Instance fallback("NoSuchFactoryBank.cbf");
    std::string err;
    acquire(fallback.master, false, 7, &err);
    EXPECT_TRUE(contains(err, "Invalid preset index 7 specified.")) << err;
}

// Switching puts the live values and the undo list aside for the program being left and brings
// back those of the program entered. The test edits both programs and goes back and forth to see
// that neither picks up the other's gain or history.
TEST(ParamRegistry, ProgramsKeepTheirValuesAndTheirOwnUndoHistories)
{
    Instance in;
    in.userSet("gain", 11, "gain to 11");
    in.master->setCurrentProgram(1, nullptr);
    EXPECT_EQ(in.master->getCurrentProgram(), 1);
    EXPECT_EQ(in.value("gain"), 0.0) << "program 1 holds the defaults";
    EXPECT_TRUE(in.historyTitles().empty());
    // Program names carry the id prefix and the parameter shows the name without it; 5 is the
    // length of "r463:".
    EXPECT_EQ(in.text("preset-name"), daxtest::str(strConstructSubstring(in.master->getProgramName(1), 5, -1)));
    in.userSet("gain", 22, "gain to 22");

    in.master->setCurrentProgram(0, nullptr);
    EXPECT_EQ(in.value("gain"), 11.0);
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"gain to 11"}));
    in.master->setCurrentProgram(1, nullptr);
    EXPECT_EQ(in.value("gain"), 22.0);
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"gain to 22"}));

    // Out of range or the current index: nothing happens, nothing announced.
    const int before = in.undo->changes;
    for (int32_t n : {-1, 1, 10})
        in.master->setCurrentProgram(n, nullptr);
    EXPECT_EQ(in.master->getCurrentProgram(), 1);
    EXPECT_EQ(in.undo->changes, before);
}

TEST(ParamRegistry, ProgramSwitchKeepsTheNameOfAProgramWhosePresetLacksOne)
{
    // Program 2's preset holds no preset-name value: applying it resets the
    // parameter, whose listener renamed program 2 to the default name.
    Instance in;
    in.master->renamePreset(2, "Warm pad", nullptr);
    // Removing all values leaves the name held by the preset itself as the only source. The switch
    // has to put "Warm pad" into the parameter from there, and leaving the program afterwards must
    // not write a default name back.
    in.master->sessionBank->preset(2)->clearValues();
    in.master->setCurrentProgram(2, nullptr);
    EXPECT_EQ(daxtest::str(in.master->getProgramName(2)), "r463:Warm pad");
    EXPECT_EQ(in.text("preset-name"), "Warm pad");
    in.master->setCurrentProgram(0, nullptr);
    EXPECT_EQ(daxtest::str(in.master->getProgramName(2)), "r463:Warm pad");
}

// Program 3 was never edited and knows nothing of the 6; a persistent parameter belongs to the
// instance and not to a program, so the switch must leave it alone.
TEST(ParamRegistry, PersistentParameterKeepsItsValueAcrossProgramSwitches)
{
    Instance in;
    in.set("persist", 6);
    in.master->setCurrentProgram(3, nullptr);
    EXPECT_EQ(in.value("persist"), 6.0);
}

// The shadow is the other side of the A/B comparison, with its own values and undo list. After the
// first exchange both sides hold gain 5; the edit to 40 then touches only the live side. Each
// later exchange has to alternate between 5 with one step and 40 with two steps.
TEST(ParamRegistry, ExchangesSwapStateAndEachSidesHistory)
{
    Instance in;
    // An exchange before any update swaps the state with a copy of itself.
    in.userSet("gain", 5, "A edit");
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.value("gain"), 5.0);
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"A edit"}));

    in.userSet("gain", 40, "B edit");
    // Set on one side only, after the sides have parted. It still reads 3 after the next exchange,
    // since persistent values stay with the live state.
    in.set("persist", 3);
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.value("gain"), 5.0);
    EXPECT_EQ(in.value("persist"), 3.0) << "persistent values are not exchanged";
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"A edit"}));
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.value("gain"), 40.0);
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"A edit", "B edit"}));
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.value("gain"), 5.0);
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"A edit"}));
}

// The shadow needs its own list and its own entries. If the two sides shared entries, a change to
// one side's history would show in the other. The copy must keep the number of snapshots in each
// entry and the position, which is 1 after a single step.
TEST(ParamRegistry, UpdateShadowCopiesTheHistoryDeeply)
{
    Instance in;
    in.userSet("gain", 5, "first");
    in.master->updateShadowPreset();
    ASSERT_NE(in.master->shadowHistory, nullptr);
    ASSERT_NE(in.master->shadowHistory, in.undo->history);
    ASSERT_EQ(in.master->shadowHistory->entries.count, 1);
    EXPECT_NE(in.master->shadowHistory->entries[0], in.undo->history->entries[0]);
    EXPECT_EQ(in.master->shadowHistory->entries[0]->snapshotCount(), in.undo->history->entries[0]->snapshotCount());
    EXPECT_EQ(in.master->shadowHistory->position, 1);
}

// A loaded bank is laid over the session bank from program 0 for as many presets as both have.
// Programs beyond it stay as they are, and the session bank keeps its size of ten.
TEST(ParamRegistry, BankActivationReplacesTheOverlapOnly)
{
    // Builds a bank whose presets all hold the source's live values and differ only in name, so
    // the gain set before the call is the gain in each of them.
    auto bankBytes = [](std::vector<std::string> names, CAudioParamRegistry* source) {
        CAudioPresetBank bank;
        bank.name = "Mine";
        for (const std::string& n : names) {
            CAudioPreset* p = presetArrayAddNew(bank.presets);
            std::lock_guard<std::recursive_mutex> guard(source->mutex);
            source->storeCurrentValues(*p, -1);
            p->name = n.c_str();
        }
        CWriteSeqBuffer w;
        EXPECT_EQ(bank.save(w), nullptr);
        return bytesOf(w);
    };
    auto activateBank = [](CAudioParamRegistry* r, const std::vector<uint8_t>& bytes) {
        CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        return errText(r->activateBank(reader, false));
    };

    {
        Instance in;
        in.set("gain", 64);
        const auto bytes = bankBytes({"r463:One", "r463:Two", "r463:Three"}, in.master);
        in.set("gain", 0);
        // Program 5 is outside the three loaded presets, so the live gain of 1 and its undo step
        // have to survive, although programs 0 to 2 are replaced.
        in.master->setCurrentProgram(5, nullptr);
        in.userSet("gain", 1, "edit");
        EXPECT_EQ(activateBank(in.master, bytes), "");
        EXPECT_EQ(in.master->sessionBank->count(), 10);
        EXPECT_EQ(daxtest::str(in.master->getProgramName(2)), "r463:Three");
        EXPECT_EQ(in.value("gain"), 1.0) << "current program 5 lies beyond the bank";
        EXPECT_EQ(in.historyTitles().size(), 1u);

        // Program 1 is now inside the overlap. The new preset is applied at once, giving gain 64,
        // and the program's history is emptied, because its steps belong to values that have been
        // replaced.
        in.master->setCurrentProgram(1, nullptr);
        in.userSet("gain", 2, "edit");
        EXPECT_EQ(activateBank(in.master, bytes), "");
        EXPECT_EQ(in.value("gain"), 64.0);
        EXPECT_TRUE(in.historyTitles().empty());
        EXPECT_EQ(daxtest::str(in.master->getCurrentPresetName()), "r463:Two");
    }
    {
        Instance in;
        // One foreign preset among those that would be used refuses the whole bank. Program 0
        // keeps its name, so the check is complete before the first preset is replaced.
        const auto foreign = bankBytes({"r463:A", "r463:B", "DXIO:C"}, in.master);
        const std::string err = activateBank(in.master, foreign);
        EXPECT_TRUE(contains(err, "Incompatible bank.")) << err;
        EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Default");

        // Twelve presets meet ten programs: P0 to P9 are taken, while P10 and the foreign
        // "DXIO:late" at index 11 fall outside. Only presets that will be used are checked for
        // their id, so this bank is accepted.
        std::vector<std::string> twelve;
        for (int i = 0; i < 11; ++i)
            twelve.push_back("r463:P" + std::to_string(i));
        twelve.push_back("DXIO:late");
        EXPECT_EQ(activateBank(in.master, bankBytes(twelve, in.master)), "");
        EXPECT_EQ(daxtest::str(in.master->getProgramName(9)), "r463:P9");
    }
    {
        Instance in;
        // Only the master has banks of programs; for another registry acquireBank returns an
        // error.
        CWriteSeqBuffer w;
        EXPECT_TRUE(contains(errText(in.routing->acquireBank(false, w)),
                             "Acquiring bank in a non-master registry is an error."));
    }
}

// A persistent parameter is not kept per program, so saving the bank has to add it to each preset,
// including the nine that were never current in this instance.
TEST(ParamRegistry, AcquiredSessionBankCarriesTheLivePersistentValueInEveryPreset)
{
    Instance in;
    in.set("persist", 8);
    CWriteSeqBuffer w;
    ASSERT_EQ(in.master->acquireBank(false, w), nullptr);
    const auto bytes = bytesOf(w);
    CAudioPresetBank bank;
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(bank.load(reader), nullptr);
    ASSERT_EQ(bank.count(), 10);
    for (int32_t i = 0; i < bank.count(); ++i)
        EXPECT_NE(bank.preset(i)->values.find(CString("persist")), nullptr) << i;
}

// The rename and the reset each record a step, whereas set records none. Going back to position 1
// undoes the reset alone and must restore the values in use just before it, including 9 and 1,
// which have no steps of their own, and the name "Mine".
TEST(ParamRegistry, MasterResetLeavesPersistentAndGlobalOnlyValuesAndIsOneStep)
{
    Instance in;
    in.master->renamePreset(0, "Mine", nullptr);
    in.set("gain", 9);
    in.set("mix", 1);
    in.set("persist", 2);
    in.set("global-only", 3);
    in.master->activateDefaultPreset();
    EXPECT_EQ(in.value("gain"), 0.0);
    EXPECT_EQ(in.value("mix"), 50.0);
    EXPECT_EQ(in.value("persist"), 2.0);
    EXPECT_EQ(in.value("global-only"), 3.0);
    EXPECT_EQ(in.text("preset-name"), "Default");
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"Program name change", "Master reset"}));
    in.undo->setHistoryPos(1, false);
    EXPECT_EQ(in.value("gain"), 9.0);
    EXPECT_EQ(in.value("mix"), 1.0);
    EXPECT_EQ(in.text("preset-name"), "Mine");
}

// Program 0 is current, so its rename goes through the preset-name parameter and becomes an undo
// step. Program 4 is not shown by any parameter; its name changes in the bank and the history
// keeps its single entry.
TEST(ParamRegistry, RenamingTheCurrentPresetIsUndoableOthersOnlyAnnounce)
{
    Instance in;
    in.master->renamePreset(0, "Mine", nullptr);
    EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Mine");
    EXPECT_EQ(in.text("preset-name"), "Mine");
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"Program name change"}));
    in.master->renamePreset(4, "Other", nullptr);
    EXPECT_EQ(daxtest::str(in.master->getProgramName(4)), "r463:Other");
    EXPECT_EQ(in.historyTitles().size(), 1u);

    // A name typed into the preset-name parameter renames the current preset.
    CAudioParam* p = in.param("preset-name");
    // The typed text has no id; the registry puts "r463:" in front when it renames the program, so
    // the preset stays compatible with it.
    p->setStringValue(0, 0, "Typed", nullptr, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Typed");
}

// Applying a preset writes parameter by parameter, so an error half way leaves some already
// changed. Those must still reach the update queue, or the audio side would go on with a gain of 0
// while the parameter shows 17.
TEST(ParamRegistry, ErrorWhileApplyingStillHandsTheWrittenValuesToTheAudioSide)
{
    Instance in;
    // Drain what start-up queued.
    if (ParamUpdateQueue* q = in.collector->takeUpdateQueue()) {
        // The queue taken from the collector belongs to the caller: its contents are freed first,
        // then the queue object itself.
        paramUpdateQueueFree(q);
        delete q;
    }
    CAudioPreset p;
    {
        std::lock_guard<std::recursive_mutex> guard(in.master->mutex);
        in.set("gain", 17);
        in.master->storeCurrentValues(p, -1);
    }
    // "mix" follows "gain" in key order; its blob is damaged.
    auto* mix = p.values.find(CString("mix"));
    ASSERT_NE(mix, nullptr);
    // Makes sure that taking 4 from the unsigned size below can't wrap round to a huge number.
    ASSERT_GT(mix->value.size, 4u);
    mix->value.size -= 4;
    // Gain goes back to 0 and the queue is drained again, so a 17 found later can only come from
    // the damaged preset being applied.
    in.set("gain", 0);
    if (ParamUpdateQueue* q = in.collector->takeUpdateQueue()) {
        paramUpdateQueueFree(q);
        delete q;
    }
    std::string err;
    {
        std::lock_guard<std::recursive_mutex> guard(in.master->mutex);
        err = errText(in.master->applyPresetValues(p.values, false, false, CAudioParamChangeContext(), -1, -1, false));
    }
    EXPECT_NE(err, "");
    EXPECT_EQ(in.value("gain"), 17.0);
    ParamUpdateQueue* q = in.collector->takeUpdateQueue();
    ASSERT_NE(q, nullptr) << "the written value was not handed over";
    bool gainSent = false;
    // Other parameters may be in the queue as well, so the whole list is searched for a gain node
    // with at least one element and the value 17.
    for (ParamUpdateQueueNode* n = q->head; n; n = n->next)
        gainSent = gainSent || (n->parameter == in.param("gain") && n->elementCount > 0 && n->values[0] == 17.0);
    EXPECT_TRUE(gainSent);
    paramUpdateQueueFree(q);
    delete q;
}

// The store bank gets presets 0, 1 and 2 with grouping 1, 2 and 3, so the value seen afterwards
// tells which preset was picked, and 0 tells that the defaults were used.
TEST(ParamRegistry, SelectorsPickStorePresetsByRoundedIndex)
{
    Instance in;
    CAudioParamRegistry* r = in.routing;
    r->storeBank = new CAudioPresetBank();
    for (double v : {1.0, 2.0, 3.0}) {
        in.set("io-params.grouping", v);
        std::lock_guard<std::recursive_mutex> guard(r->mutex);
        r->storeCurrentValues(*presetArrayAddNew(r->storeBank->presets), -1);
    }
    in.set("io-params.grouping", 7);
    // Builds an update that points into the local vector; the pointer holds only until the lambda
    // returns.
    auto select = [&](std::vector<double> values, int32_t offset = 0) {
        CAudioParamUpdate u;
        u.group = 0;
        u.elementOffset = offset;
        u.elementCount = int32_t(values.size());
        u.values = values.data();
        r->applySelectorUpdate(u, CAudioParamChangeContext());
    };
    // The selector is rounded to the nearest index, halves away from zero: -0.4 gives 0, 0.5 and
    // 1.49 give 1, and 1.6 gives 2. An index outside the bank, such as 3 from 2.5 or -1 from -0.6,
    // resets the parameter to its default.
    struct Case {
        double v;
        double expected;
    } cases[] = {{-0.4, 1}, {0.5, 2}, {1.49, 2}, {2.5, 0}, {-0.6, 0}, {1.6, 3}};
    for (const Case& c : cases) {
        // Set to 7 before each case, a value no preset holds, so a selector that did nothing could
        // not pass with the result of the previous case.
        in.set("io-params.grouping", 7);
        select({c.v});
        EXPECT_EQ(in.value("io-params.grouping"), c.expected) << c.v;
    }
    in.set("io-params.grouping", 7);
    select({0}, 1);
    EXPECT_EQ(in.value("io-params.grouping"), 7.0) << "an offset write does nothing";
}

TEST(ParamRegistry, StoredDefaultPresetBecomesProgramZeroAndKeepsItsInstanceName)
{
    // Declared outside the block so that the bytes outlive the source instance; they are used
    // again below in damaged form.
    std::vector<uint8_t> bytes;
    {
        Instance source;
        source.set("gain", 33);
        source.param("instance-name")->setStringValue(0, 0, "Studio", nullptr, nullptr, CAudioParamChangeContext());
        source.master->renamePreset(0, "My Default", nullptr);
        bytes = acquire(source.master, false, -1);
    }
    // The item has to be stored before the next instance is built, since it is read during set-up.
    storeDefaultPreset(bytes);
    {
        Instance in;
        EXPECT_TRUE(in.master->hasDefaultPreset);
        EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:My Default");
        EXPECT_EQ(in.value("gain"), 33.0);
        // Unlike a factory preset, the user's own default preset may set the instance name. Only
        // program 0 is replaced; program 1 still has the factory's name.
        EXPECT_EQ(in.text("instance-name"), "Studio");
        EXPECT_EQ(daxtest::str(in.master->getProgramName(1)), daxtest::str(in.master->factoryBank->preset(1)->name));
    }

    // A damaged item keeps the factory's first preset, and the log says so.
    bytes.resize(bytes.size() / 2);
    storeDefaultPreset(bytes);
    {
        daxtest::LogCapture log;
        Instance in;
        EXPECT_FALSE(in.master->hasDefaultPreset);
        EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Default");
        EXPECT_EQ(in.text("instance-name"), "Varnelle");
        bool logged = false;
        for (const std::string& line : log.lines)
            logged = logged || contains(line, "default preset");
        EXPECT_TRUE(logged);
    }
    // The stored item outlasts this test, so it is emptied here. Otherwise instances in later
    // tests of the same process would start with gain 33 in place of the factory's values.
    storeDefaultPreset({});
}

// With isElementEnum set, element i of the selector picks the preset for element i of the
// parameters. Picks 0, 1 and 9 therefore give grouping 1, 2 and, since the bank has three presets,
// the default 0.
TEST(ParamRegistry, ElementSelectorsPickOnePresetPerElement)
{
    Instance in;
    CAudioParamRegistry* r = in.routing;
    r->isElementEnum = true;
    r->storeBank = new CAudioPresetBank();
    for (double v : {1.0, 2.0, 3.0}) {
        in.set("io-params.grouping", v);
        std::lock_guard<std::recursive_mutex> guard(r->mutex);
        r->storeCurrentValues(*presetArrayAddNew(r->storeBank->presets), -1);
    }
    CAudioParam* p = in.param("io-params.grouping");
    // Puts 5 into all three elements first. No preset holds 5 and it is not the default, so each
    // element must really be written by the selector to pass.
    auto fill = [&] {
        std::vector<double> five{5, 5, 5};
        CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = 3;
        u.isReplacing = true;
        u.setFormat(p->storage);
        u.values = five.data();
        p->applyUpdate(u, nullptr, CAudioParamChangeContext());
    };
    fill();
    std::vector<double> picks{0, 1, 9};
    CAudioParamUpdate sel;
    sel.group = 0;
    sel.elementCount = 3;
    sel.values = picks.data();
    r->applySelectorUpdate(sel, CAudioParamChangeContext());
    EXPECT_EQ(in.value("io-params.grouping", 0), 1.0);
    EXPECT_EQ(in.value("io-params.grouping", 1), 2.0);
    EXPECT_EQ(in.value("io-params.grouping", 2), 0.0) << "index 9 lies beyond the store bank: defaults";
}

TEST(ParamRegistry, ATypedNameRenamesThePresetAfterTheParameterLockIsReleased)
{
    // The name listener took the registry's mutex under the preset-name
    // parameter's lock, while preset commands hold the registry's mutex and
    // then take parameter locks: a command and a typed name could wait for
    // each other for ever. Here a thread holds the registry's mutex and then
    // needs the parameter while another types a name.
    Instance in;
    CAudioParam* p = in.param("preset-name");
    std::atomic<bool> commandHoldsRegistry{false}, parameterTaken{false};
    std::thread command([&] {
        std::lock_guard<std::recursive_mutex> guard(in.master->mutex);
        commandHoldsRegistry = true;
        // Bounded, so that the old deadlock fails instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A parameter is locked through the mutex of its lock root, so this is the mutex that
        // typing a name has to hold and release.
        std::recursive_mutex& m = p->lockRoot()->mutex;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (m.try_lock()) {
                parameterTaken = true;
                m.unlock();
                break;
            }
            std::this_thread::yield();
        }
    });
    // Waits until the other thread really holds the registry's mutex; if the name were typed
    // earlier, the two locks would not meet and the test would prove nothing.
    while (!commandHoldsRegistry)
        std::this_thread::yield();
    // The listener can't get the registry's mutex until the other thread ends, and that thread
    // ends early only if it gets the parameter's lock. Both finish only when the parameter's lock
    // is released before the listener asks for the registry.
    p->setStringValue(0, 0, "Typed", nullptr, nullptr, CAudioParamChangeContext());
    command.join();
    EXPECT_TRUE(parameterTaken);
    EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Typed");
}

// Runs the operations that take the registry's and the parameters' locks from both directions at
// once. The values in between depend on timing and are not checked; what counts is that both
// threads finish and that the registry is consistent afterwards.
TEST(ParamRegistry, PresetCommandsTypedNamesAndUndoFromTwoThreads)
{
    Instance in;
    CAudioParam* name = in.param("preset-name");
    std::thread commands([&] {
        for (int k = 0; k < 40; ++k) {
            in.master->renamePreset(0, ("Cmd" + std::to_string(k)).c_str(), nullptr);
            // Undo is part of the mix because it writes parameter values back, the name among
            // them, while the other thread is typing.
            in.undo->setHistoryPos(0, true);
            in.master->activateFactoryPreset(k % 3);
            in.master->activateDefaultPreset();
        }
    });
    std::thread typing([&] {
        for (int k = 0; k < 40; ++k) {
            name->setStringValue(0, 0, ("Typed" + std::to_string(k)).c_str(), nullptr, nullptr,
                                 CAudioParamChangeContext());
            in.userSet("gain", k, "Gain change");
        }
    });
    commands.join();
    typing.join();
    // Quiet again: the current program carries the name shown.
    name->setStringValue(0, 0, "Last", nullptr, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(daxtest::str(in.master->getProgramName(0)), "r463:Last");
    EXPECT_EQ(in.text("preset-name"), "Last");
}

TEST(ParamRegistry, FactoryPresetActivationIsOneUndoableStepAndNamesTheSessionPreset)
{
    daxtest::TempFolder folder;
    // The string returned by the helper is a temporary that lives to the end of this declaration,
    // so the instance can use its path only during construction.
    Instance in(writeTwoPresetBank(folder, "Two.cbf").c_str());
    ASSERT_EQ(in.masterError, "");
    ASSERT_EQ(in.master->getProgramCount(), 2);
    in.set("gain", 5);
    in.master->activateFactoryPreset(1);
    EXPECT_EQ(in.value("gain"), -7.0);
    EXPECT_EQ(in.value("mix"), 20.0);
    EXPECT_EQ(daxtest::str(in.master->getCurrentPresetName()), "r463:Warm");
    EXPECT_EQ(in.historyTitles(), (std::vector<std::string>{"ROM preset activate"}));
    // Undoing the single step brings back both values together: the 5 set by hand and the 50 that
    // mix had from its definition.
    in.undo->setHistoryPos(0, false);
    EXPECT_EQ(in.value("gain"), 5.0);
    EXPECT_EQ(in.value("mix"), 50.0);

    // Indexes outside the bank and a registry that is not the master change
    // nothing and record nothing.
    const size_t steps = in.historyTitles().size();
    // The bank has two presets, so 2 is the first index past the end.
    for (int32_t index : {-1, 2, 1000})
        in.master->activateFactoryPreset(index);
    in.routing->activateFactoryPreset(0);
    EXPECT_EQ(in.value("gain"), 5.0);
    EXPECT_EQ(in.historyTitles().size(), steps);
}

// setDefaultPreset replaces only what a reset returns to. The gain of 3 in use stays until
// activateDefaultPreset is called, and then 12 and 70 appear.
TEST(ParamRegistry, DefaultPresetBecomesWhatAResetGoesBackTo)
{
    Instance source;
    source.set("gain", 12);
    source.set("mix", 70);
    const std::vector<uint8_t> preset = acquire(source.master, false, -1);

    Instance in;
    in.set("gain", 3);
    {
        CMemoryReader reader(preset.data(), int32_t(preset.size()));
        in.master->setDefaultPreset(reader);
    }
    EXPECT_EQ(in.value("gain"), 3.0);   // the live value stays until a reset
    in.master->activateDefaultPreset();
    EXPECT_EQ(in.value("gain"), 12.0);
    EXPECT_EQ(in.value("mix"), 70.0);

    // A damaged preset and a registry that is not the master leave the
    // defaults as they were.
    Instance other;
    const std::vector<uint8_t> cut(preset.begin(), preset.begin() + long(preset.size() / 2));
    {
        // Two refused calls on one instance: the master gets a preset cut in half, and routing,
        // not being the master, gets the whole one. The reset must still give the definitions' 0
        // and 50, not 12 and 70.
        CMemoryReader reader(cut.data(), int32_t(cut.size()));
        other.master->setDefaultPreset(reader);
        CMemoryReader whole(preset.data(), int32_t(preset.size()));
        other.routing->setDefaultPreset(whole);
    }
    other.set("gain", 3);
    other.master->activateDefaultPreset();
    EXPECT_EQ(other.value("gain"), 0.0);
    EXPECT_EQ(other.value("mix"), 50.0);
}

namespace {

// A compiled tree made by hand: a string table, then a root element whose
// one child is a content node (a run-time template holder) of the given tag.
std::vector<uint8_t> treeWithTemplateHolder(const std::vector<std::string>& strings, uint16_t holderTag)
{
    std::vector<uint8_t> out;
    // Numbers are written with the low byte first, and the 32-bit form writes its low half first,
    // whatever the machine's own order is.
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    std::vector<uint8_t> pool;
    std::vector<uint32_t> offsets;
    for (const std::string& s : strings) {
        // Offsets count from the start of the offset table, so the table's own 4 bytes per string
        // are added. For "template", "t" and "audio:param-registry" they are 12, 21 and 23, each
        // string being followed by a zero byte.
        offsets.push_back(uint32_t(4 * strings.size() + pool.size()));
        pool.insert(pool.end(), s.begin(), s.end());
        pool.push_back(0);
    }
    u32(uint32_t(strings.size()));
    // The length covers the offset table and the texts: 12 + 32 = 44 bytes for the three strings
    // used below.
    u32(uint32_t(4 * strings.size() + pool.size()));
    for (uint32_t o : offsets)
        u32(o);
    out.insert(out.end(), pool.begin(), pool.end());
    // Root: tag, name, element, no attributes, one child.
    u16(0), u16(1), out.push_back(0), u16(0), u16(1);
    // The holder: tag, name "t", content named after index 2, a 9-byte body
    // holding an empty element.
    u16(holderTag), u16(1), out.push_back(1), u16(2), u32(9);
    // These fields take 2 + 2 + 1 + 2 + 2 = 9 bytes, which must match the body length written just
    // before. A field added here needs that number changed too.
    u16(2), u16(1), out.push_back(0), u16(0), u16(0);
    return out;
}

} // namespace

TEST(ParamRegistry, ADamagedTreeNeverRunsARegistrysLaterStepsAlone)
{
    // One changed tag index made a template holder a registry: the loader
    // ran its initChilds without its init, which then used the collector
    // that only init finds (a null call).
    // The loaded holders keep pointing into the resource bytes: these
    // outlive the instance.
    std::vector<std::vector<uint8_t>> blocks;
    Instance in;
    const std::vector<std::string> strings{"template", "t", "audio:param-registry"};
    // Tags are indexes into the string table: 0 is "template", the proper holder, and 2 is
    // "audio:param-registry", the damaged case.
    for (uint16_t tag : {uint16_t(0), uint16_t(2)}) {
        const std::vector<uint8_t> tree = treeWithTemplateHolder(strings, tag);
        // The outer vector may move its blocks when it grows, but moving a vector keeps its heap
        // memory, so pointers into the first block stay valid when the second is added.
        std::vector<uint8_t>& block = blocks.emplace_back(4 + tree.size());
        // The resource starts with the length of the tree in 4 bytes, and the tree follows
        // directly after it.
        const uint32_t n = uint32_t(tree.size());
        std::memcpy(block.data(), &n, 4);
        std::memcpy(block.data() + 4, tree.data(), tree.size());
        const ResourceTableEntry table[2] = {{block.data(), "damaged-tree.bin"}, {nullptr, nullptr}};
        registerResources(table);
        CObject* holder = nullptr;
        ASSERT_EQ(daxtest::makeObject(in.plugin, "core:object", ("holder" + std::to_string(tag)).c_str(), {},
                                      &holder),
                  "");
        // Both tags have to load without an error. With tag 2 the node must still be treated as a
        // template holder and keep its content, not be set up as a working registry.
        EXPECT_EQ(daxtest::takeText(holder->loadXMLData("damaged-tree.bin", false)), "") << tag;
        // The holder is a run-time template, ready to be instantiated.
        TemplateMap::Node* made = holder->templates.find(CString("t"));
        ASSERT_NE(made, nullptr) << tag;
        EXPECT_NE(made->value->content, nullptr) << tag;
    }

    // A registry whose init failed copes with a later initChilds.
    CObject* child = nullptr;
    // No collector path is set on this child, so its init fails. Calling initChilds afterwards
    // must return an error that says why, and not use the collector that was never found.
    ASSERT_EQ(daxtest::takeText(in.plugin->addChild(child, "audio:param-registry", "orphan", false)), "");
    EXPECT_NE(daxtest::takeText(child->init()), "");
    EXPECT_EQ(daxtest::messageOf(child->initChilds()), "The registry has no parameter collector.");
}
