// The palette cache: every colour record kept in the product's
// application-data item "ui-palette-cache", read at init and written at
// detach when a record changed.
#include "ThemeTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstring>
#include <map>

using namespace dax;
using namespace themetest;

namespace {

// Saves under the same item name and record id that storedCache reads. A palette reads the item at
// init, so the cache has to be stored before the Fixture that should see it. The first Fixture of
// the process also sets XDG_CONFIG_HOME, which is why the tests make one, mostly through
// computedCache, before they store anything.
void storeCache(const std::vector<uint8_t>& bytes)
{
    appDataLocal().saveItem("ui-palette-cache", bufferOf(bytes), nullptr, CDynamicPalette::kCacheRecordId);
}

std::vector<uint8_t> storedCache()
{
    ByteBuffer block;
    appDataLocal().loadItem("ui-palette-cache", block, CDynamicPalette::kCacheRecordId, false);
    return bytesOf(block);
}

// Each record of a palette in its stored form, by name.
std::map<std::string, std::vector<uint8_t>> recordsOf(const CDynamicPalette& p)
{
    std::map<std::string, std::vector<uint8_t>> out;
    // A record whose write fails is skipped and stays out of the map, and its error chain is freed
    // here because write hands it to the caller.
    for (auto* n = p.colorDataByName.first(); n; n = CStringKeyMap<CDynamicColorData*>::next(n)) {
        CWriteSeqBuffer w;
        if (ErrorChain* e = n->value->write(w)) {
            freeErrorChain(e);
            continue;
        }
        ByteBuffer b;
        w.moveToBuffer(b);
        out[daxtest::str(n->key)] = bytesOf(b);
    }
    return out;
}

// The cache of a fixture whose colours were all computed.
std::vector<uint8_t> computedCache()
{
    Fixture f;
    EXPECT_EQ(f.error, "");
    f.applyDefaults();
    ByteBuffer block;
    f.palette->writeCacheData(block);
    // The flag is cleared before f goes out of scope, so that its detach writes nothing and the
    // stored item stays as the calling test left it.
    f.palette->isCacheDirty = false;
    return bytesOf(block);
}

// The cache starts with a 4-byte version and a 4-byte record count at offset 4, in the byte order
// of the machine. The count is signed here so that damaged values can be expressed.
std::vector<uint8_t> cacheHeader(uint32_t version, int32_t count)
{
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &version, 4);
    std::memcpy(out.data() + 4, &count, 4);
    return out;
}

} // namespace

TEST(PaletteCache, RecordsRoundTripAndUnchangedColoursAreNotComputedAgain)
{
    const std::vector<uint8_t> cache = computedCache();
    CDynamicPalette read;
    ASSERT_EQ(daxtest::takeText(read.readCacheData(bufferOf(cache))), "");
    {
        Fixture f;
        f.applyDefaults();
        EXPECT_EQ(recordsOf(read), recordsOf(*f.palette));
        // Two empty maps would also compare equal, so a minimum number of records is required.
        EXPECT_GE(read.colorDataByName.count(), 12);
        f.palette->isCacheDirty = false;
    }

    storeCache(cache);
    Fixture f;
    ASSERT_EQ(f.error, "");
    EXPECT_FALSE(f.palette->isCacheDirty);
    f.applyDefaults();
    // The defaults give the inputs the cached records were computed from, so a changeCount above 0
    // would mean that a table was filled again despite the cache.
    for (auto* n = f.palette->colorDataByName.first(); n; n = CStringKeyMap<CDynamicColorData*>::next(n))
        for (CColor* c : n->value->gradientColors)
            EXPECT_EQ(c->changeCount, 0) << daxtest::str(n->key) << " was computed again";
    EXPECT_FALSE(f.palette->isCacheDirty) << "nothing to write back";
}

TEST(PaletteCache, AColourOfAnotherShapeGetsAFreshRecordAndTheCacheIsRewritten)
{
    // Panel is hoverable; the cached Panel is not.
    CDynamicPalette source;
    ASSERT_EQ(daxtest::takeText(source.readCacheData(bufferOf(computedCache()))), "");
    CDynamicColorData* panel = source.colorDataByName.find("Panel")->value;
    // The pointer is cleared after the delete because writeCacheData and the destructor of source
    // still go through this record.
    delete panel->hoverColor;
    panel->hoverColor = nullptr;
    ByteBuffer changed;
    source.writeCacheData(changed);
    storeCache(bytesOf(changed));
    {
        // The inner scope matters: the rewritten cache reaches the application data only when this
        // fixture detaches, and storedCache reads it afterwards.
        Fixture f;
        ASSERT_EQ(f.error, "");
        CDynamicColorData* fresh = f.color("Panel")->colorData;
        ASSERT_NE(fresh->hoverColor, nullptr);
        // Must be checked before applyDefaults, which computes the tables.
        EXPECT_FALSE(fresh->hasTables());
        f.applyDefaults();
        EXPECT_TRUE(fresh->hasTables());
        EXPECT_TRUE(f.palette->isCacheDirty);
    }
    CDynamicPalette after;
    ASSERT_EQ(daxtest::takeText(after.readCacheData(bufferOf(storedCache()))), "");
    EXPECT_NE(after.colorDataByName.find("Panel")->value->hoverColor, nullptr) << "written at detach";
}

