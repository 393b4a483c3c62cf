// Preset and bank files of the preset manager: one compressed record each,
// written whole or not at all, read back into the shared banks or the
// plug-in; damaged files, presets of another registry and file names that
// are not plain names show the window's error states.
#include "ManagerTestSupport.h"

#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "UI/Window/FileDialog.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace dax;
using namespace daxtest;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The record id at the start of a file, as text.
std::string recordId(const std::string& path)
{
    return fileBytes(path).substr(0, 4);
}

std::string writeBytes(const TempFolder& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A bank file holding presets of these stored names.
std::string writeBankFile(const TempFolder& folder, const char* name, const char* bankName,
                          const std::vector<std::string>& presets)
{
    CAudioPresetBank bank;
    bank.name = bankName;
    for (const std::string& p : presets)
        bank.presets.append(makePreset(p.c_str()));
    ByteBuffer bytes;
    bankToBuffer(bank, bytes);
    const std::string path = folder / name;
    EXPECT_EQ(takeText(replaceFileWithRecord(CString(path.c_str()), bytes, kBankRecordId)), "");
    return path;
}

std::string writePresetFile(const TempFolder& folder, const char* name, const char* storedName)
{
    CAudioPreset* preset = makePreset(storedName);
    ByteBuffer bytes;
    presetToBuffer(*preset, bytes);
    delete preset;
    const std::string path = folder / name;
    EXPECT_EQ(takeText(replaceFileWithRecord(CString(path.c_str()), bytes, kPresetRecordId)), "");
    return path;
}

// A preset whose value "k" does not read: cut after its definition's name,
// or garbage where its numbers' version and format stand.
CAudioPreset* makeDamagedPreset(const char* storedName, bool cut)
{
    CAudioPreset* preset = makePreset(storedName, {"a", "k", "z"});
    PresetValueMap::Node* n = preset->values.find("k");
    if (cut) {
        uint8_t head[5];
        std::memcpy(head, n->value.data, 5);
        byteBufAssign(n->value, head, 5);
    } else {
        for (uint32_t i = 5; i < n->value.size; ++i)
            n->value.data[i] = uint8_t(0xA5 ^ i);
    }
    return preset;
}

std::string writeDamagedPresetFile(const TempFolder& folder, const char* name, const char* storedName, bool cut)
{
    CAudioPreset* preset = makeDamagedPreset(storedName, cut);
    ByteBuffer bytes;
    presetToBuffer(*preset, bytes);
    delete preset;
    const std::string path = folder / name;
    EXPECT_EQ(takeText(replaceFileWithRecord(CString(path.c_str()), bytes, kPresetRecordId)), "");
    return path;
}

// A bank file whose last preset has a value that does not read.
std::string writeDamagedBankFile(const TempFolder& folder, const char* name)
{
    CAudioPresetBank bank;
    bank.name = "D";
    bank.presets.append(makePreset("r463:whole"));
    bank.presets.append(makeDamagedPreset("r463:damaged", true));
    ByteBuffer bytes;
    bankToBuffer(bank, bytes);
    const std::string path = folder / name;
    EXPECT_EQ(takeText(replaceFileWithRecord(CString(path.c_str()), bytes, kBankRecordId)), "");
    return path;
}

using Args = std::vector<std::pair<const char*, std::string>>;

Args fileArgs(const TempFolder& folder, const std::string& name)
{
    return {{"path", folder.path() + "/"}, {"filename", name}};
}

} // namespace

