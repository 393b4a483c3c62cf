/*
 * Supplies the text tests with fonts of solid blocks, a dynamic list, a caption view, an event
 * recorder and helpers that build text views from attributes. Fixtures pass their file name
 * through the class table first, so the test classes are handed over before the tree is built from
 * XML. Views are then added under the main view, and the recorder is subscribed to them by full
 * name. What the views send out is kept as plain strings, which tests read back and compare.
 * Tree-building helpers leave their error text in a member instead of failing the test themselves.
 */
#include "TextTestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringUtils.h"
#include "Platform/WindowInput.h"
#include "support/TestClasses.h"

#include <cmath>
#include <cstdlib>

using namespace dax;

namespace daxtest {

// Every glyph is one opaque block, a little narrower than its advance so that neighbours stay
// apart: advance 10 gives a block 9 wide, advance 7.5 gives 7. The max keeps at least one pixel
// for tiny sizes. Equal advances let tests work out text widths by hand: five characters advance
// by 50 at advance 10.
CFont* makeTestFont(double advance, double ascent, double descent, double height)
{
    auto* font = new CFont;
    const int32_t w = std::max(1, int32_t(std::ceil(advance)) - 1);
    const int32_t h = std::max(1, int32_t(std::ceil(ascent)));
    std::vector<uint8_t> pixels(size_t(w) * h, 255);
    auto glyph = [&](int32_t code) {
        auto* image = new CImage;
        // Layers are pooled blocks: the image frees them so.
        auto* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
        layer->setup(0, w, h, 0, -h, 1.0, advance, 0, 0, 0, 1, 255, pixels.data(), 8);
        byteBufAssign(layer->data, pixels.data(), uint32_t(pixels.size()));
        image->layers.append(layer);
        font->setImage(code, image);
    };
    // Codes 32 to 126 are printable ASCII; apart from code 164 below, no other code gets an image.
    for (int32_t c = 32; c < 127; ++c)
        glyph(c);
    glyph(164);
    font->ascent = ascent;
    font->descent = descent;
    font->height = height;
    return font;
}

TestFonts::TestFonts(double advance, double ascent, double descent, double height, double boldAdvance)
{
    object = new CFontObject;
    object->styles.resize(kFontStyleCount);
    for (int32_t i = 0; i < kFontStyleCount; ++i)
        object->styles.append(nullptr);
    object->styles[kFontStyleRegular] = makeTestFont(advance, ascent, descent, height);
    // With a boldAdvance of zero or less the bold slot stays null. WrapperFixture passes advance +
    // 2, so a bold character measures wider than a regular one and a mixed-up style shows in the
    // widths.
    if (boldAdvance > 0.0)
        object->styles[kFontStyleBold] = makeTestFont(boldAdvance, ascent, descent, height);
}

TestFonts::~TestFonts()
{
    delete object;
}

WrapperFixture::WrapperFixture(double advance, double ascent, double descent, double height, double width)
    : fonts(advance, ascent, descent, height, advance + 2.0), wrapper(&owner)
{
    freeErrorChain(wrapper.setFontObject(fonts.object));
    wrapper.setViewWidth(width);
    wrapper.textAlignment = TextAlignment::left;
}

// The last byte counted in b.size is the terminator and is left off; the size check keeps an empty
// buffer from wrapping to a huge length.
std::string utf8(const CString& s)
{
    ByteBuffer b;
    strToUTF8(b, s);
    return std::string(reinterpret_cast<const char*>(b.data), b.size > 0 ? b.size - 1 : 0);
}

std::vector<std::string> WrapperFixture::texts() const
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < wrapper.paragraphCount(); ++i)
        out.push_back(utf8(wrapper.paragraphAt(i).text));
    return out;
}

// The outcome goes to the fixture's finished member, which isn't reset between keys, so clear it
// first when testing a single key.
void WrapperFixture::key(int32_t code, bool command, bool shift)
{
    wrapper.handleKey(code, command, shift, finished);
}

void WrapperFixture::type(const char* text)
{
    // Each byte becomes one key code, so only ASCII text works: a multi-byte UTF-8 character would
    // arrive as several keys. The cast keeps bytes above 127 from turning negative.
    for (const char* p = text; *p; ++p)
        key(uint8_t(*p));
}

// ---------------------------------------------------------------- test:dynlist

namespace {

// Reads space-separated indices, so "1 3" gives 1 and 3. atoi turns a word that isn't a number
// into 0, which would name the first item.
std::vector<int32_t> numbers(const CString& text)
{
    std::vector<int32_t> out;
    CStringList parts;
    strSplit(text, parts, ' ', true, true);
    for (int32_t i = 0; i < parts.count(); ++i)
        out.push_back(std::atoi(str(parts[i]).c_str()));
    return out;
}

} // namespace

