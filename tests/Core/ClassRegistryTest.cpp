/*
 * Checks the tables that map tags to creators and class records, and the registry filled from
 * them. The first tests walk the generated tables and look their tags up; the later ones pass
 * small tables of their own to registerClassTable, which gives null on success and an error chain
 * on failure. The registry is shared by the whole process, so these tables must leave no new tags
 * behind, and the tests confirm that.
 */
#include "ObjectTestSupport.h"

#include "Core/Objects/AttrDoubler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// Collects the tags in table order, up to the row without a creator that ends the table.
std::vector<std::string> tableTags(const ClassTable* table)
{
    std::vector<std::string> tags;
    for (const ClassTable* row = table; row->creator; ++row)
        tags.emplace_back(row->tag);
    return tags;
}

} // namespace

TEST(ClassRegistry, GeneratedTablesAreSortedDisjointAndRegistered)
{
    daxtest::ensureRegistry();
    std::vector<std::string> all;
    std::set<std::string> seen;
    for (int t = 0; t < kClassTableCount; ++t) {
        std::vector<std::string> tags = tableTags(classTables[t]);
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << "table " << t + 1;
        for (const std::string& tag : tags) {
            // The set spans all tables, so the insert fails if a tag occurs twice, be it in one
            // table or in two.
            EXPECT_TRUE(seen.insert(tag).second) << tag;
            const CreatorEntry* e = findCreator(CString(tag.c_str()));
            ASSERT_NE(e, nullptr) << tag;
            EXPECT_NE(e->classInfo, nullptr);
        }
        all.insert(all.end(), tags.begin(), tags.end());
    }
    for (const char* tag : {"core:attr-doubler", "core:object", "ui:param-data", "ui:state-data", "ui:textview-p",
                            "ui:ui-event-bridge"})
        EXPECT_EQ(seen.count(tag), 1u) << tag;
    // Dealt in turn from the sorted list: the i-th tag is in table i mod 8.
    std::vector<std::string> sorted(seen.begin(), seen.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        std::vector<std::string> tags = tableTags(classTables[i % kClassTableCount]);
        // With 8 tables, sorted tag 10 must be row 1 of table 2. If a table is too short, at()
        // throws instead of reading past the end.
        EXPECT_EQ(tags.at(i / kClassTableCount), sorted[i]);
    }
}

TEST(ClassRegistry, PlainObjectTagsHaveOwnRecordsWithOnlyReleaseChildBridged)
{
    daxtest::ensureRegistry();
    std::set<const CClassInfo*> records;
    for (const char* tag : {"core:object", "ui:param-data", "ui:state-data", "ui:textview-p"}) {
        const CreatorEntry* e = findCreator(tag);
        ASSERT_NE(e, nullptr) << tag;
        // The set keeps distinct addresses, so its size of 4 at the end proves that no two of
        // these tags share a record.
        records.insert(e->classInfo);
        EXPECT_EQ(e->classInfo->attrMap.count(), 0) << tag;
        ASSERT_EQ(e->classInfo->eventMap.count(), 1) << tag;
        const EventHandlerEntry& h = e->classInfo->eventMap.first()->value;
        EXPECT_EQ(str(e->classInfo->eventMap.first()->key), "release-child-bridged");
        EXPECT_TRUE(h.takesArgs);
        EXPECT_NE(h.handlerWithArgs, nullptr);
        CObject* made = e->creator();
        // The exact type is compared, since a dynamic_cast would also accept a derived class.
        EXPECT_EQ(typeid(*made), typeid(CObject));
        made->destroy();
    }
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(baseClassInfo().eventMap.count(), 1);
}

TEST(ClassRegistry, TagsCreateTheirClasses)
{
    TreeRoot t;
    CObject* out = nullptr;
    ASSERT_EQ(t.root->addChild(out, "core:attr-doubler", "d", false), nullptr);
    EXPECT_NE(dynamic_cast<CAttrDoubler*>(out), nullptr);
    EXPECT_EQ(str(out->tag), "core:attr-doubler");
    // The object points at the handler map of its registered class record and has no copy of its
    // own.
    EXPECT_EQ(out->attrHandlers, &findCreator("core:attr-doubler")->classInfo->attrMap);
    EXPECT_NE(out->attrHandlers->find("value"), nullptr);
}

TEST(ClassRegistry, EmptyTableRegistersNothing)
{
    daxtest::ensureRegistry();
    int32_t before = registeredTagCount();
    static const ClassTable empty[] = {{"", nullptr, nullptr}};
    EXPECT_EQ(registerClassTable(empty), nullptr);
    // Registration stops at the first row without a creator.
    static const ClassTable stopped[] = {{"test:never", nullptr, &CObject::initClassInfo},
                                         {"test:never-2", &createObjectOfClass<CObject>, &CObject::initClassInfo},
                                         {"", nullptr, nullptr}};
    // The first row has no creator and so ends the table with success; the complete row behind it
    // is never reached, and its tag stays unknown.
    EXPECT_EQ(registerClassTable(stopped), nullptr);
    EXPECT_EQ(registeredTagCount(), before);
    EXPECT_EQ(findCreator("test:never-2"), nullptr);
}

// A creator with an address of its own, so that a replaced entry would show.
CObject* otherCreator()
{
    return new CObject();
}

TEST(ClassRegistry, SecondRegistrationFailsOnItsFirstRowAndKeepsTheFirst)
{
    daxtest::ensureRegistry();
    const CreatorEntry* before = findCreator("core:object");
    ASSERT_NE(before, nullptr);
    // The fields are copied before the second registration, so the comparison does not depend on
    // the entry staying unchanged.
    ObjectCreator firstCreator = before->creator;
    CClassInfo* firstInfo = before->classInfo;
    // The duplicate comes first, so the unused tag behind it shows whether registration stops at
    // the failing row.
    static const ClassTable again[] = {{"core:object", &otherCreator, &CObject::initClassInfo},
                                       {"test:after-duplicate", &otherCreator, &CObject::initClassInfo},
                                       {"", nullptr, nullptr}};
    std::string err = takeText(registerClassTable(again));
    // Only the first line of the error text is compared. Without a line break, find gives npos and
    // substr takes the whole text.
    EXPECT_EQ(err.substr(0, err.find('\n')), "Creator for 'core:object' has already been registered.");
    EXPECT_EQ(findCreator("core:object")->creator, firstCreator);
    EXPECT_EQ(findCreator("core:object")->classInfo, firstInfo);
    EXPECT_EQ(findCreator("test:after-duplicate"), nullptr);
}
