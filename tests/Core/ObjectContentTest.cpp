/*
 * Exercises typed object lookup, by attribute and by path, and the creation of child objects, on a
 * small tree in which "app" holds a widget, a fancy widget, a gadget and a plain holder. The test
 * classes are registered once per process, while each test builds its own LookupTree, so changes
 * to a tree do not reach the next test. Lookups start at the holder, which is why "app.holder"
 * closes the expected messages. Creation tests compare the parent's children before and after the
 * call. A null error chain means success; other chains are turned into text by takeText() and
 * compared by their first line.
 */
#include "ObjectTestSupport.h"

#include "Core/Objects/ObjectContent.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// One derived pair and one unrelated class: a lookup for CWidget has to accept a CFancyWidget and
// reject a CGadget.
class CWidget : public CObject {};
class CFancyWidget : public CWidget {};
class CGadget : public CObject {};

// Each step of its initialisation fails when the attribute of that name is
// set; before failing it has made a child of its own.
class CPicky : public CObject {
public:
    ErrorChain* init() override
    {
        // The base step runs first, so a refusal comes when the base class has already done its
        // part and there is something to undo.
        DAX_TRY(CObject::init());
        return failAt("fail-init", "@daxstr_Test_init_Refused Init refused.");
    }
    ErrorChain* createTemplateChildren() override
    {
        DAX_TRY(CObject::createTemplateChildren());
        return failAt("fail-template-children", "@daxstr_Test_createTemplateChildren_Refused Children refused.");
    }
    ErrorChain* initChilds() override
    {
        DAX_TRY(CObject::initChilds());
        return failAt("fail-init-childs", "@daxstr_Test_initChilds_Refused Childs refused.");
    }
    // The flag is an attribute handed to createChild(), so "fail-init" works only because
    // attributes are in place before init() runs. Without the flag the step succeeds and makes no
    // extra child.
    ErrorChain* failAt(const char* step, const char* message)
    {
        if (!getAttrBool(step))
            return nullptr;
        // The extra child gives the failed object a subtree, so undoing the creation has to cope
        // with more than a bare object.
        CObject* inner = nullptr;
        DAX_TRY(addChild(inner, "core:object", "inner", false));
        return DAX_NEW_ERROR(message);
    }
};

// Refuses every child once attached.
class CRefusing : public CObject {
public:
    // Here the parent fails, not the child: the new object has no failing attribute, yet
    // createChild() must still report an error and take it out again.
    ErrorChain* onChildAdded(CObject*) override
    {
        return DAX_NEW_ERROR("@daxstr_Test_onChildAdded_Refused Child refused.");
    }
};

