#include "Core/App/Arguments.h"

#include "Core/Streams/Bundle.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace dax;
using daxtest::messageOf;

namespace {

using daxtest::str;

// Arguments whose help goes into a memory buffer.
struct Args {
    Args()
    {
        a.out = open_memstream(&buffer, &size);
        a.description = "Converts one file into another.";
        a.buildDate = "Jan  2 2024";
    }
    ~Args()
    {
        std::fclose(a.out);
        std::free(buffer);
    }
    std::string printed()
    {
        std::fflush(a.out);
        return std::string(buffer, size);
    }
    // Sets the command line and checks it; returns the message line
    // ("" for success, "<none>" for a chain without a message).
    std::string check(std::vector<const char*> line)
    {
        line.insert(line.begin(), "prog");
        a.setCommandLine(int(line.size()), line.data());
        ErrorChain* e = a.check();
        if (!e)
            return "";
        std::string m = messageOf(e);
        return m.empty() ? "<none>" : m;
    }
    CArguments a;
    char* buffer = nullptr;
    size_t size = 0;
};

} // namespace

TEST(Arguments, PositionsOfPositionalArgumentsAndOptions)
{
    Args t;
    auto* in = t.a.addRequired("in", CArguments::ArgFile, "Input file.");
    auto* out = t.a.addRequired("out", CArguments::ArgFile, "Output file.");
    auto* v = t.a.addOption('v', "verbose", CArguments::ArgBool, "-v: verbose.", "false");
    auto* o = t.a.addOption('o', "output", CArguments::ArgFile, "-o: output.", "o.wav");
    auto* level = t.a.addOption('l', "level", CArguments::ArgInt, "-l: level.", "1");
    t.a.addHelpOption();
    ASSERT_EQ(t.check({"in.wav", "-v", " out.wav "}), "");
    EXPECT_EQ(in->position, 1);
    EXPECT_EQ(v->position, 2);
    EXPECT_EQ(out->position, 3);
    EXPECT_TRUE(v->value.b);
    EXPECT_EQ(str(t.a.tokens[1]), "out.wav");
    EXPECT_EQ(level->position, -1);
    EXPECT_EQ(level->value.i, 1) << "options not given take their default";
    EXPECT_EQ(t.a.tokens.count(), 2);
    EXPECT_EQ(o->position, -1);
    EXPECT_TRUE(t.printed().empty());
}

TEST(Arguments, OptionForms)
{
    struct Case {
        std::vector<const char*> line;
        const char* option;  // one-letter name of the option looked at
        int32_t position;
        const char* valueText;
    } cases[] = {
        {{"-o", "out.wav", "a"}, "o", 1, "out.wav"},
        {{"-oout.wav", "a"}, "o", 1, "out.wav"},
        {{"a", "-o", "-dash"}, "o", 2, "-dash"},
        {{"--level=3", "a"}, "l", 1, "3"},
        {{"--lvl= 0x10 ", "a"}, "l", 1, "0x10"},
        {{"a", "--verbose"}, "v", 2, "true"},
        {{"a", "-v   "}, "v", 2, "true"},
        {{"a", "--verbose=0"}, "v", 2, "0"},
    };
    for (const Case& c : cases) {
        Args t;
        t.a.addRequired("in", CArguments::ArgAny, "Input.");
        t.a.addOption('v', "verbose", CArguments::ArgBool, "", "false");
        t.a.addOption('o', "output", CArguments::ArgFile, "", "x");
        t.a.addOption('l', "level lvl", CArguments::ArgInt, "", "1");
        ASSERT_EQ(t.check(c.line), "") << c.line[0];
        CArguments::OptionArg* opt = t.a.optionsByName.find(c.option)->value;
        EXPECT_EQ(opt->position, c.position) << c.line[0];
        EXPECT_EQ(str(opt->valueText), c.valueText) << c.line[0];
        EXPECT_EQ(t.a.tokens.count(), 1);
    }
}

