// The default hooks of the dynamic list, the meter-listener owner and the
// control surface: an implementer that overrides nothing gets them.
#include "UI/Visual/ControlSurfaceExtern.h"
#include "UI/Lists/DynList.h"
#include "UI/Visual/LevelMeterListenerOwner.h"

#include <gtest/gtest.h>

using namespace dax;

namespace {

// A list that implements only getItems, counting the calls.
struct PlainList : CDynList {
    void getItems(int32_t list, CStringList& items) override
    {
        ++calls;
        lastList = list;
        strSplit(CString("a|b"), items, '|', true, false);
    }
    int calls = 0;
    int32_t lastList = -2;
};

} // namespace

TEST(DefaultHooks, AListThatOnlyListsItsItems)
{
    PlainList list;
    struct SubListCase {
        int32_t list;
        int32_t item;
        int32_t expected;
    };
    const SubListCase cases[] = {{-1, 5, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, 0, -1}, {0, 5, -1}, {3, 1, -1}};
    for (const SubListCase& c : cases)
        EXPECT_EQ(list.getChildList(c.list, c.item), c.expected) << c.list << ", " << c.item;
    EXPECT_EQ(list.getSelectedItem(0), -1);
    EXPECT_EQ(list.getSelectedItem(4), -1);

    // The choice carries only the caller's own parameters.
    CStringMap result;
    result.findOrInsert(CString("selected-list"))->value = CString("2");
    result.findOrInsert(CString("x"))->value = CString("y");
    EXPECT_EQ(list.getResultAttributes(0, 1, result), nullptr);
    EXPECT_TRUE(result.isEmpty());

    // Refreshing the states lists the items of that list once.
    list.refreshItemStates(3);
    EXPECT_EQ(list.calls, 1);
    EXPECT_EQ(list.lastList, 3);
}

TEST(DefaultHooks, AMeterOwnerIgnoresResetsUntilItsFlagIsSet)
{
    struct Owner : CLevelMeterListenerOwner {};
    Owner owner;
    owner.onChannelUpdate(0, -1, 0.0);
    owner.onRawData(1, -1, 0.0, 0.0, 0.0);
    owner.onBandUpdate(0, -1, -1.0);
    owner.onChannelCountChanged(2);
    owner.onChannelGroupsChanged();
    EXPECT_EQ(owner.updateMeters(), nullptr);
    EXPECT_FALSE(owner.isInverted() || owner.isMultibandDisplay() || owner.isRawData() || owner.isZeroBase());
    EXPECT_FALSE(owner.showsAllChannels());
    owner.showAllChannels = true;
    EXPECT_TRUE(owner.showsAllChannels());
}

TEST(DefaultHooks, ControlSurfacePointsAreSelectedWhileNothingIs)
{
    struct Plain : CControlSurfaceExtern {};
    Plain plain;
    for (int32_t point : {0, 1, 7})
        EXPECT_TRUE(plain.isPointSelected(nullptr, point));
    EXPECT_FALSE(plain.isColorizedBandsEnabled());
    plain.colorizedBandsEnabled = true;
    EXPECT_TRUE(plain.isColorizedBandsEnabled());

    // With a selection, only its points.
    struct Selecting : CControlSurfaceExtern {
        bool isSelectionEmpty() override { return false; }
        bool isInSelection(CUIParam*, int32_t point) override { return point == 1; }
    };
    Selecting selecting;
    EXPECT_FALSE(selecting.isPointSelected(nullptr, 0));
    EXPECT_TRUE(selecting.isPointSelected(nullptr, 1));
}
