// The alternative readout: the layout of its line, the dots of an
// overflowing line, filtering, the compact size; editing through the
// window's keys and pointer (word deletion, undo by words, Escape, Tab,
// the select-all click, the clipboard) and the commit to a parameter.
#include "ControlsTestSupport.h"

#include "Core/Objects/AttrMap.h"
#include "Core/App/Clipboard.h"
#include "Core/Text/StrAppendCodePoint.h"
#include "Platform/WindowInput.h"
#include "UI/Controls/Values/ReadOutAlt.h"
#include "UI/View/PreparedLayer.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// A readout over a block font of advance 7.6 (ascent 10, descent 3) in the
// control tests' window, at (20, 20) of the root view.
struct Readout {
    // Builds the readout and lays it out with one frame. Failures are gathered in error; a load
    // error returns early with r still null, so a test has to check error before it follows r.
    explicit Readout(const ViewAttrs& extra = {}, double scale = 1.0) : t("Controls.xml", scale)
    {
        error = t.loadError;
        if (!error.empty())
            return;
        error += t.addView(t.find("font"), "test:font", "adv76",
            {{"advance", "7.6"}, {"ascent", "10"}, {"descent", "3"}, {"height", "14"}});
        ViewAttrs attrs = {{"font-name", "font.adv76"}, {"placement", "overlay"}, {"outer-border", "L20 T20"},
            {"width", "100"}, {"height", "16"}, {"inner-border", "2"}};
        // The test's attributes come after the defaults, so a repeated name is listed twice with
        // the test's value last. The compact size test counts on this: its width compact follows
        // the 100.
        for (const auto& a : extra)
            attrs.push_back(a);
        t.color("Text", 230, 230, 210);
        t.color("Action", 40, 40, 40);
        error += t.addView(t.root(), "ui:readout-alt", "readout", attrs, &r);
        if (!r)
            error += "no readout";
        error += t.frame();
    }
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            t.key(*c, false, false);
    }
    std::string text() const { return r ? str(r->editText) : "?"; }
    // Calls the focus handler directly, without the window or a pointer position. With is-tab 0
    // the caret stays at -1; with 1 the whole text is selected.
    void focus(bool isTab)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "is-tab").setInt(isTab ? 1 : 0);
        error += takeText(r->onFocus(args));
    }
    void keyPress(int32_t code, bool ctrl = false, bool shift = false)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "keycode").setInt(code);
        attrMapFindOrInsertCStr(args, "is-ctrl").setInt(ctrl ? 1 : 0);
        attrMapFindOrInsertCStr(args, "is-shift").setInt(shift ? 1 : 0);
        error += takeText(r->onKeyPress(args));
    }
    ControlsTree t;
    CReadOutAlt* r = nullptr;
    std::string error;
};

} // namespace

// glyphX holds one position more than the text has characters, the last being the right edge.
// Advances are cut to whole pixels except the last one, which is rounded.
TEST(ReadOutAlt, LaysOutGlyphsWithTheLastAdvanceRounded)
{
    for (const double scale : {1.0, 2.0}) {
        Readout f(ViewAttrs {{"title", "abc"}}, scale);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.r->glyphX.count, 4);
        // At scale 1 the advance 7.6 gives steps of 7, 7 and 8 and ends at 22; at scale 2 the
        // advance 15.2 gives 15 three times and ends at 45.
        const double expect[2][4] = {{0, 7, 14, 22}, {0, 15, 30, 45}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.r->glyphX[i], expect[scale > 1.5 ? 1 : 0][i]) << i << " at " << scale;
        EXPECT_EQ(f.r->textWidth, expect[scale > 1.5 ? 1 : 0][3]);
        EXPECT_EQ(f.r->lineHeight, 13.0 * scale);
        EXPECT_EQ(f.r->clipLeft, 0.0);
        EXPECT_EQ(f.r->textOriginX, 2.0 * scale) << "left-aligned at the inner border";
    }
}

