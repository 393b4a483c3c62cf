// The X11 back end's mapping of raw input; no display needed.
#include "Platform/X11/X11Input.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

using namespace dax::platform::x11;

// The keysym alone decides the code, with no modifier state passed in. Keypad and main keys share
// one code, as Insert and KP_Insert do with 0xE002, and 0 means there is nothing to deliver.
TEST(X11Keys, KeysymsBecomeFrameworkCodesOrTheirOwnCharacter)
{
    const struct {
        uint32_t keysym;
        uint32_t code;
    } cases[] = {
        {XKB_KEY_Escape, 0xE001},
        {XKB_KEY_Insert, 0xE002},
        {XKB_KEY_KP_Insert, 0xE002},
        {XKB_KEY_Delete, 0xE003},
        {XKB_KEY_BackSpace, 0xE004},
        {XKB_KEY_Tab, 0xE005},
        {XKB_KEY_ISO_Left_Tab, 0xE005},
        {XKB_KEY_Return, 0xE006},
        {XKB_KEY_KP_Enter, 0xE006},
        {XKB_KEY_Home, 0xE007},
        {XKB_KEY_End, 0xE008},
        {XKB_KEY_Prior, 0xE009},
        {XKB_KEY_Next, 0xE00A},
        {XKB_KEY_Left, 0xE00B},
        {XKB_KEY_Right, 0xE00C},
        {XKB_KEY_Up, 0xE00D},
        {XKB_KEY_Down, 0xE00E},
        {XKB_KEY_KP_Left, 0xE00B},
        // Characters are the keysym's own: Ctrl never turns 'z' into 0x1A.
        {XKB_KEY_a, 'a'},
        {XKB_KEY_Z, 'Z'},
        {XKB_KEY_z, 'z'},
        {XKB_KEY_space, ' '},
        {XKB_KEY_KP_5, '5'},
        {XKB_KEY_udiaeresis, 0xFC},
        {XKB_KEY_EuroSign, 0x20AC},
        // No character: nothing to deliver.
        {XKB_KEY_Shift_L, 0},
        {XKB_KEY_Control_L, 0},
        {XKB_KEY_F1, 0},
        {XKB_KEY_dead_acute, 0},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameworkKeyCode(c.keysym), c.code) << "keysym 0x" << std::hex << c.keysym;
    // The lock keys and the level 3 shift count as modifiers just as Shift and Ctrl do.
    for (uint32_t sym : {XKB_KEY_Shift_L, XKB_KEY_Control_R, XKB_KEY_Alt_L, XKB_KEY_Super_L, XKB_KEY_Caps_Lock,
             XKB_KEY_ISO_Level3_Shift, XKB_KEY_Num_Lock})
        EXPECT_TRUE(isModifierKeysym(sym)) << sym;
    // Having no code does not make a key a modifier: dead_acute gives 0 above and is still not
    // one.
    for (uint32_t sym : {XKB_KEY_a, XKB_KEY_Return, XKB_KEY_Insert, XKB_KEY_F12, XKB_KEY_dead_acute})
        EXPECT_FALSE(isModifierKeysym(sym)) << sym;
    // Above 0xDFFF: the special keys' range, and beyond the basic plane a
    // character one key code cannot hold; a lone surrogate would be typed.
    for (uint32_t sym : {0x01000000u + 0x1F600u, 0x01000000u + 0xE001u, 0x01000000u + 0xFFFDu})
        EXPECT_EQ(frameworkKeyCode(sym), 0u) << std::hex << sym;
    // The last code point before the surrogates still passes, which fixes the upper bound exactly.
    EXPECT_EQ(frameworkKeyCode(0x01000000u + 0xD7FFu), 0xD7FFu);
}

// The first variable that is set and not empty wins, in the order of the columns. Only then are C
// and POSIX replaced by en_US.UTF-8: with "C" in the first column, the French value in the second
// is not consulted.
TEST(X11Keys, TheComposeTableFollowsTheLocaleVariables)
{
    struct Case {
        const char *lcAll, *lcCtype, *lang, *expected;
    } const cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "pt_BR.UTF-8", "de_DE.UTF-8"},
        {"", "fr_FR.UTF-8", "pt_BR.UTF-8", "fr_FR.UTF-8"},
        {nullptr, nullptr, "pt_BR.UTF-8", "pt_BR.UTF-8"},
        {"C", "fr_FR.UTF-8", nullptr, "en_US.UTF-8"},
        {nullptr, "POSIX", nullptr, "en_US.UTF-8"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeLocale(c.lcAll, c.lcCtype, c.lang), c.expected) << c.expected;
}