TEST(Arguments, CheckFailures)
{
    struct Case {
        std::vector<const char*> line;
        std::string message;
    } cases[] = {
        {{"a", "b", "c"}, "Too many arguments specified in the command line at position 2."},
        {{"a", "-"}, "Invalid argument \"-\" specified at command line position 2."},
        {{"--o=x", "a"}, "Invalid argument name in \"--o=x\" specified at command line position 1."},
        {{"--nope", "a"}, "Invalid argument name in \"--nope\" specified at command line position 1."},
        {{"--secret=1", "a"}, "Invalid argument name in \"--secret=1\" specified at command line position 1."},
        {{"-z", "a"}, "Invalid argument name in \"-z\" specified at command line position 1."},
        {{"a", "--level"}, "No argument value specified in \"--level\" at command line position 2."},
        {{"a", "--level=b=c"}, "No argument value specified in \"--level=b=c\" at command line position 2."},
        {{"a", "-o"}, "No argument value specified in \"-o\" at command line position 2."},
        {{"a", "-vx"}, "Unexpected argument value specified in \"-vx\" at command line position 2."},
        {{"-o", "x", "a", "--output=y"}, "Redefining argument \"o\"'s value at command line position 3 is not allowed."},
        {{"--output=y", "-o", "x"}, "Redefining argument \"output\"'s value at command line position 2 is not allowed."},
        {{"-l", "x"}, "Not enough required arguments specified in the command line."},
        {{"a", "-l", "1.5"}, "Invalid argument \"l\"'s integer value \"1.5\" specified at the command line position 2."},
        {{"a", "--level=zz"}, "Invalid argument \"level\"'s integer value \"zz\" specified at the command line position 2."},
        {{"a", "--verbose=maybe"}, "Invalid argument \"verbose\"'s boolean value \"maybe\" specified at the command line position 2."},
        {{"a", "-g", "x1"}, "Invalid argument \"g\"'s floating point value \"x1\" specified at the command line position 2."},
    };
    for (const Case& c : cases) {
        Args t;
        t.a.addRequired("in", CArguments::ArgAny, "Input.");
        t.a.addOption('v', "verbose", CArguments::ArgBool, "", "false");
        t.a.addOption('o', "output", CArguments::ArgFile, "", "x");
        t.a.addOption('l', "level", CArguments::ArgInt, "", "1");
        t.a.addOption('g', "gain", CArguments::ArgDouble, "", "0.5");
        t.a.addOption('s', "secret", CArguments::ArgInt, "", "0");
        t.a.refuseLongForm("secret");
        EXPECT_EQ(t.check(c.line), c.message) << c.line[0] << " " << (c.line.size() > 1 ? c.line[1] : "");
    }
}

TEST(Arguments, ValueConversions)
{
    struct Case {
        int32_t type;
        const char* text;
        std::string message;  // "" for success
        const char* textAfter;
    } cases[] = {
        {CArguments::ArgFolder, "C:\\data", "", "C:/data/"},
        {CArguments::ArgFolder, "", "", ""},
        {CArguments::ArgFolder, "x/", "", "x/"},
        {CArguments::ArgFile, "a\\b.txt", "", "a/b.txt"},
        {CArguments::ArgFile, "dir/", "File name argument \"n\" specified at the command line position 4 cannot end with a slash.", "dir/"},
        {CArguments::ArgFile, "", "File name argument \"n\" specified at the command line position 4 cannot be empty.", ""},
        {CArguments::ArgFileOrEmpty, "", "", ""},
        {CArguments::ArgFileOrEmpty, "d\\", "File name argument \"n\" specified at the command line position 4 cannot end with a slash.", "d/"},
        {CArguments::ArgFile, "a\tb", "Argument \"n\" specified at the command line position 4 contains unallowed characters.", "a\tb"},
        {CArguments::ArgCIdent, "_ab9", "", "_ab9"},
        {CArguments::ArgCIdent, "9abc", "C identifier \"9abc\" specified in the \"n\" argument at the command line position 4 cannot begin with a non-alpha character.", "9abc"},
        {CArguments::ArgCIdent, "ab-c", "C identifier \"ab-c\" specified in the \"n\" argument at the command line position 4 contains unallowed character(s).", "ab-c"},
        {CArguments::ArgCIdent, "", "Argument \"n\" specified at the command line position 4 contains an empty C identifier.", ""},
        {CArguments::ArgAny, "any thing\\", "", "any thing\\"},
    };
    for (const Case& c : cases) {
        CArguments a;
        CString text(c.text);
        CArguments::ArgValue v{};
        EXPECT_EQ(messageOf(a.parseArgValue(v, text, c.type, "n", 4)), c.message) << c.text;
        EXPECT_EQ(str(text), c.textAfter) << c.text;
    }
    CArguments a;
    CArguments::ArgValue v{};
    CString t("TRUE");
    ASSERT_EQ(a.parseArgValue(v, t, CArguments::ArgBool, "b", 1), nullptr);
    EXPECT_TRUE(v.b);
    t = "0.4";
    ASSERT_EQ(a.parseArgValue(v, t, CArguments::ArgBool, "b", 1), nullptr);
    EXPECT_FALSE(v.b);
    t = "$1F";
    ASSERT_EQ(a.parseArgValue(v, t, CArguments::ArgInt, "i", 1), nullptr);
    EXPECT_EQ(v.i, 31);
    t = "-2,5";
    ASSERT_EQ(a.parseArgValue(v, t, CArguments::ArgDouble, "d", 1), nullptr);
    EXPECT_EQ(v.d, -2.5);
    t = "2.5x";
    EXPECT_EQ(messageOf(a.parseArgValue(v, t, CArguments::ArgDouble, "d", 1)),
              "Invalid argument \"d\"'s floating point value \"2.5x\" specified at the command line position 1.");
    EXPECT_EQ(v.d, 0.0);
}

