// The class-table generator (tools/classtables): sorting, dealing over the
// eight tables and refusal of bad lists.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The generator as the build runs it: a readable list in, eight tables out.
TEST(ClassTableGenerator, SortsDealsAndRejectsBadLists)
{
    std::string tool = daxtest::buildDir() + "/tools/classtables/dax-classtables";
    // A folder of its own: several checkouts may run this test at once.
    daxtest::TempFolder folder;
    const std::string dir = folder.path();
    std::string list = dir + "/classes.txt";
    auto run = [&](const std::string& text) {
        std::ofstream(list) << text;
        return std::system(("'" + tool + "' '" + list + "' '" + dir + "' 2>/dev/null").c_str());
    };
    auto read = [&](const std::string& name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    std::string text;
    for (char c = 'j'; c >= 'a'; --c)
        text += std::string("t:") + c + " CObject Core/Objects/Object.h   # comment\n";
    text += "T:upper CObject Core/Objects/Object.h\n\n";
    ASSERT_EQ(run(text), 0);
    // Capital letters sort first: T:upper, then t:a ... t:j dealt over 8 tables.
    std::string t1 = read("ClassTable1.cpp"), t2 = read("ClassTable2.cpp"), t8 = read("ClassTable8.cpp");
    EXPECT_LT(t1.find("\"T:upper\""), t1.find("\"t:h\""));
    EXPECT_NE(t2.find("\"t:a\""), std::string::npos);
    EXPECT_NE(t2.find("\"t:i\""), std::string::npos);
    EXPECT_NE(t8.find("\"t:g\""), std::string::npos);
    EXPECT_EQ(t8.find("\"t:h\""), std::string::npos);

    EXPECT_NE(run("a:x CObject Core/Objects/Object.h\na:x CObject Core/Objects/Object.h\n"), 0);   // listed twice
    EXPECT_NE(run("a:x CObject\n"), 0);                                            // missing header
    EXPECT_NE(run("a:\"x CObject Core/Objects/Object.h\n"), 0);                            // unsafe tag text
    EXPECT_NE(run("a:x C-Object Core/Objects/Object.h\n"), 0);                             // not a class name
}