void registerLookupClasses()
{
    // The initialiser of a local static runs once, however many trees are built, so the same tags
    // are not registered again for each test.
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:widget", &createObjectOfClass<CWidget>, &CObject::initClassInfo},
            {"test:fancy-widget", &createObjectOfClass<CFancyWidget>, &CObject::initClassInfo},
            {"test:gadget", &createObjectOfClass<CGadget>, &CObject::initClassInfo},
            {"test:picky", &createObjectOfClass<CPicky>, &CObject::initClassInfo},
            {"test:child-refuser", &createObjectOfClass<CRefusing>, &CObject::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

struct LookupTree : TreeRoot {
    LookupTree()
    {
        // Has to come before the first add() of a "test:" tag. An unknown tag still yields an
        // object, as the "zz:unknown" case below shows, and the static_casts would then point at
        // an object of the wrong class.
        registerLookupClasses();
        app = add(root, "core:object", "app");
        widget = static_cast<CWidget*>(add(app, "test:widget", "widget"));
        fancy = static_cast<CFancyWidget*>(add(app, "test:fancy-widget", "fancy"));
        gadget = static_cast<CGadget*>(add(app, "test:gadget", "gadget"));
        holder = add(app, "core:object", "holder");
    }
    CObject *app, *holder;
    CWidget* widget;
    CFancyWidget* fancy;
    CGadget* gadget;
};

// First line of a chain: its message.
std::string message(const std::string& text)
{
    // Without a line break find() gives npos and substr() returns the whole text, so one-line and
    // empty texts pass through unchanged.
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(TypedLookup, FindObjectByAttrOutcomes)
{
    LookupTree t;
    // An object outside the tree. Its address lets the test tell an output set to null from an
    // output left alone.
    CWidget sentinel;
    int dummy = 0;
    ASSERT_EQ(t.holder->setAttribute("empty", "", true), nullptr);
    ASSERT_EQ(t.holder->setAttrPointer("pointer", &dummy, true), nullptr);

    // Missing, empty and pointer attributes take the empty path.
    for (const char* attr : {"missing", "empty", "pointer"}) {
        // Set again before each call, so that the null seen afterwards was written by that call
        // and is not left over from the previous one.
        CWidget* out = &sentinel;
        EXPECT_EQ(t.holder->findObjectByAttr(out, attr, false), nullptr) << attr;
        EXPECT_EQ(out, nullptr);
        out = &sentinel;
        EXPECT_EQ(message(takeText(t.holder->findObjectByAttr(out, attr, true))),
                  std::string("Object name attribute '") + attr + "' cannot be empty at app.holder.");
        EXPECT_EQ(out, nullptr);
    }

    ASSERT_EQ(t.holder->setAttribute("target", "^.nothing", true), nullptr);
    CWidget* out = &sentinel;
    // A name that leads nowhere is an error even when the attribute is not required. "^" stands
    // for the parent, so "^.nothing" seen from app.holder becomes "app.nothing", and the message
    // shows both forms.
    std::string err = takeText(t.holder->findObjectByAttr(out, "target", false));
    EXPECT_EQ(message(err), "Name attribute 'target' refers to a non-existent object '^.nothing' ('app.nothing') at "
                            "app.holder.");
    EXPECT_NE(err.find("// app.holder"), std::string::npos) << err;
    EXPECT_EQ(out, &sentinel);  // untouched

    ASSERT_EQ(t.holder->setAttribute("target", "app.gadget", true), nullptr);
    // A target of the wrong class clears the output, unlike a missing target. The output still
    // holds the sentinel from the step before, so the null must come from this call.
    EXPECT_EQ(message(takeText(t.holder->findObjectByAttr(out, "target", true))),
              "Name attribute 'target' refers to object 'app.gadget' ('app.gadget') of incompatible type at app.holder.");
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(t.holder->setAttribute("target", "^.fancy", true), nullptr);
    EXPECT_EQ(t.holder->findObjectByAttr(out, "target", true), nullptr);
    EXPECT_EQ(out, t.fancy);  // derived classes pass

    // With CObject as the wanted type the same gadget that was just refused is accepted.
    CObject* any = nullptr;
    ASSERT_EQ(t.holder->setAttribute("target", "app.gadget", true), nullptr);
    EXPECT_EQ(t.holder->findObjectByAttr(any, "target", true), nullptr);
    EXPECT_EQ(any, t.gadget);
}

TEST(TypedLookup, AttributeOfTheParentDoesNotCount)
{
    LookupTree t;
    // The attribute is set on app, one level above the holder. If lookup fell back to the parent,
    // the output would be the widget; instead it takes the quiet path of a missing attribute.
    ASSERT_EQ(t.app->setAttribute("target", "app.widget", true), nullptr);
    CWidget* out = nullptr;
    EXPECT_EQ(t.holder->findObjectByAttr(out, "target", false), nullptr);
    EXPECT_EQ(out, nullptr);
}

TEST(TypedLookup, FindObjectCheckedMessages)
{
    LookupTree t;
    CGadget sentinel;
    CGadget* out = &sentinel;
    // The path is given directly here, but the output follows the same rule as above: untouched
    // when nothing is found, null when the class does not fit.
    EXPECT_EQ(message(takeText(t.holder->findObjectChecked(out, "^.zz"))),
              "Unable to find object '^.zz' ('app.zz') at app.holder.");
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(message(takeText(t.holder->findObjectChecked(out, "app.widget"))),
              "Incompatible type of object 'app.widget' ('app.widget') at app.holder.");
    EXPECT_EQ(out, nullptr);
    // A leading slash is accepted and leads to the same object as "app.gadget".
    EXPECT_EQ(t.holder->findObjectChecked(out, "/app.gadget"), nullptr);
    EXPECT_EQ(out, t.gadget);
    CObject* any = nullptr;
    EXPECT_EQ(t.holder->findObjectChecked(any, "app.widget"), nullptr);
    EXPECT_EQ(any, t.widget);
    // An empty path counts as not found; it does not resolve to the object on which the search
    // starts.
    EXPECT_EQ(message(takeText(t.holder->findObjectChecked(any, ""))), "Unable to find object '' ('') at app.holder.");
}

TEST(ChildCreation, CreatesInitialisesAndChecksTheClass)
{
    LookupTree t;
    CWidget* w = nullptr;
    // The tag names a class derived from the output's type, which is allowed. The state checked
    // below shows that the child has been through its initialisation steps when the call returns.
    ASSERT_EQ(t.app->createChild(w, "test:fancy-widget", "made", false, nullptr, nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, ObjectState::kChildrenInitialised);
    EXPECT_EQ(str(w->getFullName()), "app.made");

    // Capturing starts after the first creation, so the single line counted belongs to the unknown
    // tag. Such a tag is logged and still gives an object, not an error.
    daxtest::LogCapture log;
    CObject* plain = nullptr;
    ASSERT_EQ(t.app->createChild(plain, "zz:unknown", "plain", false, nullptr, nullptr), nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(log.lines.size(), 1u);

    int before = t.app->children.count;
    CWidget* wrong = nullptr;
    // The class check fails with an error that names tag and child. The unchanged count and the
    // failed search by name show that the gadget does not stay behind in the tree.
    std::string err = takeText(t.app->createChild(wrong, "test:gadget", "g", false, nullptr, nullptr));
    EXPECT_EQ(message(err), "Object of invalid class created (child tag 'test:gadget', child name 'g').");
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(t.app->children.count, before);
    EXPECT_EQ(t.app->findChildByName("g"), nullptr);
}

TEST(ChildCreation, RequiredTemplateMustExist)
{
    LookupTree t;
    int before = t.app->children.count;
    CObject* out = nullptr;
    // The fourth argument demands a template, so an unknown name is an error here instead of
    // falling back to a plain object as "zz:unknown" did.
    EXPECT_EQ(message(takeText(t.app->createChild(out, "no-template", "x", true, nullptr, nullptr))),
              "Run-time template 'no-template' does not exist.");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t.app->children.count, before);
}

TEST(ChildCreation, TemplateNameGivesTheClassOfItsRootTag)
{
    LookupTree t;
    // A holder as the loader leaves it: a "template" child with its content name.
    CObject* holder = t.add(t.root, "template", "widget-template");
    holder->content = new CObjectContent();
    holder->content->name = "test:fancy-widget";
    // Entered by hand because no loader runs in this test. The map sits on the root, yet the
    // widget two levels below finds the name.
    t.root->templates.findOrInsert(CString("widget-template"))->value = holder;

    EXPECT_TRUE(t.widget->templateExists("widget-template"));
    CWidget* w = nullptr;
    ASSERT_EQ(t.app->createChild(w, "widget-template", "from-template", true, nullptr, nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    // The output is declared as CWidget, so only a dynamic_cast shows that the class came from the
    // content name "test:fancy-widget". The tag is taken from there as well, not from the
    // template's own name.
    EXPECT_NE(dynamic_cast<CFancyWidget*>(w), nullptr);
    EXPECT_EQ(str(w->tag), "test:fancy-widget");
    EXPECT_EQ(w->runtimeTemplate, holder);
    EXPECT_EQ(str(w->getShortName()), "from-template");

    // Removing the holder takes it out of the template map.
    holder->destroy();
    EXPECT_FALSE(t.app->templateExists("widget-template"));
}

TEST(ChildCreation, InitAttrsWinOverAttrs)
{
    LookupTree t;
    // "colour" is in both maps and must come out as "blue" from initAttrs; "size" is only in attrs
    // and must survive the merge as 3.
    CAttrMap initAttrs, attrs;
    attrMapFindOrInsertCStr(attrs, "colour").setFromText("red");
    attrMapFindOrInsertCStr(attrs, "size").setInt(3);
    attrMapFindOrInsertCStr(initAttrs, "colour").setFromText("blue");
    CObject* out = nullptr;
    ASSERT_EQ(t.app->createChild(out, "core:object", "c", false, &initAttrs, &attrs), nullptr);
    EXPECT_EQ(str(out->getAttrString("colour")), "blue");
    EXPECT_EQ(out->getAttrInt("size"), 3);
    EXPECT_EQ(out->initAttrs, nullptr);  // the caller's map is not kept
}

// A child that fails any step of its creation is not left in the tree: the
// output is null, the parent's children are as before and the error names
// the parent.
TEST(ChildCreation, AFailedChildIsDestroyedAgain)
{
    struct Case {
        const char* parentTag;
        const char* failingStep; // attribute of the child; null for none
        const char* message;
    };
    const Case cases[] = {
        {"core:object", "fail-init", "Init refused."},
        {"core:object", "fail-template-children", "Children refused."},
        {"core:object", "fail-init-childs", "Childs refused."},
        {"test:child-refuser", nullptr, "Child refused."},
    };
    // A fresh tree for each case, so that a child left behind by one failure cannot disturb the
    // counts of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LookupTree t;
        // With a plain parent the child fails in one of its own steps. With "test:child-refuser"
        // the child gets through them and the parent's onChildAdded() fails.
        CObject* parent = t.add(t.app, c.parentTag, "parent");
        CAttrMap attrs;
        if (c.failingStep)
            attrMapFindOrInsertCStr(attrs, c.failingStep).setBool(true);
        CObject* out = t.gadget; // a value the call must clear
        std::string err = takeText(parent->createChild(out, "test:picky", "p", false, nullptr, &attrs));
        EXPECT_EQ(message(err), c.message);
        EXPECT_NE(err.find("// app.parent"), std::string::npos) << err;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(parent->children.count, 0);
        EXPECT_EQ(parent->findChildByName("p"), nullptr);
        // The name is free again: the next child of that name is "p", not "p#1".
        if (c.failingStep) {
            CObject* again = nullptr;
            ASSERT_EQ(takeText(parent->createChild(again, "core:object", "p", false, nullptr, nullptr)), "");
            EXPECT_EQ(str(again->getShortName()), "p");
        }
    }
}
