/*
 * Checks how objects in a tree store attributes and tell their handlers about changes. An assigned
 * text first has its brace references expanded against the object and its ancestors, then the
 * value is stored, and then the handler registered for that name runs, either at once or when the
 * pending changes are processed. A small fixture tree supplies the ancestors, and a recording
 * class logs its handler calls so that tests can compare values and order. Setters return an error
 * chain, with null meaning success.
 */
#include "Core/System/Log.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// Handles "a", "b", "is-hidden" and "size" by recording them; "bad" fails.
class CRecorder : public CObject {
public:
    virtual ErrorChain* onA(CAttrValue& v) { return record("a", v); }
    virtual ErrorChain* onB(CAttrValue& v) { return record("b", v); }
    virtual ErrorChain* onSize(CAttrValue& v) { return record("size", v); }
    // Takes no value, unlike the other handlers; the thunk macro accepts both forms.
    virtual ErrorChain* onBad() { return DAX_NEW_ERROR("@daxstr_Test_onBad_Fails Handler fails."); }

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetAttr(info, "a", DAX_ATTR_THUNK(CRecorder, onA));
        classInfoSetAttr(info, "b", DAX_ATTR_THUNK(CRecorder, onB));
        classInfoSetAttr(info, "size", DAX_ATTR_THUNK(CRecorder, onSize));
        classInfoSetAttr(info, "bad", DAX_ATTR_THUNK(CRecorder, onBad));
    }

    ErrorChain* record(const char* name, CAttrValue& v)
    {
        // Logs the value in its text form, so a double of 2 shows as "size=2.0000". The label
        // comes from the handler and not from the attribute, which lets a replaced handler be told
        // apart.
        calls.push_back(std::string(name) + "=" + str(v.getText()));
        return nullptr;
    }
    std::vector<std::string> calls;
};

// A derived class replaces the handler of "a".
class CRecorderDerived : public CRecorder {
public:
    // Deliberately not an override of onA: virtual dispatch could then produce the same log. As it
    // stands, "derived-a" appears only if the registered entry itself was replaced.
    ErrorChain* onDerivedA(CAttrValue& v) { return record("derived-a", v); }
    static void initClassInfo(CClassInfo& info)
    {
        // The base entries must go in first, because a later entry for the same name wins. In the
        // other order onA would take "a" back. The entries for "b", "size" and "bad" are kept.
        CRecorder::initClassInfo(info);
        classInfoSetAttr(info, "a", DAX_ATTR_THUNK(CRecorderDerived, onDerivedA));
    }
};

void registerRecorder()
{
    // Each fixture calls this function, but the initializer of a local static runs once per
    // process, so the classes are registered a single time.
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:recorder", &createObjectOfClass<CRecorder>, &CRecorder::initClassInfo},
            {"test:recorder-derived", &createObjectOfClass<CRecorderDerived>, &CRecorderDerived::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// Builds root > top > mid > rec, with other beside top. From rec, the parent is mid and the
// grandparent is top, which is what the "/^" and "/^^" references in the tests rely on.
struct AttrTree : TreeRoot {
    AttrTree()
    {
        // Must precede the add calls, since "test:recorder" is created by its registered name.
        registerRecorder();
        top = add(root, "core:object", "top");
        mid = add(top, "core:object", "mid");
        rec = static_cast<CRecorder*>(add(mid, "test:recorder", "rec"));
        other = add(root, "core:object", "other");
    }
    CObject *top, *mid, *other;
    CRecorder* rec;
};

// A missing attribute also reads as empty text here, so tests that need to tell the two apart look
// in the attribute map.
std::string text(CObject* o, const char* name)
{
    return str(o->getAttrString(name));
}

} // namespace

TEST(AttrAssign, BraceReferences)
{
    AttrTree t;
    ASSERT_EQ(t.top->setAttribute("title", "Main", true), nullptr);
    ASSERT_EQ(t.mid->setAttribute("owner-window", "win", true), nullptr);
    ASSERT_EQ(t.other->setAttribute("app-full-name", "Varnelle X", true), nullptr);
    ASSERT_EQ(t.rec->setAttribute("own", "mine", true), nullptr);
    // Both rec and top hold "own", so "{own}" giving "mine" shows that the nearest value wins.
    ASSERT_EQ(t.top->setAttribute("own", "top-own", true), nullptr);
    // Holds an attribute name for the nested case: "{{/^ inner}}" starts at mid, finds "own" on
    // top, becomes "{own}", and that reads "mine" from rec.
    ASSERT_EQ(t.top->setAttribute("inner", "own", true), nullptr);
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"{/^ title?Untitled}", "Main"},           // the parent's, else an ancestor's
        {"{/^ subtitle?Untitled}", "Untitled"},
        {"{/^^ title}", "Main"},
        {"{/other app-full-name}", "Varnelle X"},  // another object's attribute
        {"{/nowhere title?fb}", "fb"},             // no object: the fallback
        {"{full-name}", "top.mid.rec"},
        {"{title}", "Main"},                       // from an ancestor
        {"{@title?none}", "none"},                 // "@": this object only
        {"{@own}", "mine"},
        {"[{missing}]x", "[]x"},                   // nothing found, no fallback: empty
        {"{own}-{title}", "mine-Main"},            // side by side
        {"{{/^ inner}}", "mine"},                  // inner first: {own}
        {"a{b", "a{b"},                            // last "{" without "}": unchanged
        {"{title} {x", "{title} {x"},              // ... even with a reference before it
        {"} {", "} {"},
        {"{", "{"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(t.rec->setAttribute("probe", k.value, true), nullptr);
        EXPECT_EQ(text(t.rec, "probe"), k.expected) << k.value;
    }
}