TEST(Arguments, EmptyCommandLinePrintsShortHelpAndAHint)
{
    Args t;
    bundlePath = "/opt/tools/wavconv";
    t.a.addRequired("in", CArguments::ArgFile, "Input file.");
    t.a.addOption('v', "verbose", CArguments::ArgBool, "-v: verbose.", "false");
    t.a.addHelpOption();
    EXPECT_EQ(t.check({}), "<none>");
    EXPECT_EQ(t.printed(),
              "wavconv (Jan  2 2024) Copyright (c) 2024 Daxmoor\n\n"
              "Usage: wavconv <in> [options]\n\n"
              "Converts one file into another.\n\n"
              "Please specify --help or -h to get the command line information.\n");
    bundlePath = emptyString;
}

TEST(Arguments, HelpOptionPrintsTheFullHelp)
{
    for (const char* form : {"-h", "--help"}) {
        Args t;
        t.a.addRequired("in", CArguments::ArgFile, "The input file.");
        t.a.addRequired("out", CArguments::ArgFile, "The output file.");
        t.a.addOption('v', "verbose", CArguments::ArgBool, "-v: says more.", "false");
        t.a.addHelpOption();
        EXPECT_EQ(t.check({"a", form}), "<none>") << form;
        EXPECT_EQ(t.printed(),
                  "(Jan  2 2024) Copyright (c) 2024 Daxmoor\n\n"
                  "Usage: <in> <out> [options]\n\n"
                  "Converts one file into another.\n\n"
                  "* Required arguments (should be defined in a strict left-to-right order):\n"
                  "The input file.\n"
                  "The output file.\n"
                  "\n"
                  "* Optional arguments (can be defined anywhere in the command line):\n"
                  "-v: says more.\n"
                  "-h, --help: prints this help.\n")
            << form;
    }
}

TEST(Arguments, WordsWrapBeforeColumn80)
{
    Args t;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i % 7 == 6) ? "end. " : "word ";
    t.a.printParagraph(CString(text.c_str()), true, false);
    std::string printed = t.printed();
    std::istringstream lines(printed);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 79u) << line;
        if (n++ > 0) {
            EXPECT_EQ(line.substr(0, 2), "  ") << "continuation lines are indented";
        }
    }
    EXPECT_GT(n, 2);
    EXPECT_NE(printed.find("end.  word"), std::string::npos) << "two spaces after a full stop";

    // A word that would end at column 80 starts a new line.
    Args w;
    int32_t column = 0;
    w.a.printWord(CString(std::string(70, 'a').c_str()), column, false);
    w.a.printWord("bbbbbbbb", column, false);
    EXPECT_EQ(column, 79);
    w.a.printWord("c", column, false);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(w.printed(), std::string(70, 'a') + " bbbbbbbb\nc");
}