ErrorChain* CTestDynList::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR(e);
    CStringList parts;
    strSplit(getAttrString("items"), parts, '|', true, true);
    for (int32_t i = 0; i < parts.count(); ++i)
        items.push_back(str(parts[i]));
    subItems = numbers(getAttrString("sub-items"));
    naItems = numbers(getAttrString("na-items"));
    // An absent or empty attribute has to mean no active item, not item 0.
    active = getAttrString("active").isEmpty() ? -1 : getAttrInt("active");
    return nullptr;
}

void CTestDynList::getItems(int32_t list, CStringList& out)
{
    // List 1 is the fixed submenu and has no item states set; any other number gets the configured
    // items.
    if (list == 1) {
        strListAddCStr(out, "x");
        strListAddCStr(out, "y");
        return;
    }
    DynListItemMap& states = getListStates(list);
    for (size_t i = 0; i < items.size(); ++i) {
        strListAddCStr(out, items[i].c_str());
        DynListItemState& s = getItemState(states, int32_t(i));
        s.index = int32_t(i);
        // The flag is or-ed with its earlier value, so a state already marked stays marked even if
        // its index has since left naItems.
        for (int32_t na : naItems)
            s.isNotAvailable = s.isNotAvailable || na == int32_t(i);
    }
}

// List -1 stands for the root and leads to list 0; -1 as a result means no child. With subItems
// holding 2, (0, 2) gives 1 while (0, 1) and (1, 2) give -1, so nesting stops after one submenu.
int32_t CTestDynList::getChildList(int32_t list, int32_t item)
{
    if (list == -1)
        return 0;
    for (int32_t s : subItems)
        if (list == 0 && s == item)
            return 1;
    return -1;
}

int32_t CTestDynList::getSelectedItem(int32_t list)
{
    return list == 0 ? active : -1;
}

// ---------------------------------------------------------------- test:caption

ErrorChain* CCaptionView::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR(e);
    run.ownerView = this;
    run.textColorIndex = 0;
    // Index -1 turns the shadow off.
    run.shadowColorIndex = getAttrBool("shadow") ? 1 : -1;
    run.text = getAttrString("text");
    run.font = dynamic_cast<CFontObject*>(findObject(getAttrString("font-name")));
    return nullptr;
}

bool CCaptionView::prepareContent()
{
    // Scale and area are copied afresh on each prepare, since either may have changed. They and
    // the alignment must be set before measuring, and layout comes last because it takes no
    // arguments and works from the run's own fields.
    run.scale = totalScale();
    run.boxX = lastAreaRect.x;
    run.boxY = lastAreaRect.y;
    run.boxWidth = lastAreaRect.width;
    run.boxHeight = lastAreaRect.height;
    run.alignH = 0;
    run.alignV = 0;
    run.measure(run.textWidth, run.textHeight, false);
    run.layout();
    return true;
}

void CCaptionView::drawContent(RenderTile& tile)
{
    // Runs once per tile, possibly on a renderer's worker, so it relies on the run that
    // prepareContent set up and assigns nothing in the view.
    run.draw(tile);
}

// ---------------------------------------------------------------- test:text-events, test:textview

#define DAX_TEXT_EVENT(eventName)                                                                                      \
    classInfoSetEventWithArgs(                                                                                         \
        info, eventName, +[](CObject* o, CAttrMap& a) -> ErrorChain* {                                                 \
            auto* log = static_cast<CTextEventLog*>(o);                                                                \
            HeardEvent heard {eventName, argsAsText(a)};                                                               \
            heard.args.erase("event-name");                                                                            \
            heard.args.erase("sender");                                                                                \
            log->events.push_back(heard);                                                                              \
            if (std::string(eventName) == "selected-paragraph-changed" && log->getAttrBool("fail"))                    \
                return createError(nullptr, __FILE__, __LINE__, log->getFullName(), "refused");                        \
            return nullptr;                                                                                            \
        })

// Each handler records the event's arguments without "event-name" and "sender". With the log's
// "fail" attribute set, "selected-paragraph-changed" is still recorded and then answered with the
// error "refused", which lets tests see how a view takes a refusal. An event given to
// ViewTree::listen needs an entry here under the same name.
void CTextEventLog::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    DAX_TEXT_EVENT("text-changed");
    DAX_TEXT_EVENT("editbox-text-changed");
    DAX_TEXT_EVENT("editbox-hidden");
    DAX_TEXT_EVENT("paragraph-text-changed");
    DAX_TEXT_EVENT("selected-paragraph-changed");
    DAX_TEXT_EVENT("can-rename");
    DAX_TEXT_EVENT("paragraph-dbl-clicked");
    DAX_TEXT_EVENT("popup-result");
    DAX_TEXT_EVENT("editbox-shown");
}

