// Presets and banks: stored forms, key order, duplicates, records in files,
// damaged records, bank growth and sorting.
#include "PresetTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

using namespace dax;
using namespace h13test;

namespace {

using TempDir = daxtest::TempFolder;

// The bytes at the end of a zlib stream that carry no data: the last
// block's end code and the adler-32 checksum.
constexpr size_t kZlibTail = 8;

// Takes ints so that a variable such as a salt can stand in the braces; a list of uint8_t would
// reject it as a narrowing conversion. Values outside 0 to 255 wrap modulo 256.
Bytes bytes(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(uint8_t(v));
    return b;
}

// Gives the preset three blobs of 4, 100 and 0 bytes. The salt is the last byte of the first and
// fills the second, so presets made with different salts differ in their stored form even under
// the same name. Entries under other keys stay, so a caller that needs exactly this content starts
// from an empty preset or calls clearValues first.
void fillPreset(CAudioPreset& p, const char* name, int salt)
{
    p.name = name;
    setBlob(p, "bypass-enable", bytes({1, 2, 3, salt}));
    setBlob(p, "io-params.grouping", Bytes(100, uint8_t(salt))); // outside the inline buffer
    setBlob(p, "preset-name", {});
}

// Appends to whatever the bank already holds. The index serves both as name suffix and as salt:
// with 3 presets the last is "r463:P2", and its blobs carry the value 2.
void fillBank(CAudioPresetBank& bank, int presets)
{
    bank.name = "Bank";
    for (int i = 0; i < presets; ++i) {
        std::string n = "r463:P" + std::to_string(i);
        fillPreset(*presetArrayAddNew(bank.presets), n.c_str(), i);
    }
}

} // namespace

TEST(AudioPreset, EmptyPresetIsNameAndZeroCount)
{
    CAudioPreset p;
    p.name = "r463:Default";
    // The expected form is built by hand: a 4-byte length, the 12 characters of the name and a
    // 4-byte count, 20 bytes in all.
    ByteWriter w;
    w.str("r463:Default");
    w.u32(0);
    EXPECT_EQ(storedForm(p), w.bytes);

    CAudioPreset back;
    // An entry that is not in the stored data. The count of 0 after the load shows that loading
    // replaces the values and does not merge into them.
    setBlob(back, "old", bytes({9}));
    CMemoryReader r(w.bytes.data(), int32_t(w.bytes.size()));
    ASSERT_EQ(back.load(r), nullptr);
    EXPECT_EQ(str(back.name), "r463:Default");
    EXPECT_EQ(back.values.count(), 0);
}

TEST(AudioPreset, KeysAreWrittenInAscendingOrder)
{
    CAudioPreset p;
    // The keys go in as b, a, B and must come out as B, a, b. That is the order of the character
    // codes 0x42, 0x61, 0x62, so capitals come before small letters and the order of insertion has
    // no effect.
    setBlob(p, "b", bytes({2}));
    setBlob(p, "a", bytes({1}));
    setBlob(p, "B", bytes({3}));
    ByteWriter w;
    // The preset was given no name, which is stored as an empty string and not left out.
    w.str("");
    w.u32(3);
    w.str("B");
    w.raw(bytes({3}));
    w.str("a");
    w.raw(bytes({1}));
    w.str("b");
    w.raw(bytes({2}));
    EXPECT_EQ(storedForm(p), w.bytes);
}

TEST(AudioPreset, DuplicateKeyKeepsTheLaterBlob)
{
    ByteWriter w;
    w.str("X:dup");
    // The count covers the entries as stored, the repeated key included, so three entries are read
    // but two keys remain. The second blob for "x" is longer than the first, which shows that a
    // replacement may also change the length.
    w.u32(3);
    w.str("x");
    w.raw(bytes({1}));
    w.str("x");
    w.raw(bytes({2, 2}));
    w.str("y");
    w.raw(bytes({3}));
    CAudioPreset p;
    CMemoryReader r(w.bytes.data(), int32_t(w.bytes.size()));
    ASSERT_EQ(p.load(r), nullptr);
    EXPECT_EQ(p.values.count(), 2);
    EXPECT_EQ(blobOf(p, "x"), bytes({2, 2}));
    EXPECT_EQ(blobOf(p, "y"), bytes({3}));
}

