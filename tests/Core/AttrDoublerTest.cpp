#include "ObjectTestSupport.h"

#include "Core/Objects/AttrDoubler.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// root -> win, panel -> box -> doubler
struct DoublerTree : TreeRoot {
    DoublerTree()
    {
        win = add(root, "core:object", "win");
        panel = add(root, "core:object", "panel");
        box = add(panel, "core:object", "box");
        CObject* d = nullptr;
        freeErrorChain(box->addChild(d, "core:attr-doubler", "dbl", false));
        doubler = static_cast<CAttrDoubler*>(d);
    }
    // The loader's order: attributes deferred, init, pending handlers.
    std::string load(const char* target, const char* attr, const char* value)
    {
        freeErrorChain(doubler->setAttribute("target", target, false));
        freeErrorChain(doubler->setAttribute("attr", attr, false));
        freeErrorChain(doubler->setAttribute("value", value, false));
        if (ErrorChain* e = doubler->init())
            return takeText(e);
        return takeText(doubler->createTemplateChildren());
    }
    CObject *win, *panel, *box;
    CAttrDoubler* doubler;
};

std::string message(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(AttrDoubler, CopiesValueToEveryTargetInOrder)
{
    DoublerTree t;
    ASSERT_EQ(t.load("^^   /win", "scroller-width", "12"), "");
    EXPECT_EQ(t.doubler->targets.count(), 2);
    // The initial value reaches both, as the integer the text reads as.
    for (CObject* o : {t.panel, t.win}) {
        CAttrValue* v = attrMapFind(o->attributes, "scroller-width");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getKind(), kAttrInt);
        EXPECT_EQ(v->getInt(), 12);
    }
    ASSERT_EQ(t.doubler->setAttribute("value", "wide", true), nullptr);
    EXPECT_EQ(str(t.panel->getAttrString("scroller-width")), "wide");
    EXPECT_EQ(str(t.win->getAttrString("scroller-width")), "wide");
}

TEST(AttrDoubler, InitErrors)
{
    {
        DoublerTree t;
        EXPECT_EQ(message(t.load("   ", "a", "1")), "No target objects specified.");
    }
    {
        DoublerTree t;
        std::string err = t.load("/win nowhere", "a", "1");
        EXPECT_EQ(message(err), "Target object 'nowhere' not found.");
        EXPECT_NE(err.find("// panel.box.dbl"), std::string::npos) << err;
        EXPECT_EQ(t.doubler->targets.count(), 1);  // the first stays collected
    }
}

TEST(AttrDoubler, ValueBeforeInitDoesNothingAndMissingAttrWritesNothing)
{
    DoublerTree t;
    ASSERT_EQ(t.doubler->setAttribute("target", "/win", true), nullptr);
    ASSERT_EQ(t.doubler->setAttribute("attr", "x", true), nullptr);
    ASSERT_EQ(t.doubler->setAttribute("value", "1", true), nullptr);
    EXPECT_EQ(attrMapFind(t.win->attributes, "x"), nullptr);

    DoublerTree u;
    ASSERT_EQ(u.load("/win", "", "5"), "");
    ASSERT_EQ(u.doubler->setAttribute("value", "6", true), nullptr);
    EXPECT_EQ(u.win->attributes.count(), 1);  // only its full name
}

// The doubler does not own its targets: one destroyed after init must not
// be written to (it would be freed memory); the others still are.
TEST(AttrDoubler, DestroyedTargetIsSkipped)
{
    DoublerTree t;
    CObject* extra = t.add(t.root, "core:object", "extra");
    ASSERT_EQ(t.load("/extra /win", "mirror", "1"), "");
    extra->destroy();
    ASSERT_EQ(t.doubler->setAttribute("value", "2", true), nullptr);
    EXPECT_EQ(t.win->getAttrInt("mirror"), 2);
    // A new object under the name is a target again.
    CObject* again = t.add(t.root, "core:object", "extra");
    ASSERT_EQ(t.doubler->setAttribute("value", "3", true), nullptr);
    EXPECT_EQ(again->getAttrInt("mirror"), 3);
}
