// The undo history: limits, the list and positions, merging, the redo tail
// and replays through the parameters and the update queue.
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using namespace h13test;
using V = std::vector<double>;

namespace {

// Counts the history notifications.
class CountingUndo : public CAudioParamUndo {
public:
    // Lets a test tell a silent change of the history from an announced one by comparing the count
    // before and after.
    void onHistoryChanged() override { ++changes; }
    int changes = 0;
};

// Joins a counting undo history to the base fixture's collector. The limit is set directly,
// without init. The destructor body deletes the history before the base class is torn down, so its
// collector pointer is not left dangling while it is in use.
struct UndoFixture : CollectorFixture {
    UndoFixture(int32_t max = 32)
    {
        undo = new CountingUndo();
        undo->collector = collector;
        undo->undoCountMax = max;
    }
    ~UndoFixture() { delete undo; }

    // One user action: a write of group g of p recorded as an entry.
    void change(CAudioParam* p, int32_t g, V values, const char* title, bool mergeable = false, int32_t key = -1)
    {
        // The order matters: the before state must be taken ahead of the write and the after state
        // behind it, and only then is the entry recorded. The entry is handed over to
        // recordUndoState and not deleted here.
        auto* entry = new CAudioParamUndoData(title, mergeable, key);
        entry->snapshotBefore(p->name(), g, p->storage, false);
        NumUpdate u(g, 0, values, true, p->storage.esize);
        p->applyUpdate(u, nullptr, CAudioParamChangeContext());
        entry->snapshotAfter(p->name(), g, p->storage, false);
        recordUndoState(undo, entry);
    }
    std::vector<std::string> list(int32_t* pos = nullptr)
    {
        CStringList l;
        // Starts at an impossible position, so a test would notice if the call failed to set it.
        int32_t position = -1;
        undo->getHistoryList(l, position);
        if (pos)
            *pos = position;
        std::vector<std::string> out;
        for (int32_t i = 0; i < l.count(); ++i)
            out.push_back(l[i].c_str());
        return out;
    }
    // The history may still be null when nothing has been recorded, and that counts as position 0
    // with no entries.
    int32_t position() { return undo->history ? undo->history->position : 0; }
    int32_t count() { return undo->history ? undo->history->entries.count : 0; }

    CountingUndo* undo;
};

} // namespace

TEST(AudioParamUndo, CountMaxFromAttribute)
{
    struct Case {
        const char* text;
        // Limits under 4 are raised to 4, and 4 is also the result for an absent attribute or for
        // text that is not a number. Larger limits are kept, as 5 and 32 show.
        int32_t expected;
    } cases[] = {{"3", 4}, {"4", 4}, {"5", 5}, {"32", 32}, {nullptr, 4}, {"many", 4}};
    for (const Case& c : cases) {
        CAudioParamUndo undo;
        if (c.text) {
            ASSERT_EQ(undo.setAttribute("undo-count-max", c.text, true), nullptr);
        }
        // The limit is checked after init, so both steps, setting the attribute and initialising,
        // have had their effect.
        ASSERT_EQ(undo.init(), nullptr);
        EXPECT_EQ(undo.undoCountMax, c.expected) << (c.text ? c.text : "(none)");
    }
}