TEST(PresetFiles, APresetAndABankAreOneRecordEachAndComeBackWhole)
{
    TempFolder folder;
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:one", "r463:two"}}, {"B", {"r463:b"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 1);
    ASSERT_EQ(t.run("perform-preset-save", fileArgs(folder, "two.cpf")), "");
    ASSERT_EQ(t.run("perform-bank-save", fileArgs(folder, "a.cbf")), "");
    EXPECT_EQ(recordId(folder / "two.cpf"), "aprs");
    EXPECT_EQ(recordId(folder / "a.cbf"), "abnk");
    // The preset goes in below the selection of another bank, stored name
    // and all.
    t.choose(t.pm->bankList, 3);
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("perform-preset-load", fileArgs(folder, "two.cpf")), "");
    EXPECT_EQ(t.stored()[1], "B: r463:b, r463:two");
    EXPECT_EQ(t.pm->presetSelection(), 1);
    // A bank loaded while the Factory ROM is selected comes first.
    t.choose(t.pm->bankList, 1);
    ASSERT_EQ(t.run("perform-bank-load", fileArgs(folder, "a.cbf")), "");
    EXPECT_EQ(t.stored(), std::vector<std::string>({"A: r463:one, r463:two", "A: r463:one, r463:two",
                              "B: r463:b, r463:two"}));
    EXPECT_EQ(t.pm->bankSelection(), 2);
    // Below the selected shared bank otherwise.
    t.choose(t.pm->bankList, 3);
    ASSERT_EQ(t.run("perform-bank-load", fileArgs(folder, "a.cbf")), "");
    EXPECT_EQ(t.stored().size(), 4u);
    EXPECT_EQ(t.pm->bankSelection(), 4);
    EXPECT_EQ(t.errors("error-bank-load") + t.errors("error-preset-load"), 0);
}

TEST(PresetFiles, UnusableFilesShowTheLoadErrorAndChangeNothing)
{
    TempFolder folder;
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    const std::string good = fileBytes(writePresetFile(folder, "good.cpf", "r463:good"));
    std::string badCrc = good;
    badCrc[8] ^= 0x5A;
    std::string badZlib = good;
    badZlib[good.size() - 3] ^= 0x5A;
    writeBytes(folder, "crc.cpf", badCrc);
    writeBytes(folder, "zlib.cpf", badZlib);
    writeBytes(folder, "short.cpf", good.substr(0, 10));
    writeBytes(folder, "empty.cpf", "");
    writePresetFile(folder, "foreign.cpf", "other:x");
    writeBankFile(folder, "bank.cpf", "B", {"r463:x"});
    writeBankFile(folder, "mixed.cbf", "M", {"r463:fits", "zzzz:does-not"});
    writePresetFile(folder, "preset.cbf", "r463:p");
    writeDamagedPresetFile(folder, "cut.cpf", "r463:cut", true);
    writeDamagedPresetFile(folder, "garbage.cpf", "r463:garbage", false);
    writeDamagedBankFile(folder, "damaged.cbf");
    const struct {
        const char* event;
        const char* file;
        const char* state;
    } cases[] = {
        {"perform-preset-load", "crc.cpf", "error-preset-load"},
        {"perform-preset-load", "zlib.cpf", "error-preset-load"},
        {"perform-preset-load", "short.cpf", "error-preset-load"},
        {"perform-preset-load", "empty.cpf", "error-preset-load"},
        {"perform-preset-load", "missing.cpf", "error-preset-load"},
        {"perform-preset-load", "foreign.cpf", "error-preset-load"},
        {"perform-preset-load", "bank.cpf", "error-preset-load"},
        {"perform-preset-load", "cut.cpf", "error-preset-load"},
        {"perform-preset-load", "garbage.cpf", "error-preset-load"},
        {"perform-bank-load", "damaged.cbf", "error-bank-load"},
        {"perform-bank-load", "mixed.cbf", "error-bank-load"},
        {"perform-bank-load", "preset.cbf", "error-bank-load"},
        {"perform-bank-load", "..", "error-bank-load"},
        {"perform-preset-load", ".", "error-preset-load"},
        {"perform-preset-load", "sub/good.cpf", "error-preset-load"},
        {"perform-preset-load", "sub\\good.cpf", "error-preset-load"},
        {"perform-preset-save", "../x.cpf", "error-preset-save"},
        {"perform-bank-save", "a/b.cbf", "error-bank-save"},
    };
    for (const auto& c : cases) {
        const int before = t.errors(c.state);
        ASSERT_EQ(t.run(c.event, fileArgs(folder, c.file)), "") << c.file;
        EXPECT_EQ(t.errors(c.state), before + 1) << c.event << " " << c.file;
        EXPECT_EQ(t.stored(), std::vector<std::string>({"A: r463:a"})) << c.file;
    }
    // An empty name is a cancelled choice: nothing at all.
    const size_t lines = t.all().size();
    ASSERT_EQ(t.run("perform-preset-load", fileArgs(folder, "")), "");
    EXPECT_EQ(t.all().size(), lines);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()).parent_path() / "x.cpf"));
}