TEST(ReadOutAlt, AnOverflowingLineIsRightAlignedWithDotsOnlyWithoutFocus)
{
    // Twenty characters take 19 * 7 + 8 = 141 pixels, more than the 96 between the borders, so the
    // left alignment asked for gives way. The origin becomes 2 + 96 - 141 - 2 = -45.
    Readout f(ViewAttrs {{"title", "0123456789abcdefghij"}, {"text-alignment", "left"}});
    ASSERT_EQ(f.error, "");
    const double w = 100 - 4;
    EXPECT_EQ(f.r->clipLeft, 2.0);
    EXPECT_EQ(f.r->textOriginX, 2.0 + w - f.r->textWidth - 2.0);
    ASSERT_TRUE(f.r->prepareContent());
    const int32_t unfocused = f.r->glyphLayers.count;
    // The visible glyphs plus three dots left of the first one.
    const double dot = 7.0;
    // A character stays visible only if it starts at or right of 2 + 3 * 7 = 23, which leaves room
    // for the dots. Character 9 starts at -45 + 63 = 18 and drops out, character 10 starts at 25,
    // so ten remain and the layer count is 13.
    int visible = 0;
    for (int32_t j = 0; j < f.r->editText.length(); ++j)
        visible += f.r->textOriginX + f.r->glyphX[j] >= 2.0 + 3 * dot ? 1 : 0;
    EXPECT_EQ(unfocused, visible + 3);
    // The dots are appended after the characters and run leftwards, so the last layer is the dot
    // farthest from the first visible character, 21 pixels away.
    const CReadOutAlt::GlyphLayer& first = f.r->glyphLayers[0];
    const CReadOutAlt::GlyphLayer& lastDot = f.r->glyphLayers[unfocused - 1];
    EXPECT_EQ(first.x - lastDot.x, 3 * int32_t(dot));
    f.focus(false);
    ASSERT_TRUE(f.r->prepareContent());
    // Together the two bounds allow exactly 20 layers, one for each character of the text.
    EXPECT_LT(f.r->glyphLayers.count, 21) << "no dots with the focus";
    EXPECT_GE(f.r->glyphLayers.count, 20);
}

TEST(ReadOutAlt, ACharacterMissingFromTheFontIsAHalfTransparentQuestionMark)
{
    Readout f;
    ASSERT_EQ(f.error, "");
    CString text;
    text += "a";
    strAppendCodePoint(text, 0x263A);
    ASSERT_EQ(takeText(f.r->setEditText(text)), "");
    ASSERT_TRUE(f.r->prepareContent());
    ASSERT_EQ(f.r->glyphLayers.count, 2);
    ASSERT_NE(f.r->glyphLayers[1].layer, nullptr);
    EXPECT_EQ(f.r->glyphLayers[0].layer->opacity, 1.0);
    EXPECT_EQ(f.r->glyphLayers[1].layer->opacity, 0.5);
    EXPECT_EQ(f.r->glyphX[2], 15.0) << "the '?' takes its own advance";
}

TEST(ReadOutAlt, TextIsFilteredCutAndSizedCompactly)
{
    Readout f(ViewAttrs {{"accept-chars", "0123456789."}, {"max-paragraph-length", "4"}, {"width", "compact"},
        {"default-value", "0.0"}});
    ASSERT_EQ(f.error, "");
    // The filter runs before the cut: 12a3.456 becomes 123.456, and its first four characters
    // include the point. Cutting first would leave 12a3 and then only 123.
    ASSERT_EQ(takeText(f.r->setAttribute(CString("title"), CString("12a3.456"), true)), "");
    EXPECT_EQ(f.text(), "123.");
    EXPECT_DOUBLE_EQ(f.r->getAttrDouble("compact-width"), f.r->textWidth);
    EXPECT_EQ(f.r->textWidth, 7 * 3 + 8);
    // Without a parameter the shown text is the default value.
    ASSERT_EQ(takeText(f.r->handleUIParam()), "");
    EXPECT_EQ(f.text(), "0.0");
    EXPECT_DOUBLE_EQ(f.r->getAttrDouble("compact-width"), 7 * 2 + 8);
}

TEST(ReadOutAlt, CtrlBackspaceDeletesBackToAWordStart)
{
    struct Case {
        int32_t caret;
        const char* result;
    };
    // From 5 the deletion stops at 3, the start of cd, and keeps the space. From 4 only the c lies
    // between the caret and that start; the deletion runs past it to 0 and leaves the d. From 2 it
    // takes ab, and at 0 there is nothing to take.
    for (const Case c : {Case {5, "ab "}, Case {4, "d"}, Case {2, " cd"}, Case {0, "ab cd"}}) {
        Readout f(ViewAttrs {{"title", "ab cd"}});
        ASSERT_EQ(f.error, "");
        f.focus(false);
        // The second and third arguments are the selection's anchor and end; -1 for both means no
        // selection.
        f.r->setCaret(c.caret, -1, -1, false);
        f.keyPress(platform::kKeyBackspace, true);
        EXPECT_EQ(f.text(), c.result) << c.caret;
    }
}