TEST(AudioParamUndo, HistoryListAndPositions)
{
    UndoFixture f;
    int32_t pos = -1;
    EXPECT_EQ(f.list(&pos), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(pos, 0);
    CAudioParam* p = f.param("p");
    f.change(p, 0, {1}, "one");
    f.change(p, 0, {2}, "two");
    f.change(p, 0, {3}, "three");
    EXPECT_EQ(f.list(&pos), (std::vector<std::string>{"Undo history start", "one", "two", "three"}));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(f.undo->changes, 3);
    // A position counts the entries in force. Moving from 3 to 1 undoes three and then two, which
    // leaves the value written by one.
    f.undo->setHistoryPos(1, false);
    EXPECT_EQ(groupOf(p->storage, 0), V{1});
    // Undone entries stay in the list.
    EXPECT_EQ(f.list(&pos).size(), 4u);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(f.undo->changes, 3); // no notification asked for
    f.undo->setHistoryPos(3, true);
    EXPECT_EQ(groupOf(p->storage, 0), V{3});
    EXPECT_EQ(f.undo->changes, 4);
    // Out of range and unchanged positions do nothing.
    for (int32_t bad : {-1, 4, 3}) {
        // With three entries the valid range is 0 to 3. Here -1 and 4 fall outside it and 3 is
        // where the history already stands, so none of them notifies, although notification is
        // asked for.
        f.undo->setHistoryPos(bad, true);
        EXPECT_EQ(f.position(), 3);
    }
    EXPECT_EQ(f.undo->changes, 4);
}

TEST(AudioParamUndo, UndoAllNewestFirstAndRedoAllOldestFirst)
{
    UndoFixture f;
    CAudioParam* p = f.param("p");
    CAudioParam* q = f.param("q");
    f.change(p, 0, {1}, "p1");
    f.change(q, 0, {5}, "q5");
    f.change(p, 0, {2}, "p2");
    // Order decides the result for p: undoing p2 brings back {1} and undoing p1 then empties it.
    // The other way round, p would be left holding {1}.
    f.undo->setHistoryPos(0, true);
    EXPECT_EQ(p->storage.getElementCount(0), 0); // before the first change: empty
    EXPECT_EQ(q->storage.getElementCount(0), 0);
    // Each step reached the audio side as a batch.
    f.drain();
    EXPECT_EQ(p->audioStorage.getElementCount(0), 0);
    // Replaying oldest first leaves p at 2. In the reverse order p1 would come last and put back
    // 1.
    f.undo->setHistoryPos(3, true);
    EXPECT_EQ(groupOf(p->storage, 0), V{2});
    EXPECT_EQ(groupOf(q->storage, 0), V{5});
    f.drain();
    EXPECT_EQ(groupOf(p->audioStorage, 0), V{2});
    EXPECT_EQ(groupOf(q->audioStorage, 0), V{5});
}

TEST(AudioParamUndo, The33rdEntryDropsTheOldest)
{
    UndoFixture f(32);
    CAudioParam* p = f.param("p");
    for (int i = 1; i <= 33; ++i)
        f.change(p, 0, {double(i)}, ("e" + std::to_string(i)).c_str());
    EXPECT_EQ(f.count(), 32);
    // The position moves down with the dropped entry, so it still marks the newest state and does
    // not point past the end.
    EXPECT_EQ(f.position(), 32);
    auto l = f.list();
    EXPECT_EQ(l[1], "e2");
    EXPECT_EQ(l[32], "e33");
    // Undoing everything now ends at the state after e1.
    f.undo->setHistoryPos(0, false);
    // The before state of e2 is {1}. The empty state ahead of e1 went away with that entry and can
    // no longer be reached.
    EXPECT_EQ(groupOf(p->storage, 0), V{1});
}

TEST(AudioParamUndo, SmallLimitKeepsFourEntries)
{
    UndoFixture f(4);
    CAudioParam* p = f.param("p");
    for (int i = 1; i <= 6; ++i)
        f.change(p, 0, {double(i)}, "x");
    // Six entries are recorded against a limit of 4, so the two oldest are dropped and the
    // position stops at 4.
    EXPECT_EQ(f.count(), 4);
    EXPECT_EQ(f.position(), 4);
}

TEST(AudioParamUndo, RecordingAfterUndosCutsTheRedoTail)
{
    UndoFixture f;
    CAudioParam* p = f.param("p");
    f.change(p, 0, {1}, "one");
    f.change(p, 0, {2}, "two");
    f.change(p, 0, {3}, "three");
    // Leaves two and three as redoable entries. Recording nine removes both, and the list ends at
    // the new entry with position 2.
    f.undo->setHistoryPos(1, false);
    f.change(p, 0, {9}, "nine");
    EXPECT_EQ(f.list(), (std::vector<std::string>{"Undo history start", "one", "nine"}));
    EXPECT_EQ(f.position(), 2);
}

TEST(AudioParamUndo, MergeAfterUndoCannotBeOverwrittenByRedo)
{
    // A drag (mergeable, one key) after an undo: the undone entry goes
    // first, so the merged edit is the newest state and nothing can redo
    // over it.
    UndoFixture f;
    CAudioParam* p = f.param("p");
    f.change(p, 0, {1}, "drag", true, 7);
    f.change(p, 0, {5}, "other", false, -1);
    f.undo->setHistoryPos(1, false);
    EXPECT_EQ(groupOf(p->storage, 0), V{1});
    const int before = f.undo->changes;
    // Matches the first entry in title, key, group and element count. Once the undone entry is
    // gone, this write merges into drag, so the count stays at one entry and its after state
    // becomes {2}.
    f.change(p, 0, {2}, "drag", true, 7);
    EXPECT_EQ(f.list(), (std::vector<std::string>{"Undo history start", "drag"}));
    EXPECT_EQ(f.position(), 1);
    EXPECT_EQ(f.undo->changes, before + 1); // the list lost an entry
    // Position 2 is now out of range, so the call changes nothing and the value stays at 2.
    f.undo->setHistoryPos(2, false);         // no redo left
    EXPECT_EQ(groupOf(p->storage, 0), V{2});
    f.undo->setHistoryPos(0, false);
    // The merged entry keeps its first before state, the empty group, and not the {1} that stood
    // between the two writes.
    EXPECT_EQ(p->storage.getElementCount(0), 0);
}

TEST(AudioParamUndo, MergingRules)
{
    UndoFixture f;
    CAudioParam* p = f.param("p");
    f.change(p, 0, {1}, "drag", true, 3);
    // Taken after the first entry, which does notify, so that only the merges are measured.
    const int afterFirst = f.undo->changes;
    f.change(p, 0, {2}, "drag", true, 3);
    f.change(p, 0, {3}, "drag", true, 3);
    // Three writes with the same key, group and element count make one entry. Each of the next
    // four breaks one condition and adds an entry.
    EXPECT_EQ(f.count(), 1);
    EXPECT_EQ(f.undo->changes, afterFirst); // a merge does not notify
    f.change(p, 0, {4, 4}, "drag", true, 3); // element count changed: new entry
    EXPECT_EQ(f.count(), 2);
    f.change(p, 0, {5, 5}, "drag", true, 4); // other key
    EXPECT_EQ(f.count(), 3);
    f.change(p, 0, {6, 6}, "drag", false, 4); // not mergeable
    EXPECT_EQ(f.count(), 4);
    f.change(p, 1, {6, 6}, "drag", true, 4);  // other group
    EXPECT_EQ(f.count(), 5);
    // The merged entry keeps the state before the run and the latest after it.
    f.undo->setHistoryPos(1, false);
    // The second entry's before state is {3}, the last value of the merged run, so 1 and 2 cannot
    // be reached on their own.
    EXPECT_EQ(groupOf(p->storage, 0), V{3});
    f.undo->setHistoryPos(0, false);
    EXPECT_EQ(p->storage.getElementCount(0), 0);
}

TEST(AudioParamUndo, FirstBeforeStateOfAGroupWins)
{
    UndoFixture f;
    CAudioParam* p = f.param("p");
    // Gives the group a known value ahead of the entry, so undoing has {1} to return to and not an
    // empty group.
    NumUpdate start(0, 0, {1}, true);
    p->applyUpdate(start, nullptr, CAudioParamChangeContext());
    auto* entry = new CAudioParamUndoData("twice", false, -1);
    // On the second pass snapshotBefore sees {2}. It must keep the {1} it already has, while the
    // after state moves on to {3}.
    for (double v : {2.0, 3.0}) {
        entry->snapshotBefore(p->name(), 0, p->storage, false);
        NumUpdate u(0, 0, {v}, true);
        p->applyUpdate(u, nullptr, CAudioParamChangeContext());
        entry->snapshotAfter(p->name(), 0, p->storage, false);
    }
    // Both passes concern one parameter and group, so they share a single snapshot.
    EXPECT_EQ(entry->snapshotCount(), 1);
    recordUndoState(f.undo, entry);
    f.undo->setHistoryPos(0, false);
    EXPECT_EQ(groupOf(p->storage, 0), V{1});
}

TEST(AudioParamUndo, EntriesWithoutSnapshotsAreDropped)
{
    UndoFixture f;
    // With no snapshot there is nothing to undo, so the entry neither joins the history nor causes
    // a notification.
    recordUndoState(f.undo, new CAudioParamUndoData("empty", false, -1));
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.undo->changes, 0);
    // An entry whose write left the value as it was is still recorded.
    CAudioParam* p = f.param("p");
    // An empty replacing write to an empty group changes nothing, yet the entry holds a snapshot,
    // and that is what decides whether it is kept.
    f.change(p, 0, {}, "same");
    EXPECT_EQ(f.count(), 1);
}

