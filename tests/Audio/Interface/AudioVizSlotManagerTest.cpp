// Export slots: the slot-name record, binding of the slots that the
// channel groups select (with contention between instances), the slot names
// composed from the instance, and published records reaching other
// instances' editors once per reader, until every reader has them or they
// age out.
#include "Audio/AudioVizSlotManager.h"
#include "VizTestSupport.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dax;
using namespace ifacetest;
using namespace viztest;
using daxtest::messageOf;

namespace {

std::vector<uint8_t> slotNames(CAudioVizSlotManager& m)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(m.saveSlotNames(out)), "");
    std::vector<uint8_t> v(size_t(out.getSize()));
    out.copyTo(v.data());
    return v;
}

CIntStringMap names(std::initializer_list<std::pair<int32_t, const char*>> pairs)
{
    CIntStringMap m;
    for (const auto& p : pairs)
        m.findOrInsert(p.first)->value = p.second;
    return m;
}

// The export-slot parameter of group g selects slot number n (1 .. 48).
void selectSlot(Instance& inst, int32_t group, double number)
{
    inst.param("export-slot")->setValue(group, nullptr, nullptr, number);
}

void setText(Instance& inst, const char* relName, const char* text)
{
    inst.param(relName)->setStringValue(0, 0, text, nullptr, nullptr, CAudioParamChangeContext {});
}

// The shown name of a slot in the process's table.
std::string shownName(int32_t slot)
{
    CAudioVizSlotManager* m = CAudioVizSlotManager::processTable();
    std::lock_guard<std::recursive_mutex> guard(m->mutex);
    const VizExportSlot& s = m->slots[slot];
    return s.names.count ? daxtest::str(s.names[0]->name) : std::string();
}

} // namespace

TEST(AudioVizSlotManager, SlotNameRecord)
{
    auto m = std::make_unique<CAudioVizSlotManager>();
    EXPECT_EQ(slotNames(*m), (std::vector<uint8_t> {0, 0, 0, 0}));
    m->setSlotNames(names({{7, "seven"}}), 1);
    m->setSlotNames(names({{2, "two"}, {7, "later"}}), 2);
    // In slot order whatever order they were taken in; a slot named by two
    // instances shows the first name.
    EXPECT_EQ(slotNames(*m), Bytes().u32(2).u32(2).str("two").u32(7).str("seven").b);
    const int32_t before = m->changeCount;
    m->setSlotNames(names({{2, "two"}}), 2);
    EXPECT_EQ(m->changeCount, before); // a second entry went: the shown name stays
    m->setSlotNames(names({}), 1);
    EXPECT_EQ(m->changeCount, before + 1);
    EXPECT_EQ(slotNames(*m), Bytes().u32(1).u32(2).str("two").b);

    // A collector without a table writes the same bytes as an empty one.
    Instance inst;
    CWriteSeqBuffer out;
    ASSERT_EQ(messageOf(inst.viz->saveExportSlotNames(out)), "");
    EXPECT_EQ(out.getSize(), 4);
}

TEST(AudioVizSlotManager, GroupsBindTheSlotsTheySelect)
{
    Instance a("plugin-export");
    ASSERT_EQ(a.error, "");
    ASSERT_NE(a.viz->slotManager, nullptr);
    setText(a, "instance-name", "Lead");
    selectSlot(a, 0, 1);
    selectSlot(a, 1, 1);
    selectSlot(a, 2, 0);
    a.viz->runBlockHandover();
    EXPECT_EQ(a.viz->slotIndex[0], 0);
    EXPECT_NE(a.viz->slots[0], nullptr);
    // The second group of the same instance waits for the slot it owns.
    EXPECT_EQ(a.viz->slots[1], nullptr);
    EXPECT_TRUE(a.viz->waitingForSlot);
    EXPECT_EQ(a.viz->slotIndex[2], -1);
    // Of two groups naming one slot the later one's text stands.
    EXPECT_EQ(shownName(0), "2: Lead (Side)`opt1=0`opt2=0");

    // Another instance selecting the same slot waits until the first goes.
    auto b = std::make_unique<Instance>("plugin-export");
    Instance& other = *b;
    setText(other, "host-track-name", "Bass `DI`");
    selectSlot(other, 0, 1);
    other.viz->runBlockHandover();
    EXPECT_EQ(other.viz->slots[0], nullptr);
    EXPECT_TRUE(other.viz->waitingForSlot);
    EXPECT_EQ(shownName(0), "2: Lead (Side)`opt1=0`opt2=0");

    selectSlot(a, 0, 0);
    selectSlot(a, 1, 0);
    a.viz->runBlockHandover();
    EXPECT_EQ(a.viz->boundSlotCount, 0);
    other.viz->runBlockHandover();
    EXPECT_NE(other.viz->slots[0], nullptr);
    // An empty instance name gives way to the host's track name, its
    // backquotes turned into apostrophes.
    EXPECT_EQ(shownName(0), "1: Bass 'DI' (Main)`opt1=0`opt2=0");
    b.reset();
    EXPECT_EQ(shownName(0), "");
    EXPECT_EQ(CAudioVizSlotManager::processTable()->slots[0].ownerId, -1);
}

