// Colour tables: names resolved against the window's palette, colour slots
// from the definitions, lazy re-resolution.
#include "ViewBaseTestSupport.h"

#include "UI/Theme/DynamicPalette.h"

using namespace dax;
using namespace daxtest;

namespace {

struct ColorTree : ViewTree {
    ColorTree()
    {
        for (const char* name : {"Panel", "Button", "ButtonText_Active", "ButtonGlyph", "PanelBorder", "/X", "Disabled",
                 "DisabledText", "Button_Active", "Glyph"})
            palette.defineColor(name).setLinear(1, 2, 3);
        main->colorTable->palette = &palette; // the window's palette
    }
    CColor* color(const char* name) { return palette.findColor(name, 0.0); }
    CDynamicPalette palette;
};

} // namespace

TEST(ViewColorTable, NamesResolveAgainstBaseAndState)
{
    ColorTree t;
    CTestView* v = t.view(t.main, "v", {{"color", "Button"}, {"color-state", "Active"}});
    CViewColorTable& c = *v->colorTable;
    EXPECT_EQ(c.rootTable, t.main->colorTable);
    c.setColorName(1, "Text");
    c.setSlotName(1, "/PanelBorder");
    EXPECT_EQ(c.getColor(1), t.color("ButtonText_Active"));
    EXPECT_EQ(c.getColor(0), t.color("Button_Active"));
    // Slots take the state too: "PanelBorder_Active" is not in the palette.
    EXPECT_EQ(c.getSlotColor(1), &t.palette.defaultColor);
    EXPECT_EQ(c.resolvedDisabledColor, t.color("Disabled"));
    EXPECT_EQ(c.resolvedDisabledTextColor, t.color("DisabledText"));
    // The empty state: the base name alone; an absolute slot in any base.
    c.selectColorState("");
    EXPECT_EQ(c.getColor(0), t.color("Button"));
    EXPECT_EQ(c.getSlotColor(1), t.color("PanelBorder"));
    c.setBaseName("Knob");
    EXPECT_EQ(c.getSlotColor(1), t.color("PanelBorder"));

    LogCapture log;
    EXPECT_EQ(c.getColor(5), &t.palette.defaultColor);
    EXPECT_EQ(c.getColor(-1), &t.palette.defaultColor);
    EXPECT_EQ(c.getColor(0), &t.palette.defaultColor); // "Knob" is missing
    EXPECT_EQ(log.lines, (std::vector<std::string> {"WRONG COLOR INDEX 5", "WRONG COLOR INDEX -1"}));
}

// An index past the names reads the next state's row (entry = state x names
// + index); only an entry outside the resolved table is wrong. Two names in
// state 1: index 3 is entry 5, there with three states, not with two.
TEST(ViewColorTable, AnIndexPastTheNamesReadsTheNextStatesRow)
{
    ColorTree t;
    for (const char* name : {"ButtonText_Hover", "ButtonGlyph_Hover"})
        t.palette.defineColor(name).setLinear(4, 5, 6);
    CTestView* v = t.view(t.main, "v", {{"color", "Button"}, {"color-state", "Active"}});
    CViewColorTable& c = *v->colorTable;
    c.setColorName(1, "Text");
    c.setSlotName(1, "Glyph");
    ASSERT_EQ(c.currentColorState, 1);
    // Names the palette lacks are logged while resolving, not here.
    c.update();

    LogCapture log;
    EXPECT_EQ(c.getColor(3), &t.palette.defaultColor);
    EXPECT_EQ(c.getSlotColor(3), &t.palette.defaultColor);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "WRONG COLOR INDEX 3");
    EXPECT_EQ(log.lines[1].rfind("WRONG SLOT INDEX 3 (state 1) // ", 0), 0u) << log.lines[1];

    c.selectColorState("Hover");
    c.selectColorState("Active");
    c.update();
    log.lines.clear();
    EXPECT_EQ(c.getColor(3), t.color("ButtonText_Hover"));
    EXPECT_EQ(c.resolvedColors.count, 6);
    EXPECT_EQ(c.getSlotColor(3), t.color("ButtonGlyph_Hover"));
    EXPECT_EQ(c.getColor(4), &t.palette.defaultColor);
    EXPECT_EQ(log.lines, (std::vector<std::string> {"WRONG COLOR INDEX 4"}));
}