TEST(AudioParamUndo, StringSnapshotsOwnTheirItems)
{
    UndoFixture f;
    CAudioParam* p = f.param("label", 1, kParamDataString);
    CAudioParamData pool;
    // The values are ids from the local pool, and the update carries a pointer to that pool so
    // they can be resolved.
    V ids = {double(pool.addString("In")), double(pool.addString("Out"))};
    CAudioParamUpdate u;
    u.elementCount = 2;
    u.isReplacing = true;
    u.dtype = kParamDataString;
    u.values = ids.data();
    u.data = &pool;
    p->applyUpdate(u, nullptr, CAudioParamChangeContext());
    auto* entry = new CAudioParamUndoData("Channel label import", false, -1);
    entry->snapshotBefore(p->name(), 0, p->storage, false);
    V one = {double(pool.addString("Side"))};
    // The same update is used again: type, pool and replacing flag stay as set, and only the count
    // and the values change.
    u.elementCount = 1;
    u.values = one.data();
    p->applyUpdate(u, nullptr, CAudioParamChangeContext());
    entry->snapshotAfter(p->name(), 0, p->storage, false);
    recordUndoState(f.undo, entry);
    // Empties the pool the ids came from. From here on, undo and redo can find the texts only if
    // the snapshots hold items of their own.
    pool.clear();
    f.undo->setHistoryPos(0, false);
    ASSERT_EQ(p->storage.getElementCount(0), 2);
    EXPECT_EQ(std::string(p->storage.getString(0, 1).c_str()), "Out");
    f.undo->setHistoryPos(1, false);
    ASSERT_EQ(p->storage.getElementCount(0), 1);
    EXPECT_EQ(std::string(p->storage.getString(0, 0).c_str()), "Side");
}

