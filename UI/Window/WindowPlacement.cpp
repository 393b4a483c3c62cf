/*
 * Computes window positions and frames from plain numbers and turns positions into stored text and
 * back. alignWindow picks a place for the whole window, lets fitPopupVertically flip it, and as
 * its last step shifts the answer to the content's corner; centerOnOpener ends with the same
 * shift. The sums mix opener pixels, own pixels and global points, so each term must be converted
 * before it is added. windowPositionValue and restoreWindowPosition are inverses and have to
 * change together, as does the key they share. Apart from the window and the application data
 * store passed in, no state outlives a call.
 */
#include "UI/Window/WindowPlacement.h"

#include "Core/App/AppData.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dax {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The tolerance is relative, one epsilon of the larger magnitude, so it absorbs only rounding in
// the last digits. Zero equals only zero here.
bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= kEpsilon * std::max(std::fabs(a), std::fabs(b));
}

// Rounds in 64 bits and clamps before narrowing, so 3000000000.0 gives 2147483647 and does not
// wrap to a negative coordinate.
int32_t roundToInt32(double value)
{
    const int64_t rounded = roundHalfAwayToInt64(value);
    return int32_t(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

struct AlignmentName {
    const char* text;
    WindowAlignment alignment;
};

constexpr AlignmentName kAlignments[] = {
    {"bottom", WindowAlignment::kBottom},
    {"bottom-center", WindowAlignment::kBottomCenter},
    {"bottom-local-center", WindowAlignment::kBottomLocalCenter},
    {"center", WindowAlignment::kCenter},
    {"center-overlay", WindowAlignment::kCenterOverlay},
    {"left", WindowAlignment::kLeft},
    {"right", WindowAlignment::kRight},
    {"cursor", WindowAlignment::kCursor},
};

// Exact, case-sensitive comparison. The length check keeps "bottom" from matching "bottom-center",
// and the cast through uint8_t keeps a char above 127 from turning into a huge char32_t where char
// is signed.
bool sameText(const CString& text, const char* name)
{
    const int32_t n = int32_t(std::char_traits<char>::length(name));
    if (text.length() != n)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (text.charAt(i) != char32_t(uint8_t(name[i])))
            return false;
    return true;
}

} // namespace

// out is written only on a match; after an error it still holds the caller's value.
ErrorChain* parseWindowAlignment(const CString& text, WindowAlignment& out)
{
    for (const AlignmentName& name : kAlignments)
        if (sameText(text, name.text)) {
            out = name.alignment;
            return nullptr;
        }
    return DAX_NEW_ERROR("@daxstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", text);
}

WindowFrame computeFrameRect(double desiredX, double desiredY, const PlacementWindow& own, bool embedded)
{
    WindowFrame frame;
    frame.x = embedded ? 0 : roundToInt32(desiredX);
    frame.y = embedded ? 0 : roundToInt32(desiredY);
    // The size is the content's alone, without decoration: 801 pixels at an inverse ratio of 0.5
    // are 400.5 points and become 401.
    frame.width = roundToInt32(own.pointWidth());
    frame.height = roundToInt32(own.pointHeight());
    return frame;
}

// newY is written only when the result is true. Both branches find top, the edge the flipped popup
// has to end at, and leave early when the popup fits below.
bool fitPopupVertically(const AlignmentRequest& request, double desiredY, double& newY)
{
    if (!request.isPopup ||
        (request.alignment != WindowAlignment::kBottom && request.alignment != WindowAlignment::kBottomLocalCenter))
        return false;
    const double width = request.own.pointWidth(), height = request.own.pointHeight();
    if (width < 1.0 || height < 1.0)
        return false;
    const PlacementOpener* opener = request.opener;
    if (!opener || !opener->hasContent)
        return false;
    const platform::PointRect& screen = opener->screenVisibleFrame;
    // With a visible frame from 0 to 1000 the limit is 950. A popup 200 high with manual base y
    // 800 would end at 1000, so it moves to 600, where its bottom edge meets the base.
    const double limit = screen.y + screen.height - 50.0;
    double top = 0.0;
    if (request.isManualCoords) {
        top = request.baseY;
        if (top + height <= limit)
            return false;
    } else {
        const platform::PointRect& view = opener->viewRect;
        // Converts the opener window's pixels to points at the popup's scale. With equal scales
        // and an inverse ratio of 0.5, a view at y 400 gives 200; content.y, already in points, is
        // added only afterwards to make it global.
        const double scale = request.own.inversePixelRatio * request.own.visualScale / opener->visualScale;
        top = view.y * scale;
        const bool inLowerHalf = view.y + view.height / 2.0 > opener->windowHeight / 2.0;
        if (desiredY + height <= limit && !inLowerHalf)
            return false;
        top += opener->content.y;
    }
    // Without 50 free points above, the popup stays below even if it runs past the limit there.
    if (top - height < screen.y + 50.0)
        return false;
    newY = top - height;
    return true;
}

namespace {

// The whole window's size (its decoration included) in own pixels.
double wholeLayoutWidth(const PlacementWindow& own)
{
    // Decoration is in points, so it is divided by the inverse ratio to become pixels: 400 pixels
    // with 5 points on either side at 0.5 make 420. The inverse ratio must not be zero.
    return own.layoutWidth + (own.decoration.left + own.decoration.right) / own.inversePixelRatio;
}

double wholeLayoutHeight(const PlacementWindow& own)
{
    return own.layoutHeight + (own.decoration.top + own.decoration.bottom) / own.inversePixelRatio;
}

// The content's position inside a whole window placed at result.
void placeContentInside(const platform::Insets& decoration, PlacementResult& result)
{
    // A zero inset leaves setX as it was, so an undecorated window that no rule moved is not
    // reported as placed.
    if (decoration.left != 0.0) {
        result.x += decoration.left;
        result.setX = true;
    }
    if (decoration.top != 0.0) {
        result.y += decoration.top;
        result.setY = true;
    }
}

} // namespace

// The order of steps matters: the flip needs the y found by the alignment, centring on the main
// screen overrides both, and the decoration is added once at the very end because the steps before
// it place the outer frame. setX and setY tell the caller which coordinates a step really set; x
// and y otherwise just repeat the base.
PlacementResult alignWindow(const AlignmentRequest& request)
{
    PlacementResult result;
    result.x = request.baseX;
    result.y = request.baseY;
    const PlacementWindow& own = request.own;
    if (own.layoutWidth < 1.0 || own.layoutHeight < 1.0)
        return result;
    const WindowAlignment a = request.alignment;
    // Pointer placement returns early, so neither the flip nor the main screen centring applies to
    // it.
    if (a == WindowAlignment::kCursor) {
        result.x = request.pointerX + 5.0;
        result.y = request.pointerY + 3.0;
        result.setX = result.setY = true;
        placeContentInside(own.decoration, result);
        return result;
    }
    const double ownWidth = wholeLayoutWidth(own), ownHeight = wholeLayoutHeight(own);
    if (a != WindowAlignment::kBottom && request.opener) {
        const PlacementOpener& opener = *request.opener;
        const platform::PointRect& view = opener.viewRect;
        // dx and dy are distances in the opener's pixels, ox and oy parts of the own size in own
        // pixels. They stay apart because only the first pair is rescaled by q.
        double dx = 0.0, dy = 0.0, ox = 0.0, oy = 0.0;
        if (a == WindowAlignment::kBottomCenter || a == WindowAlignment::kCenter) {
            // Subtracting view.x treats the base as the view's left edge. For an opener window 800
            // wide, a view at x 100 and an own width of 200, dx is 300 and ox is -100; with q 1
            // and k 0.5 the window goes 100 points right of the base.
            dx = opener.windowWidth / 2.0 - view.x;
            ox = -ownWidth / 2.0;
        }
        if (a == WindowAlignment::kBottomLocalCenter) {
            dx = view.width / 2.0;
            ox = -ownWidth / 2.0;
        }
        if (a == WindowAlignment::kCenter) {
            dy = opener.windowHeight / 2.0 - (view.y + view.height);
            oy = -ownHeight / 2.0;
        }
        if (a == WindowAlignment::kCenterOverlay) {
            dx = view.width / 2.0;
            dy = view.height / 2.0;
            ox = -ownWidth / 2.0;
            oy = -ownHeight / 2.0;
        }
        if (a == WindowAlignment::kLeft) {
            // Puts the window's right edge on the left edge of the opener window, not of the view;
            // kRight mirrors this at the opener window's right edge.
            dx = -view.x;
            ox = -ownWidth;
        }
        if (a == WindowAlignment::kRight)
            dx = opener.windowWidth - view.x;
        if (a == WindowAlignment::kLeft || a == WindowAlignment::kRight)
            dy = -(view.y + view.height);
        const double q = own.visualScale / opener.visualScale;
        const double k = own.inversePixelRatio;
        const double offsetX = dx * q + ox;
        if (offsetX != 0.0) {
            result.x = offsetX * k + request.baseX;
            result.setX = true;
        }
        const double offsetY = dy * q + oy;
        if (offsetY != 0.0) {
            result.y = offsetY * k + request.baseY;
            result.setY = true;
        }
        if (a == WindowAlignment::kCenter && request.keepsOpenerUncovered && result.y < request.baseY) {
            result.y = request.baseY;
            result.setY = true;
        }
    }
    double flippedY = 0.0;
    // Runs for every alignment except the pointer one; fitPopupVertically itself turns down those
    // it does not handle.
    if (fitPopupVertically(request, result.y, flippedY)) {
        result.y = flippedY;
        result.setY = true;
    }
    if (request.centerOnMainScreen) {
        const platform::PointRect& frame = request.mainScreenVisibleFrame;
        result.x = frame.x + (frame.width - ownWidth * own.inversePixelRatio) / 2.0;
        result.y = frame.y + (frame.height - ownHeight * own.inversePixelRatio) / 2.0;
        result.setX = result.setY = true;
    }
    placeContentInside(own.decoration, result);
    return result;
}

PlacementResult centerOnOpener(double openerX, double openerY, double openerPointWidth, double openerPointHeight,
    const PlacementWindow& own)
{
    PlacementResult result;
    // The own size is converted to points before it is subtracted. An opener at x 100 and 1000
    // points wide with an own width of 400 pixels at 0.5 gives 100 + (1000 - 200) / 2 = 500.
    result.x = openerX + (openerPointWidth - wholeLayoutWidth(own) * own.inversePixelRatio) / 2.0;
    result.y = openerY + (openerPointHeight - wholeLayoutHeight(own) * own.inversePixelRatio) / 2.0;
    result.setX = result.setY = true;
    placeContentInside(own.decoration, result);
    return result;
}

bool constrainWindowRect(const platform::PointRect& screen, const platform::PointRect& content, double& x, double& y)
{
    const platform::PointRect& d = screen;
    const platform::PointRect& r = content;
    if (r.width > 0.8 * d.width || r.height > 0.8 * d.height || r.width < 1.0 || r.height < 1.0)
        return false;
    const double twoThirds = 2.0 / 3.0;
    // Up to two thirds of the window may hang over the left, right or bottom edge, but nothing
    // over the top. On a screen from 0 to 1000, a window 300 wide at x 850 is left alone, while at
    // x 950 it overhangs by 250 and is moved to 700.
    const bool onScreen = r.y >= d.y && (r.x + r.width) - (d.x + d.width) <= twoThirds * r.width &&
        (r.y + r.height) - (d.y + d.height) <= twoThirds * r.height && r.x - d.x >= -twoThirds * r.width;
    if (onScreen)
        return false;
    x = std::max(d.x, std::min(r.x, d.x + d.width - r.width));
    y = std::max(d.y, std::min(r.y, d.y + d.height - r.height));
    // A correction no larger than rounding counts as no move. x and y have been written by then,
    // so callers must go by the result.
    return !(nearlyEqual(x, r.x) && nearlyEqual(y, r.y));
}

void placeWholeOnScreen(const platform::PointRect& screen, const PlacementWindow& own, double& x, double& y)
{
    const platform::Insets& d = own.decoration;
    // The outer max wins, so a window too large for the screen keeps its left edge visible. On a
    // screen from 0 to 1000 without decoration, width 300 at x 900 goes to 700, and width 1200
    // goes to 0.
    x = std::max(screen.x + d.left, std::min(x, screen.x + screen.width - own.pointWidth() - d.right));
    y = std::max(screen.y + d.top, std::min(y, screen.y + screen.height - own.pointHeight() - d.bottom));
}

FrameChange classifyFrameChange(const WindowFrame& wanted, const WindowFrame& applied, int32_t paintCount)
{
    // Tested before equality, so even an unchanged frame is applied as long as nothing has been
    // painted.
    if (paintCount == 0)
        return FrameChange::kApplyNow;
    if (wanted == applied)
        return FrameChange::kNone;
    if (wanted.width == applied.width && wanted.height == applied.height)
        return FrameChange::kApplyNow;
    return FrameChange::kAtNextTick;
}

bool applyFrameToWindow(platform::PlatformWindow& window, const WindowFrame& frame)
{
    platform::PointRect rect {double(frame.x), double(frame.y), double(frame.width), double(frame.height)};
    window.setFrame(rect);
    if (window.isEmbedded())
        return true;
    // Some desktops round a width to their own step; asking once more one
    // point narrower lands on a width they keep.
    const double kept = window.contentRect().width;
    if (!nearlyEqual(kept, rect.width)) {
        rect.width -= 1.0;
        window.setFrame(rect);
    }
    return true;
}

// ---- stored positions ----

CString windowPositionKey(const StoredPositionOpener* opener, const CString& ownId)
{
    // An opener "main" and an own id "tool" give "winpos-main-tool", so the same window keeps a
    // separate position under each opener.
    CString key("winpos-");
    if (opener) {
        key += opener->positionId;
        key += "-";
    }
    key += ownId;
    return key;
}

CString windowPositionValue(double actualX, double actualY, const StoredPositionOpener* opener)
{
    double x = actualX, y = actualY;
    if (opener) {
        // Multiplying by pixel ratio over visual scale is undone by the inverse factor in
        // restoreWindowPosition. With ratio 2 and scale 1, a window at 500 with its opener at 100
        // is stored as 800 and read back as 800 * 0.5 + 100 = 500. A zero scale stores "0 0"
        // instead of dividing.
        const double factor = opener->visualScale != 0.0 ? opener->pixelRatio / opener->visualScale : 0.0;
        x = (x - opener->actualX) * factor;
        y = (y - opener->actualY) * factor;
    }
    CString value = strConstructFromInt64(roundHalfAwayToInt64(x));
    value += " ";
    value += strConstructFromInt64(roundHalfAwayToInt64(y));
    return value;
}

bool storeWindowPosition(CAppData& store, const StorePositionRequest& request)
{
    // A window the mouse never moved in keeps the position stored before.
    if (!request.isPositionStored || !request.hasMouseMoved)
        return false;
    const CString key = windowPositionKey(request.opener, request.ownId);
    saveAppDataString(store, key, windowPositionValue(request.actualX, request.actualY, request.opener), nullptr);
    return true;
}

ErrorChain* restoreWindowPosition(CAppData& store, const RestorePositionRequest& request, bool& restored, double& x,
    double& y)
{
    restored = false;
    if (!request.isPositionStored || !request.isStoringEnabled)
        return nullptr;
    const StoredPositionOpener* opener = request.opener;
    // Without the opener's id the key would be the same for all such openers, so nothing is read.
    if (opener && opener->positionId.isEmpty()) {
        writeObjectLogLine(request.ownerName, "Parent window position ID is empty.");
        return nullptr;
    }
    if (request.ownId.isEmpty())
        return DAX_NEW_ERROR("@daxstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    CString value;
    loadAppDataString(value, store, windowPositionKey(opener, request.ownId), emptyString);
    if (value.isEmpty())
        return nullptr;
    platform::PointRect screen;
    // With an opener, its position selects the screen, so the window comes back on the opener's
    // screen. An empty findScreen counts as finding none.
    if (opener && !(request.findScreen && request.findScreen(opener->actualX, opener->actualY, screen)))
        return nullptr;
    CStringList parts;
    strSplit(value, parts, U' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (parts.count() != 2)
        return nullptr;
    const double storedX = strToInt(parts[0], 0), storedY = strToInt(parts[1], 0);
    double px = storedX, py = storedY;
    if (opener) {
        const double factor = opener->pixelRatio != 0.0 ? opener->visualScale / opener->pixelRatio : 0.0;
        px = storedX * factor + opener->actualX;
        py = storedY * factor + opener->actualY;
    } else if (!(request.findScreen && request.findScreen(px, py, screen))) {
        return nullptr;
    }
    // The whole window inside the screen: its title bar too, so that a
    // window stored where its frame was off the screen can be taken again.
    x = px;
    y = py;
    placeWholeOnScreen(screen, request.own, x, y);
    restored = true;
    return nullptr;
}

// Saving and restoring must use the same flag, or the position is looked up in the other store.
CAppData& windowPositionStore(bool storedGlobally)
{
    return storedGlobally ? appDataGlobal() : appDataLocal();
}

ErrorChain* parseWindowScaleMode(const CAttrMap& args, WindowScaleMode& out)
{
    CAttrValue* mode = attrMapFind(args, "mode");
    bool isInteger = false;
    int32_t value = 0;
    if (mode && mode->getKind() == kAttrInt) {
        isInteger = true;
        value = mode->getInt();
    } else if (mode && mode->getKind() == kAttrText) {
        value = strToInt(mode->getText(), 0, &isInteger);
    }
    // The range is checked before the cast, so out receives only declared modes. Integer 2 and
    // text "2" are treated alike, and out is untouched on failure.
    if (isInteger && (value == 1 || value == 2)) {
        out = WindowScaleMode(value);
        return nullptr;
    }
    return DAX_NEW_ERROR("@daxstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
}

} // namespace dax