// Both wheel directions report the same button, 63, and differ only in the sign of delta.
TEST(X11Buttons, XButtonsMapToFrameworkButtonsAndWheelSteps)
{
    const struct {
        uint8_t x;
        ButtonKind kind;
        int32_t button;
        int32_t delta;
    } cases[] = {
        {1, ButtonKind::Button, 76, 0},
        {2, ButtonKind::Button, 2, 0},
        {3, ButtonKind::Button, 82, 0},
        {4, ButtonKind::Wheel, 63, 1},
        {5, ButtonKind::Wheel, 63, -1},
        {8, ButtonKind::Button, 3, 0},
        {9, ButtonKind::Button, 4, 0},
        {6, ButtonKind::Ignored, 0, 0},
        {7, ButtonKind::Ignored, 0, 0},
        {12, ButtonKind::Ignored, 0, 0},
    };
    for (const auto& c : cases) {
        const ButtonMapping m = mapButton(c.x);
        EXPECT_EQ(m.kind, c.kind) << int(c.x);
        // For an ignored button the zeros in the table are mere fillers, so only the kind is
        // compared.
        if (c.kind != ButtonKind::Ignored) {
            EXPECT_EQ(m.button, c.button) << int(c.x);
            EXPECT_EQ(m.delta, c.delta) << int(c.x);
        }
    }
}

// Each press is measured against the one before it, not against the first of the series: the third
// comes 0.7 s after the first and still counts. A press that fails a condition starts again at 1.
TEST(X11Buttons, ClicksCountWithinTheIntervalAndDistanceOfTheSameButton)
{
    ClickCounter clicks;
    EXPECT_EQ(clicks.press(76, 10, 10, 1.0), 1);
    EXPECT_EQ(clicks.press(76, 13, 6, 1.3), 2); // 3 and 4 pixels away, 0.3 s later
    EXPECT_EQ(clicks.press(76, 13, 6, 1.7), 3); // exactly 0.4 s
    EXPECT_EQ(clicks.press(76, 13, 6, 2.0), 4);
    EXPECT_EQ(clicks.press(76, 13, 6, 2.41), 1); // too late
    // The axes are compared separately. The earlier move of 3 and 4 pixels is also 5 in a straight
    // line, yet it counted; here a single axis exceeds 4.
    EXPECT_EQ(clicks.press(76, 18, 6, 2.5), 1); // 5 pixels away
    EXPECT_EQ(clicks.press(82, 18, 6, 2.6), 1); // another button
    // The press that broke the series is itself the first of the next one.
    EXPECT_EQ(clicks.press(82, 18, 6, 2.7), 2);
    // Without the reset the next press would be the third, as its button, place and time all fit.
    clicks.reset();
    EXPECT_EQ(clicks.press(82, 18, 6, 2.8), 1);
}

// The scheme matches in either case, an empty host and localhost both mean this machine, and the
// form with a single slash is accepted. The paths keep the order of the list, with comments and
// blank lines dropped.
TEST(X11Drops, UriListsGiveDecodedLocalPaths)
{
    const std::string list = "# a comment\r\n"
                             "file:///home/u/My%20Song.wav\r\n"
                             "file://localhost/tmp/a%2Bb\r\n"
                             "FILE:///tmp/upper\r\n"
                             "file:/tmp/short%C3%A9\r\n"
                             "\r\n"
                             "file:///tmp/last"; // no line end after the last line
    EXPECT_EQ(pathsFromUriList(list),
        (std::vector<std::string> {
            "/home/u/My Song.wav", "/tmp/a+b", "/tmp/upper", "/tmp/short\xC3\xA9", "/tmp/last"}));
}

// A bad entry is dropped by itself and the rest of the list is still read: of these eight lines
// only the last gives a path, with its query and fragment cut off. Bare line feeds end a line as
// well as CR LF does.
TEST(X11Drops, UnsafeOrForeignEntriesAreLeftOut)
{
    const std::string list = "http://example.invalid/x.wav\n" // not a file
                             "file://otherhost/tmp/x\n" // another machine's file
                             "file:///tmp/nul%00byte\n" // would cut the path short
                             "file:///tmp/bad%zzescape\n" // bad escape
                             "file:///tmp/cut%4\n" // escape cut short
                             "file:relative/path\n" // not absolute
                             "file://\n"
                             "file:///tmp/ok?query#frag\n";
    EXPECT_EQ(pathsFromUriList(list), (std::vector<std::string> {"/tmp/ok"}));
    EXPECT_TRUE(pathsFromUriList("").empty());
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first NUL and repeat the empty case.
    EXPECT_TRUE(pathsFromUriList(std::string("\0\0\0", 3)).empty());
    // A flood of names is cut at the limit.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "file:///tmp/f" + std::to_string(i) + "\n";
    // Ten of a hundred entries come back: reaching the limit shortens the result and does not
    // empty it.
    EXPECT_EQ(pathsFromUriList(many, 10).size(), 10u);
}