TEST(AudioPreset, CountBelowOneIsAnEmptyPreset)
{
    for (int32_t count : {0, -1, INT32_MIN}) {
        ByteWriter w;
        w.str("n");
        // The cast keeps the bit pattern, so -1 is written as 0xffffffff and the reader has to
        // take it as signed. No entry follows the count, so an attempt to read one would run into
        // the end of the data and return an error.
        w.u32(uint32_t(count));
        CAudioPreset p;
        // Must be gone after the load: a count below one still empties the preset.
        setBlob(p, "k", bytes({1}));
        CMemoryReader r(w.bytes.data(), int32_t(w.bytes.size()));
        EXPECT_EQ(p.load(r), nullptr) << count;
        EXPECT_EQ(p.values.count(), 0);
    }
}

TEST(AudioPreset, HugeCountWithFewEntriesFailsWithoutAllocating)
{
    ByteWriter w;
    w.str("n");
    // The largest positive int32, so the rule for counts below one does not catch it. One entry
    // follows, and reading the second meets the end of the data.
    w.u32(0x7fffffff);
    w.str("a");
    w.raw(bytes({1}));
    CAudioPreset p;
    CMemoryReader r(w.bytes.data(), int32_t(w.bytes.size()));
    // load works directly on the preset, so a failure part way leaves the entries read up to then.
    // The loads from files further down are held to a stricter rule: on an error the target keeps
    // its earlier content.
    EXPECT_NE(messageOf(p.load(r)), "");
    EXPECT_EQ(p.values.count(), 1); // what was read so far
}

TEST(AudioPreset, FileRoundTripIsIdentical)
{
    TempDir dir;
    CAudioPreset p;
    fillPreset(p, "r463:Round trip", 7);
    const std::string path = dir / "p.cpf";
    ASSERT_EQ(saveRecordFile(p, path, kPresetRecordId), nullptr);

    CAudioPreset back;
    ASSERT_EQ(back.loadFromResource(path.c_str()), nullptr);
    EXPECT_EQ(str(back.name), "r463:Round trip");
    // Comparing stored forms covers the name, the keys, their order and the blobs at once. The
    // blob check that follows does not go through the writer, so it would also notice a mistake
    // that both sides of this comparison share.
    EXPECT_EQ(storedForm(back), storedForm(p));
    EXPECT_EQ(blobOf(back, "io-params.grouping"), Bytes(100, 7));

    // Written again, the file is the same bytes.
    const std::string again = dir / "again.cpf";
    ASSERT_EQ(saveRecordFile(back, again, kPresetRecordId), nullptr);
    // Holds only if compression gives the same output for the same content, since whole files are
    // compared here and not the content inside them.
    EXPECT_EQ(readFile(again), readFile(path));
}

