// End to end: an editable text view in the product's base font, edited
// through the window (a click, keys through the translator with Ctrl for the
// shortcuts) at scale 1 and 2; each step's text, PNG and pixel hash.
#include "ControlsTestSupport.h"

#include "Platform/WindowInput.h"
#include "UI/Text/TextView.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// Rows run in order on one view, so each starts from the text, cursor and selection the row before
// it left; adding or moving a row changes what the later ones must expect.
struct Step {
    const char* name;
    // A negative code types the whole sample string; a positive one is a single key sent with the
    // two modifiers below.
    int32_t code; // 0: the click
    bool ctrl, shift;
    const char* text;
    uint64_t hash[2]; // at scale 1 and 2
};

} // namespace

TEST(TextEditing, TypingCuttingPastingAndUndoThroughTheWindow)
{
    // Rows that end in the same state share their hashes: paste and redo must look exactly like
    // the first typing, and undo exactly like the cut, cursor included. The escape \xF6 ends at
    // the r, which is no hex digit.
    const Step steps[] = {
        {"click", 0, false, false, "", {8282209074485569211ull, 6065975033637421811ull}},
        {"type", -1, false, false, "hello w\xF6rld", {4361363831574766513ull, 16624201433699410843ull}},
        {"word-left", platform::kKeyLeft, true, false, "hello w\xF6rld",
            {15100631548112519505ull, 6991324811280239531ull}},
        {"select-to-end", platform::kKeyEnd, false, true, "hello w\xF6rld",
            {12776877864875525153ull, 9169433469216059611ull}},
        {"cut", 'x', true, false, "hello ", {4295048481781736714ull, 9906187831639568793ull}},
        {"paste", 'v', true, false, "hello w\xF6rld", {4361363831574766513ull, 16624201433699410843ull}},
        {"undo", 'z', true, false, "hello ", {4295048481781736714ull, 9906187831639568793ull}},
        {"redo", 'z', true, true, "hello w\xF6rld", {4361363831574766513ull, 16624201433699410843ull}},
    };
    for (const double scale : {1.0, 2.0}) {
        // A new tree for each scale gives the second run an empty text and undo history again.
        ControlsTree t("Controls.xml", scale);
        ASSERT_EQ(t.loadError, "");
        t.color("Text", 230, 230, 210);
        CTextView* edit = nullptr;
        ASSERT_EQ(t.addView(t.root(), "ui:textview", "edit",
                      {{"font-name", "shared::font.base"}, {"is-read-only", "false"}, {"is-focusable", "true"},
                          {"title", ""}, {"selected-paragraph", "-1"}, {"text-source-single-value", "-1"},
                          {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"}, {"text-alignment", "left"},
                          {"text-alignment-v", "top"}, {"value-list-manual-tag", "ui:value-list-manual"},
                          {"text-color", "Text"}, {"placement", "top"}, {"width", "200"}, {"height", "20"}},
                      &edit),
            "");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(t.frame(), "");
        for (const Step& step : steps) {
            if (step.code == 0) {
                t.press("ui.main.edit", 5, 5);
                t.release("ui.main.edit", 5, 5);
            } else if (step.code < 0) {
                for (const char32_t c : std::u32string_view(U"hello w\u00F6rld"))
                    t.key(int32_t(c), false, false);
            } else {
                t.key(step.code, step.ctrl, step.shift);
            }
            EXPECT_EQ(t.frame(), "") << step.name;
            EXPECT_TRUE(edit->hasFocus) << step.name;
            EXPECT_EQ(str(edit->wrapper->paragraphAt(0).text), step.text) << step.name << " " << scale;
            // Step and scale are both in the name, so no picture overwrites another.
            const std::string file =
                std::string("TextEditing-") + step.name + "-" + std::to_string(int(scale)) + ".png";
            // Written before the hash is compared, so the picture of a mismatching step exists as
            // well.
            writePng(t.surface(), file.c_str());
            EXPECT_EQ(t.surface().hashRGB(), step.hash[scale > 1.5 ? 1 : 0]) << step.name << " " << scale;
        }
    }
}
