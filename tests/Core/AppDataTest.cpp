#include "Core/App/AppData.h"

#include "Core/Streams/Bundle.h"
#include "Core/Streams/File.h"
#include "Core/Streams/ResourceReader.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dax {
extern const ResourceTableEntry testResourceTable[];
}

using namespace dax;
using daxtest::TempFolder;

namespace {

constexpr uint32_t kAdat = 0x74616461; // "adat"
constexpr uint32_t kAlst = 0x74736C61; // "alst"
const char* const kLocalPath = "Daxmoor/Audio Plug-Ins/Varnelle/";

std::string bytes(const ByteBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.data), b.size);
}

void fill(ByteBuffer& b, const std::string& s)
{
    byteBufAssign(b, s.data(), uint32_t(s.size()));
}

using daxtest::str;

// The record in an item file, read as the store would.
std::optional<std::string> readItemFile(const std::string& path, uint32_t id)
{
    CFileReader file;
    if (ErrorChain* e = file.open(path.c_str())) {
        freeErrorChain(e);
        return std::nullopt;
    }
    ByteBuffer data;
    if (ErrorChain* e = file.readCompressedData(data, id)) {
        freeErrorChain(e);
        return std::nullopt;
    }
    return bytes(data);
}

void writeItemFile(const std::string& path, uint32_t id, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    CFileWriter file;
    ASSERT_EQ(file.open(path.c_str()), nullptr);
    ByteBuffer data;
    fill(data, content);
    ASSERT_EQ(file.writeCompressedData(data, id), nullptr);
}

struct Recorder : CUpdateListener {
    void onUpdate(const UpdateRecord* r) override { got.emplace_back(r->sender, r->key); }
    std::vector<std::pair<void*, int64_t>> got;
};

// Each test gets its own preferences folder and bundle folder.
class AppDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResources(testResourceTable); }

    void SetUp() override
    {
        if (const char* old = getenv("XDG_CONFIG_HOME"))
            oldXdg_ = old;
        setPreferences(root / "cfg");
        oldBundleFolder_ = bundleFolder;
        bundleFolder = emptyString;
    }
    void TearDown() override
    {
        if (oldXdg_)
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        bundleFolder = oldBundleFolder_;
    }
    void setPreferences(const std::string& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }
    std::string localFile(const std::string& name) { return root / "cfg/" + kLocalPath + name; }

    TempFolder root;

private:
    std::optional<std::string> oldXdg_;
    CString oldBundleFolder_;
};

} // namespace

TEST_F(AppDataTest, SaveWritesTheUsersFileNotifiesAndReloads)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    CString colours("colours"), other("other");
    Recorder listener, elsewhere;
    listener.setNotifier(&store, &colours);
    elsewhere.setNotifier(&store, &other);

    ByteBuffer data;
    fill(data, "red green blue");
    int sender = 0;
    store.saveItem(colours, data, &sender, kAdat);

    EXPECT_EQ(str(store.primaryFolder()), root / "cfg/" + kLocalPath);
    EXPECT_EQ(readItemFile(localFile("colours"), kAdat), "red green blue");
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_EQ(listener.got[0].first, &sender);
    EXPECT_EQ(listener.got[0].second, 1); // the first name mentioned
    EXPECT_TRUE(elsewhere.got.empty());
    // Nothing but the item is left in the folder.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(root / "cfg/" + kLocalPath))
        entries += e.path().filename() == "colours" ? 1 : 100;
    EXPECT_EQ(entries, 1);

    // Another store (another process, in effect) reads the file.
    CAppDataLocal fresh("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer out;
    fresh.loadItem(colours, out, kAdat, false);
    EXPECT_EQ(bytes(out), "red green blue");

    // A cached item asked for with another record id is empty, and the disk
    // is not touched for it.
    std::filesystem::remove(localFile("colours"));
    fresh.loadItem(colours, out, kAlst, false);
    EXPECT_EQ(out.size, 0u);
    fresh.loadItem(colours, out, kAdat, false);
    EXPECT_EQ(bytes(out), "red green blue");
    // Reload with nothing on disk gives the cached copy.
    fresh.loadItem(colours, out, kAdat, true);
    EXPECT_EQ(bytes(out), "red green blue");
    // Reload reads a changed file.
    writeItemFile(localFile("colours"), kAdat, "changed");
    fresh.loadItem(colours, out, kAdat, true);
    EXPECT_EQ(bytes(out), "changed");
}

TEST_F(AppDataTest, EmbeddedDefaultComesLastAndASaveOverridesIt)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer out;
    store.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(bytes(out), "embedded default of the test item");
    EXPECT_FALSE(std::filesystem::exists(localFile("test-item")));

    ByteBuffer mine;
    fill(mine, "user's own");
    store.saveItem("test-item", mine, nullptr, kAdat);
    EXPECT_EQ(readItemFile(localFile("test-item"), kAdat), "user's own");
    CAppDataLocal fresh("Daxmoor", "Audio Plug-Ins", "Varnelle");
    fresh.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(bytes(out), "user's own");

    // The global store has its own prefix and folder.
    CAppDataGlobal global("Daxmoor", "Audio Plug-Ins");
    global.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(bytes(out), "embedded default of the test item");
    EXPECT_EQ(str(global.primaryFolder()), root / "cfg/Daxmoor/");
    CAppDataGroup group("Daxmoor", "Audio Plug-Ins");
    group.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(out.size, 0u); // no "AppDataGroup_test-item"
    EXPECT_EQ(str(group.primaryFolder()), root / "cfg/Daxmoor/Audio Plug-Ins/");
}