TEST(AudioPreset, DamagedFilesChangeNothing)
{
    TempDir dir;
    CAudioPreset source;
    fillPreset(source, "r463:Source", 3);
    // The complete file image in memory, which the loops below cut and alter before writing it
    // out.
    const Bytes record = recordOf(storedForm(source), kPresetRecordId);

    CAudioPreset target;
    fillPreset(target, "r463:Target", 9);
    // The reference for "unchanged". Name and salt both differ from the source, so even a partly
    // applied load would show.
    const Bytes before = storedForm(target);
    const std::string path = dir / "bad.cpf";

    // Every truncation, from an empty file to one byte short. The record
    // reader stops once inflating has given it the whole data, so a file
    // that lacks only the stream's last bytes (end marker, checksum) reads
    // whole; every other cut is an error that leaves the preset as it was.
    const Bytes whole = storedForm(source);
    size_t accepted = 0;
    // n is the length of the file that is kept. The full length is left out because an intact
    // record would load.
    for (size_t n = 0; n < record.size(); ++n) {
        writeFile(path, Bytes(record.begin(), record.begin() + long(n)));
        ErrorChain* e = target.loadFromResource(path.c_str());
        if (!e) {
            ++accepted;
            // A cut may be accepted only if fewer than 8 bytes are missing. For a record of 100
            // bytes that means n from 93 to 99.
            EXPECT_GT(n + kZlibTail, record.size()) << n;
            ASSERT_EQ(storedForm(target), whole) << n;
            // The load succeeded, so the target now holds the source's content. It has to be
            // rebuilt, or the comparison with the earlier form would fail at the next rejected
            // cut.
            target.clearValues();
            fillPreset(target, "r463:Target", 9);
            continue;
        }
        // The caller owns the returned chain, so it is released here before the assertion can
        // leave the test.
        freeErrorChain(e);
        ASSERT_EQ(storedForm(target), before) << n;
    }
    EXPECT_LE(accepted, kZlibTail);
    // A wrong record id.
    writeFile(path, recordOf(storedForm(source), kBankRecordId));
    EXPECT_NE(messageOf(target.loadFromResource(path.c_str())), "");
    EXPECT_EQ(storedForm(target), before);
    // Content cut short inside a valid record: the record reads, the preset does not.
    const Bytes content = storedForm(source);
    // The shortened content is wrapped afresh, so the record around it is intact and the error has
    // to come from parsing the preset. The keys sort as bypass-enable, io-params.grouping,
    // preset-name, so the cut falls in the last entry, after two entries could be read. The target
    // must not show them.
    writeFile(path, recordOf(Bytes(content.begin(), content.end() - 3), kPresetRecordId));
    EXPECT_NE(messageOf(target.loadFromResource(path.c_str())), "");
    EXPECT_EQ(storedForm(target), before);
    // Flipped bits anywhere after the id.
    for (size_t i = 4; i < record.size(); ++i) {
        // A fresh copy each time, so that one byte is damaged per file and the damage does not add
        // up.
        Bytes bad = record;
        // XOR with a nonzero mask is certain to change the byte; 0x00 becomes 0x5a, for example.
        bad[i] ^= 0x5a;
        writeFile(path, bad);
        ErrorChain* e = target.loadFromResource(path.c_str());
        if (e) {
            freeErrorChain(e);
            ASSERT_EQ(storedForm(target), before) << i;
        } else {
            // A flip inside the stream's checksum or end bytes goes unseen
            // by the record reader; start again from the same target.
            target.clearValues();
            fillPreset(target, "r463:Target", 9);
        }
    }
    // A missing file.
    EXPECT_NE(messageOf(target.loadFromResource((dir / "none.cpf").c_str())), "");
    EXPECT_EQ(storedForm(target), before);
}

TEST(AudioPreset, BankRecordIsRefusedByThePresetReader)
{
    TempDir dir;
    CAudioPresetBank bank;
    fillBank(bank, 2);
    const std::string path = dir / "bank.cbf";
    // The file is a valid bank. Its content opens with a name and a 32-bit count just as a
    // preset's does, so the record id is what lets the preset reader refuse it.
    ASSERT_EQ(saveRecordFile(bank, path, kBankRecordId), nullptr);
    CAudioPreset p;
    fillPreset(p, "r463:Keep", 1);
    const Bytes before = storedForm(p);
    EXPECT_NE(messageOf(p.loadFromResource(path.c_str())), "");
    EXPECT_EQ(storedForm(p), before);
}

TEST(AudioPreset, CopiesAreDeep)
{
    CAudioPreset a;
    fillPreset(a, "r463:A", 1);
    CAudioPreset b;
    b.assign(a);
    setBlob(a, "bypass-enable", bytes({0}));
    // The blob still ends in the salt 1, although the source now holds a single 0 under this key.
    EXPECT_EQ(blobOf(b, "bypass-enable"), bytes({1, 2, 3, 1}));
    // Removes the values but not the name, and the copy keeps its three values.
    a.clearValues();
    EXPECT_EQ(str(a.name), "r463:A");
    EXPECT_EQ(b.values.count(), 3);
}