namespace {

// Copies each log line so the test can inspect it after the call that wrote it.
class LineConsole : public CConsole {
public:
    void clear() override { lines.clear(); }
    void writeLine(const char* t) override { lines.emplace_back(t); }
    std::vector<std::string> lines;
};

} // namespace

TEST(AttrAssign, AReferenceThatExpandsToItselfStops)
{
    // A child named "{full-name}" makes "{full-name}" expand to a text that
    // holds "{full-name}" again: the assignment never returned.
    AttrTree t;
    // The full name becomes "top.mid.rec.{full-name}", so each expansion puts another
    // "top.mid.rec." in front and leaves the same reference behind.
    CObject* loop = t.add(t.rec, "core:object", "{full-name}");
    ASSERT_NE(loop, nullptr);
    LineConsole console;
    CConsole* previous = setConsoleSink(&console);
    ErrorChain* e = loop->setAttribute("title", "{full-name}", true);
    // Put back before any assertion can leave the test, as the sink would otherwise keep pointing
    // at a destroyed local console.
    setConsoleSink(previous);
    // Reaching the bound is not an error for the caller; it shows up only in the log.
    EXPECT_EQ(takeText(e), "");
    // The text as far as the bound took it, still naming the reference.
    const std::string title = text(loop, "title");
    EXPECT_NE(title.find("{full-name}"), std::string::npos) << title;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(title.rfind("top.mid.rec.", 0), 0u) << title;
    // One line about it, naming the object and the attribute.
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("Attribute 'title': references still unresolved after 64 expansions"),
              std::string::npos)
        << console.lines[0];
    // Ordinary nesting is untouched by the bound.
    ASSERT_EQ(t.rec->setAttribute("own", "mine", true), nullptr);
    ASSERT_EQ(t.top->setAttribute("inner", "own", true), nullptr);
    // The looping title was stored on the child, which rec does not search, so "{title?none}"
    // still takes its fallback.
    ASSERT_EQ(t.rec->setAttribute("probe", "{{/^ inner}}-{title?none}", true), nullptr);
    EXPECT_EQ(text(t.rec, "probe"), "mine-none");
}

