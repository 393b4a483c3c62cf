// Truncated and mutated stored forms (storage blobs, update records, item
// pools, info records): every one must end in an error or a success, never
// in a crash or a read past the data, and a failed load must leave the
// target as it was.
#include "Audio/AudioParamStorage.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace dax;

namespace {

// Builds a valid blob with three groups of six values each. Floats use two values per element;
// strings and raw items use one, and their values are ids into pool.
std::vector<uint8_t> storageBlob(int32_t dtype)
{
    CAudioParamStorage s;
    s.reset(dtype == 0 ? 2 : 1, dtype, false, false);
    CAudioParamData pool;
    std::vector<double> v;
    for (int k = 0; k < 6; ++k)
        v.push_back(dtype == 1 ? pool.addString(CString("item") + strConstructFromInt(k))
                    : dtype == 2 ? pool.addEmptyRaw()
                                 : k * 1.5);
    for (int32_t g = 0; g < 3; ++g) {
        CAudioParamUpdate u;
        u.group = g;
        u.esize = s.esize;
        u.dtype = dtype;
        // Counts elements, not values: 6 / 2 = 3 for floats and 6 / 1 = 6 for the item types.
        u.elementCount = 6 / s.esize;
        u.values = v.data();
        u.data = &pool;
        s.applyUpdate(u);
    }
    CWriteSeqBuffer w;
    EXPECT_EQ(s.save(w, -1), nullptr);
    return daxtest::bytesOf(w);
}

// The same three values serve both types. As floats they are plain numbers; as strings the first
// two are pool ids, and 3 names an item the pool does not hold.
std::vector<uint8_t> updateRecord(int32_t dtype)
{
    CAudioParamData pool;
    std::vector<double> v{double(pool.addString("a")), double(pool.addString("bc")), 3};
    CAudioParamUpdate u;
    u.group = 1;
    u.elementOffset = 2;
    u.elementCount = 3;
    u.dtype = dtype;
    u.values = v.data();
    u.data = &pool;
    CWriteSeqBuffer w;
    EXPECT_EQ(u.save(w), nullptr);
    return daxtest::bytesOf(w);
}

// The definition fills in converters, default points, state names and a switch, so that mutations
// have these parts of the record to hit.
std::vector<uint8_t> infoRecord()
{
    CAudioParamDef* def = nullptr;
    daxtest::defineParam("fuzz-env", {{"element-size", "2"},
                                      {"converter", "shared::audio.paramcvt.freq"},
                                      {"converter2", "shared::audio.paramcvt.gain"},
                                      {"min-values", "20 -36"},
                                      {"max-values", "20000 24"},
                                      {"def-values", "20 6,20000 6"},
                                      {"state-names", "A|a;B"},
                                      {"switch-values", "1000"},
                                      {"switch-names", "Top"}},
                         &def);
    CWriteSeqBuffer w;
    EXPECT_EQ(def->info.save(w), nullptr);
    return daxtest::bytesOf(w);
}

// Each case: every truncation, then random byte, word and count mutations.
template <class Try>
void fuzz(const std::vector<uint8_t>& record, int32_t mutations, Try&& attempt)
{
    // Lengths run from 0 to one byte short of the whole: a 40-byte record gives 40 attempts, the
    // empty one included.
    for (size_t n = 0; n < record.size(); ++n)
        attempt(std::vector<uint8_t>(record.begin(), record.begin() + long(n)));
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const int32_t specials[] = {0, -1, 1, 2, 3, 0x7fffffff, int32_t(0x80000000), 9999, 0x10000, 255, 61441};
    for (int32_t m = 0; m < mutations; ++m) {
        std::vector<uint8_t> b = record;
        const int edits = 1 + int(rng() % 3);
        // An earlier edit may have cut the record to nothing, and rng() % b.size() would then
        // divide by zero.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 3) {
            case 0:
                b[at] = uint8_t(rng());
                break;
            case 1:
                // The word is written at the 4-byte boundary at or below at, so it stays inside
                // the data: at 7 in a 12-byte record changes bytes 4 to 7.
                if (at + 4 <= b.size()) {
                    const int32_t v = specials[rng() % (sizeof specials / sizeof specials[0])];
                    std::memcpy(&b[at & ~size_t(3)], &v, 4);
                }
                break;
            default:
                b.resize(at);
                break;
            }
        }
        attempt(b);
    }
}

} // namespace