TEST_F(AppDataTest, SettingsFolderBesideTheBundleComesFirst)
{
    bundleFolder = (root / "VST3/").c_str();
    std::filesystem::create_directories(root / "VST3/Daxmoor Settings");
    std::filesystem::create_directories(root / "VST3/Varnelle");
    writeItemFile(localFile("only-in-prefs"), kAdat, "from the preferences");
    writeItemFile(root / "VST3/Varnelle/only-beside", kAdat, "from beside the bundle");
    writeItemFile(localFile("both"), kAdat, "preferences copy");
    writeItemFile(root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle/both", kAdat, "settings copy");

    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer out;
    store.loadItem("both", out, kAdat, false);
    EXPECT_EQ(bytes(out), "settings copy");
    EXPECT_EQ(str(store.primaryFolder()), root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle/");
    EXPECT_EQ(str(store.secondaryFolder()), root / "cfg/" + kLocalPath);
    EXPECT_EQ(str(store.extraFolder()), root / "VST3/Varnelle/");
    store.loadItem("only-in-prefs", out, kAdat, false);
    EXPECT_EQ(bytes(out), "from the preferences");
    store.loadItem("only-beside", out, kAdat, false);
    EXPECT_EQ(bytes(out), "from beside the bundle");
    store.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(bytes(out), "embedded default of the test item");

    ByteBuffer data;
    fill(data, "saved");
    store.saveItem("new-item", data, nullptr, kAdat);
    EXPECT_EQ(readItemFile(root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle/new-item", kAdat), "saved");
    EXPECT_FALSE(std::filesystem::exists(localFile("new-item")));

    CAppDataGlobal global("Daxmoor", "Audio Plug-Ins");
    global.saveItem("g", data, nullptr, kAdat);
    EXPECT_EQ(readItemFile(root / "VST3/Daxmoor Settings/g", kAdat), "saved");
    EXPECT_EQ(str(global.extraFolder()), "");
}

TEST_F(AppDataTest, WithoutSettingsFolderTheBundleOnlyAddsTheProductFolder)
{
    bundleFolder = (root / "VST3/").c_str();
    std::filesystem::create_directories(root / "VST3");
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer data, out;
    fill(data, "x");
    store.saveItem("item", data, nullptr, kAdat);
    EXPECT_EQ(str(store.primaryFolder()), root / "cfg/" + kLocalPath);
    EXPECT_EQ(str(store.secondaryFolder()), "");
    EXPECT_EQ(str(store.extraFolder()), ""); // no Varnelle folder beside it
    EXPECT_EQ(readItemFile(localFile("item"), kAdat), "x");
}

TEST_F(AppDataTest, AFailedWriteLeavesTheOldFileIntact)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    CString name("settings");
    Recorder listener;
    listener.setNotifier(&store, &name);
    ByteBuffer v1, v2;
    fill(v1, "version one");
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += char('a' + (i * 7919) % 26);
    fill(v2, big);
    store.saveItem(name, v1, nullptr, kAdat);
    ASSERT_EQ(listener.got.size(), 1u);

    // The file-size limit makes every write past 8 bytes fail (EFBIG), as a
    // full disk would.
    struct sigaction ignore {}, oldAction {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
    store.saveItem(name, v2, nullptr, kAdat);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &oldAction, nullptr);

    EXPECT_EQ(readItemFile(localFile("settings"), kAdat), "version one");
    EXPECT_EQ(listener.got.size(), 1u); // no notification for the failed save
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(root / "cfg/" + kLocalPath))
        entries += e.path().filename() == "settings" ? 1 : 100;
    EXPECT_EQ(entries, 1); // the half-written new file is gone
    // The cache keeps the value of the failed save.
    ByteBuffer out;
    store.loadItem(name, out, kAdat, false);
    EXPECT_EQ(bytes(out), big);
}

TEST_F(AppDataTest, AFolderThatCannotBeMadeChangesNothingAndIsNotRetried)
{
    // The preferences folder's parent is a regular file.
    { std::ofstream(root / "blocker") << "x"; }
    setPreferences(root / "blocker/cfg");
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    CString name("test-item");
    Recorder listener;
    listener.setNotifier(&store, &name);
    ByteBuffer data, out;
    fill(data, "lost");
    store.saveItem(name, data, nullptr, kAdat);
    EXPECT_TRUE(listener.got.empty());
    store.loadItem(name, out, kAdat, false);
    EXPECT_EQ(bytes(out), "embedded default of the test item"); // nothing cached

    // Even once the folder could be made, the store keeps its decision.
    std::filesystem::remove(root / "blocker");
    store.saveItem(name, data, nullptr, kAdat);
    EXPECT_TRUE(listener.got.empty());
    EXPECT_FALSE(std::filesystem::exists(root / "blocker"));
}

TEST_F(AppDataTest, NamesThatLeaveTheFolderAreRefused)
{
    std::filesystem::create_directories(root / "cfg/Daxmoor/Audio Plug-Ins");
    writeItemFile(root / "cfg/Daxmoor/Audio Plug-Ins/outside", kAdat, "not ours");
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    CString withNul("a");
    strAppend(withNul, CString("b"));
    withNul.setCharAt(0, 0);
    const CString bad[] = {"", "../outside", "..\\outside", "sub/item", "a\\b", "..", withNul};
    ByteBuffer data, out;
    fill(data, "payload");
    for (const CString& name : bad) {
        Recorder listener;
        listener.setNotifier(&store, &name);
        store.saveItem(name, data, nullptr, kAdat);
        EXPECT_TRUE(listener.got.empty()) << str(name);
        store.loadItem(name, out, kAdat, true);
        EXPECT_EQ(out.size, 0u) << str(name);
    }
    EXPECT_EQ(readItemFile(root / "cfg/Daxmoor/Audio Plug-Ins/outside", kAdat), "not ours");
    // Nothing but the folder the first refused save left unmade.
    EXPECT_FALSE(std::filesystem::exists(root / "cfg/" + kLocalPath + "sub"));
}

TEST_F(AppDataTest, ADamagedPrimaryFileIsNotPassedOver)
{
    bundleFolder = (root / "VST3/").c_str();
    std::filesystem::create_directories(root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle");
    { std::ofstream(root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle/item") << "garbage, no record"; }
    writeItemFile(localFile("item"), kAdat, "good secondary");
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer out;
    fill(out, "stale");
    store.loadItem("item", out, kAdat, false);
    EXPECT_EQ(out.size, 0u);

    // With a cached copy, a reload that meets the damaged file keeps it.
    ByteBuffer data;
    fill(data, "cached");
    store.saveItem("other", data, nullptr, kAdat);
    { std::ofstream(root / "VST3/Daxmoor Settings/Audio Plug-Ins/Varnelle/other") << "damaged later"; }
    store.loadItem("other", out, kAdat, true);
    EXPECT_EQ(bytes(out), "cached");
}

TEST_F(AppDataTest, IdsCountUpInOrderOfFirstMention)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ByteBuffer out, data;
    fill(data, "d");
    store.loadItem("first", out, kAdat, false);
    CString second("second");
    EXPECT_EQ(store.getListenerKey(&second), 2);
    store.saveItem("third", data, nullptr, kAdat);
    CString first("first"), third("third"), fourth("fourth");
    EXPECT_EQ(store.getListenerKey(&first), 1);
    EXPECT_EQ(store.getListenerKey(&third), 3);
    EXPECT_EQ(store.getListenerKey(&fourth), 4);
    EXPECT_EQ(store.getListenerKey(&second), 2);
}

TEST_F(AppDataTest, StringItems)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    CString out;
    loadAppDataString(out, store, "missing", "fallback");
    EXPECT_EQ(str(out), "fallback");
    loadAppDataString(out, store, "test-name", "fallback");
    EXPECT_EQ(str(out), "Embedded Name");

    CString text("caf\xE9");
    saveAppDataString(store, "name", text, nullptr);
    CAppDataLocal fresh("Daxmoor", "Audio Plug-Ins", "Varnelle");
    loadAppDataString(out, fresh, "name", "fallback");
    EXPECT_EQ(out, text);
    // On disk: a "dstr" record of a u32 count and the UTF-8 bytes.
    EXPECT_EQ(readItemFile(localFile("name"), kAppDataStringId), std::string("\x05\0\0\0caf\xC3\xA9", 9));

    // Bytes that are not a string record give the empty string.
    writeItemFile(localFile("broken"), kAppDataStringId, "\xFF\xFF");
    loadAppDataString(out, fresh, "broken", "fallback");
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(AppDataTest, ProcessStoresUseTheProductsFolders)
{
    // The process's stores resolve their folders once; this test looks at
    // where they point only when it is their first use in the process.
    CAppData& local = appDataLocal();
    EXPECT_EQ(&local, &appDataLocal());
    if (!local.primaryFolder().isEmpty() || !appDataGlobal().primaryFolder().isEmpty() ||
        !appDataGroup().primaryFolder().isEmpty())
        GTEST_SKIP() << "the stores were used earlier in this process";
    ByteBuffer out;
    local.loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(bytes(out), "embedded default of the test item");
    EXPECT_EQ(str(local.primaryFolder()), root / "cfg/" + kLocalPath);
    appDataGlobal().loadItem("test-item", out, kAdat, false);
    EXPECT_EQ(str(appDataGlobal().primaryFolder()), root / "cfg/Daxmoor/");
    appDataGroup().loadItem("x", out, kAdat, false);
    EXPECT_EQ(str(appDataGroup().primaryFolder()), root / "cfg/Daxmoor/Audio Plug-Ins/");
}
