/*
 * Checks how a controller table is filled from a stored item, which holds a count followed by
 * pairs of controller number and parameter path. A test that needs an item writes it with saveMap
 * before calling makeTable, because setting up the table is what reads the store, and then asks
 * getParam which parameter a controller leads to. The config folder and bundleFolder are
 * process-wide state, so they are replaced before each test and put back afterwards.
 */
#include "Audio/AudioCCTable.h"
#include "Core/App/AppData.h"
#include "Core/Streams/Bundle.h"
#include "support/TempFolder.h"
#include "ParamFilterTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dax;
using daxtest::Bytes;
using daxtest::ParamInstance;
using daxtest::TempFolder;

namespace {

class CCTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getenv's string may not survive the setenv below, so a copy is kept. An empty optional
        // means the variable was not set, and TearDown then unsets it instead of leaving it empty.
        if (const char* old = getenv("XDG_CONFIG_HOME"))
            oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        oldBundle_ = bundleFolder;
        bundleFolder = emptyString;
        gain = inst.real("plugin.gain", "0");
        mix = inst.real("plugin.mix", "0");
    }
    void TearDown() override
    {
        if (oldXdg_)
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        bundleFolder = oldBundle_;
    }

    void saveMap(const Bytes& b)
    {
        ByteBuffer data;
        byteBufAssign(data, b.b.data(), uint32_t(b.b.size()));
        store.saveItem("ccmap", data, nullptr, CAudioCCTable::kRecordId);
    }

    // The table of the instance (beside its collector), set up on the store.
    CAudioCCTable* makeTable(std::string* error = nullptr)
    {
        CObject* obj = nullptr;
        if (inst.tree.root->addChild(obj, "audio:cctable", "cctable", false))
            return nullptr;
        auto* table = dynamic_cast<CAudioCCTable*>(obj);
        // The store must be in place before init. initChilds runs only if init gave no error, so
        // the caller sees the first failure.
        table->store = &store;
        std::string err = daxtest::takeText(table->init());
        if (err.empty())
            err = daxtest::takeText(table->initChilds());
        if (error)
            *error = err;
        return table;
    }

    TempFolder root;
    // The store outlives the instance whose table listens to it.
    CAppDataLocal store{"Daxmoor", "Audio Plug-Ins", "Varnelle"};
    ParamInstance inst;
    CAudioParam* gain = nullptr;
    CAudioParam* mix = nullptr;

private:
    std::optional<std::string> oldXdg_;
    CString oldBundle_;
};

} // namespace

TEST_F(CCTableTest, NoItemLeavesTheTableEmpty)
{
    std::string err = "unset";
    CAudioCCTable* table = makeTable(&err);
    ASSERT_TRUE(table);
    EXPECT_EQ(err, "");
    for (int32_t c = 0; c < CAudioCCTable::kControllerCount; ++c)
        EXPECT_EQ(table->getParam(c), nullptr);
}

TEST_F(CCTableTest, MappingsLaterOnesWinAndPathsThatLeadNowhere)
{
    saveMap(Bytes()
                .i32(4)
                .i32(7).str("plugin.gain")
                .i32(1).str("plugin.mix")
                .i32(7).str("plugin.mix") // the second mapping of 7 wins
                .i32(9).str("plugin.no-such-param"));
    CAudioCCTable* table = makeTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->getParam(7), mix);
    EXPECT_EQ(table->getParam(1), mix);
    // A path with no parameter behind it and a number outside 0..127 both give null.
    EXPECT_EQ(table->getParam(9), nullptr);
    EXPECT_EQ(table->getParam(-1), nullptr);
    EXPECT_EQ(table->getParam(128), nullptr);
}

TEST_F(CCTableTest, AShortItemKeepsWhatWasReadAndIsLogged)
{
    // The count promises three mappings but only two follow, so reading fails at the third, after
    // 2 and 3 were stored.
    saveMap(Bytes().i32(3).i32(2).str("plugin.gain").i32(3).str("plugin.mix"));
    daxtest::LogCapture log;
    std::string err = "unset";
    CAudioCCTable* table = makeTable(&err);
    ASSERT_TRUE(table);
    EXPECT_EQ(err, "");
    EXPECT_EQ(table->getParam(2), gain);
    EXPECT_EQ(table->getParam(3), mix);
    EXPECT_FALSE(log.lines.empty());
    // Reloading does the same again.
    ErrorChain* e = table->load();
    // A direct load hands the error to the caller, who frees it; the set-up above only logged it
    // and still succeeded.
    EXPECT_NE(e, nullptr);
    freeErrorChain(e);
    EXPECT_EQ(table->getParam(3), mix);
}

TEST_F(CCTableTest, ControllersOutsideTheTableAreSkipped)
{
    // A skipped mapping must still be read whole, path included, or the valid one for 127 at the
    // end would not be reached.
    saveMap(Bytes()
                .i32(4)
                .i32(128).str("plugin.gain")
                .i32(-5).str("plugin.gain")
                .i32(1 << 30).str("plugin.gain")
                .i32(127).str("plugin.gain"));
    daxtest::LogCapture log;
    CAudioCCTable* table = makeTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->getParam(127), gain);
    for (int32_t c = 0; c < 127; ++c)
        EXPECT_EQ(table->getParam(c), nullptr) << c;
    int skipped = 0;
    for (const std::string& line : log.lines)
        skipped += line.find("outside 0..127") != std::string::npos;
    EXPECT_EQ(skipped, 3);
}
