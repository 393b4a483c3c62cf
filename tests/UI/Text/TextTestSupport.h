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
#include "Core/ErrorChain.h"
#include "Other/Font.h"
#include "UI/CaptionTextRun.h"
#include "UI/DynList.h"
#include "UI/Resources/FontObject.h"
#include "UI/TextWrapper.h"
#include "UI/View.h"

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

// Registers test:dynlist and test:caption with the render tests' classes.
const char* withTextClasses(const char* fixture);

} // namespace daxtest