TEST(PresetFiles, AFailedWriteLeavesNoPartFileAndKeepsTheOldOne)
{
    TempFolder folder;
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A", {"r463:a"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 0);
    Args missing = {{"path", folder / "missing/"}, {"filename", "a.cpf"}};
    ASSERT_EQ(t.run("perform-preset-save", missing), "");
    EXPECT_EQ(t.errors("error-preset-save"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // A folder that cannot be written: the old file stays as it was.
    std::filesystem::create_directory(folder / "ro");
    const std::string old = writeBytes(folder, "ro/a.cpf", "old");
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Args readOnly = {{"path", folder / "ro/"}, {"filename", "a.cpf"}};
    ASSERT_EQ(t.run("perform-preset-save", readOnly), "");
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_EQ(t.errors("error-preset-save"), 2);
        EXPECT_EQ(fileBytes(old), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "ro"),
                                std::filesystem::directory_iterator()), 1);
    }
}

TEST(PresetFiles, TheSessionBankGoesThroughTheRegistry)
{
    TempFolder folder;
    ManagerTree t;
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 0);
    t.choose(t.pm->presetList, t.pm->currentProgram);
    // Loading into the session bank activates the preset: a registry
    // command, the lists unchanged until the registry answers.
    writePresetFile(folder, "p.cpf", "r463:Loaded");
    t.clearSent();
    ASSERT_EQ(t.run("perform-preset-load", fileArgs(folder, "p.cpf")), "");
    EXPECT_EQ(t.countSent("activate-preset"), 1);
    // A preset with a value that does not read is not sent to be loaded in
    // part: the load error shows.
    writeDamagedPresetFile(folder, "cut.cpf", "r463:Cut", true);
    t.clearSent();
    ASSERT_EQ(t.run("perform-preset-load", fileArgs(folder, "cut.cpf")), "");
    EXPECT_EQ(t.countSent("activate-preset"), 0);
    EXPECT_EQ(t.errors("error-preset-load"), 1);
    // Saving the session bank asks the registry for it; the answer is
    // written.
    t.clearSent();
    ASSERT_EQ(t.run("perform-bank-save", fileArgs(folder, "session.cbf")), "");
    EXPECT_EQ(t.countSent("request-bank"), 1);
    CAudioPresetBank read;
    ASSERT_EQ(takeText(read.loadFromResource(CString((folder / "session.cbf").c_str()))), "");
    EXPECT_EQ(read.count(), t.pm->sessionNames.count());
    // A preset of the Factory ROM is saved from the registry's answer too.
    t.choose(t.pm->bankList, 1);
    t.choose(t.pm->presetList, 0);
    ASSERT_EQ(t.run("perform-preset-save", fileArgs(folder, "f.cpf")), "");
    CAudioPreset preset;
    ASSERT_EQ(takeText(preset.loadFromResource(CString((folder / "f.cpf").c_str()))), "");
    EXPECT_EQ(str(preset.name), str(t.pm->factoryNames[0]));
    EXPECT_EQ(t.pm->pendingRequests.count(), 0);
}

TEST(PresetFiles, TheDialogsSuggestAPlainNameAndDeliverTheChoice)
{
    TempFolder folder;
    ManagerTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"A/B", {"r463:..x|y\x01z", "r463:ok"}}});
    ASSERT_EQ(t.open(), "");
    t.choose(t.pm->bankList, 2);
    t.choose(t.pm->presetList, 0);
    t.desktop.scriptDialog({folder / "chosen.cpf"});
    ASSERT_EQ(t.run("preset-save"), "");
    t.pump();
    std::vector<platform::HeadlessDesktop::DialogRequest> requests = t.desktop.dialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].spec.fileName, "Varnelle_..x y z");
    EXPECT_EQ(recordId(folder / "chosen.cpf"), "aprs");
    t.desktop.scriptDialog({});
    ASSERT_EQ(t.run("bank-save"), "");
    t.pump();
    requests = t.desktop.dialogRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].spec.fileName, "Varnelle_A B");
    // Loading through the dialog.
    t.desktop.scriptDialog({folder / "chosen.cpf"});
    t.choose(t.pm->presetList, 1);
    ASSERT_EQ(t.run("preset-load"), "");
    t.pump();
    EXPECT_EQ(t.stored(), std::vector<std::string>({"A/B: r463:..x|y\x01z, r463:ok, r463:..x|y\x01z"}));
}