TEST(AudioPresetBank, EmptyBankRoundTrip)
{
    CAudioPresetBank bank;
    bank.name = "Session Bank";
    ByteWriter w;
    w.str("Session Bank");
    w.u32(0);
    EXPECT_EQ(storedForm(bank), w.bytes);
    CAudioPresetBank back;
    // Starts with three presets, so the load has to shrink the bank to none as well as rename it.
    fillBank(back, 3);
    CMemoryReader r(w.bytes.data(), int32_t(w.bytes.size()));
    ASSERT_EQ(back.load(r), nullptr);
    EXPECT_EQ(str(back.name), "Session Bank");
    EXPECT_EQ(back.count(), 0);
}

TEST(AudioPresetBank, LoadResizesToTheStoredCount)
{
    // The pairs cover shrinking, growing past the inline slots, growing from empty, and the step
    // from 8 to 9 presets where the storage changes.
    struct Case {
        int before, stored;
    } cases[] = {{5, 3}, {2, 12}, {0, 1}, {8, 9}};
    for (const Case& c : cases) {
        CAudioPresetBank source;
        fillBank(source, c.stored);
        const Bytes form = storedForm(source);
        CAudioPresetBank bank;
        fillBank(bank, c.before);
        CMemoryReader r(form.data(), int32_t(form.size()));
        ASSERT_EQ(bank.load(r), nullptr);
        ASSERT_EQ(bank.count(), c.stored);
        EXPECT_EQ(storedForm(bank), form);
        // Eight presets fit in the array itself, and the ninth moves it to a separate block. A
        // stored count of 8 or less must therefore leave the block unused.
        EXPECT_EQ(bank.presets.usesBlock(), c.stored > 8) << c.stored;
    }
}

TEST(AudioPresetBank, StoredCountIsNotTrustedForAllocation)
{
    // A count of two billion presets followed by two presets' worth of bytes.
    CAudioPresetBank source;
    fillBank(source, 2);
    Bytes form = storedForm(source);
    // The name takes a 4-byte length and 4 characters, so the count starts at offset 8. It is
    // stored low byte first: ff ff ff 7f reads as 0x7fffffff, or 2147483647.
    const size_t countAt = 4 + 4; // after the name "Bank"
    form[countAt] = 0xff;
    form[countAt + 1] = 0xff;
    form[countAt + 2] = 0xff;
    form[countAt + 3] = 0x7f;
    CAudioPresetBank bank;
    CMemoryReader r(form.data(), int32_t(form.size()));
    EXPECT_NE(messageOf(bank.load(r)), "");
    // Two complete presets, plus at most the one that was being read when the data ended.
    EXPECT_LE(bank.count(), 3);
    // Shows that the array grows with the presets actually read and is not sized from the stored
    // count.
    EXPECT_LT(bank.presets.capacity, 100);
}

TEST(AudioPresetBank, FileRoundTripIsIdentical)
{
    TempDir dir;
    CAudioPresetBank bank;
    // Ten presets exceed the eight inline slots, so both banks in this round trip use a separate
    // block.
    fillBank(bank, 10);
    const std::string path = dir / "b.cbf";
    ASSERT_EQ(saveRecordFile(bank, path, kBankRecordId), nullptr);
    CAudioPresetBank back;
    ASSERT_EQ(back.loadFromResource(path.c_str()), nullptr);
    EXPECT_EQ(str(back.name), "Bank");
    ASSERT_EQ(back.count(), 10);
    EXPECT_EQ(storedForm(back), storedForm(bank));
    EXPECT_EQ(str(back.preset(9)->name), "r463:P9");
    const std::string again = dir / "again.cbf";
    ASSERT_EQ(saveRecordFile(back, again, kBankRecordId), nullptr);
    EXPECT_EQ(readFile(again), readFile(path));
}

