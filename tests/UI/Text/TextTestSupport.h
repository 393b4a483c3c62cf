#pragma once
// What the text tests share: fonts made in code with chosen metrics (layout
// and editing are checked on them, independent of the product's fonts), a
// wrapper owner that records what the wrapper asks of its view, and test
// classes of the end-to-end trees: a dynamic list with sub-lists and an
// unavailable item ("test:dynlist") and a view that draws one caption text
// run ("test:caption").
//
// Ownership: the fonts belong to the font objects that hold them. Threads:
// main thread.
#include "../View/ViewRenderSupport.h"
#include "Core/System/ErrorChain.h"
#include "Other/Font.h"
#include "UI/Text/CaptionTextRun.h"
#include "UI/Lists/DynList.h"
#include "UI/Resources/FontObject.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/View/View.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace daxtest {

// A font of every code from 32 to 126 and the replacement 164: each glyph a
// block one unit narrower than its advance, from the baseline up to the
// ascent, at layer scale 1 (so font units are pixels at scale 1).
dax::CFont* makeTestFont(double advance, double ascent, double descent, double height);

// A font object holding fonts of its own: regular always, bold when given.
struct TestFonts {
    TestFonts(double advance, double ascent, double descent, double height, double boldAdvance = 0.0);
    ~TestFonts();
    dax::CFontObject* object = nullptr;
    const dax::CFont* regular() const { return object->font(dax::kFontStyleRegular); }
    const dax::CFont* bold() const { return object->font(dax::kFontStyleBold); }
};

// Records the wrapper's requests; the scale is the test's to set.
struct RecordingOwner : dax::CTextWrapperOwner {
    double scale = 1.0;
    std::vector<dax::ViewRect> repaints;
    int32_t fullRepaints = 0;
    int32_t relayouts = 0;
    double textLayoutScale() override { return scale; }
    void repaintTextRect(const dax::ViewRect& rect) override { repaints.push_back(rect); }
    void repaintAllText() override { ++fullRepaints; }
    void queueTextRelayout() override { ++relayouts; }
};

// A wrapper over fonts made here, for a view of the given width.
struct WrapperFixture {
    explicit WrapperFixture(
        double advance = 10.0, double ascent = 10.0, double descent = 3.0, double height = 14.0, double width = 100.0);
    RecordingOwner owner;
    TestFonts fonts;
    dax::CTextWrapper wrapper;

    // The texts of the paragraphs.
    std::vector<std::string> texts() const;
    // Types the characters of text as keys.
    void type(const char* text);
    void key(int32_t code, bool command = false, bool shift = false);
    bool finished = false;
};

// The UTF-8 text of a framework string.
std::string utf8(const dax::CString& s);

// A dynamic list of the test: list 0 holds "items" (separated by "|"), an
// item that opens list 1 when its index is listed in "sub-items", and is
// unavailable when listed in "na-items"; list 1 holds "x" and "y".
class CTestDynList : public dax::CDynListObject {
public:
    dax::ErrorChain* init() override;
    void getItems(int32_t list, dax::CStringList& items) override;
    int32_t getChildList(int32_t list, int32_t item) override;
    int32_t getSelectedItem(int32_t list) override;
    std::vector<std::string> items;
    std::vector<int32_t> subItems;
    std::vector<int32_t> naItems;
    int32_t active = -1;
};

// A view that draws "text" in the font named by "font-name", slot 0 as its
// text colour and, with "shadow" true, slot 1 as its shadow.
class CCaptionView : public dax::CView {
public:
    dax::ErrorChain* init() override;
    bool prepareContent() override;
    void drawContent(dax::RenderTile& tile) override;
    dax::CCaptionTextRun run;
};

// One event heard: its name and its arguments as text.
struct HeardEvent {
    std::string name;
    std::map<std::string, std::string> args;
    bool operator==(const HeardEvent&) const = default;
};

// Keeps the text views' events it listens to, without the names of the
// event and its sender ("test:text-events"):
// "text-changed", "editbox-text-changed", "editbox-hidden",
// "paragraph-text-changed", "selected-paragraph-changed", "can-rename",
// "paragraph-dbl-clicked", "popup-result", "editbox-shown";
// with "fail" set, "selected-paragraph-changed" fails.
class CTextEventLog : public dax::CObject {
public:
    static void initClassInfo(dax::CClassInfo& info);
    std::vector<HeardEvent> events;
    // The names heard, then forgets them.
    std::vector<std::string> take();
};

// A text view that keeps the arguments of its "popup-toggle" instead of
// asking a window opener, counts its "close-window" and notes the codes of
// its key presses before handling them ("test:textview").
class CPopupLogTextView : public dax::CTextView {
public:
    dax::ErrorChain* onPopupToggle(dax::CAttrMap& args) override;
    dax::ErrorChain* onCloseWindow() override;
    dax::ErrorChain* onKeyPress(dax::CAttrMap& args) override;
    std::vector<std::map<std::string, std::string>> toggles;
    int closeRequests = 0;
    std::vector<int32_t> keys;
};

// Registers test:dynlist, test:caption, test:text-events and test:textview
// with the render tests' classes.
const char* withTextClasses(const char* fixture);

using Attrs = std::vector<std::pair<const char*, const char*>>;

// The text views' fixture (TextViews.xml) with the test font in place;
// views are made under "main" with the attribute values the built-in
// definitions give every text view, and the test's own.
struct ViewTree : RenderTree {
    explicit ViewTree(double scale = 1.0);
    dax::CTextView* add(const char* name, const Attrs& attrs, const char* tag = "ui:textview");
    // An editable view that takes the key focus, showing title.
    dax::CTextView* editor(const char* name, const char* title, Attrs more = {});
    // The fixture's event log "ui.events", and its listening to events of
    // a view.
    CTextEventLog* log();
    void listen(dax::CTextView* view, std::initializer_list<const char*> events);
    std::string error;
};

// The source texts of the view's paragraphs.
std::vector<std::string> paragraphs(const dax::CTextView& view);

} // namespace daxtest