TEST(AudioVizSlotManager, PublishedRecordsReachEachReaderOnce)
{
    Instance owner("plugin-export"), reader("plugin-export"), second("plugin-export");
    selectSlot(owner, 0, 5); // slot index 4
    owner.viz->runBlockHandover();
    ASSERT_NE(owner.viz->slots[0], nullptr);
    VizSource* source = owner.viz->getVizSource("modMeterOut");

    // The reader's editor listens through the slot; the owner's audio side
    // takes the listener over at its next block.
    ASSERT_EQ(messageOf(reader.viz->listenExportSource(4, "modMeterOut")), "");
    request(reader.viz);
    owner.viz->runBlockHandover();
    EXPECT_EQ(source->exportListenerCount[0], 1);
    EXPECT_EQ(source->listenerCount, 1);
    EXPECT_EQ(enableValue(owner, "modMeterOut"), 1.0);

    owner.viz->postVizData(source, meter(1));
    owner.viz->postVizData(source, meter(2));
    Body body = request(reader.viz);
    // Newest first, one block each, marked with the slot.
    ASSERT_EQ(body.blocks.size(), 2u);
    EXPECT_EQ(levelsOf(body, "modMeterOut"), (std::vector<double> {2, 1}));
    EXPECT_EQ(body.blocks[0].exportSlots, std::vector<int32_t> {4});
    // With one reader expected the records left the slot.
    EXPECT_TRUE(request(reader.viz).blocks.empty());

    // Two readers: a record stays until the second has it.
    ASSERT_EQ(messageOf(second.viz->listenExportSource(4, "modMeterOut")), "");
    request(second.viz);
    owner.viz->runBlockHandover();
    EXPECT_EQ(source->exportListenerCount[0], 2);
    owner.viz->postVizData(source, meter(3));
    EXPECT_EQ(levelsOf(request(reader.viz), "modMeterOut"), std::vector<double> {3});
    EXPECT_TRUE(request(reader.viz).blocks.empty()); // asked twice, had once
    EXPECT_EQ(levelsOf(request(second.viz), "modMeterOut"), std::vector<double> {3});

    // A record nobody collects ages out after 0.75 s of the owner's time.
    owner.viz->postVizData(source, meter(4));
    owner.env->timePosition += 0.7;
    owner.viz->runBlockHandover();
    owner.env->timePosition += 0.1;
    owner.viz->runBlockHandover();
    EXPECT_TRUE(request(reader.viz).blocks.empty());

    // The owner's own editor listening too keeps its own copy.
    owner.viz->listenSource(source);
    owner.viz->runBlockHandover();
    owner.viz->postVizData(source, meter(5));
    EXPECT_EQ(levelsOf(request(owner.viz), "modMeterOut"), std::vector<double> {5});
    EXPECT_EQ(levelsOf(request(second.viz), "modMeterOut"), std::vector<double> {5});
}

TEST(AudioVizSlotManager, SlotIndicesOutsideTheTableAreErrors)
{
    Instance inst("plugin-export");
    for (int32_t slot : {-1, -5, 48}) {
        EXPECT_EQ(messageOf(inst.viz->listenExportSource(slot, "x")),
            "Export slot " + std::to_string(slot) + " does not exist.");
        EXPECT_EQ(messageOf(inst.viz->unlistenExportSource(slot, "x")),
            "Export slot " + std::to_string(slot) + " does not exist.");
    }
    EXPECT_EQ(inst.viz->pendingExportListens, nullptr);
}