TEST(AttrAssign, EmptyReferenceReadsTheSameAttributeNearestFirst)
{
    AttrTree t;
    // No object in the chain has the attribute yet, so the fallback text "false" is used, and it
    // is stored as a boolean, not as text.
    ASSERT_EQ(t.rec->setAttribute("is-hidden", "{?false}", true), nullptr);
    CAttrValue* v = attrMapFind(t.rec->attributes, "is-hidden");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getKind(), kAttrBool);
    EXPECT_FALSE(v->getBool());

    ASSERT_EQ(t.top->setAttribute("is-hidden", "true", true), nullptr);
    ASSERT_EQ(t.mid->setAttribute("is-hidden", "{?false}", true), nullptr);
    EXPECT_TRUE(t.mid->getAttrBool("is-hidden"));  // from the nearest ancestor that has it
    // rec still holds false from the first assignment, which takes precedence over the true that
    // mid now has.
    ASSERT_EQ(t.rec->setAttribute("is-hidden", "{?false}", true), nullptr);
    EXPECT_FALSE(t.rec->getAttrBool("is-hidden"));  // its own value comes first

    ASSERT_EQ(t.mid->setAttribute("level", "{/^?7}", true), nullptr);
    EXPECT_EQ(t.mid->getAttrInt("level"), 7);
    ASSERT_EQ(t.top->setAttribute("level", "3", true), nullptr);
    // "/^" starts the search at the parent, so the 7 already stored on mid is passed over and the
    // 3 on top is found.
    ASSERT_EQ(t.mid->setAttribute("level", "{/^?7}", true), nullptr);
    EXPECT_EQ(t.mid->getAttrInt("level"), 3);
}

// Attribute maps (creation arguments, setAttributes) assign through
// setAttributeValue: a reference to the attribute being assigned reads the
// nearest value as setAttribute does, an ancestor's while the object has
// none of its own.
TEST(AttrAssign, SetAttributeValueReadsTheSameAttributeNearestFirst)
{
    AttrTree t;
    ASSERT_EQ(t.mid->setAttribute("original-opener", "ui.presets", true), nullptr);
    ASSERT_EQ(t.top->setAttribute("is-hidden", "true", true), nullptr);
    // The row order matters: the first row copies the value from mid to rec, and the last one
    // repeats it once rec has its own.
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"original-opener", "{original-opener}", "ui.presets"},
        {"is-hidden", "{?false}", "true"},
        {"missing", "{?none}", "none"},
        {"original-opener", "{original-opener}", "ui.presets"}, // its own value now
    };
    for (const auto& c : cases) {
        CAttrValue v;
        v.setText(c.text);
        ASSERT_EQ(t.rec->setAttributeValue(c.name, v, true), nullptr) << c.name;
        EXPECT_EQ(text(t.rec, c.name), c.expected) << c.name;
    }
}

// A text becomes an integer only when that integer would print back as the same text. "007", "+5"
// and "0x10" would lose their spelling, and 2147483648 exceeds INT32_MAX, so they stay text.
TEST(AttrAssign, TextTakesItsKind)
{
    AttrTree t;
    struct Case {
        const char* text;
        AttrKind kind;
    } cases[] = {
        {"12", kAttrInt}, {"-7", kAttrInt}, {"true", kAttrBool}, {"false", kAttrBool}, {"", kAttrEmpty},
        {"1.5", kAttrText}, {"007", kAttrText}, {"+5", kAttrText}, {"0x10", kAttrText}, {"2147483648", kAttrText},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(t.rec->setAttribute("k", k.text, true), nullptr);
        EXPECT_EQ(attrMapFind(t.rec->attributes, "k")->getKind(), k.kind) << k.text;
    }
}

TEST(AttrAssign, DeferredHandlersRunOnceEachLatestValueReverseOrder)
{
    AttrTree t;
    CRecorder* r = t.rec;
    ASSERT_EQ(r->setAttribute("a", "1", false), nullptr);
    ASSERT_EQ(r->setAttribute("b", "x", false), nullptr);
    // Updates the stored value but neither queues "a" twice nor moves it. The handlers run in
    // reverse order of first queuing, so "b" precedes "a", and "a" sees 2 and not 1.
    ASSERT_EQ(r->setAttribute("a", "2", false), nullptr);
    ASSERT_EQ(r->setAttribute("unhandled", "u", false), nullptr);
    EXPECT_TRUE(r->calls.empty());
    ASSERT_EQ(r->processPendingAttrChanges(), nullptr);
    EXPECT_EQ(r->calls, (std::vector<std::string>{"b=x", "a=2"}));
    r->calls.clear();
    // The first run emptied the queue, so a second one calls nothing.
    ASSERT_EQ(r->processPendingAttrChanges(), nullptr);
    EXPECT_TRUE(r->calls.empty());
    EXPECT_EQ(text(r, "unhandled"), "u");
    ASSERT_EQ(r->setAttribute("a", "3", true), nullptr);
    EXPECT_EQ(r->calls, (std::vector<std::string>{"a=3"}));
}