TEST(AudioParamUndo, EditedElementListsInNameOrder)
{
    CAudioParamUndoData entry("t", false, -1);
    // Inserted as b and then a, so a list in insertion order would fail. The two keys differ, 1
    // and 770, and so tell which parameter each list belongs to.
    undoParamMapFindOrInsert(entry.params, "b")->editedElements.findOrInsert(1);
    undoParamMapFindOrInsert(entry.params, "a")->editedElements.findOrInsert((3 << 8) | 2);
    CInlineArray<UndoEditedElements*> lists;
    entry.listParamSnapshots(lists);
    ASSERT_EQ(lists.count, 2);
    EXPECT_EQ(lists[0]->first()->key, (3 << 8) | 2);
    EXPECT_EQ(lists[1]->first()->key, 1);

    UndoDataMap open;
    // The test gives both entries to the map and does not delete them itself. One is then released
    // by its node and the other when the whole map is emptied.
    open.findOrInsert(1)->value = new CAudioParamUndoData("x", false, -1);
    open.findOrInsert(2)->value = new CAudioParamUndoData("y", false, -1);
    undoDataMapNodeRelease(open, open.find(1));
    EXPECT_EQ(open.count(), 1);
    undoDataMapDestroyNodes(open);
    EXPECT_EQ(open.count(), 0);
}

TEST(AudioParamUndo, RedefinitionUndoRestoresTheDefaultList)
{
    // A redefinition defines the default list; its undo snapshot records
    // that list, so undoing gives the old list back rather than none.
    UndoFixture f;
    CAudioParam* p = f.param("pairs");
    // The first redefinition sets up the list {1, 2} outside the history, so the recorded one has
    // an earlier list to go back to.
    p->applyUpdate(NumUpdate(kParamGroupRedefine, 0, {1, 2}, true), nullptr, CAudioParamChangeContext());
    auto* entry = new CAudioParamUndoData("Routing preset", false, -1);
    // The snapshot is taken under the redefinition group, not group 0, because the default list is
    // what has to come back.
    entry->snapshotBefore(p->name(), kParamGroupRedefine, p->storage, false);
    p->applyUpdate(NumUpdate(kParamGroupRedefine, 0, {5}, true), nullptr, CAudioParamChangeContext());
    entry->snapshotAfter(p->name(), kParamGroupRedefine, p->storage, false);
    recordUndoState(f.undo, entry);
    f.undo->setHistoryPos(0, false);
    EXPECT_EQ(p->storage.defaultElementCount(), 2);
    // Group 0 is checked along with the list, since a redefinition sets its values too. Undo must
    // bring both back, and redo must set both to the single 5.
    EXPECT_EQ(groupOf(p->storage, 0), (V{1, 2}));
    f.undo->setHistoryPos(1, false);
    EXPECT_EQ(p->storage.defaultElementCount(), 1);
    EXPECT_EQ(groupOf(p->storage, 0), V{5});
}
