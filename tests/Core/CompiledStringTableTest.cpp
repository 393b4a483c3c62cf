// Compiled definition trees: the compiler's output loads into the tree its
// XML describes, from an embedded resource (in place) and from a file
// (copied); run-time templates are instantiated from their bodies; damaged
// data gives errors and never a read outside the data.
#include "Core/Objects/CompiledStringTable.h"
#include "Core/Objects/ObjectContent.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "ObjectTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace dax {
// The table is defined elsewhere in the test program. registerTestClasses hands it to the resource
// registry, which is how loadXMLData finds fixtures such as LoadTree.xml by name.
extern const ResourceTableEntry testResourceTable[];
}

using namespace dax;
using daxtest::LogCapture;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// A class whose attribute "fail" always fails, for the failure paths.
class CFailingObject : public CObject {
public:
    // The handler reads the value back through getAttrString, so the text has to be stored before
    // the handler runs. A value of "now" gives "Refused 'now'.", the text the failure test
    // searches for.
    ErrorChain* attrFail() { return DAX_NEW_ERROR("@daxstr_CFailingObject_attrFail Refused '%1'.", getAttrString("fail")); }
    static void initClassInfo(CClassInfo& info)
    {
        // The inherited attributes are set up first, then "fail" is added to them.
        CObject::initClassInfo(info);
        classInfoSetAttr(info, "fail", DAX_ATTR_THUNK(CFailingObject, attrFail));
    }
};