TEST(ViewColorTable, ResolutionIsLazy)
{
    ColorTree t;
    CTestView* v = t.view(t.main, "v", {{"color", "Button"}});
    CViewColorTable& c = *v->colorTable;
    c.update();
    EXPECT_FALSE(c.isDirty);
    EXPECT_EQ(c.resolvedColors.count, 1); // one colour name in one state
    // The same name again does not dirty the table.
    c.setSlotName(0, "");
    c.setColorName(0, "");
    EXPECT_FALSE(c.isDirty);
    // A new colour state resolves every combination again.
    c.selectColorState("Active");
    EXPECT_TRUE(c.isDirty);
    c.setColorName(1, "Text");
    EXPECT_EQ(c.getColor(1), t.color("ButtonText_Active"));
    EXPECT_EQ(c.resolvedColors.count, 2 * 2);
    // A change of the window's palette resolves again too.
    CDynamicPalette other;
    CColor& mine = other.defineColor("Button_Active");
    t.main->colorTable->palette = &other;
    EXPECT_EQ(c.getColor(0), &mine);
    t.main->colorTable->palette = &t.palette;
}

TEST(ViewColorTable, MissingRootOrPaletteIsLogged)
{
    ColorTree t;
    CViewColorTable lone;
    LogCapture log;
    lone.update();
    EXPECT_EQ(log.lines, std::vector<std::string> {"RootColors IS NULL"});
    log.lines.clear();
    CViewColorTable root;
    lone.rootTable = &root;
    EXPECT_EQ(lone.getColor(0), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string> {"PALETTE IS NULL"});
    // Until something changes the next update is quiet.
    log.lines.clear();
    lone.update();
    EXPECT_TRUE(log.lines.empty());
    root.palette = &t.palette;
    EXPECT_EQ(lone.getColor(0), t.color("Panel"));
}

TEST(ViewColorSlot, SlotsFromDefinitions)
{
    ColorTree t;
    CTestView* v = t.view(t.main, "v", {{"color", "Button"}});
    CViewColorTable& c = *v->colorTable;
    c.update();
    t.child(v, "ui:view-color-slot", "glyph", {{"slot-index", "3"}, {"color", "Glyph"}});
    ASSERT_EQ(t.lastError, "");
    ASSERT_EQ(c.slotNames.count(), 4);
    EXPECT_EQ(str(c.slotNames[1]), "");
    EXPECT_EQ(str(c.slotNames[2]), "");
    EXPECT_EQ(str(c.slotNames[3]), "Glyph");
    EXPECT_TRUE(c.isDirty);
    EXPECT_EQ(c.getSlotColor(3), t.color("ButtonGlyph"));
    EXPECT_EQ(c.getSlotColor(1), t.color("Button"));

    // The same name again: not dirty. The last slot object of an index wins.
    t.child(v, "ui:view-color-slot", "again", {{"slot-index", "3"}, {"color", "Glyph"}});
    EXPECT_FALSE(c.isDirty);
    t.child(
        v, "ui:view-color-slot", "abs", {{"slot-index", "1"}, {"color", "PanelBorder"}, {"is-color-abs-path", "true"}});
    EXPECT_EQ(str(c.slotNames[1]), "/PanelBorder");
    // An absolute "/X" keeps its own slash in the key.
    t.child(v, "ui:view-color-slot", "x", {{"slot-index", "2"}, {"color", "/X"}, {"is-color-abs-path", "true"}});
    EXPECT_EQ(str(c.slotNames[2]), "//X");
    EXPECT_EQ(c.getSlotColor(2), t.color("/X"));

    // A negative index is refused, naming the slot object, and writes nothing.
    c.update();
    // The refused object does not stay.
    EXPECT_EQ(t.child(v, "ui:view-color-slot", "bad", {{"slot-index", "-1"}, {"color", "Glyph"}}), nullptr);
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')), "Invalid slot index -1.");
    EXPECT_NE(t.lastError.find(" // " + str(v->getFullName()) + ".bad"), std::string::npos) << t.lastError;
    EXPECT_EQ(v->findChildByName("bad"), nullptr);
    EXPECT_EQ(c.slotNames.count(), 4);
    EXPECT_FALSE(c.isDirty);

    // Under an object that is not a view.
    t.child(t.find("ui.window"), "ui:view-color-slot", "stray", {{"slot-index", "0"}});
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')), "Parent object is not a view.");
}

TEST(ViewColorTable, PaletteFindsNamesOrGivesTheDefault)
{
    CDynamicPalette p;
    CColor& a = p.defineColor("A");
    EXPECT_EQ(&p.defineColor("A"), &a);
    EXPECT_EQ(p.findColor("A", 0.5), &a);
    LogCapture log;
    EXPECT_EQ(p.findColor("B", 0.0), &p.defaultColor);
    EXPECT_EQ(log.lines, std::vector<std::string> {"Color not found: 'B'"});
}
