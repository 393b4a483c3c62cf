// Thousands of damaged compiled trees: every truncation of a real tree, read
// in place and from a file, and random mutations of it. Each load must end
// in success or an error chain, never in a read outside the data (the
// sanitizer build watches that).
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "ObjectTestSupport.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dax {
extern const ResourceTableEntry testResourceTable[];
}

using namespace dax;

namespace {

std::vector<uint8_t> fixtureBytes()
{
    std::ifstream f(daxtest::buildDir() + "/tests/definitions/LoadTree.xml", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Loads bytes as an exactly sized embedded resource (a block of its own, so
// the sanitizer sees any read past it), instantiates every template the load
// made, and tears the tree down.
void loadInPlace(const std::vector<uint8_t>& bytes)
{
    uint8_t* block = static_cast<uint8_t*>(std::malloc(4 + bytes.size()));
    uint32_t n = uint32_t(bytes.size());
    std::memcpy(block, &n, 4);
    if (!bytes.empty())
        std::memcpy(block + 4, bytes.data(), bytes.size());
    ResourceTableEntry table[2] = {{block, "fuzz.bin"}, {nullptr, nullptr}};
    registerResources(table);
    {
        daxtest::TreeRoot t;
        if (ErrorChain* e = t.root->loadXMLData("fuzz.bin", false))
            freeErrorChain(e);
        // Templates that survived are instantiated from their (damaged) bodies.
        std::vector<CString> names;
        for (TemplateMap::Node* h = t.root->templates.first(); h; h = TemplateMap::next(h))
            names.push_back(h->key);
        for (const CString& name : names) {
            CObject* made = nullptr;
            if (ErrorChain* e = t.root->createChild(made, name, "made", true, nullptr, nullptr))
                freeErrorChain(e);
        }
    }
    std::free(block);
}

} // namespace

TEST(CompiledTreeFuzz, EveryTruncationFailsCleanly)
{
    std::vector<uint8_t> bytes = fixtureBytes();
    ASSERT_FALSE(bytes.empty()) << "the compiled fixture LoadTree.xml is missing from the build";
    daxtest::ensureRegistry();
    daxtest::LogCapture quiet;
    daxtest::TempFolder folder;
    const std::string path = folder / "cut.bin";
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        loadInPlace(part);
        // The stream path reads the same bytes through a file; every fifth
        // length keeps the run short.
        if (cut % 5 != 0)
            continue;
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
        }
        daxtest::TreeRoot t;
        ErrorChain* e = t.root->loadXMLData(path.c_str(), false);
        // The root node's last bytes are its child count: every shorter tree fails.
        EXPECT_NE(e, nullptr) << "cut at " << cut;
        freeErrorChain(e);
    }
}

TEST(CompiledTreeFuzz, RandomMutationsGiveErrorsNeverCrashes)
{
    std::vector<uint8_t> bytes = fixtureBytes();
    ASSERT_FALSE(bytes.empty()) << "the compiled fixture LoadTree.xml is missing from the build";
    daxtest::ensureRegistry();
    daxtest::LogCapture quiet;
    std::mt19937 rng(20261214);
    // Half of the rounds damage only the nodes, past the string table, where
    // a damaged tree gets furthest.
    uint32_t tableSize;
    std::memcpy(&tableSize, bytes.data() + 4, 4);
    const size_t nodeStart = 8 + tableSize;
    ASSERT_LT(nodeStart, bytes.size());
    const int kRounds = 6000;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> m = bytes;
        const size_t from = (round & 1) ? nodeStart : 0;
        int edits = 1 + int(rng() % 4);
        for (int k = 0; k < edits && m.size() > from; ++k) {
            size_t at = from + rng() % (m.size() - from);
            switch (rng() % 5) {
            case 0: m[at] ^= uint8_t(1u << (rng() % 8)); break;        // bit flip
            case 1: m[at] = uint8_t(rng()); break;                     // byte
            case 2: m[at] = (rng() & 1) ? 0xFF : 0x00; break;          // extremes
            case 3: m.insert(m.begin() + long(at), uint8_t(rng())); break;
            case 4: if (m.size() > 1) m.erase(m.begin() + long(at)); break;
            }
        }
        if (rng() % 8 == 0 && !m.empty())
            m.resize(rng() % m.size());
        loadInPlace(m);
    }
}
