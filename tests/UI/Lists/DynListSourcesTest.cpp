// Dynamic lists made from value lists, the change log, and the export
// slots with their names from the visualisation exchange.
#include "ListsTestSupport.h"

#include "Core/Streams/MemoryReader.h"
#include "Other/ParamInterfaceMessage.h"
#include "UI/Lists/DynListAudio.h"
#include "UI/Lists/DynListValueList.h"
#include "UI/Lists/DynListWhatsNew.h"

using namespace dax;
using liststest::Attrs;
using liststest::Fixture;
using liststest::items;
using Texts = std::vector<std::string>;

namespace {

// The export slot tests below build on this fixture as well, and so share its value lists and
// index helper.
struct DynListSourcesTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    CValueList* manual(const char* name, const char* separator, const Texts& texts)
    {
        auto* l = f.make<CValueList>(f.ui(), "ui:value-list-manual", name, {{"separator-char", separator}});
        CStringList list;
        for (const std::string& t : texts)
            strListAddCStr(list, t.c_str());
        EXPECT_EQ(daxtest::takeText(l->setValues(list)), "");
        return l;
    }
    // The list is bound by the full name of its source, so the source must already be in the tree.
    // The name "wrapped" is fixed, which allows one such list in a test.
    CDynListValueList* wrap(CValueList* source)
    {
        return f.make<CDynListValueList>(f.ui(), "ui:dynlist-value-list", "wrapped",
                                         {{"value-list", daxtest::str(source->getFullName())}});
    }
    // Reads the index behind each of the first n positions. The index is what a pick stands for
    // and can differ from the position.
    std::vector<int32_t> indexes(CDynList* list, int32_t n, int32_t listNumber = 0)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.push_back(list->getItemIndex(listNumber, i));
        return out;
    }
    Fixture f;
};

TEST_F(DynListSourcesTest, ATextAfterTheLastSeparatorIsTheItemsIndex)
{
    CDynListValueList* d = wrap(manual("v", ";", {"a;3", "b", "c;x", "d;e;0x10"}));
    ASSERT_EQ(f.lastError, "");
    CStringList out;
    d->fetchItems(0, false, out);
    EXPECT_EQ(items(out), Texts({"a", "b", "c", "d;e"}));
    // "a;3" gives 3. "b" has no separator and takes its position, 1. "c;x" loses its tail in the
    // text, but x is no number, so the position 2 is used. "d;e;0x10" is cut at the last separator
    // only, and its hexadecimal 10 is 16.
    EXPECT_EQ(indexes(d, 4), std::vector<int32_t>({3, 1, 2, 16}));
    EXPECT_EQ(indexes(d, 4, 7), std::vector<int32_t>({3, 1, 2, 16})) << "every list number lists the same";

    CDynListValueList* whole = f.make<CDynListValueList>(f.ui(), "ui:dynlist-value-list", "whole",
        {{"value-list", daxtest::str(manual("w", "", {"a;3", "b;1"})->getFullName())}});
    CStringList texts;
    whole->fetchItems(0, false, texts);
    EXPECT_EQ(items(texts), Texts({"a;3", "b;1"})) << "an empty separator is never found";
    EXPECT_EQ(indexes(whole, 2), std::vector<int32_t>({0, 1}));
}

TEST_F(DynListSourcesTest, EachChangeOfTheValueListIsAnnouncedOnce)
{
    CValueList* source = manual("v", ";", {"a;3"});
    CDynListValueList* d = wrap(source);
    // No items have been fetched yet, so asking for an index makes the list read its source
    // itself. This also gives the list item states that the change below has to drop.
    EXPECT_EQ(d->getItemIndex(0, 0), 3);
    ifacetest::CEventCounter* updated = ifacetest::countEvents(f.ui(), d, "dynamic-list-updated");
    CStringList next;
    strListAddCStr(next, "a;5");
    ASSERT_EQ(daxtest::takeText(source->setValues(next)), "");
    EXPECT_EQ(updated->count, 1);
    // The old states are thrown away with the change and not corrected in place. The next question
    // for an index builds them anew and finds 5.
    EXPECT_TRUE(d->itemStates.isEmpty());
    EXPECT_EQ(d->getItemIndex(0, 0), 5);
}