// Names come in order of arrival. The recorded arguments are dropped with them, so read those from
// events before calling this.
std::vector<std::string> CTextEventLog::take()
{
    std::vector<std::string> names;
    for (const HeardEvent& e : events)
        names.push_back(e.name);
    events.clear();
    return names;
}

// Records the request without passing it to CTextView, as onCloseWindow does too; onKeyPress, in
// contrast, records and then lets the base class handle the key.
ErrorChain* CPopupLogTextView::onPopupToggle(CAttrMap& args)
{
    toggles.push_back(argsAsText(args));
    return nullptr;
}

ErrorChain* CPopupLogTextView::onCloseWindow()
{
    ++closeRequests;
    return nullptr;
}

ErrorChain* CPopupLogTextView::onKeyPress(CAttrMap& args)
{
    keys.push_back(attrArgInt(args, "keycode"));
    return CTextView::onKeyPress(args);
}

// ---------------------------------------------------------------- the text views' fixture

ViewTree::ViewTree(double scale) : RenderTree(withTextClasses("TextViews.xml"), scale)
{
    if (auto* fonts = dynamic_cast<CFontObject*>(find("ui.test-font")))
        fonts->styles[kFontStyleRegular] = makeTestFont(10.0, 10.0, 3.0, 14.0);
}

CTextView* ViewTree::add(const char* name, const Attrs& attrs, const char* tag)
{
    const Attrs defaults = {{"font-name", "ui.test-font"}, {"is-read-only", "true"}, {"selected-paragraph", "-1"},
        {"text-source-single-value", "-1"}, {"dynamic-list-parent-id", "-1"}, {"paragraph-spacing", "0"},
        {"text-alignment", "left"}, {"text-alignment-v", "top"}, {"value-list-manual-tag", "ui:value-list-manual"},
        {"disabled-paragraph-opacity", "0.33"}, {"placement", "top"}, {"width", "200"}, {"height", "100"}};
    CAttrMap map;
    for (const auto& [key, value] : defaults)
        attrMapFindOrInsertCStr(map, key).setFromText(CString(value));
    // Written after the defaults, so the caller's value replaces one with the same key: {"width",
    // "80"} overrides the 200 above.
    for (const auto& [key, value] : attrs)
        attrMapFindOrInsertCStr(map, key).setFromText(CString(value));
    CObject* made = nullptr;
    error = takeText(main->createChild(made, CString(tag), CString(name), false, nullptr, &map));
    auto* view = dynamic_cast<CTextView*>(made);
    // Null is returned if creation failed, with the reason in error, and also if the tag made
    // something other than a text view, with error empty.
    if (!error.empty())
        return nullptr;
    // A failure here still returns the view, so callers should check error as well as the pointer.
    error = takeText(main->updateViewArea());
    return view;
}

CTextView* ViewTree::editor(const char* name, const char* title, Attrs more)
{
    Attrs attrs = {{"is-read-only", "false"}, {"is-focusable", "true"}, {"title", title}};
    // Appended last so that an entry in more wins over the three above when add writes them in
    // order.
    attrs.insert(attrs.end(), more.begin(), more.end());
    return add(name, attrs);
}

CTextEventLog* ViewTree::log()
{
    return dynamic_cast<CTextEventLog*>(find("ui.events"));
}

// The event's own name doubles as the handler's name. The tree must contain "ui.events", as log()
// isn't checked for null.
void ViewTree::listen(CTextView* view, std::initializer_list<const char*> events)
{
    for (const char* event : events)
        log()->listenObject(view->getFullName(), CString(event), CString(event));
}

// Gives the source text of each paragraph, where WrapperFixture::texts gives the text field.
std::vector<std::string> paragraphs(const CTextView& view)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < view.wrapper->paragraphCount(); ++i)
        out.push_back(utf8(view.wrapper->paragraphAt(i).sourceText));
    return out;
}

namespace {
// Only the event log registers class info of its own; the others use their base class's. New
// classes go before the last row, whose null functions end the table.
const ClassTable textTestClasses[] = {
    {"test:dynlist", &createObjectOfClass<CTestDynList>, &CObject::initClassInfo},
    {"test:caption", &createObjectOfClass<CCaptionView>, &CView::initClassInfo},
    {"test:text-events", &createObjectOfClass<CTextEventLog>, &CTextEventLog::initClassInfo},
    {"test:textview", &createObjectOfClass<CPopupLogTextView>, &CTextView::initClassInfo},
    {"", nullptr, nullptr},
};
} // namespace

const char* withTextClasses(const char* fixture)
{
    return withTestClasses(textTestClasses, fixture);
}

} // namespace daxtest