TEST(ReadOutAlt, UndoGoesBackByWords)
{
    Readout f(ViewAttrs {{"title", ""}});
    ASSERT_EQ(f.error, "");
    f.focus(false);
    for (const char c : std::string("ab cd"))
        f.keyPress(c);
    EXPECT_EQ(f.text(), "ab cd");
    // Five typed characters make two undo steps, as the space closes the word before it. The third
    // undo and the third redo run against the ends of the history and change nothing. The keys act
    // on one readout in a row, so the order of the entries matters.
    const std::pair<int32_t, const char*> steps[] = {{platform::kKeyUndo, "ab "}, {platform::kKeyUndo, ""},
        {platform::kKeyUndo, ""}, {platform::kKeyRedo, "ab "}, {platform::kKeyRedo, "ab cd"},
        {platform::kKeyRedo, "ab cd"}};
    for (const auto& [code, text] : steps) {
        f.keyPress(code);
        EXPECT_EQ(f.text(), text);
    }
}

TEST(ReadOutAlt, KeysWithoutACaretStartAtTheEnd)
{
    Readout f(ViewAttrs {{"title", "abc"}});
    ASSERT_EQ(f.error, "");
    f.focus(false);
    // Focus without Tab places no caret, which -1 stands for; the first key then puts it at the
    // end.
    EXPECT_EQ(f.r->caretPos, -1);
    f.keyPress(platform::kKeyDelete);
    EXPECT_EQ(f.text(), "abc") << "Delete at the end takes nothing";
    EXPECT_EQ(f.r->caretPos, 3);
    f.r->caretPos = -1;
    f.keyPress('x');
    EXPECT_EQ(f.text(), "abcx");
    f.r->caretPos = -1;
    setClipboardText(CString("yz"));
    f.keyPress(platform::kKeyPaste);
    EXPECT_EQ(f.text(), "abcxyz");
    f.r->caretPos = -1;
    f.keyPress(platform::kKeyBackspace, true);
    EXPECT_EQ(f.text(), "");
}

TEST(ReadOutAlt, TheCaretStaysRightOfTheClipWhileScrolled)
{
    Readout f(ViewAttrs {{"title", "0123456789abcdefghij"}});
    ASSERT_EQ(f.error, "");
    f.focus(false);
    for (const int32_t pos : {0, 5, 12, 20}) {
        f.r->setCaret(pos, -1, -1, false);
        // The caret's place is the text's origin plus the scroll plus its glyph position. At 0 the
        // glyph position is 0, so the two bounds below meet and the text has to start exactly on
        // clipLeft; elsewhere they also rule out a gap left of the text.
        const double c = f.r->textOriginX + f.r->scrollX + f.r->glyphX[pos];
        EXPECT_GE(c, f.r->clipLeft) << pos;
        EXPECT_LE(f.r->textOriginX + f.r->scrollX, f.r->clipLeft) << pos;
        EXPECT_GT(f.r->caretRect.width, 0.0) << pos;
    }
}

TEST(ReadOutAlt, HitTestTakesTheCharacterPast0Point6OfItsAdvance)
{
    Readout f(ViewAttrs {{"title", "abc"}});
    ASSERT_EQ(f.error, "");
    const double o = f.r->textOriginX;
    struct Case {
        double x;
        int32_t pos;
    };
    // The thresholds follow the laid-out advances 7, 7 and 8, not the raw 7.6: 0.6 * 7 = 4.2, 7 +
    // 4.2 = 11.2 and 14 + 0.6 * 8 = 18.8. The inner cases lie 0.1 to either side of these; the
    // outer two show that a point beyond the text gives its first or last position.
    for (const Case c : {Case {o - 5, 0}, Case {o + 4.1, 0}, Case {o + 4.3, 1}, Case {o + 11.1, 1},
             Case {o + 11.3, 2}, Case {o + 18.7, 2}, Case {o + 18.9, 3}, Case {o + 50, 3}})
        EXPECT_EQ(f.r->hitTest(c.x), c.pos) << c.x - o;
}

