/*
 * Translates raw X input into framework values for the window's event handlers. A key event first
 * passes isModifierKeysym, which ends it for modifiers, then the connection's compose state, and
 * what is left reaches frameworkKeyCode. Button events go through mapButton, and the presses of
 * real buttons then through ClickCounter. The data of a drop goes to pathsFromUriList, which hands
 * its lines one at a time to pathFromFileUrl. Only ClickCounter keeps state between calls.
 */
#include "Platform/X11/X11Input.h"

#include <cmath>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace dax::platform::x11 {

namespace {

struct KeyEntry {
    uint32_t keysym;
    uint32_t code;
};

// Searched before the character conversion, since xkbcommon turns Escape, Tab, Return, BackSpace
// and Delete into control characters, which would give 0. Keypad twins share the main key's code,
// and so does ISO_Left_Tab, the usual keysym of Shift+Tab.
const KeyEntry specialKeys[] = {
    {XKB_KEY_Escape, 0xE001},
    {XKB_KEY_Insert, 0xE002},
    {XKB_KEY_KP_Insert, 0xE002},
    {XKB_KEY_Delete, 0xE003},
    {XKB_KEY_KP_Delete, 0xE003},
    {XKB_KEY_BackSpace, 0xE004},
    {XKB_KEY_Tab, 0xE005},
    {XKB_KEY_ISO_Left_Tab, 0xE005},
    {XKB_KEY_KP_Tab, 0xE005},
    {XKB_KEY_Return, 0xE006},
    {XKB_KEY_KP_Enter, 0xE006},
    {XKB_KEY_Home, 0xE007},
    {XKB_KEY_KP_Home, 0xE007},
    {XKB_KEY_End, 0xE008},
    {XKB_KEY_KP_End, 0xE008},
    {XKB_KEY_Prior, 0xE009},
    {XKB_KEY_KP_Prior, 0xE009},
    {XKB_KEY_Next, 0xE00A},
    {XKB_KEY_KP_Next, 0xE00A},
    {XKB_KEY_Left, 0xE00B},
    {XKB_KEY_KP_Left, 0xE00B},
    {XKB_KEY_Right, 0xE00C},
    {XKB_KEY_KP_Right, 0xE00C},
    {XKB_KEY_Up, 0xE00D},
    {XKB_KEY_KP_Up, 0xE00D},
    {XKB_KEY_Down, 0xE00E},
    {XKB_KEY_KP_Down, 0xE00E},
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only s is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The decoded path of one file URL, or false.
bool pathFromFileUrl(std::string_view url, std::string& path)
{
    if (!startsWithNoCase(url, "file:"))
        return false;
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return false;
        const std::string_view host = rest.substr(0, slash);
        // The length test makes the prefix match a whole-word match: without it "localhost2" would
        // pass.
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost")))
            return false;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '?' || c == '#')
            break; // a query or fragment is not part of a file's path
        if (c == '%') {
            if (i + 2 >= rest.size())
                return false;
            const int hi = hexValue(rest[i + 1]);
            const int lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // "%2F" gives 2 * 16 + 15 = 47, a '/'. The decoded byte is not looked at again as
            // syntax, so "%23" puts a '#' into the path instead of ending it.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0')
            return false;
        path.push_back(c);
    }
    return true;
}

} // namespace

uint32_t frameworkKeyCode(uint32_t keysym)
{
    for (const KeyEntry& e : specialKeys)
        if (e.keysym == keysym)
            return e.code;
    const uint32_t ch = xkb_keysym_to_utf32(keysym);
    if (ch == 0 || ch < 0x20 || ch == 0x7F || ch > 0xDFFF)
        return 0;
    return ch;
}

std::string composeLocale(const char* lcAll, const char* lcCtype, const char* lang)
{
    const char* chosen = nullptr;
    // The first non-empty value wins even when it is "C": LC_ALL=C with LANG=de_DE.UTF-8 still
    // gives "en_US.UTF-8".
    for (const char* value : {lcAll, lcCtype, lang})
        if (!chosen && value && *value)
            chosen = value;
    if (!chosen || std::string_view(chosen) == "C" || std::string_view(chosen) == "POSIX")
        return "en_US.UTF-8";
    return chosen;
}

bool isModifierKeysym(uint32_t keysym)
{
    // Mode_switch and Num_Lock lie outside both keysym ranges and need their own tests. Dead keys
    // and ISO_Left_Tab are outside too, so they go on to be composed or looked up.
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) ||
        (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Last_Group_Lock) || keysym == XKB_KEY_Mode_switch ||
        keysym == XKB_KEY_Num_Lock;
}

ButtonMapping mapButton(uint8_t xButton)
{
    switch (xButton) {
    case 1:
        return {ButtonKind::Button, 76, 0};
    case 2:
        return {ButtonKind::Button, 2, 0};
    case 3:
        return {ButtonKind::Button, 82, 0};
    case 4:
        return {ButtonKind::Wheel, 63, +1};
    case 5:
        return {ButtonKind::Wheel, 63, -1};
    case 8:
        return {ButtonKind::Button, 3, 0};
    case 9:
        return {ButtonKind::Button, 4, 0};
    default:
        return {};
    }
}

int32_t ClickCounter::press(int32_t button, double x, double y, double seconds)
{
    // Distance is taken per axis, so a press 4 pixels off in both x and y still counts on. A
    // negative time difference, as when the server's 32-bit millisecond clock wraps, starts again
    // at 1.
    const bool follows = count_ > 0 && button == button_ && seconds - time_ >= 0.0 && seconds - time_ <= kInterval &&
        std::fabs(x - x_) <= kDistance && std::fabs(y - y_) <= kDistance;
    count_ = follows ? count_ + 1 : 1;
    // Each press becomes the new reference: quick presses at x = 0, 3 and 6 count 1, 2, 3,
    // although the last is 6 pixels from the first.
    button_ = button;
    x_ = x;
    y_ = y;
    time_ = seconds;
    return count_;
}

std::vector<std::string> pathsFromUriList(std::string_view list, size_t maxPaths)
{
    std::vector<std::string> paths;
    size_t pos = 0;
    while (pos < list.size() && paths.size() < maxPaths) {
        size_t end = list.find('\n', pos);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        // After a last line without LF this is one past the list's size, which ends the loop.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        if (pathFromFileUrl(line, path))
            paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace dax::platform::x11