TEST(PaletteCache, OtherVersionsAreIgnoredAndTheLaterRecordOfANameWins)
{
    // Versions 1 and 3 lie on either side of 2, the one accepted below. The header announces one
    // record but no bytes follow, so the empty error also shows that the records are not read. The
    // flag starts as true to show that readCacheData clears it.
    for (uint32_t version : {1u, 3u}) {
        CDynamicPalette p;
        p.isCacheDirty = true;
        EXPECT_EQ(daxtest::takeText(p.readCacheData(bufferOf(cacheHeader(version, 1)))), "") << version;
        EXPECT_EQ(p.colorDataByName.count(), 0);
        EXPECT_FALSE(p.isCacheDirty);
    }
    // Builds one stored record, the name followed by the colour data. The tone is what tells two
    // records of the same name apart.
    auto record = [](const char* name, int32_t tone) {
        CDynamicColorData d;
        d.reset(1, false);
        d.update(tone, -1, -1, 0.0, 0.5, 1.0, 0.0);
        CWriteSeqBuffer w;
        EXPECT_EQ(daxtest::takeText(w.writeString(name)), "");
        EXPECT_EQ(daxtest::takeText(d.write(w)), "");
        ByteBuffer b;
        w.moveToBuffer(b);
        return bytesOf(b);
    };
    // The header counts both records, yet one entry remains: 0x111111 is read first and 0x222222
    // replaces it.
    std::vector<uint8_t> bytes = cacheHeader(2, 2);
    for (const auto& r : {record("Twice", 0x111111), record("Twice", 0x222222)})
        bytes.insert(bytes.end(), r.begin(), r.end());
    CDynamicPalette p;
    ASSERT_EQ(daxtest::takeText(p.readCacheData(bufferOf(bytes))), "");
    ASSERT_EQ(p.colorDataByName.count(), 1);
    EXPECT_EQ(p.colorDataByName.find("Twice")->value->tone, 0x222222);
}

TEST(PaletteCache, ADamagedCacheIsLoggedAndDroppedAndTheEditorStarts)
{
    const std::vector<uint8_t> good = computedCache();
    std::vector<uint8_t> truncated = good;
    // Three kinds of damage: the data stops halfway, the count at offset 4 is -1, or the count is
    // 2147483647, far more records than the bytes can hold.
    truncated.resize(good.size() / 2);
    std::vector<uint8_t> negative = good;
    const int32_t minusOne = -1;
    std::memcpy(negative.data() + 4, &minusOne, 4);
    std::vector<uint8_t> huge = good;
    const int32_t many = 0x7fffffff;
    std::memcpy(huge.data() + 4, &many, 4);
    for (const auto& damaged : {truncated, negative, huge}) {
        storeCache(damaged);
        daxtest::LogCapture log;
        Fixture f;
        EXPECT_EQ(f.error, "") << "the editor starts";
        EXPECT_EQ(linesWith(log, "palette cache is damaged").size(), 1u);
        EXPECT_TRUE(f.palette->isCacheDirty);
        EXPECT_FALSE(f.color("Back")->colorData->hasTables()) << "no record of the damaged cache is kept";
        // Computes the colours again, so that the detach at the end of each pass replaces the
        // damaged item with a whole one. The read after the loop sees the one written by the last
        // pass.
        f.applyDefaults();
    }
    CDynamicPalette after;
    EXPECT_EQ(daxtest::takeText(after.readCacheData(bufferOf(storedCache()))), "") << "a whole cache written back";
}

TEST(PaletteCache, OnlyWholeRecordsAreWritten)
{
    storeCache(computedCache());
    Fixture f;
    ASSERT_EQ(f.error, "");
    // "Aaa" sorts first and was never computed: it has no tables to write.
    ASSERT_NE(f.make<CDynamicColor>(
                  f.palette, "ui:dynamic-color", "Aaa", {{"palette", "ui.palette"}, {"gradient-size", "1"}}),
        nullptr);
    daxtest::LogCapture log;
    ByteBuffer block;
    f.palette->writeCacheData(block);
    EXPECT_EQ(linesWith(log, "The colour 'Aaa' is left out").size(), 1u);
    CDynamicPalette read;
    ASSERT_EQ(daxtest::takeText(read.readCacheData(block)), "");
    EXPECT_EQ(read.colorDataByName.find("Aaa"), nullptr);
    std::map<std::string, std::vector<uint8_t>> expected = recordsOf(*f.palette);
    expected.erase("Aaa");
    EXPECT_EQ(recordsOf(read), expected);
    // The count in the header has to be that of the records really written. If it still included
    // 'Aaa', a reader would look for one record too many.
    uint32_t count = 0;
    std::memcpy(&count, block.data + 4, 4);
    EXPECT_EQ(count, uint32_t(expected.size()));
}
