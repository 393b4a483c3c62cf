#pragma once
// What the X11 back end makes of raw input before the shared input
// translator sees it: keysyms as framework key codes, X button numbers as the
// framework's buttons, click counting, and the file list of a drop
// ("text/uri-list" with file URLs decoded). No X connection is needed here.
//
// Threads: the main thread (the click counter is per window).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dax::platform::x11 {

// ---- keys ----
// The framework key code of a keysym: the special keys' codes (0xE001 ..
// 0xE00E), else the keysym's character, else 0 (a key without a character:
// modifiers, dead keys, function keys). Characters above 0xDFFF are dropped
// too: the codes from 0xE000 are the special keys', and one key code holds
// no pair of UTF-16 units. The character is the keysym's own, so with Ctrl
// held "z" stays 'z', never the control character 0x1A.
uint32_t frameworkKeyCode(uint32_t keysym);

// The locale whose compose table is used: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty; "C", "POSIX" or none at all read as
// "en_US.UTF-8", the table most dead-key layouts are written for.
std::string composeLocale(const char* lcAll, const char* lcCtype, const char* lang);

// A modifier key (Shift, Ctrl, Alt, Super, Caps Lock, level shifts ...):
// its press and release change the modifiers and raise no key event.
bool isModifierKeysym(uint32_t keysym);

// ---- buttons ----
enum class ButtonKind { Ignored, Button, Wheel };

struct ButtonMapping {
    ButtonKind kind = ButtonKind::Ignored;
    int32_t button = 0; // framework button: 76 left, 2 middle, 82 right, 3 and 4 the extra buttons
    int32_t delta = 0; // wheel: +1 (up, away from the user) or -1
};

// X buttons 1 to 3: left, middle, right; 4 and 5 the wheel (+1, -1; their
// release is ignored); 8 and 9 the extra buttons (3 and 4); the rest ignored.
ButtonMapping mapButton(uint8_t xButton);

// Counts clicks: a press of the same button within 0.4 s and 4 pixels of the
// previous press counts on, any other press starts at 1.
class ClickCounter {
public:
    static constexpr double kInterval = 0.4;
    static constexpr double kDistance = 4.0;

    // A press at (x, y) (window pixels) at time seconds; returns its count.
    int32_t press(int32_t button, double x, double y, double seconds);
    void reset() { count_ = 0; }

private:
    int32_t button_ = 0;
    int32_t count_ = 0;
    double x_ = 0.0, y_ = 0.0, time_ = 0.0;
};

// ---- file drops ----
// The local paths of a "text/uri-list": lines are split at CR LF (or LF),
// comment lines ("#") and empty lines skipped; "file:" URLs with an empty
// host or "localhost" give their percent-decoded path. Other schemes, other
// hosts, bad escapes and paths that decode to a NUL byte or are not absolute
// are left out. At most maxPaths paths are taken.
std::vector<std::string> pathsFromUriList(std::string_view list, size_t maxPaths = 4096);

} // namespace dax::platform::x11