TEST(AttrAssign, FailingHandlerKeepsValueAndAddsLocations)
{
    AttrTree t;
    std::string err = takeText(t.rec->setAttrInt("bad", 5, true));
    EXPECT_NE(err.find("Handler fails."), std::string::npos);
    // The value is stored before the handler runs, and a failure does not roll it back.
    EXPECT_EQ(t.rec->getAttrInt("bad"), 5);
    // Message, thunk, dispatch (named), store (named) and setter (named).
    int named = 0;
    // Counts the places in the error text that name the object; the increment moves past each hit
    // so that it is not found again.
    for (size_t p = 0; (p = err.find("// top.mid.rec", p)) != std::string::npos; ++p)
        ++named;
    EXPECT_EQ(named, 3) << err;
}

TEST(AttrAssign, ReadOnlyObjectIgnoresEveryWrite)
{
    AttrTree t;
    // Queues a change while writes are still allowed, so that the later processing call has
    // something it must not run.
    ASSERT_EQ(t.rec->setAttribute("a", "1", false), nullptr);
    t.rec->readOnly = true;
    CAttrValue v;
    v.setInt(4);
    CAttrMap m;
    attrMapFindOrInsertCStr(m, "b").setInt(9);
    // Ignored writes return null like successful ones, so a caller cannot detect them from the
    // result.
    EXPECT_EQ(t.rec->setAttribute("a", "2", true), nullptr);
    EXPECT_EQ(t.rec->setAttributeValue("a", v, true), nullptr);
    EXPECT_EQ(t.rec->setAttributes(m, true), nullptr);
    EXPECT_EQ(t.rec->setAttrInt("x", 1, true), nullptr);
    EXPECT_EQ(t.rec->setAttrDouble("x", 1.0, true), nullptr);
    EXPECT_EQ(t.rec->setAttrPointer("x", &v, true), nullptr);
    EXPECT_EQ(t.rec->processPendingAttrChanges(), nullptr);
    EXPECT_TRUE(t.rec->calls.empty());
    EXPECT_EQ(text(t.rec, "a"), "1");
    EXPECT_EQ(attrMapFind(t.rec->attributes, "x"), nullptr);
    EXPECT_EQ(attrMapFind(t.rec->attributes, "b"), nullptr);
}

TEST(AttrAssign, SetAttributeValueKeepsTextWithoutReferencesAsIs)
{
    AttrTree t;
    CAttrValue v;
    v.setText("12");  // text kind holding digits
    ASSERT_EQ(t.rec->setAttributeValue("n", v, true), nullptr);
    // setAttributeValue keeps the kind it was given when there is nothing to expand, whereas
    // setAttribute would have made this an integer.
    EXPECT_EQ(attrMapFind(t.rec->attributes, "n")->getKind(), kAttrText);
    ASSERT_EQ(t.top->setAttribute("title", "5", true), nullptr);
    v.setText("{title}");
    ASSERT_EQ(t.rec->setAttributeValue("n", v, true), nullptr);
    // An expanded text is typed afresh, so the "5" found on top arrives as an integer.
    EXPECT_EQ(attrMapFind(t.rec->attributes, "n")->getKind(), kAttrInt);
    v.setDouble(2.5);
    ASSERT_EQ(t.rec->setAttributeValue("n", v, true), nullptr);
    EXPECT_EQ(t.rec->getAttrDouble("n"), 2.5);
    // Reading a double as an integer rounds it: truncating 2.5 would give 2.
    EXPECT_EQ(t.rec->getAttrInt("n"), 3);
}

