#include "Core/Streams/ResourceReader.h"

#include "Core/Streams/Bundle.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The fixture table that the resource packer builds from
// tests/data/resources/Resources.list.
namespace dax {
extern const ResourceTableEntry testResourceTable[];
}

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

std::string fixture(const std::string& name)
{
    std::string path = daxtest::testDataDir() + "/resources/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ResourceReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResources(testResourceTable); }
};

std::string readAll(CResourceReader& reader)
{
    int64_t size = 0;
    EXPECT_EQ(reader.getSize(size), nullptr);
    std::string data(size_t(size), '\0');
    EXPECT_EQ(reader.read(data.data(), int32_t(size)), nullptr);
    return data;
}

} // namespace

TEST_F(ResourceReaderTest, PackedResourcesReadBackAsTheirFiles)
{
    // Every byte value, quotes and backslashes survive the packer.
    for (auto [name, file] : {std::pair<const char*, const char*>{"hello.txt", "hello.txt"},
                              {"bin/all bytes \"q\"", "binary.bin"},
                              {"AppDataLocal_test-item", "default-item.rec"}}) {
        CResourceReader reader;
        ASSERT_EQ(reader.open(name), nullptr) << name;
        EXPECT_NE(dynamic_cast<CMemoryReaderStatic*>(reader.inner()), nullptr);
        EXPECT_EQ(readAll(reader), fixture(file)) << name;
    }
}

TEST_F(ResourceReaderTest, MemoryPointerFollowsThePositionInPlace)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("hello.txt"), nullptr);
    const uint8_t* start = reader.getMemoryPointer();
    ASSERT_NE(start, nullptr);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(findResource("hello.txt", data, length));
    EXPECT_EQ(start, data); // no copy: the executable's own bytes
    EXPECT_EQ(length, 18);
    ASSERT_EQ(reader.skip(7), nullptr);
    EXPECT_EQ(reader.getMemoryPointer(), start + 7);
    int64_t pos = 0;
    ASSERT_EQ(reader.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 7);
    ASSERT_EQ(reader.setPosition(18), nullptr);
    EXPECT_EQ(reader.getMemoryPointer(), nullptr);
    char c;
    EXPECT_EQ(messageOf(reader.read(&c, 1)),
              "Premature end of memory resource while reading (pos 18, count 1, size 18).");
}

TEST_F(ResourceReaderTest, EmptyResourceIsAtItsEndAtOnce)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("empty"), nullptr);
    EXPECT_EQ(reader.getMemoryPointer(), nullptr);
    int64_t size = -1;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 0);
    int32_t n = 4;
    char buf[4];
    ASSERT_EQ(reader.readUpTo(buf, n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(ResourceReaderTest, OtherNamesOpenFilesOfTheResourceFolderAndNameIsCaseSensitive)
{
    TempFolder dir;
    {
        std::ofstream(dir / "hello.txt") << "file content";
        std::ofstream(dir / "HELLO.TXT") << "upper file";
    }
    setResourceFolder(dir.path().c_str());
    CResourceReader reader;
    // A name that is both a resource and a file reads the resource.
    ASSERT_EQ(reader.open("hello.txt"), nullptr);
    EXPECT_EQ(readAll(reader), "Hello, resources.\n");
    // Letter case matters: this one is the file.
    ASSERT_EQ(reader.open("HELLO.TXT"), nullptr);
    EXPECT_NE(dynamic_cast<CFileReader*>(reader.inner()), nullptr);
    EXPECT_EQ(reader.getMemoryPointer(), nullptr);
    EXPECT_EQ(readAll(reader), "upper file");
    // An absolute path names its file wherever it lies.
    ASSERT_EQ(reader.open((dir / "HELLO.TXT").c_str()), nullptr);
    EXPECT_EQ(readAll(reader), "upper file");
    setResourceFolder(CString());
}

TEST_F(ResourceReaderTest, TheWorkingFolderIsNeverLookedIn)
{
    // In a plug-in the working folder is the host's: a name missing from
    // the table once opened whatever file of that name lay there.
    TempFolder cwd, resources;
    { std::ofstream(cwd / "loose.bin") << "the host's file"; }
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    CResourceReader reader;
    // No resource folder known: nothing opens.
    const std::string none = messageOf(reader.open("loose.bin"));
    // A resource folder without the file: its own file error.
    setResourceFolder(resources.path().c_str());
    const std::string elsewhere = messageOf(reader.open("loose.bin"));
    // Nor can a name climb out of the resource folder.
    const std::string climbing = messageOf(reader.open(("../" + std::filesystem::path(cwd.path()).filename().string() + "/loose.bin").c_str()));
    setResourceFolder(CString());
    EXPECT_EQ(chdir(old), 0);
    EXPECT_EQ(none, "Resource 'loose.bin' is neither embedded nor in the resource folder.");
    EXPECT_EQ(elsewhere, "Unable to open file '" + (resources / "loose.bin") + "' for reading (error 2).");
    EXPECT_NE(climbing.find("is neither embedded nor in the resource folder."), std::string::npos) << climbing;
    // A failed open leaves a stream that fails, never a null one.
    char c;
    EXPECT_NE(messageOf(reader.read(&c, 1)), "");
}

TEST_F(ResourceReaderTest, TheBundlesResourcesFolderIsTheDefault)
{
    const CString oldBundle = bundlePath;
    bundlePath = "/opt/vst3/Varnelle.vst3";
    EXPECT_EQ(std::string(resourceFolder().c_str()), "/opt/vst3/Varnelle.vst3/Contents/Resources/");
    setResourceFolder("/work/loose");
    EXPECT_EQ(std::string(resourceFolder().c_str()), "/work/loose/");
    setResourceFolder(CString());
    bundlePath = CString();
    EXPECT_EQ(std::string(resourceFolder().c_str()), "");
    bundlePath = oldBundle;
}

TEST_F(ResourceReaderTest, ANameThatOpensNothingGivesTheFileError)
{
    TempFolder dir;
    setResourceFolder(dir.path().c_str());
    CResourceReader reader;
    ErrorChain* e = reader.open("Hello.txt");
    setResourceFolder(CString());
    ASSERT_NE(e, nullptr);
    CString text = errorChainText(e);
    std::string all(text.c_str());
    EXPECT_EQ(messageOf(e), "Unable to open file '" + (dir / "Hello.txt") + "' for reading (error 2).");
    // The message, the file reader's location and the resource reader's.
    EXPECT_NE(all.find("File.cpp"), std::string::npos) << all;
    EXPECT_NE(all.find("ResourceReader.cpp"), std::string::npos) << all;
    // The failed file reader stays until the next open.
    EXPECT_NE(dynamic_cast<CFileReader*>(reader.inner()), nullptr);
    ASSERT_EQ(reader.open("empty"), nullptr);
    EXPECT_NE(dynamic_cast<CMemoryReaderStatic*>(reader.inner()), nullptr);
}

TEST_F(ResourceReaderTest, RegisteringAgainReplacesTheBytes)
{
    static const uint8_t blob[] = {3, 0, 0, 0, 'n', 'e', 'w'};
    static const ResourceTableEntry table[] = {{blob, "empty-override"}, {nullptr, ""}};
    registerResources(table);
    CResourceReader reader;
    ASSERT_EQ(reader.open("empty-override"), nullptr);
    EXPECT_EQ(readAll(reader), "new");
}
