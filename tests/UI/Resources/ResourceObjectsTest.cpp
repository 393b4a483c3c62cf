// The font and image-set objects: loading from definitions, the style
// children, failed loads, and finding an image by set path and range name.
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"

#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"
#include "support/ImageSetBuilder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

Bytes fontWithAscent(double ascent)
{
    ImageSpec glyph;
    glyph.number = 164;
    glyph.layers.push_back(rawLayer(3, 4));
    const double metrics[4] = {ascent, 3.0, 0.0, 9.0};
    return fontStream(setStream(payloadBytes({}, {glyph})), metrics);
}

ImageSpec imageOfWidth(uint32_t number, int32_t width)
{
    ImageSpec i;
    i.number = number;
    i.layers.push_back(rawLayer(width, 1));
    return i;
}

// The resources of the fixture, registered once for the whole program. The
// resource map only points at them; they outlive every test.
void ensureFixtureResources()
{
    static TestResources resources;
    static const bool registered = [] {
        resources.add("fixture/regular.fnt", fontWithAscent(11.0));
        resources.add("fixture/bold.fnt", fontWithAscent(12.0));
        resources.add("fixture/other.fnt", fontWithAscent(13.0));
        resources.add("fixture/broken.fnt", Bytes {1, 0, 0, 0, 1});
        // Set a: images 0 and 3; "Good" starts at 3, "Hole" at the empty 1.
        resources.add("fixture/a.is", setStream(payloadBytes({{"Good", 3, 3}, {"Hole", 1, 2}, {"", 3, 3}},
                                          {imageOfWidth(0, 10), imageOfWidth(3, 13)})));
        // Set b: image 2 only, nothing at 0.
        resources.add("fixture/b.is", setStream(payloadBytes({{"Two", 2, 2}, {"Hole", 5, 5}}, {imageOfWidth(2, 12)})));
        resources.add("fixture/broken.is", Bytes {1, 0, 0, 0, 7});
        registerResources(resources.table());
        return true;
    }();
    (void)registered;
}

int32_t widthOf(const CImage* image)
{
    return image && image->layer(0) ? image->layer(0)->width : -1;
}

// A tree loaded from the compiled fixture.
struct FixtureTree : TreeRoot {
    FixtureTree()
    {
        ensureFixtureResources();
        const std::string path = buildDir() + "/tests/definitions/ResourceObjects.xml";
        loadError = takeText(root->loadXMLData(path.c_str(), false));
    }
    template <class T>
    T* find(const char* path)
    {
        return dynamic_cast<T*>(root->findObject(path));
    }
    std::string loadError;
};

// Makes the fixture's root the shared tree's root while it lives, as the
// product's shared definitions are.
struct AsSharedTree {
    explicit AsSharedTree(CObject* root) : previous(sharedTreeRoot()) { setSharedTreeRoot(root); }
    ~AsSharedTree() { setSharedTreeRoot(previous); }
    CObject* previous;
};

// A font object made by hand with the given style children (name, whether
// "is-font-style" is true, file), not yet initialised.
CFontObject* fontObject(TreeRoot& tree, const std::vector<std::tuple<const char*, bool, const char*>>& children)
{
    auto* font = dynamic_cast<CFontObject*>(tree.add(tree.root, "font", "f"));
    EXPECT_NE(font, nullptr);
    for (const auto& [name, isStyle, file] : children) {
        CObject* child = tree.add(font, "core:object", name);
        EXPECT_EQ(takeText(child->setAttribute("is-font-style", isStyle ? "true" : "false", true)), "");
        EXPECT_EQ(takeText(child->setAttribute("file", file, true)), "");
    }
    return font;
}

} // namespace

TEST(FontObject, StylesFromTheDefinitions)
{
    FixtureTree tree;
    ASSERT_EQ(tree.loadError, "");
    auto* full = tree.find<CFontObject>("font.full");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->styles.count, kFontStyleCount);
    ASSERT_NE(full->font(kFontStyleRegular), nullptr);
    ASSERT_NE(full->font(kFontStyleBold), nullptr);
    ASSERT_NE(full->font(kFontStyleSuperscript), nullptr);
    EXPECT_EQ(full->font(kFontStyleRegular)->ascent, 11.0);
    EXPECT_EQ(full->font(kFontStyleBold)->ascent, 12.0);
    EXPECT_EQ(full->font(kFontStyleSuperscript)->ascent, 11.0);
    ASSERT_NE(full->font(kFontStyleRegular)->imageAt(164), nullptr);
    // "is-font-style" false, or absent: the child is not a style, whatever
    // its file.
    EXPECT_EQ(full->font(kFontStyleItalic), nullptr);
    EXPECT_EQ(full->font(kFontStyleBoldItalic), nullptr);

    // No children: five empty styles.
    auto* empty = tree.find<CFontObject>("font.empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->styles.count, kFontStyleCount);
    for (int32_t s = 0; s < kFontStyleCount; ++s)
        EXPECT_EQ(empty->font(s), nullptr) << s;
}