TEST(ParamFuzz, StorageBlobs)
{
    for (int32_t dtype : {0, 1, 2}) {
        const std::vector<uint8_t> record = storageBlob(dtype);
        int32_t ok = 0;
        fuzz(record, 3000, [&](const std::vector<uint8_t>& b) {
            CAudioParamStorage s;
            // Must match the format storageBlob used, as load refuses a blob of another element
            // size or data type.
            s.reset(dtype == 0 ? 2 : 1, dtype, false, false);
            CMemoryReader r(b.data(), int32_t(b.size()));
            // The storage had no groups before the load, so any group left after an error would
            // come from a half-finished load. The caller frees the error chain.
            if (ErrorChain* e = s.load(r)) {
                freeErrorChain(e);
                EXPECT_EQ(s.groupCount, 0);
                return;
            }
            ++ok;
            CWriteSeqBuffer w;
            EXPECT_EQ(s.save(w, -1), nullptr);
        });
        // If every mutation were refused, the save after a successful load would go untested.
        EXPECT_GT(ok, 0);
    }
}

TEST(ParamFuzz, UpdateRecordsThenApplied)
{
    for (int32_t dtype : {0, 1}) {
        const std::vector<uint8_t> record = updateRecord(dtype);
        fuzz(record, 3000, [&](const std::vector<uint8_t>& b) {
            CAudioParamUpdateBuffer buffer;
            CAudioParamUpdate u;
            CMemoryReader r(b.data(), int32_t(b.size()));
            // load is given buffer along with u, and both stay alive until applyUpdate is done.
            if (ErrorChain* e = CAudioParamUpdate::load(buffer, r, u, nullptr)) {
                freeErrorChain(e);
                return;
            }
            // Whatever was read, writing it is safe and bounded.
            CAudioParamStorage s;
            // The storage takes its format from the record itself, since applyUpdate drops updates
            // of another format and nothing would be tested.
            s.reset(u.esize, u.dtype, u.isSingleGroup, u.isSingleElement);
            const double def = 1;
            // One default value makes a whole element only for floats of size 1. For wider
            // elements or item ids the default list is left empty.
            s.setDefaults(&def, u.dtype == 0 && u.esize == 1 ? 1 : 0, nullptr);
            s.applyUpdate(u);
            EXPECT_LE(s.groupCount, CAudioParamStorage::kMaxGroups);
            for (int32_t g = 0; g < s.groupCount; ++g)
                EXPECT_LE(s.getElementCount(g), CAudioParamStorage::kMaxElements);
        });
    }
}

TEST(ParamFuzz, ItemPools)
{
    CAudioParamData pool;
    pool.addString("text");
    ByteBuffer raw;
    byteBufAssign(raw, "0123456789", 10);
    pool.addRaw(raw);
    CWriteSeqBuffer w;
    ASSERT_EQ(pool.save(w), nullptr);
    fuzz(daxtest::bytesOf(w), 3000, [&](const std::vector<uint8_t>& b) {
        // The first item of a fresh pool has id 1, so finding "keep" there after an error shows
        // that the failed load did not disturb the old items.
        CAudioParamData p;
        p.addString("keep");
        CMemoryReader r(b.data(), int32_t(b.size()));
        if (ErrorChain* e = p.load(r)) {
            freeErrorChain(e);
            EXPECT_EQ(daxtest::str(p.getString(1)), "keep");
        }
    });
}

TEST(ParamFuzz, InfoRecords)
{
    const std::vector<uint8_t> record = infoRecord();
    // An empty record would leave fuzz with nothing to truncate or mutate.
    ASSERT_FALSE(record.empty());
    int32_t ok = 0;
    fuzz(record, 3000, [&](const std::vector<uint8_t>& b) {
        CAudioParamInfo* slot = nullptr;
        CMemoryReader r(b.data(), int32_t(b.size()));
        // On failure slot stays null; on success the object belongs to the test, which deletes it.
        if (ErrorChain* e = CAudioParamInfo::createAndLoad(slot, r)) {
            freeErrorChain(e);
            EXPECT_EQ(slot, nullptr);
            return;
        }
        ++ok;
        EXPECT_GE(slot->elementSize, 1);
        // Each value of an element has its own converter, so a mutated count must not pull the two
        // numbers apart.
        EXPECT_EQ(slot->converters.count, slot->elementSize);
        delete slot;
    });
    EXPECT_GT(ok, 0);
}