TEST(AudioPresetBank, DamagedFilesChangeNothing)
{
    TempDir dir;
    CAudioPresetBank source;
    fillBank(source, 3);
    const Bytes content = storedForm(source);
    const Bytes record = recordOf(content, kBankRecordId);
    CAudioPresetBank target;
    fillBank(target, 5);
    // The source is named "Bank" and has three presets, the target "Keep" and five, so a partly
    // applied load would show in the name or in the count.
    target.name = "Keep";
    const Bytes before = storedForm(target);
    const std::string path = dir / "bad.cbf";
    // The condition stays clear of the stream's tail, where a cut file may still load. For a
    // record of 100 bytes the cuts tried are 0, 3, 6 and so on up to 90, and each must fail.
    for (size_t n = 0; n + kZlibTail < record.size(); n += 3) {
        writeFile(path, Bytes(record.begin(), record.begin() + long(n)));
        EXPECT_NE(messageOf(target.loadFromResource(path.c_str())), "") << n;
        ASSERT_EQ(storedForm(target), before) << n;
    }
    // The content itself truncated inside a well-formed record, at every length.
    for (size_t n = 0; n < content.size(); n += 7) {
        writeFile(path, recordOf(Bytes(content.begin(), content.begin() + long(n)), kBankRecordId));
        EXPECT_NE(messageOf(target.loadFromResource(path.c_str())), "") << n;
        ASSERT_EQ(storedForm(target), before) << n;
    }
    // A preset record given to the bank reader.
    writeFile(path, recordOf(storedForm(*source.preset(0)), kPresetRecordId));
    EXPECT_NE(messageOf(target.loadFromResource(path.c_str())), "");
    EXPECT_EQ(storedForm(target), before);
}

TEST(AudioPresetBank, CopySortedIgnoresCaseAndIsDeep)
{
    CAudioPresetBank bank;
    bank.name = "Mine";
    // Without regard to case, "Alpha" is a prefix of "alpha2" and comes before it, and "beta"
    // follows both. The order of insertion differs from this, so the copy has to be rearranged.
    const char* names[] = {"beta", "Alpha", "alpha2"};
    for (const char* n : names)
        fillPreset(*presetArrayAddNew(bank.presets), n, 1);
    CAudioPresetBank sorted;
    fillBank(sorted, 12); // replaced whole
    bank.copySortedTo(sorted);
    EXPECT_EQ(str(sorted.name), "Mine");
    ASSERT_EQ(sorted.count(), 3);
    EXPECT_EQ(str(sorted.preset(0)->name), "Alpha");
    EXPECT_EQ(str(sorted.preset(1)->name), "alpha2");
    EXPECT_EQ(str(sorted.preset(2)->name), "beta");
    // The source keeps its order; the copy has presets of its own.
    EXPECT_EQ(str(bank.preset(0)->name), "beta");
    // "Alpha" is at index 1 in the source and index 0 in the copy. Different pointers show that
    // the preset was duplicated and not shared.
    EXPECT_NE(sorted.preset(0), bank.preset(1));
    setBlob(*bank.preset(1), "bypass-enable", bytes({0}));
    EXPECT_EQ(blobOf(*sorted.preset(0), "bypass-enable"), bytes({1, 2, 3, 1}));
}