TEST_F(DynListSourcesTest, BindingAListTargetToADynamicListAValueListOrNothing)
{
    struct Case {
        const char* attr;
        bool bound;
        bool wrapped;
    };
    manual("values", ";", {"x;1"});
    // A dynamic list is bound as it is. A value list gets a wrapper, made from the owner's
    // dynlist-value-list-tag as a child of the owner. An empty or unknown name leaves the target
    // unbound, and with false as the last argument that is not an error.
    const Case cases[] = {{"ui.group-colors", true, false}, {"ui.values", true, true}, {"", false, false},
                          {"ui.nowhere", false, false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each owner needs its own name, as all of them are children of ui and live to the end of
        // the test.
        std::string name = "owner" + std::to_string(n++);
        CObject* owner = f.make(f.ui(), "core:object", name.c_str(),
                                {{"list", c.attr}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
        CTarget<CDynListObject> target;
        EXPECT_EQ(daxtest::takeText(bindListTarget(owner, target, "list", "", false)), "") << c.attr;
        EXPECT_EQ(target.resolve() != nullptr, c.bound) << c.attr;
        EXPECT_EQ(owner->findChildByName("dynlist-value-list") != nullptr, c.wrapped) << c.attr;
        target.reset();
    }
    // With true as the last argument the same unknown name is an error, and the message quotes the
    // name.
    CObject* owner = f.make(f.ui(), "core:object", "strict", {{"list", "ui.nowhere"}});
    CTarget<CDynListObject> target;
    EXPECT_NE(daxtest::takeText(bindListTarget(owner, target, "list", "", true))
                  .find("refers to invalid dynamic/value list 'ui.nowhere'"),
              std::string::npos);
}

TEST_F(DynListSourcesTest, TheChangeLogListsHeadingsSeparatorsAndMarkedChanges)
{
    auto* log = f.make<CDynListWhatsNew>(f.ui(), "ui:dynlist-whats-new", "whats-new");
    ASSERT_EQ(f.lastError, "");
    CObject* shared = sharedTreeRoot();
    // The shared tree may hold other children, so the place of the first entry is not fixed. It
    // decides whether a separator comes before the first heading.
    const bool entryFirst = shared->children.count > 0 && daxtest::str(shared->children[0]->getShortName()) ==
        "whatsnew-v16";
    CStringList out;
    // The text put in beforehand must be gone from the result: getItems replaces the contents of
    // the list it is given.
    strListAddCStr(out, "stale");
    log->getItems(3, out);
    const std::string marker = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    const std::string separator = "[IMG=is.button#HR:Action]";
    // Every change gets the marker in front, even one without text, which leaves the marker alone.
    // A version without a date keeps the comma and the space after it.
    Texts expected = {"[B]Version 1.6, 10-apr-2026[/B]", marker + "Faster meters", marker + "New presets", marker,
                      marker + "Fixed a crash", marker + "Smaller window", separator, "[B]Version 1.5, [/B]",
                      marker + "First release"};
    if (!entryFirst)
        expected.insert(expected.begin(), separator);
    EXPECT_EQ(items(out), expected) << "\"notwhatsnew\" is no entry";
    EXPECT_EQ(log->getItemIndex(0, 0), -1) << "no item states";

    // A separator precedes every heading but that of the root's first child.
    for (bool first : {true, false}) {
        auto* tree = new CObject();
        tree->setupAsTreeRoot(nullptr);
        CObject* child = nullptr;
        // "intro" is no entry and adds no line, but it takes the first place among the children.
        // That alone puts a separator in front of the heading of "whatsnew2".
        if (!first) {
            ASSERT_EQ(daxtest::takeText(tree->addChild(child, "core:object", "intro", false)), "");
        }
        ASSERT_EQ(daxtest::takeText(tree->addChild(child, "core:object", "whatsnew2", false)), "");
        CStringList own;
        CDynListWhatsNew::collectChangeLog(*tree, own);
        // The collected lines are texts of their own, so they can still be read after the tree is
        // destroyed.
        tree->destroy();
        EXPECT_EQ(items(own), first ? Texts({"[B]Version , [/B]"}) : Texts({separator, "[B]Version , [/B]"}));
    }
}

// ---------------------------------------------------------------- export slots

struct ExportSlotsTest : DynListSourcesTest {
    CVizExchange* exchange() { return dynamic_cast<CVizExchange*>(f.find("ui.viz-exchange")); }
    // Slots are counted from 0 here, while the lists below count from 1 and keep index 0 for "no
    // slot". Slot 0 is therefore index 1 in a list.
    void names(std::vector<std::pair<int32_t, std::string>> entries)
    {
        CIntStringMap map;
        for (const auto& [slot, text] : entries)
            map.findOrInsert(slot)->value = CString(text.c_str());
        ASSERT_EQ(daxtest::takeText(exchange()->setExportSlotNames(map)), "");
    }
    // The tag "test:export-slots" gives a list that has its slot parameter as a child. The pump
    // lets that parameter become active; until then the list is not ready and has no items.
    CDynListAudioExportSlots* slots(const char* name, bool import)
    {
        auto* l = f.make<CDynListAudioExportSlots>(f.ui(), "test:export-slots", name,
                                                   {{"is-import", import ? "true" : "false"}});
        EXPECT_EQ(f.lastError, "");
        f.pump();
        return l;
    }
    Texts fetch(CDynList* l, bool shortText)
    {
        CStringList out;
        l->fetchItems(0, shortText, out);
        return items(out);
    }
};

TEST_F(ExportSlotsTest, ExportModeMarksNamedSlotsNotAvailable)
{
    names({{0, "Bass"}});
    CDynListAudioExportSlots* l = slots("export", false);
    ASSERT_TRUE(l->isReady);
    // Index 0 is "---", and index i stands for slot i - 1. Slot 0 shows its name at index 1, and a
    // slot without a name shows its index as a number.
    EXPECT_EQ(fetch(l, false), Texts({"---", "Bass", "2", "3", "4"}));
    EXPECT_EQ(indexes(l, 5), std::vector<int32_t>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(l->isItemNotAvailable(0, 1));
    EXPECT_FALSE(l->isItemNotAvailable(0, 2));
    // The availability marks belong to the last fetch. The short texts show a number in place of
    // the name and leave the slot available, so the mark set by the full fetch is gone after this.
    EXPECT_EQ(fetch(l, true), Texts({"---", "1", "2", "3", "4"}));
    EXPECT_FALSE(l->isItemNotAvailable(0, 1)) << "the compact text is its number, available";
}

TEST_F(ExportSlotsTest, ImportModeListsOnlyNamedSlots)
{
    names({{1, "Lead"}, {3, "Pad"}});
    CDynListAudioExportSlots* l = slots("import", true);
    EXPECT_EQ(fetch(l, false), Texts({"---", "Lead", "Pad"}));
    // Slots 1 and 3 keep their indexes 2 and 4 although they now stand at positions 1 and 2. A
    // pick must go by the index, not by the position.
    EXPECT_EQ(indexes(l, 3), std::vector<int32_t>({0, 2, 4}));
    EXPECT_FALSE(l->isItemNotAvailable(0, 1));
    EXPECT_EQ(fetch(l, true), Texts({"---", "Lead", "Pad"}));
}

TEST_F(ExportSlotsTest, AColourIndexAddsTheSwatchesColourMark)
{
    // Options follow the name, each after a backtick and in no fixed order. opt1 picks the colour
    // and 0 is a valid one. A value that is no number, as in "Keys", gives no mark, and a backtick
    // at the very start belongs to the name.
    names({{0, "Bass`opt1=3"}, {1, "Keys`opt1=x"}, {2, "`Solo"}, {3, "Pad`opt2=4`opt1=0"}});
    CDynListAudioExportSlots* l = slots("import", true);
    EXPECT_EQ(fetch(l, false), Texts({"---", "Bass [IMG=is.button#Color:Custom4b]", "Keys", "`Solo",
                                      "Pad [IMG=is.button#Color:Custom1]"}));
    CString name;
    int32_t opt1 = 0;
    int32_t opt2 = 0;
    exchange()->getExportSlotName(3, name, &opt1, &opt2);
    EXPECT_EQ(daxtest::str(name), "Pad");
    EXPECT_EQ(opt1, 0);
    EXPECT_EQ(opt2, 4);
    // Slot 9 has no name. The call still writes to its outputs, so the name and the 0 from the
    // call before are replaced by an empty text and -1.
    exchange()->getExportSlotName(9, name, &opt1, &opt2);
    EXPECT_EQ(daxtest::str(name), "");
    EXPECT_EQ(opt1, -1);
}

TEST_F(ExportSlotsTest, ChangesOfReadinessValuesAndNamesAreAnnounced)
{
    CDynListAudioExportSlots* l = slots("export", false);
    auto* p = dynamic_cast<CUIParam*>(l->findChildByName("ui-param-export-slot"));
    ASSERT_NE(p, nullptr);
    ifacetest::CEventCounter* updated = ifacetest::countEvents(f.ui(), l, "dynamic-list-updated");
    // The pump in slots() has activated the parameter already, so this repeats a known state and
    // must not announce a change.
    l->onUIParamActivated(p);
    EXPECT_EQ(updated->count, 0) << "already active";
    l->onUIParamDeactivated(p);
    EXPECT_EQ(updated->count, 1);
    EXPECT_TRUE(fetch(l, false).empty()) << "not ready";
    // Two activations after one loss announce one change: the first makes the list ready again,
    // the second finds it so.
    l->onUIParamActivated(p);
    l->onUIParamActivated(p);
    EXPECT_EQ(updated->count, 2);
    // The list listens to the exchange too: new names are announced without any change of the
    // parameter.
    names({{2, "Drums"}});
    EXPECT_EQ(updated->count, 3);
    // A write may be announced more than once, so the check only asks for more than before.
    f.writeEditor("export-slot", 0, 0, 2.0);
    EXPECT_GT(updated->count, 3) << "a value change";
}

TEST_F(ExportSlotsTest, AMissingSlotParameterIsReportedAndAnInvertedRangeIsEmpty)
{
    // The plain tag brings no parameter child with it, and the list reports that when it is made.
    f.make<CDynListAudioExportSlots>(f.ui(), "ui:dynlist-audio-export-slots", "bare",
                                     {{"color-swatch", "ui.color-swatch"}});
    EXPECT_NE(f.lastError.find("Required UI parameter 'ui-param-export-slot' is not attached."), std::string::npos);

    names({{3, "Pad"}});
    CDynListAudioExportSlots* l = slots("export", false);
    auto* p = dynamic_cast<CUIParam*>(l->findChildByName("ui-param-export-slot"));
    ASSERT_NE(p, nullptr);
    // With another bridge the list takes its range from the new parameter. Indexes 2 to 4 stand
    // for slots 1 to 3, so the last one shows the name of slot 3, and the "---" of index 0 lies
    // outside the range.
    ASSERT_EQ(daxtest::takeText(p->setAttribute("bridge", "ui.reserved-bridge", true)), "");
    f.pump();
    EXPECT_EQ(fetch(l, false), Texts({"2", "3", "Pad"})) << "the range 2 .. 4 has no empty slot";
    ASSERT_EQ(daxtest::takeText(p->setAttribute("bridge", "ui.sidechain-bridge", true)), "");
    f.pump();
    EXPECT_EQ(fetch(l, false).size(), 10u) << "-1 .. 8";
}

TEST_F(ExportSlotsTest, TheExchangeReadsTheNamesMessageWhole)
{
    CVizExchange* x = exchange();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(f.client->vizProcessor, x);
    ifacetest::CEventCounter* changed = ifacetest::countEvents(f.ui(), x, "export-slot-names-changed");
    auto deliver = [&](bool complete) {
        CParamInterfaceMessage m("export-slot-names");
        // The message holds the number of entries, then a slot number and a name for each; the
        // slots need not be in order. Without the second entry it still announces two, so reading
        // runs past its end.
        m.putU32(2);
        m.putU32(4);
        m.putString(CString("Four"));
        if (complete) {
            m.putU32(1);
            m.putString(CString("One"));
        }
        ByteBuffer block;
        EXPECT_TRUE(m.finish(block));
        CMemoryReader reader(block.data, block.size);
        CString command;
        // The command comes first in the block and has to be read off, so that the reader stands
        // at the entry count when the exchange takes over.
        EXPECT_EQ(readMessageString(reader, command), nullptr);
        return daxtest::takeText(x->processExportSlotNames(reader));
    };
    EXPECT_EQ(deliver(true), "");
    EXPECT_EQ(changed->count, 1);
    EXPECT_EQ(daxtest::str(x->getExportSlotText(4)), "Four");
    EXPECT_EQ(daxtest::str(x->getExportSlotText(1)), "One");
    names({{0, "Kept"}});
    // The cut message has a readable first entry, but nothing is applied before all of it is read:
    // slot 0 keeps its name. No event is sent either, so the count of 2 comes from the first
    // message and from names().
    EXPECT_NE(deliver(false), "");
    EXPECT_EQ(daxtest::str(x->getExportSlotText(0)), "Kept") << "a cut message changes nothing";
    EXPECT_EQ(changed->count, 2);
}

} // namespace