TEST(ReadOutAlt, CopyKeyNeedsASelectionTheCopyEventTakesAll)
{
    Readout f(ViewAttrs {{"title", "hello"}});
    ASSERT_EQ(f.error, "");
    f.focus(false);
    f.r->setCaret(2, -1, -1, false);
    // A known text in the clipboard shows that the key writes nothing without a selection, not
    // even an empty text.
    setClipboardText(CString("before"));
    f.keyPress(platform::kKeyCopy);
    CString clip;
    getClipboardText(clip);
    EXPECT_EQ(str(clip), "before");
    f.r->setCaret(4, 1, 4, false);
    f.keyPress(platform::kKeyCopy);
    getClipboardText(clip);
    EXPECT_EQ(str(clip), "ell");
    // The selection of ell still stands here, yet the event copies the whole text.
    ASSERT_EQ(takeText(f.r->onCopy()), "");
    getClipboardText(clip);
    EXPECT_EQ(str(clip), "hello");
}

TEST(ReadOutAlt, TabFocusSelectsAllASelectAllClickWaitsForTheRelease)
{
    {
        Readout f(ViewAttrs {{"title", "hello"}});
        ASSERT_EQ(f.error, "");
        f.focus(true);
        EXPECT_EQ(f.r->caretPos, 5);
        EXPECT_EQ(f.r->selAnchor, 0);
        EXPECT_EQ(f.r->selEnd, 5);
        EXPECT_FALSE(f.r->ignoreFocusClick);
    }
    Readout f(ViewAttrs {{"title", "hello"}, {"is-select-all-on-focus", "true"}});
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.t.frame(), "");
    // The press gives the focus and selects everything; ignoreFocusClick then keeps the same click
    // from moving the caret until its release.
    f.t.press("ui.main.readout", 10, 8);
    EXPECT_TRUE(f.r->hasFocus);
    EXPECT_EQ(f.r->selAnchor, 0);
    EXPECT_EQ(f.r->selEnd, 5);
    f.t.move("ui.main.readout", 3, 8);
    EXPECT_EQ(f.r->caretPos, 5) << "the drag after the focusing click moves nothing";
    f.t.release("ui.main.readout", 3, 8);
    EXPECT_FALSE(f.r->ignoreFocusClick);
    // The next click places the caret as usual: x 3 is 1 past the text's origin at 2, short of the
    // 4.2 that leads to position 1.
    f.t.press("ui.main.readout", 3, 8);
    EXPECT_EQ(f.r->caretPos, 0);
    f.t.release("ui.main.readout", 3, 8);
}

TEST(ReadOutAlt, EscapeRestoresTheFirstKeyTextAndCommitsNothing)
{
    Readout f(ViewAttrs {{"title", "hello"}});
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.t.frame(), "");
    f.t.step(1.0); // the window takes a focus loss only once its clock has started
    // x 30 lies 28 into the text. That is past the fourth character's threshold of 21 + 4.2 = 25.2
    // and short of the fifth's at 28 + 4.8, so the caret lands at 4 and the typed letters go
    // between hell and o.
    f.t.press("ui.main.readout", 30, 8);
    f.t.release("ui.main.readout", 30, 8);
    ASSERT_TRUE(f.r->hasFocus);
    f.t.key('x', false, false);
    f.t.key('y', false, false);
    EXPECT_EQ(f.text(), "hellxyo");
    f.t.key(platform::kKeyEscape, false, false);
    EXPECT_FALSE(f.r->hasFocus);
    EXPECT_EQ(f.text(), "hello");
    EXPECT_EQ(str(f.r->textAtFocus), "hello");
    EXPECT_EQ(f.r->caretPos, -1);
}

namespace {

// Two readouts of one tab group over the value-control instance's "level"
// (0..1, shown with its converter's text) and "bipolar".
struct ParamReadouts : ValueControlsTree {
    ParamReadouts()
    {
        for (const auto& [name, bridge, x] : {std::tuple {"first", "ui.level-bridge", "L20 T250"},
                 std::tuple {"second", "ui.bipolar-bridge", "L140 T250"}}) {
            CReadOutAlt* made = nullptr;
            error += addView(root(), "ui:readout-alt", name,
                {{"font-name", "shared::font.base"}, {"placement", "overlay"}, {"outer-border", x}, {"width", "100"},
                    {"height", "18"}, {"bridge", bridge}, {"group-selector", "ui.groupsel"}, {"element", "0"},
                    {"is-virtual-keyboard-allowed", "false"}},
                &made);
            // A readout that could not be made is stored as null, so the indices keep their
            // meaning; text answers ? for it.
            readouts.push_back(made);
        }
        pump();
        error += frame();
        step(1.0);
    }
    std::string text(int i) { return readouts[size_t(i)] ? str(readouts[size_t(i)]->editText) : "?"; }
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            key(*c, false, false);
    }
    std::vector<CReadOutAlt*> readouts;
    std::string error;
};

} // namespace