TEST(FontObject, StyleNamesAreExact)
{
    ensureFixtureResources();
    for (const char* name : {"Regular", "regular ", "oblique", "BOLD"}) {
        TreeRoot tree;
        CFontObject* font = fontObject(tree, {{"bold", true, "fixture/bold.fnt"}, {name, true, "fixture/regular.fnt"},
                                                 {"italic", true, "fixture/other.fnt"}});
        const std::string text = takeText(font->initChilds());
        EXPECT_NE(text.find(std::string("Unknown font style '") + name + "'."), std::string::npos) << text;
        EXPECT_NE(text.find(str(font->getFullName())), std::string::npos) << text;
        // The children before it were loaded; those after it not looked at.
        ASSERT_NE(font->font(kFontStyleBold), nullptr);
        EXPECT_EQ(font->font(kFontStyleRegular), nullptr);
        EXPECT_EQ(font->font(kFontStyleItalic), nullptr);
    }
}

TEST(FontObject, ReloadsReplaceFontsAndFailedLoadsAreErrors)
{
    ensureFixtureResources();
    {
        TreeRoot tree;
        CFontObject* font = fontObject(tree, {{"regular", true, "fixture/regular.fnt"}});
        ASSERT_EQ(takeText(font->initChilds()), "");
        EXPECT_EQ(font->font(kFontStyleRegular)->ascent, 11.0);
        // Running the load again replaces the fonts and keeps five entries.
        ASSERT_EQ(takeText(tree.root->findObject("f.regular")->setAttribute("file", "fixture/other.fnt", true)), "");
        ASSERT_EQ(takeText(font->initChilds()), "");
        EXPECT_EQ(font->styles.count, kFontStyleCount);
        EXPECT_EQ(font->font(kFontStyleRegular)->ascent, 13.0);
    }
    for (const char* file : {"fixture/broken.fnt", "fixture/no-such.fnt", ""}) {
        TreeRoot tree;
        CFontObject* font = fontObject(tree, {{"bold", true, "fixture/bold.fnt"}, {"regular", true, file}});
        const std::string text = takeText(font->initChilds());
        EXPECT_NE(text, "") << file;
        EXPECT_NE(text.find(str(font->getFullName())), std::string::npos) << text;
        EXPECT_EQ(font->font(kFontStyleBold)->ascent, 12.0);
        // The failed font leaves its style as it was: empty.
        EXPECT_EQ(font->font(kFontStyleRegular), nullptr) << file;
    }
}

TEST(ImageSetObject, LoadsTheFileItNames)
{
    FixtureTree tree;
    ASSERT_EQ(tree.loadError, "");
    auto* a = tree.find<CImageSetObject>("is.a");
    auto* none = tree.find<CImageSetObject>("is.none");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(a->imageSet, nullptr);
    EXPECT_EQ(a->imageSet->imageCount(), 4);
    EXPECT_EQ(widthOf(a->imageSet->imageAt(3)), 13);
    // An empty "file" loads nothing and is no error.
    EXPECT_EQ(none->imageSet, nullptr);
    ASSERT_EQ(takeText(none->setAttribute("file", "", true)), "");
    EXPECT_EQ(none->imageSet, nullptr);

    // A failed load keeps the set the object had, and names the object.
    const CImageSet* before = a->imageSet;
    for (const char* file : {"fixture/broken.is", "fixture/no-such.is"}) {
        const std::string text = takeText(a->setAttribute("file", file, true));
        EXPECT_NE(text.find("is.a"), std::string::npos) << text;
        EXPECT_EQ(a->imageSet, before);
        EXPECT_EQ(widthOf(a->imageSet->imageAt(3)), 13);
    }
    // A good one replaces it.
    ASSERT_EQ(takeText(a->setAttribute("file", "fixture/b.is", true)), "");
    ASSERT_NE(a->imageSet, nullptr);
    EXPECT_EQ(widthOf(a->imageSet->imageAt(2)), 12);

    // Once read-only, as every object of the shared tree is after its load,
    // "file" changes nothing.
    a->readOnly = true;
    const CImageSet* loaded = a->imageSet;
    EXPECT_EQ(takeText(a->setAttribute("file", "fixture/a.is", true)), "");
    EXPECT_EQ(a->imageSet, loaded);
    a->readOnly = false;
}

TEST(ImageSetObject, FindImageBySetPathAndRangeName)
{
    FixtureTree tree;
    ASSERT_EQ(tree.loadError, "");
    AsSharedTree shared(tree.root);
    struct Case {
        const char* path;
        const char* name;
        bool allowFirst;
        int32_t width; // -1: null
        bool logged;
    };
    const Case cases[] = {
        {"is.a", "Good", false, 13, false},
        {"is.a", "", false, 13, false},           // the range with the empty name
        {"is.a", "Missing", false, 10, true},     // 0 after the log line: image 0
        {"is.a", "Missing", true, 10, true},
        {"is.a", "Hole", true, 10, false},        // first image empty: image 0
        {"is.a", "Hole", false, -1, false},
        {"is.b", "Two", false, 12, false},
        {"is.b", "", true, -1, false},            // no such range, image 0 empty
        {"is.b", "Hole", true, -1, false},        // beyond the count, image 0 empty
        {"is.b", "Missing", true, -1, true},
        {"is.none", "Good", true, -1, false},     // no set
        {"font.full", "Good", true, -1, false},   // not an image-set object
        {"is.nothing", "Good", true, -1, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(widthOf(findImageInImageSetObject(c.path, c.name, c.allowFirst)), c.width)
            << c.path << " " << c.name << " " << c.allowFirst;
        if (c.logged)
            EXPECT_EQ(log.lines, (std::vector<std::string> {std::string("Range not found <") + c.name + ">"}));
        else
            EXPECT_TRUE(log.lines.empty()) << c.path << " " << c.name;
    }
}