TEST(AudioPresetBank, CopySortedBeyondTheInlineSlots)
{
    CAudioPresetBank bank;
    // Names run from "p120" down to "p101", the exact reverse of the sorted order. Adding 100
    // keeps them at three digits, so that text order equals number order; "p9" would otherwise
    // sort after "p10".
    for (int i = 20; i > 0; --i) {
        std::string n = "p" + std::to_string(100 + i);
        presetArrayAddNew(bank.presets)->name = n.c_str();
    }
    CAudioPresetBank sorted;
    bank.copySortedTo(sorted);
    ASSERT_EQ(sorted.count(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(str(sorted.preset(i)->name), "p" + std::to_string(101 + i));
}

TEST(AudioPresetBank, ArrayHelpers)
{
    PresetArray a;
    // Growing creates the presets too, so the last slot can be used right away.
    presetArrayResize(a, 10);
    EXPECT_EQ(a.count, 10);
    a[9]->name = "last";
    presetArrayResize(a, 4);
    EXPECT_EQ(a.count, 4);
    PresetArray b;
    presetArrayAssign(b, a);
    EXPECT_EQ(b.count, 4);
    // Assigning gives the second array presets of its own, so the first can be resized without
    // touching it.
    EXPECT_NE(b[0], a[0]);
    presetArrayResize(a, 0);
    presetArrayResize(b, 0);

    PresetBankArray banks;
    for (int i = 0; i < 10; ++i) {
        auto* bk = new CAudioPresetBank();
        fillBank(*bk, 2);
        banks.append(bk);
    }
    // The banks were allocated with new and handed to the array as pointers. The test deletes none
    // of them itself and relies on this call to release them.
    presetBankArrayDestroy(banks);
    EXPECT_EQ(banks.count, 0);
}

namespace {

// A stored value: a definition name and a number storage of one group.
Bytes numberValue(std::initializer_list<double> elements)
{
    ByteWriter w;
    w.str("audio.modMain.io-params.ms-pairs");
    w.u32(1); // version
    w.u32(1); // esize
    w.u32(0); // dtype
    w.u32(1); // groups
    w.u32(uint32_t(elements.size()));
    for (double d : elements)
        w.f64(d);
    return w.bytes;
}

// The same shape holding one string element.
Bytes stringValue()
{
    ByteWriter w;
    w.str("audio.modMain.io-params.ms-pairs");
    w.u32(1);
    w.u32(1);
    w.u32(1); // dtype string
    w.u32(1);
    w.u32(1); // pool: one item
    w.u32(1);
    w.u32(1);
    w.str("x");
    w.u32(1); // group: one element, id 1
    w.u32(1);
    return w.bytes;
}

} // namespace

// A key asks for a feature only through a value that can be read. "ms-pairs" needs ms once an
// element rounds to nonzero, "sidechain" needs sc when an element differs from its index, and
// "sidechain-mute" needs sc when an element is nonzero. Unreadable values and other keys ask for
// nothing. The sidechain cases carry a value whose embedded name ends in ms-pairs, so the preset's
// key decides which rule applies.
TEST(AudioPreset, IsApplicableRoutingRules)
{
    struct Case {
        const char* key;
        Bytes value;
        bool needsMs, needsSc;
    } cases[] = {
        {"ms-pairs", numberValue({0, 0, 0, 0, 0, 0, 0, 0}), false, false},
        {"ms-pairs", numberValue({0, 0, 2, 0, 0, 0, 0, 0}), true, false},
        {"ms-pairs", numberValue({0.4}), false, false},  // rounds to 0
        {"ms-pairs", numberValue({-0.5}), true, false},  // rounds to -1
        {"ms-pairs", numberValue({}), false, false},     // no element
        {"ms-pairs", stringValue(), false, false},       // format error
        {"ms-pairs", bytes({1, 2}), false, false},       // not a value at all
        {"sidechain", numberValue({0, 1, 2, 3}), false, false}, // identity
        {"sidechain", numberValue({0, 1, 3, 2}), false, true},
        {"sidechain-mute", numberValue({0, 0}), false, false},
        {"sidechain-mute", numberValue({0, 1}), false, true},
        {"other", numberValue({5}), false, false},
    };
    for (const Case& c : cases) {
        CAudioPreset p;
        setBlob(p, c.key, c.value);
        for (int ms = 0; ms < 2; ++ms)
            for (int sc = 0; sc < 2; ++sc) {
                // A feature matters only if the value needs it. A case with needsMs alone is
                // expected to fail for both values of sc when ms is 0, and to pass for both when
                // ms is 1.
                const bool expected = (!c.needsMs || ms) && (!c.needsSc || sc);
                EXPECT_EQ(p.isApplicable(ms != 0, sc != 0), expected) << c.key << " ms=" << ms << " sc=" << sc;
            }
    }
    // With no values there is nothing to require, so the preset applies even with both features
    // absent.
    CAudioPreset empty;
    EXPECT_TRUE(empty.isApplicable(false, false));
}