TEST(ReadOutAlt, TypedTextGoesToTheParameterOnBlurAndAlongTheTabGroup)
{
    ParamReadouts t;
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.readouts.size(), 2u);
    ASSERT_NE(t.readouts[1], nullptr);
    auto* list = t.get<CValueList>("ui.main.tab-group-value-list-readouts");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->values.count(), 2);
    const std::string shown = t.text(0);
    EXPECT_FALSE(shown.empty());
    t.press("ui.main.first", 50, 9);
    t.release("ui.main.first", 50, 9);
    ASSERT_TRUE(t.readouts[0]->hasFocus);
    t.key(platform::kKeyTab, false, false);
    EXPECT_FALSE(t.readouts[0]->hasFocus);
    ASSERT_TRUE(t.readouts[1]->hasFocus);
    EXPECT_EQ(t.readouts[1]->selAnchor, 0) << "Tab selects the whole text";
    EXPECT_EQ(t.readouts[1]->selEnd, t.readouts[1]->editText.length());
    // The last argument is Shift, which sends Tab back to the first readout. Its text is selected
    // on arrival, so 0.25 replaces it and is not inserted into it.
    t.key(platform::kKeyTab, false, true);
    ASSERT_TRUE(t.readouts[0]->hasFocus);
    t.type("0.25");
    EXPECT_EQ(t.text(0), "0.25");
    t.key(platform::kKeyEnter, false, false);
    EXPECT_FALSE(t.readouts[0]->hasFocus);
    t.pump();
    ASSERT_EQ(t.values("level").size(), 1u);
    EXPECT_NEAR(t.values("level")[0], 0.25, 1e-9);
    // One entry in all: the two earlier blurs by Tab left unchanged texts and wrote nothing.
    EXPECT_EQ(t.historyTitles().size(), 1u);

    // Escape commits nothing.
    t.press("ui.main.first", 50, 9);
    t.release("ui.main.first", 50, 9);
    t.type("9");
    t.key(platform::kKeyEscape, false, false);
    t.pump();
    EXPECT_NEAR(t.values("level")[0], 0.25, 1e-9);
    EXPECT_EQ(t.historyTitles().size(), 1u);
}

TEST(ReadOutAlt, AnUpdateWhileTypingKeepsTheTypedText)
{
    ParamReadouts t;
    ASSERT_EQ(t.error, "");
    t.press("ui.main.first", 50, 9);
    t.release("ui.main.first", 50, 9);
    ASSERT_TRUE(t.readouts[0]->hasFocus);
    t.key(platform::kKeySelectAll, false, false);
    t.type("0.3");
    t.setNorm("level", 0, 0, 0.75);
    EXPECT_EQ(t.text(0), "0.3") << "the update does not take the typed text away";
    // A blur that commits nothing shows what the parameter holds now.
    t.key(platform::kKeyEscape, false, false);
    t.pump();
    // Neither the typed 0.3 nor the value from before the edit is written over the one set
    // meanwhile.
    EXPECT_NEAR(t.values("level")[0], 0.75, 1e-9);
    const std::string shown = t.text(0);
    EXPECT_NE(shown.find("75"), std::string::npos) << shown;
}

TEST(ReadOutAlt, ThePasteEventCommitsAtOnce)
{
    ParamReadouts t;
    ASSERT_EQ(t.error, "");
    setClipboardText(CString("0.6"));
    // No focus, key or blur comes before this: the event alone replaces the text and commits it,
    // and leaves no edit open.
    ASSERT_EQ(takeText(t.readouts[0]->onPaste()), "");
    EXPECT_FALSE(t.readouts[0]->hasFocus);
    t.pump();
    EXPECT_NEAR(t.values("level")[0], 0.6, 1e-9);
}
