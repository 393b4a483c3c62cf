// The preset list model over an instance of the product: the lists of bank
// mode and flat mode, display names, not-applicable presets, the answer to
// a list that names no bank, and the registry command of each choice.
#include "PresetsTestSupport.h"

#include "Core/App/AppData.h"
#include "UI/Presets/DynListPresets.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// Takes both item names in the constructor, before any view exists, so a test can store banks
// under them first and then call make, or store again later to see the list follow the change.
struct ListTree : PresetsTree {
    ListTree()
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(joinError, "");
        store = uniqueItem("list-banks");
        userStore = uniqueItem("list-banks-user");
    }
    // The extra attributes go in last, so a test can name one a second time: the flat mode test
    // gives param-registry again to follow another registry. The result is the view's error text,
    // empty on success, and list is set through the last argument.
    std::string make(bool showBanks, ViewAttrs extra = {})
    {
        ViewAttrs attrs = {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"},
            {"store-name", store}, {"is-show-banks", showBanks ? "true" : "false"}};
        if (!showBanks)
            attrs.push_back({"store-name-user", userStore});
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        std::string error = addView(find("ui"), "ui:dynlist-presets", "presets-list", attrs, &list);
        return error;
    }
    std::vector<std::string> items(int32_t n)
    {
        CStringList texts;
        list->fetchItems(n, false, texts);
        std::vector<std::string> out;
        for (int32_t i = 0; i < texts.count(); ++i)
            out.push_back(str(texts[i]));
        return out;
    }
    // Runs the choice and returns the names of the commands it sent, joined by spaces. The log is
    // cleared first and read without a pump, so an empty result means that this event itself sent
    // nothing.
    std::string choose(std::vector<std::pair<const char*, std::string>> args)
    {
        clearSent();
        CAttrMap map;
        for (const auto& [k, v] : args)
            attrMapFindOrInsertCStr(map, k).setText(CString(v.c_str()));
        EXPECT_EQ(takeText(list->runEventWithArgs(CString("activate-preset"), map)), "");
        std::string sentNames;
        for (const std::string& s : sent())
            sentNames += (sentNames.empty() ? "" : " ") + s;
        return sentNames;
    }
    std::string store, userStore;
    CDynListPresets* list = nullptr;
};

} // namespace

TEST(DynListPresets, BankModeListsTheBanksAndTheirPresets)
{
    ListTree t;
    // The names cover both display cases: "a:b:c" loses only the part up to its first colon and
    // shows as "b:c", while "plain" has no colon and shows whole.
    storeBanks(appDataLocal(), t.store.c_str(), {{"One", {"a:b:c", "plain"}}, {"Two", {"r463:x"}}});
    ASSERT_EQ(t.make(true), "");
    // Before the registry's first answer its two lists are empty.
    EXPECT_EQ(t.items(1), std::vector<std::string>());
    EXPECT_EQ(t.list->getSelectedItem(1), -1);
    t.pump();
    // List 0 is the list of lists, and row r of it opens list r + 1. The two registry lists come
    // first, so the stored bank "One" at row 2 is list 3 and "Two" at row 3 is list 4.
    EXPECT_EQ(t.items(0), std::vector<std::string>({"Session Bank", "Factory ROM", "One", "Two"}));
    EXPECT_EQ(t.list->getChildList(-1, 0), 0);
    EXPECT_EQ(t.list->getChildList(0, 3), 4);
    // A preset row opens nothing, which is told by -1, since 0 is a real list.
    EXPECT_EQ(t.list->getChildList(4, 0), -1);
    EXPECT_EQ(t.items(1).size(), size_t(t.list->sessionNames.count()));
    EXPECT_GT(t.items(2).size(), 0u);
    EXPECT_EQ(t.list->getSelectedItem(1), t.list->currentProgram);
    EXPECT_EQ(t.items(3), std::vector<std::string>({"b:c", "plain"}));
    EXPECT_EQ(t.items(4), std::vector<std::string>({"x"}));
    // With two banks the last list is 4. A number past it still yields one row, which carries the
    // message and counts as not available, so it can't be taken for a preset.
    EXPECT_EQ(t.items(5), std::vector<std::string>({"Invalid list identifier 5"}));
    EXPECT_TRUE(t.list->isItemNotAvailable(5, 0));
    EXPECT_FALSE(t.list->isItemNotAvailable(4, 0));
}

TEST(DynListPresets, EachListsChoiceSendsItsRegistryCommand)
{
    ListTree t;
    storeBanks(appDataLocal(), t.store.c_str(), {{"One", {"r463:a"}}});
    ASSERT_EQ(t.make(true), "");
    t.pump();
    // The list number alone picks the command: 1 is the session bank, 2 the Factory ROM, and 3
    // upwards the stored banks.
    EXPECT_EQ(t.choose({{"list-id", "1"}, {"index", "0"}}), "set-current-program");
    EXPECT_EQ(t.choose({{"list-id", "2"}, {"index", "1"}}), "activate-factory-preset");
    EXPECT_EQ(t.choose({{"list-id", "3"}, {"index", "0"}}), "activate-preset");
    // Nothing valid: no bank, an index outside it, no list at all.
    EXPECT_EQ(t.choose({{"list-id", "4"}, {"index", "0"}}), "");
    EXPECT_EQ(t.choose({{"list-id", "3"}, {"index", "1"}}), "");
    EXPECT_EQ(t.choose({{"index", "0"}}), "");
}

TEST(DynListPresets, FlatModeJoinsTwoItemsAroundASeparator)
{
    ListTree t;
    // The "ms!" mark makes the second preset a mid/side one. With is-mid-side false it stays in
    // the list, marked "(n/a)", so the rows after it keep their numbers.
    storeBanks(appDataLocal(), t.store.c_str(), {{"Sys", {"DXIO:Stereo", "ms!DXIO:Mid/Side"}}});
    storeBanks(appDataLocal(), t.userStore.c_str(), {{"User", {"DXIO:Mine"}}});
    ASSERT_EQ(t.make(false, {{"param-registry", "plugin.param-registry-io"},
                          {"is-check-routing-compatibility", "true"}, {"is-mid-side", "false"}}),
        "");
    t.pump();
    EXPECT_EQ(t.items(0),
        std::vector<std::string>({"Stereo", "(n/a) Mid/Side", "[IMG=is.button#HR:Action]", "Mine"}));
    EXPECT_TRUE(t.list->isItemNotAvailable(0, 1));
    EXPECT_FALSE(t.list->isItemNotAvailable(0, 3));
    EXPECT_EQ(t.items(1), std::vector<std::string>());
    // The first user preset sits at n + 1; the separator chooses nothing.
    EXPECT_EQ(t.choose({{"index", "3"}}), "activate-preset");
    EXPECT_EQ(t.choose({{"index", "2"}}), "");
    EXPECT_EQ(t.choose({{"index", "4"}}), "");
    EXPECT_EQ(t.choose({{"index", "-1"}}), "");
    // A user bank without presets adds no separator; a list of no banks
    // empties the shared one and says so.
    storeBanks(appDataLocal(), t.userStore.c_str(), {{"User", {}}});
    t.pump();
    EXPECT_EQ(t.items(0), std::vector<std::string>({"Stereo", "(n/a) Mid/Side"}));
    storeBanks(appDataLocal(), t.store.c_str(), {});
    t.pump();
    EXPECT_EQ(t.items(0), std::vector<std::string>());
    EXPECT_EQ(t.choose({{"index", "0"}}), "");
}