// Tests can run alone or in any order, so every path that loads a tree or needs the test classes
// calls this first. The repeated calls cost nothing.
void registerTestClasses()
{
    // Initialising a function-local static runs the lambda once per process, so the class and
    // resource tables are not registered again by the next test.
    static bool done = [] {
        daxtest::ensureRegistry();
        registerResources(testResourceTable);
        // A table of its own, so the registry owns the class information.
        static const ClassTable table[] = {
            {"test:failing", &createObjectOfClass<CFailingObject>, &CFailingObject::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// The compiled fixture keeps its .xml name in the build directory, although its content is the
// compiled form.
std::string compiledPath(const char* name)
{
    return daxtest::buildDir() + "/tests/definitions/" + name;
}

// A missing attribute gives a marker and not "", because tests must tell a value that was skipped
// from one stored as empty text. The object itself must not be null.
std::string attr(CObject* o, const char* name)
{
    CAttrValue* v = attrMapFind(o->attributes, name);
    return v ? str(v->getText()) : std::string("<absent>");
}

// Loads an embedded fixture into a new root (runInit false, as for a root
// prepared by its owner).
struct LoadedTree : TreeRoot {
    // TreeRoot is constructed before this body, so root exists here. Registration has to precede
    // the load, or the fixture's name would be unknown. A failed load does not stop the
    // constructor: its text is kept in error for the test to check.
    explicit LoadedTree(const char* name, bool runInit = false)
    {
        registerTestClasses();
        error = takeText(root->loadXMLData(name, runInit));
    }
    CObject* find(const char* path) { return root->findObject(path); }
    std::string error;
};

// Builds compiled trees by hand, for damaged and unusual data.
class TreeBuilder {
public:
    // Index 0 is the empty string from the start, so a nameless element written with s("") gets
    // name index 0.
    std::vector<std::string> strings{""};
    // Nodes are appended in document order, each parent's header and child count before its
    // children.
    std::vector<uint8_t> nodes;

    // Interns the text: a string already present returns its old index, so repeated tags share one
    // entry. Indices are 16 bits wide in the data, which limits a table to 65536 strings.
    uint16_t s(const std::string& text)
    {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == text)
                return uint16_t(i);
        strings.push_back(text);
        return uint16_t(strings.size() - 1);
    }
    void u8(uint8_t v) { nodes.push_back(v); }
    // Low byte first: 0x1234 is stored as 34 12.
    void u16(uint16_t v)
    {
        nodes.push_back(uint8_t(v));
        nodes.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            nodes.push_back(uint8_t(v >> (8 * i)));
    }
    // An element header with attributes; the child count follows separately.
    void element(const char* tag, const char* name, std::vector<std::pair<const char*, const char*>> attrs = {})
    {
        u16(s(tag));
        u16(s(name));
        // The kind byte is 0 for an element; the tests that build a content node write 1 here.
        u8(0);
        u16(uint16_t(attrs.size()));
        for (auto& [n, v] : attrs) {
            u16(s(n));
            u16(s(v));
        }
    }
    // Lays out the string count, the table size, one offset per string, the zero-terminated
    // strings and then the nodes. With the strings "", "root" and "x" the offsets are 12, 13 and
    // 18, the table size is 20, and the nodes start at byte 28.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> offsets, pool;
        for (const std::string& t : strings) {
            // Offsets count from the start of the offset array, not of the data, so the first
            // string sits at four times the string count.
            uint32_t off = uint32_t(strings.size() * 4 + pool.size());
            for (int i = 0; i < 4; ++i)
                offsets.push_back(uint8_t(off >> (8 * i)));
            pool.insert(pool.end(), t.begin(), t.end());
            pool.push_back(0);
        }
        std::vector<uint8_t> out;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        put32(uint32_t(strings.size()));
        // The size covers the offsets and the strings but not the two head fields, so the nodes
        // begin at 8 plus this value.
        put32(uint32_t(offsets.size() + pool.size()));
        out.insert(out.end(), offsets.begin(), offsets.end());
        out.insert(out.end(), pool.begin(), pool.end());
        out.insert(out.end(), nodes.begin(), nodes.end());
        return out;
    }
};

// Registers bytes as the embedded resource "scratch.bin" (a later
// registration of the name replaces the earlier one) and loads it into a
// fresh root; returns the error text ("" on success).
class ScratchResource {
public:
    std::string load(const std::vector<uint8_t>& bytes, int32_t* childCount = nullptr)
    {
        registerTestClasses();
        // The block stays alive until the next load: the resource map and
        // in-place templates point into it.
        m_block.assign(4 + bytes.size(), 0);
        // An embedded resource starts with its length in four bytes, and the data follows.
        uint32_t n = uint32_t(bytes.size());
        std::memcpy(m_block.data(), &n, 4);
        // The data pointer of an empty vector may be null, and memcpy must not be given null even
        // for zero bytes. The test with no data at all takes this path.
        if (!bytes.empty())
            std::memcpy(m_block.data() + 4, bytes.data(), bytes.size());
        // The entry with null pointers ends the table.
        ResourceTableEntry table[2] = {{m_block.data(), "scratch.bin"}, {nullptr, nullptr}};
        registerResources(table);
        // The tree is local and is destroyed when load returns, so no in-place template still
        // points into m_block when the next call overwrites it.
        TreeRoot tree;
        std::string error = takeText(tree.root->loadXMLData("scratch.bin", false));
        // Filled in after a failed load too, so a caller can see how many children were kept.
        if (childCount)
            *childCount = tree.root->children.count;
        return error;
    }

private:
    std::vector<uint8_t> m_block;
};

} // namespace

// ---------------------------------------------------------------- round trip

TEST(CompiledTree, LoadsNamesTagsAndAttributesAsTheXmlDescribes)
{
    LoadedTree t("LoadTree.xml");
    ASSERT_EQ(t.error, "");
    CObject* alpha = t.find("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(str(alpha->tag), "core:object");
    EXPECT_EQ(str(alpha->getFullName()), "alpha");
    EXPECT_EQ(alpha->getAttrInt("size"), 12);
    EXPECT_TRUE(alpha->getAttrBool("flag"));
    // References are resolved as the attributes are assigned, in document order.
    EXPECT_EQ(attr(alpha, "parent-title"), "Root title");
    EXPECT_EQ(attr(t.find("beta"), "alpha-size"), "12");
    EXPECT_EQ(attr(t.find("beta"), "own"), "none");

    // Numbered names: a second "child" is child#1, a requested #5 keeps 5.
    ASSERT_EQ(alpha->children.count, 3);
    // Children are indexed directly from here on, which is why the count above is asserted and not
    // merely expected.
    EXPECT_EQ(str(alpha->children[0]->getFullName()), "alpha.child");
    EXPECT_EQ(str(alpha->children[1]->getFullName()), "alpha.child#1");
    EXPECT_EQ(str(alpha->children[2]->getFullName()), "alpha.child#5");
    // The short base name leaves out the number, so child, child#1 and child#5 all report "child".
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(str(alpha->children[i]->getShortBaseName()), "child") << i;

    // A tag without a creator gives a plain object with its tag.
    CObject* gamma = t.find("gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(str(gamma->tag), "test:unknown");
    EXPECT_EQ(t.find("holder.deep.deeper")->parent, t.find("holder.deep"));
}

// A skipped value leaves no entry in the attribute map, hence the absent marker in the
// expectations where "" might seem natural.
TEST(CompiledTree, SkipsExactlyFalseAndEmptyValues)
{
    LoadedTree t("LoadTree.xml");
    ASSERT_EQ(t.error, "");
    CObject* alpha = t.find("alpha");
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"off", "<absent>"},   // "false"
        {"empty", "<absent>"}, // ""
        {"upper", "False"},    // only the exact text is skipped
        {"zero", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attr(alpha, c.name), c.expected) << c.name;
    // The root's own attributes are assigned too, with the same rule.
    EXPECT_EQ(attr(t.root, "title"), "Root title");
    EXPECT_EQ(attr(t.root, "off"), "<absent>");
}

TEST(CompiledTree, WideCodePointsWidenOnlyTheirString)
{
    LoadedTree t("LoadTree.xml");
    CObject* alpha = t.find("alpha");
    CAttrValue* wide = attrMapFind(alpha->attributes, "wide");
    CAttrValue* latin = attrMapFind(alpha->attributes, "latin");
    ASSERT_TRUE(wide && latin);
    // Width is decided per string. U+03A9 does not fit in one byte and makes its own string wide,
    // while U+00E9 does fit and leaves its string narrow, although both belong to the same table.
    EXPECT_TRUE(wide->getText().isWide());
    EXPECT_EQ(wide->getText().charAt(0), U'\u03A9');
    EXPECT_FALSE(latin->getText().isWide());
    EXPECT_EQ(latin->getText().charAt(3), U'\u00E9');
    EXPECT_FALSE(attrMapFind(alpha->attributes, "size")->getText().isWide());
}

TEST(CompiledTree, RunInitSetsLoadedStateOnEveryObjectButAPreparedRoot)
{
    LoadedTree prepared("LoadTree.xml", false);
    // With runInit false the load leaves the root's state to its owner, while the objects it
    // created, template holders such as box included, are already loaded.
    EXPECT_EQ(prepared.root->state, ObjectState::kCreated);
    for (const char* path : {"alpha", "alpha.child#5", "beta", "gamma", "box", "holder.deep.deeper"})
        EXPECT_EQ(prepared.find(path)->state, ObjectState::kLoaded) << path;

    LoadedTree initialised("LoadTree.xml", true);
    ASSERT_EQ(initialised.error, "");
    EXPECT_EQ(initialised.root->state, ObjectState::kLoaded);
}

TEST(CompiledTree, ContentNodesBecomeTemplateHoldersInPlace)
{
    LoadedTree t("LoadTree.xml");
    CObject* box = t.find("box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->content, nullptr);
    EXPECT_EQ(str(box->tag), "template");
    // The holder's own tag is "template"; the content's name is the tag an instance will get when
    // createChild uses the holder.
    EXPECT_EQ(str(box->content->name), "core:object");
    EXPECT_TRUE(box->content->isInPlace);
    // The body stays packed until an instance is made, so the holder has no children.
    EXPECT_EQ(box->children.count, 0);
    // Registered in its parent's templates under its short name.
    ASSERT_NE(t.root->templates.find("box"), nullptr);
    EXPECT_EQ(t.root->templates.find("box")->value, box);
    // The key is the short name "small" in the map of its direct parent, not the full path
    // "holder.small".
    EXPECT_EQ(t.find("holder")->templates.find("small")->value, t.find("holder.small"));
    // The holder's table stays alive after the load through its reference.
    EXPECT_GE(box->content->table->refCount, 1);
}

TEST(CompiledTree, FileLoadGivesTheSameTreeWithCopiedBodies)
{
    std::string path = compiledPath("LoadTree.xml");
    LoadedTree embedded("LoadTree.xml");
    registerTestClasses();
    TreeRoot file;
    ASSERT_EQ(takeText(file.root->loadXMLData(path.c_str(), false)), "");

    // Same names, tags and attributes throughout.
    std::function<void(CObject*, CObject*)> compare = [&](CObject* a, CObject* b) {
        // A fatal assertion leaves just this call of the lambda, which is enough to keep the child
        // loop from indexing past the shorter list. The lambda returns void because ASSERT macros
        // require it.
        ASSERT_EQ(a->children.count, b->children.count) << str(a->getFullName());
        EXPECT_EQ(str(a->tag), str(b->tag));
        // Equal counts, together with finding each attribute of the first object in the second,
        // show that the two sets are the same. The lookup alone would miss extra attributes in the
        // second.
        EXPECT_EQ(a->attributes.count(), b->attributes.count()) << str(a->getFullName());
        for (CAttrMapNode* n = a->attributes.first(); n; n = CAttrMap::next(n))
            EXPECT_EQ(str(n->value.getText()), attr(b, str(n->key).c_str()));
        for (int32_t i = 0; i < a->children.count; ++i)
            compare(a->children[i], b->children[i]);
    };
    compare(embedded.root, file.root);

    CObjectContent* big = file.root->findObject("box")->content;
    CObjectContent* small = file.root->findObject("holder.small")->content;
    EXPECT_FALSE(big->isInPlace);
    // The two bodies are chosen on either side of 64 bytes: the larger is copied to separate
    // storage, the smaller is held inside the copy object itself.
    EXPECT_GT(big->length, 64);
    EXPECT_FALSE(big->copy.isInline());
    // Code that reads a body goes through bytes, so for a file load it must point at the copy.
    EXPECT_EQ(big->bytes, big->copy.data);
    EXPECT_LE(small->length, 64);
    EXPECT_TRUE(small->copy.isInline());
    EXPECT_EQ(std::memcmp(big->bytes, embedded.find("box")->content->bytes, size_t(big->length)), 0);
}

TEST(CompiledTree, EmptyRootLoadsNothingAndLogsOneTimingLine)
{
    registerTestClasses();
    TreeRoot t;
    CObject* sub = t.add(t.root, "core:object", "sub");
    // Capturing starts after the setup, so the log holds lines from the two loads and nothing from
    // building the tree.
    LogCapture log;
    ASSERT_EQ(takeText(t.root->loadXMLData("EmptyTree.xml", false)), "");
    ASSERT_EQ(takeText(sub->loadXMLData("EmptyTree.xml", false)), "");
    // The one child is sub, added by hand above; neither load created another.
    EXPECT_EQ(t.root->children.count, 1);
    ASSERT_EQ(log.lines.size(), 2u);
    const std::regex plain(R"(loadXMLData "EmptyTree\.xml" init time: \d+\.\d{4} s @ \d+\.\d{4} s)");
    const std::regex named(R"(loadXMLData "EmptyTree\.xml" init time: \d+\.\d{4} s @ \d+\.\d{4} s // sub)");
    // regex_match has to match the whole line, so this also shows that a load on the root adds no
    // object name at the end, unlike the load on sub.
    EXPECT_TRUE(std::regex_match(log.lines[0], plain)) << log.lines[0];
    EXPECT_TRUE(std::regex_match(log.lines[1], named)) << log.lines[1];
}

TEST(CompiledTree, FailureInTheThirdChildKeepsTheFirstTwoAndDestroysTheThird)
{
    registerTestClasses();
    TreeRoot t;
    LogCapture log;
    std::string error = takeText(t.root->loadXMLData("FailThirdTree.xml", false));
    EXPECT_NE(error.find("Refused 'now'."), std::string::npos) << error;
    // One location line per level, naming the object at that level.
    EXPECT_NE(error.find("// three.bad\n"), std::string::npos) << error;
    EXPECT_NE(error.find("// three\n"), std::string::npos) << error;
    // What was complete before the error stays usable. The failing child is destroyed with
    // everything below it, and four is absent because the load stops at the first error.
    ASSERT_EQ(t.root->children.count, 2);
    EXPECT_EQ(t.root->findObject("one")->state, ObjectState::kLoaded);
    EXPECT_EQ(t.root->findObject("two")->state, ObjectState::kLoaded);
    EXPECT_EQ(t.root->findObject("three"), nullptr);
    EXPECT_EQ(t.root->findObject("four"), nullptr);
    // A failed load writes no timing line.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("loadXMLData"), std::string::npos) << line;
}

TEST(CompiledTree, MissingResourceIsAnErrorAndCreatesNothing)
{
    registerTestClasses();
    TreeRoot t;
    EXPECT_NE(takeText(t.root->loadXMLData("no-such-tree.xml", true)), "");
    EXPECT_EQ(t.root->children.count, 0);
}

// ---------------------------------------------------------------- templates

TEST(RuntimeTemplates, InstanceTakesTheBodysAttributesAndChildren)
{
    LoadedTree t("LoadTree.xml");
    CObject* made = nullptr;
    // The first argument receives the new object. "box" is found as a template, so the tag comes
    // from its body and not from that word.
    ASSERT_EQ(takeText(t.root->createChild(made, "box", "made", true, nullptr, nullptr)), "");
    EXPECT_EQ(str(made->getFullName()), "made");  // the caller's name, not the template's
    EXPECT_EQ(str(made->tag), "core:object");
    EXPECT_EQ(made->runtimeTemplate, t.find("box"));
    EXPECT_EQ(attr(made, "color"), "red");
    EXPECT_EQ(attr(made, "hidden"), "<absent>");
    EXPECT_EQ(attr(made, "title"), "12");  // its reference resolved at instantiation
    ASSERT_NE(t.find("made.inner"), nullptr);
    EXPECT_EQ(t.find("made.inner")->getAttrInt("depth"), 1);
    // A template inside the body gives each instance a holder of its own.
    CObject* second = nullptr;
    // Asking for the same name again is not an error: instances are numbered by the same rule as
    // loaded children, here made#1.
    ASSERT_EQ(takeText(t.root->createChild(second, "box", "made", true, nullptr, nullptr)), "");
    EXPECT_EQ(str(second->getFullName()), "made#1");
    ASSERT_NE(made->templates.find("nested"), nullptr);
    ASSERT_NE(second->templates.find("nested"), nullptr);
    EXPECT_NE(made->templates.find("nested")->value, second->templates.find("nested")->value);
    CObject* nested = nullptr;
    // made.inner has no template of this name itself, so the search moves up to made, whose own
    // holder came from the body of box.
    ASSERT_EQ(takeText(t.find("made.inner")->createChild(nested, "nested", "n", true, nullptr, nullptr)), "");
    EXPECT_EQ(attr(nested, "kind"), "nested");
}

TEST(RuntimeTemplates, LookupGoesUpToTheNearestHolder)
{
    LoadedTree t("LoadTree.xml");
    CObject* deeper = t.find("holder.deep.deeper");
    // The search climbs from deeper through deep to holder, where small is registered. Going on to
    // the root finds box, but alpha is on another branch and does not see small.
    EXPECT_EQ(deeper->findTemplate("small"), t.find("holder.small"));
    EXPECT_EQ(deeper->findTemplate("box"), t.find("box"));
    EXPECT_EQ(t.find("alpha")->findTemplate("small"), nullptr);
    // A holder of the same name nearer to the caller wins.
    CObject* near = nullptr;
    ASSERT_EQ(takeText(t.find("holder.deep")->createChild(near, "box", "box", true, nullptr, nullptr)), "");
    ASSERT_NE(near->templates.find("nested"), nullptr);
    // The new instance is called "box" as well and brought a nested holder along, so objects
    // inside it find that one first.
    EXPECT_EQ(t.find("holder.deep.box.inner")->findTemplate("nested"), near->templates.find("nested")->value);
    // deeper is a sibling of the new instance, not below it, so the instance's templates stay out
    // of its reach.
    EXPECT_EQ(deeper->findTemplate("nested"), nullptr);
}

// ---------------------------------------------------------------- schemes

TEST(Schemes, ReferenceReadsTheSourceAndFollowsItsChanges)
{
    registerTestClasses();
    TreeRoot t;
    CObject* ui = t.add(t.root, "core:object", "ui");
    CObject* style = t.add(ui, "core:object", "style");
    CObject* view = t.add(ui, "core:object", "view");
    ASSERT_EQ(takeText(style->setAttribute("is-shadow-hidden", "true", true)), "");
    // A leading slash starts the path at the root; after the space comes the attribute to read
    // there.
    ASSERT_EQ(takeText(view->setAttribute("shadow", "{*/ui.style is-shadow-hidden}", true)), "");
    EXPECT_EQ(attr(view, "shadow"), "true");
    // setAttribute keeps "false" as text, unlike the loading of a compiled tree, so view changes
    // to "false" and does not lose its attribute.
    ASSERT_EQ(takeText(style->setAttribute("is-shadow-hidden", "false", true)), "");
    EXPECT_EQ(attr(view, "shadow"), "false");

    // A child name is looked for here and up the ancestors.
    ASSERT_EQ(takeText(view->setAttribute("same", "{*style is-shadow-hidden}", true)), "");
    // view has no child named style, so the search climbs to ui and finds view's sibling.
    EXPECT_EQ(attr(view, "same"), "false");

    // Destroying the target leaves the source with no link to it.
    view->destroy();
    // Had a link been left, the next change to style would write into a destroyed object.
    EXPECT_TRUE(style->schemeTargets.isEmpty());
    ASSERT_EQ(takeText(style->setAttribute("is-shadow-hidden", "true", true)), "");
}

TEST(Schemes, UnusableReferencesGiveEmptyTextAndNoLink)
{
    registerTestClasses();
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    ASSERT_EQ(takeText(a->setAttribute("x", "1", true)), "");
    // In order: no attribute name, the object itself by path, a path that leads nowhere, and the
    // object itself found by climbing to its parent. None is reported as an error; each stores
    // empty text.
    for (const char* text : {"{*/a}", "{*/a x}", "{*/nowhere x}", "{*a x}"}) {
        ASSERT_EQ(takeText(a->setAttribute("y", text, true)), "");
        EXPECT_EQ(attr(a, "y"), "") << text;
    }
    EXPECT_TRUE(a->schemeTargets.isEmpty());
    EXPECT_TRUE(a->schemeSources.isEmpty());
}

TEST(Schemes, ProcessSchemeAttributeCopiesAndLinks)
{
    registerTestClasses();
    TreeRoot t;
    CObject* scheme = t.add(t.root, "core:object", "scheme");
    CObject* target = t.add(t.root, "core:object", "target");
    ASSERT_EQ(takeText(scheme->setAttribute("a", "1", true)), "");
    ASSERT_EQ(takeText(scheme->setAttribute("b", "2", true)), "");

    // "b=c" copies the scheme's b under the name c. With a list given, attributes outside it, such
    // as a, are not taken.
    ASSERT_EQ(takeText(target->processSchemeAttribute("/scheme b=c", true)), "");
    EXPECT_EQ(attr(target, "c"), "2");
    EXPECT_EQ(attr(target, "a"), "<absent>");
    ASSERT_EQ(takeText(scheme->setAttribute("b", "3", true)), "");
    EXPECT_EQ(attr(target, "c"), "3");

    CObject* all = t.add(t.root, "core:object", "all");
    // With neither a list nor a slash, the name is searched for and the whole set of attributes is
    // copied.
    ASSERT_EQ(takeText(all->processSchemeAttribute("scheme", true)), "");
    EXPECT_EQ(attr(all, "a"), "1");
    EXPECT_EQ(str(all->getFullName()), "all");  // the name stays its own

    // Applying a scheme to itself is an error, whereas a self reference in braces gives empty
    // text. An empty or unknown scheme name is accepted without effect.
    EXPECT_NE(takeText(scheme->processSchemeAttribute("/scheme", true)).find("Circular scheme '/scheme' reference."),
              std::string::npos);
    EXPECT_EQ(takeText(target->processSchemeAttribute("", true)), "");
    EXPECT_EQ(takeText(target->processSchemeAttribute("nothing-here", true)), "");
}

// ---------------------------------------------------------------- damaged data

TEST(CompiledTreeDamage, HandMadeFaultsGiveErrors)
{
    struct Case {
        const char* what;
        // Each case writes nodes by hand from the root down, leaving the string table well formed
        // so that the fault lies in the nodes.
        std::function<void(TreeBuilder&)> build;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"string index past the count",
         [](TreeBuilder& b) {
             b.element("root", "");
             b.u16(1);
             // The table holds just "" and "root", so index 999 is far outside. The child ends
             // after its kind byte because nothing beyond its tag matters here.
             b.u16(999);
             b.u16(0);
             b.u8(0);
         },
         "String index 999 is out of range"},
        {"child count past the data",
         [](TreeBuilder& b) {
             b.element("root", "");
             // Forty children are announced and no bytes follow, so reading the first one meets
             // the end.
             b.u16(40);
         },
         "Compiled definition data ends inside a node."},
        {"content length past the data",
         [](TreeBuilder& b) {
             b.element("root", "");
             b.u16(1);
             b.u16(b.s("template"));
             b.u16(b.s("t"));
             b.u8(1);
             b.u16(b.s("core:object"));
             // A content node ends with a 32-bit body length. No body bytes follow this one, so
             // the claim of 5000 cannot be met.
             b.u32(5000);
         },
         "claims 5000 bytes"},
        {"negative content length",
         [](TreeBuilder& b) {
             b.element("root", "");
             b.u16(1);
             b.u16(b.s("template"));
             b.u16(b.s("t"));
             b.u8(1);
             b.u16(b.s("core:object"));
             // Read as a signed number this is -16. A check against the upper end alone would let
             // it pass.
             b.u32(0xFFFFFFF0u);
         },
         "claims -16 bytes"},
        {"nesting without end",
         [](TreeBuilder& b) {
             b.element("root", "");
             // Each node is the only child of the one before it, so 300 rounds go well past the
             // limit of 200. The zero child count after the loop completes the data, leaving the
             // depth as the sole fault.
             for (int i = 0; i < 300; ++i) {
                 b.u16(1);
                 b.u16(b.s("core:object"));
                 b.u16(b.s("n"));
                 b.u8(0);
                 b.u16(0);
             }
             b.u16(0);
         },
         "nests deeper than 200 levels"},
    };
    ScratchResource scratch;
    for (const Case& c : cases) {
        // A fresh builder for each case keeps one case's strings from shifting the indices of the
        // next.
        TreeBuilder b;
        c.build(b);
        std::string error = scratch.load(b.bytes());
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(CompiledTreeDamage, DamagedStringTablesAreRefused)
{
    TreeBuilder good;
    good.element("root", "x");
    good.u16(0);
    std::vector<uint8_t> bytes = good.bytes();
    ScratchResource scratch;
    // The unchanged bytes must load, or the refusals below would prove nothing about their
    // patches.
    ASSERT_EQ(scratch.load(bytes), "");

    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // Four bytes for each of 0x40000000 offsets make exactly 2^32, which wraps to 0 in 32-bit
    // arithmetic, so the count has to be checked without that product overflowing.
    EXPECT_NE(scratch.load(patched(0, 0x40000000)), "");   // count beyond the table
    EXPECT_NE(scratch.load(patched(4, 0x7FFFFFF0)), "");   // table beyond the data
    EXPECT_NE(scratch.load(patched(8, 0x00100000)), "");   // offset beyond the table
    // The last string without its terminator.
    std::vector<uint8_t> unterminated = bytes;
    uint32_t tableSize;
    std::memcpy(&tableSize, bytes.data() + 4, 4);
    // The table size here is 20, so this is byte 27, the zero that ends "x". Without it the string
    // would run on into the nodes.
    unterminated[8 + tableSize - 1] = 'z';
    EXPECT_NE(scratch.load(unterminated), "");
    EXPECT_NE(scratch.load({}), "");
    // Three bytes are fewer than the string count alone needs.
    EXPECT_NE(scratch.load({1, 0, 0}), "");
}

TEST(CompiledTreeDamage, TemplateWithAContentBodyIsRefused)
{
    // A holder whose body is itself a content node would read the same body
    // again at every instantiation.
    TreeBuilder b;
    b.element("root", "");
    b.u16(1);
    b.u16(b.s("template"));
    b.u16(b.s("loop"));
    b.u8(1);
    b.u16(b.s("core:object"));
    // The nine bytes are the inner node's tag, name, kind, class name and the two-byte stub of its
    // length.
    b.u32(9);
    b.u16(b.s("template"));
    b.u16(b.s("x"));
    b.u8(1);
    b.u16(b.s("core:object"));
    b.u16(0);  // a length cut short: the body is never read as a tree anyway
    ScratchResource scratch;
    registerTestClasses();
    std::vector<uint8_t> bytes = b.bytes();
    // Declared before the tree, so it is destroyed after it: the holder's in-place body points
    // into this block. ScratchResource does not serve here because its tree is gone once load
    // returns, and this test still needs it for createChild.
    std::vector<uint8_t> block(4 + bytes.size());
    uint32_t n = uint32_t(bytes.size());
    std::memcpy(block.data(), &n, 4);
    std::memcpy(block.data() + 4, bytes.data(), bytes.size());
    ResourceTableEntry table[2] = {{block.data(), "loop.bin"}, {nullptr, nullptr}};
    registerResources(table);
    TreeRoot t;
    // Loading succeeds because the body is stepped over by its length; the fault shows when an
    // instance is made.
    ASSERT_EQ(takeText(t.root->loadXMLData("loop.bin", false)), "");
    CObject* made = nullptr;
    std::string error = takeText(t.root->createChild(made, "loop", "m", true, nullptr, nullptr));
    EXPECT_NE(error.find("has no element body"), std::string::npos) << error;
}