TEST(AttrAssign, SetAttributesQueuesThenRunsPendingOnRequest)
{
    AttrTree t;
    CAttrMap m;
    attrMapFindOrInsertCStr(m, "a").setInt(1);
    attrMapFindOrInsertCStr(m, "b").setFromText("two");
    ASSERT_EQ(t.rec->setAttributes(m, false), nullptr);
    EXPECT_TRUE(t.rec->calls.empty());
    // Both names are still queued from the call above, yet each handler runs only once.
    ASSERT_EQ(t.rec->setAttributes(m, true), nullptr);
    // In name order a then b, each pushed at the head: b runs first.
    EXPECT_EQ(t.rec->calls, (std::vector<std::string>{"b=two", "a=1"}));
}

TEST(AttrAssign, DerivedRegistrationReplacesBaseHandler)
{
    AttrTree t;
    // Held through the base type; the handler for "a" is still the one registered for the derived
    // class.
    auto* d = static_cast<CRecorder*>(t.add(t.root, "test:recorder-derived", "d"));
    ASSERT_EQ(d->setAttribute("a", "1", true), nullptr);
    ASSERT_EQ(d->setAttribute("b", "2", true), nullptr);
    EXPECT_EQ(d->calls, (std::vector<std::string>{"derived-a=1", "b=2"}));
}

TEST(TypedAttr, MissingAttributesGiveFallbacks)
{
    AttrTree t;
    EXPECT_FALSE(t.rec->getAttrBool("none"));
    EXPECT_EQ(t.rec->getAttrInt("none"), 0);
    EXPECT_EQ(t.rec->getAttrDouble("none"), 0.0);
    // Compares addresses, not contents: a missing attribute returns a reference to the shared
    // empty string, so no temporary is involved. The root's full name does the same.
    EXPECT_EQ(&t.rec->getAttrString("none"), &emptyString);
    EXPECT_EQ(&t.rec->getAttrString("other-none"), &emptyString);
    EXPECT_EQ(&t.root->getFullName(), &emptyString);
}

TEST(TypedAttr, ConversionsOfStoredForms)
{
    AttrTree t;
    ASSERT_EQ(t.rec->setAttribute("hex", "0x10", true), nullptr);
    // The integer is parsed on reading; the stored text keeps its hex spelling.
    EXPECT_EQ(t.rec->getAttrInt("hex"), 16);
    EXPECT_EQ(text(t.rec, "hex"), "0x10");

    int dummy = 0;
    ASSERT_EQ(t.rec->setAttrPointer("ptr", &dummy, true), nullptr);
    EXPECT_EQ(text(t.rec, "ptr"), "");
    // A pointer has no text form, and even the read above does not mark one as valid.
    EXPECT_FALSE(attrMapFind(t.rec->attributes, "ptr")->flags & kAttrTextValid);
    EXPECT_EQ(attrMapFind(t.rec->attributes, "ptr")->getPointer(), &dummy);

    ASSERT_EQ(t.rec->setAttribute("n", "abc", true), nullptr);
    EXPECT_EQ(text(t.rec, "n"), "abc");
    ASSERT_EQ(t.rec->setAttrInt("n", 42, true), nullptr);
    // The typed write must discard the earlier text, or "abc" would still be returned. Doubles
    // print with four decimals, hence "0.5000" below.
    EXPECT_EQ(text(t.rec, "n"), "42");
    ASSERT_EQ(t.rec->setAttrDouble("n", 0.5, true), nullptr);
    EXPECT_EQ(text(t.rec, "n"), "0.5000");
}

// Typed setters share the queue rule of text assignments: two deferred writes lead to one call,
// which sees the later value.
TEST(TypedAttr, DeferredTypedWriteQueuesTheHandlerOnce)
{
    AttrTree t;
    ASSERT_EQ(t.rec->setAttrDouble("size", 1.0, false), nullptr);
    ASSERT_EQ(t.rec->setAttrDouble("size", 2.0, false), nullptr);
    EXPECT_TRUE(t.rec->calls.empty());
    ASSERT_EQ(t.rec->processPendingAttrChanges(), nullptr);
    EXPECT_EQ(t.rec->calls, (std::vector<std::string>{"size=2.0000"}));
}
