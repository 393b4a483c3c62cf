#include "TextTestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "Core/PoolAllocator.h"
#include "Core/StringUtils.h"
#include "Platform/WindowInput.h"
#include "support/TestClasses.h"

#include <cmath>
#include <cstdlib>

using namespace dax;

namespace daxtest {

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

void WrapperFixture::key(int32_t code, bool command, bool shift)
{
    wrapper.handleKey(code, command, shift, finished);
}

void WrapperFixture::type(const char* text)
{
    for (const char* p = text; *p; ++p)
        key(uint8_t(*p));
}

// ---------------------------------------------------------------- test:dynlist

namespace {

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
    active = getAttrString("active").isEmpty() ? -1 : getAttrInt("active");
    return nullptr;
}

void CTestDynList::getItems(int32_t list, CStringList& out)
{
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
        for (int32_t na : naItems)
            s.isNotAvailable = s.isNotAvailable || na == int32_t(i);
    }
}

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
    run.shadowColorIndex = getAttrBool("shadow") ? 1 : -1;
    run.text = getAttrString("text");
    run.font = dynamic_cast<CFontObject*>(findObject(getAttrString("font-name")));
    return nullptr;
}

bool CCaptionView::prepareContent()
{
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
    run.draw(tile);
}

namespace {
const ClassTable textTestClasses[] = {
    {"test:dynlist", &createObjectOfClass<CTestDynList>, &CObject::initClassInfo},
    {"test:caption", &createObjectOfClass<CCaptionView>, &CView::initClassInfo},
    {"", nullptr, nullptr},
};
} // namespace

const char* withTextClasses(const char* fixture)
{
    return withTestClasses(textTestClasses, fixture);
}

} // namespace daxtest
