/*
 * Checks how error chains are built, passed upward, turned into text, logged and printed. A chain
 * is a list of lines: createError starts one with a message and a location, or extends the one it
 * is given and returns the same pointer. Some functions only look at a chain (errorChainText,
 * logErrorChain, printErrorChain), while others consume it (releaseError, takeErrorText,
 * logAndFree, printAndFreeError), and the tests free a chain themselves only after the first kind.
 * Log output is caught by a console sink that a fixture installs.
 */
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;

namespace {

// Characters from 128 up become '?', so that wide and narrow strings can both be compared with
// plain literals. A test that cares about such a character looks at it with charAt.
std::string text(const CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const char32_t c = s.charAt(i);
        out += c < 128 ? char(c) : '?';
    }
    return out;
}

// Leaves the chain alive; the caller still has to free it.
std::string chainText(const ErrorChain* chain)
{
    return text(errorChainText(chain));
}

// Gives the same characters in wide storage, so that a test can then put in a character that does
// not fit in one byte.
CString wideText(const char* s)
{
    CString w(s);
    strWiden(w, w.length());
    return w;
}

class RecordingConsole : public CConsole {
public:
    void clear() override { lines.clear(); }
    void writeLine(const char* t) override { lines.emplace_back(t); }
    std::vector<std::string> lines;
};

// The sink is global to the process, so the previous one goes back in TearDown, before the console
// member it replaces is destroyed.
class ErrorChainLog : public ::testing::Test {
protected:
    void SetUp() override { previous = setConsoleSink(&console); }
    void TearDown() override { setConsoleSink(previous); }
    RecordingConsole console;
    CConsole* previous = nullptr;
};

const char* const kPosError = "@daxstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).";

ErrorChain* failingStep() { return DAX_NEW_ERROR("@daxstr_CTest_step Step %1 failed.", "3"); }
ErrorChain* succeedingStep() { return nullptr; }

// A null result lets DAX_TRY go on to the next statement; an error makes it add this function's
// location and return. So caller(true) leaves at the second DAX_TRY, and caller(false) reaches the
// end.
ErrorChain* caller(bool fail)
{
    DAX_TRY(succeedingStep());
    if (fail)
        DAX_TRY(failingStep());
    return nullptr;
}

} // namespace

TEST(ErrorChain, NewFailureThenPassedUpward)
{
    ErrorChain* chain = createError(nullptr, "p", 43, emptyString, kPosError, "a.txt", "9");
    ASSERT_NE(chain, nullptr);
    // A location line reads "path( line )", and " // " with the object's name follows only when
    // that name is not empty.
    EXPECT_EQ(chainText(chain), "Unable to get file's 'a.txt' position (error 9).\np( 43 )\n");

    // With a chain given and no message, just a location line is added.
    ErrorChain* same = createError(chain, "q", 12, "main", emptyString);
    EXPECT_EQ(same, chain);
    EXPECT_EQ(chainText(chain),
              "Unable to get file's 'a.txt' position (error 9).\np( 43 )\nq( 12 ) // main\n");

    // A second message goes after the lines already there.
    createError(chain, "r", -1, emptyString, "@daxstr_CX_y_Z Then %1.", "this");
    EXPECT_EQ(chainText(chain), "Unable to get file's 'a.txt' position (error 9).\np( 43 )\nq( 12 ) // main\n"
                                "Then this.\nr( -1 )\n");
    freeErrorChain(chain);
}

TEST(ErrorChain, AppendedChainFollowsTheFirstAndIsFreed)
{
    struct Case {
        bool first, second;
        const char* text;
    };
    const Case cases[] = {
        {false, false, ""},
        {true, false, "One.\np( 1 )\n"},
        {false, true, "Two.\nq( 2 )\n"},
        {true, true, "One.\np( 1 )\nTwo.\nq( 2 )\n"},
    };
    for (const Case& c : cases) {
        ErrorChain* a = c.first ? createError(nullptr, "p", 1, emptyString, "One.") : nullptr;
        ErrorChain* b = c.second ? createError(nullptr, "q", 2, emptyString, "Two.") : nullptr;
        // The result is the first chain that is not null. From here on b must not be freed on its
        // own, since the joined chain answers for its lines.
        ErrorChain* both = appendErrorChain(a, b);
        EXPECT_EQ(both, a ? a : b) << c.text;
        EXPECT_EQ(both ? chainText(both) : std::string(), c.text);
        freeErrorChain(both);
    }
}

TEST(ErrorChain, EmptyMessageStartsWithAnEmptyLine)
{
    ErrorChain* chain = createError(nullptr, "p", 43, emptyString, emptyString);
    EXPECT_EQ(chainText(chain), "\np( 43 )\n");
    // Only a new chain gets the empty line.
    createError(chain, "q", 7, emptyString, emptyString);
    EXPECT_EQ(chainText(chain), "\np( 43 )\nq( 7 )\n");
    freeErrorChain(chain);
}

TEST(ErrorChain, MessageTexts)
{
    // A leading key, from '@' up to the first blank, is dropped together with that one blank;
    // without a blank the text stays whole. "%%" gives a percent sign, %1 to %5 give arguments,
    // and a percent sign before another character vanishes with it: "50%x off" becomes "50 off".
    // At the end of the text it vanishes alone.
    struct Case {
        const char* message;
        const char* expected;
    } const cases[] = {
        {"@daxstr_CFileBase_lock Lock wait timeout after %1 seconds.", "Lock wait timeout after A seconds."},
        {"@daxstr_NoBlank", "@daxstr_NoBlank"},
        {"Plain %1 text", "Plain A text"},
        {"@x  two blanks", " two blanks"},
        {"100%% done", "100% done"},
        {"%1 of %2, %3%4%5", "A of B, CDE"},
        // Only five arguments exist: %6 to %9 vanish.
        {"[%6][%7][%8][%9]", "[][][][]"},
        {"50%x off", "50 off"},
        {"%0 and %a", " and "},
        {"trailing %", "trailing "},
        {"%", ""},
        {"@", "@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ErrorChain* chain = createError(nullptr, "f", 1, emptyString, c.message, "A", "B", "C", "D", "E");
        CString first;
        // With false only the message line is returned, including its line feed. The chain is
        // consumed either way, so there is nothing to free here.
        ASSERT_TRUE(releaseError(chain, first, false));
        EXPECT_EQ(text(first), std::string(c.expected) + "\n");
    }
}

TEST(ErrorChain, MissingArgumentsGiveEmptyText)
{
    // Arguments left at their default are the empty string.
    ErrorChain* chain = createError(nullptr, "f", 1, emptyString, "a%1b%2c%3d%4e%5f%6g");
    CString first;
    releaseError(chain, first, false);
    EXPECT_EQ(text(first), "abcdefg\n");

    // %2 stays empty although an argument was given: arguments are chosen by number, not handed
    // out in order of use.
    chain = createError(nullptr, "f", 1, emptyString, "<%2>", "only one");
    releaseError(chain, first, false);
    EXPECT_EQ(text(first), "<>\n");
}

TEST(ErrorChain, WideMessageAndArguments)
{
    // A wide argument makes the message line wide; its characters survive.
    CString arg = wideText("x");
    arg.setCharAt(0, U'\x4E2D');
    ErrorChain* chain = createError(nullptr, "f", 2, emptyString, wideText("@daxstr_A_b_C Name '%1'."), arg);
    CString all;
    releaseError(chain, all, true);
    // One wide line is enough to make the whole collected text wide, including the narrow location
    // line.
    ASSERT_TRUE(all.isWide());
    EXPECT_EQ(text(all), "Name '?'.\nf( 2 )\n");
    // "Name '" takes indexes 0 to 5, so the argument's character stands at 6.
    EXPECT_EQ(all.charAt(6), U'\x4E2D');
}

TEST(ErrorChain, ReleaseErrorFirstOrAllLines)
{
    // Builds a new chain per call, because releaseError uses up the one it gets.
    auto threeLines = [] {
        ErrorChain* c = createError(nullptr, "p", 43, emptyString, "Broken.");
        return createError(c, "q", 12, "main", emptyString);
    };
    // The old contents must be replaced, not added to, and a null chain must empty the string as
    // well as return false.
    CString out("left over");
    EXPECT_TRUE(releaseError(threeLines(), out, false));
    EXPECT_EQ(text(out), "Broken.\n");
    EXPECT_TRUE(releaseError(threeLines(), out, true));
    EXPECT_EQ(text(out), "Broken.\np( 43 )\nq( 12 ) // main\n");

    EXPECT_FALSE(releaseError(nullptr, out, true));
    EXPECT_TRUE(out.isEmpty());
}

TEST(ErrorChain, TakeErrorTextConsumesTheChain)
{
    CString out("x");
    EXPECT_EQ(&takeErrorText(out, createError(nullptr, "p", 1, emptyString, "M")), &out);
    EXPECT_EQ(text(out), "M\np( 1 )\n");
    takeErrorText(out, nullptr);
    EXPECT_TRUE(out.isEmpty());
}

TEST(ErrorChain, Macros)
{
    ErrorChain* chain = caller(true);
    ASSERT_NE(chain, nullptr);
    const std::string t = chainText(chain);
    // The text has been copied, so the chain can go before the checks, and a failing check cannot
    // leak it.
    freeErrorChain(chain);
    // Message, then the failing function's location, then the caller's.
    const std::string file = __FILE__;
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    EXPECT_EQ(t.rfind("Step 3 failed.\n" + file + "( ", 0), 0u) << t;
    size_t lines = 0;
    size_t at = 0;
    // Counts the location lines of this source file. Stepping one past a match lets find move on
    // to the next; two are expected, from failingStep and caller.
    while ((at = t.find(file + "( ", at)) != std::string::npos) {
        ++lines;
        ++at;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(caller(false), nullptr);

    // The first macro adds a location with an object name to an existing chain, the second adds a
    // message followed by its own location. Both keep the same chain, so one free is enough.
    ErrorChain* obj = DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("M"), CString("root.child"));
    ErrorChain* added = DAX_ADD_ERROR(obj, "N %1", "x");
    EXPECT_EQ(added, obj);
    const std::string o = chainText(obj);
    freeErrorChain(obj);
    EXPECT_NE(o.find(" ) // root.child\nN x\n" + file + "( "), std::string::npos) << o;
}

TEST_F(ErrorChainLog, LogErrorChainWritesEveryLineCutTo1023Bytes)
{
    const std::string longMessage(1500, 'm');
    ErrorChain* chain = createError(nullptr, "p", 43, emptyString, longMessage.c_str());
    // The location is wide but holds plain characters, so it must reach the narrow writeLine
    // unchanged.
    createError(chain, wideText("wide/path"), 5, "obj", emptyString);
    const std::string before = chainText(chain);

    logErrorChain(chain);
    ASSERT_EQ(console.lines.size(), 3u);
    // Only the logged copy is cut, from 1500 to 1023 bytes; the chain keeps the full message, as
    // checked below.
    EXPECT_EQ(console.lines[0], std::string(1023, 'm'));
    EXPECT_EQ(console.lines[1], "p( 43 )");
    EXPECT_EQ(console.lines[2], "wide/path( 5 ) // obj");
    // The chain stays as it was.
    EXPECT_EQ(chainText(chain), before);
    freeErrorChain(chain);
}

TEST_F(ErrorChainLog, ReportErrorMessageLogsAndFrees)
{
    ErrorChain* chain = createError(nullptr, "p", 43, emptyString, "Start-up failed.");
    ErrorChain* const holder = chain;
    reportErrorMessage(&chain);
    // The chain is freed but the pointer is not set to null, so the caller must not use it again.
    EXPECT_EQ(chain, holder); // the holder is the caller's to drop
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "Start-up failed.");
    EXPECT_EQ(console.lines[1], "p( 43 )");

    // The address must be valid, but the pointer behind it may be null; then nothing is logged and
    // the count stays at 2.
    ErrorChain* none = nullptr;
    reportErrorMessage(&none);
    EXPECT_EQ(console.lines.size(), 2u);
}

TEST_F(ErrorChainLog, LogAndFreeLogsEveryLineAndTakesNull)
{
    // The chain is freed: the leak checker of the sanitizer build sees it.
    logAndFree(createError(createError(nullptr, "p", 7, emptyString, "Read failed."), "q", 9, "obj", emptyString));
    logAndFree(nullptr);
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "Read failed.");
    EXPECT_EQ(console.lines[1], "p( 7 )");
    EXPECT_EQ(console.lines[2], "q( 9 ) // obj");
}

TEST(ErrorChain, PrintingWritesUtf8ToStandardOutput)
{
    CString name = wideText("x");
    // U+00E9 becomes the two bytes C3 A9 in UTF-8. The name is used both as argument and as object
    // name, so both places are checked.
    name.setCharAt(0, U'\xE9');
    ErrorChain* chain = createError(nullptr, "p", 4, name, "Bad %1.", name);

    ::testing::internal::CaptureStdout();
    // Printing puts an empty line first and leaves the chain alive, so the same chain can be
    // printed and freed below.
    printErrorChain(chain);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nBad \xC3\xA9.\np( 4 ) // \xC3\xA9\n");

    ::testing::internal::CaptureStdout();
    printAndFreeError(&chain);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nBad \xC3\xA9.\np( 4 ) // \xC3\xA9\n");

    // A chain whose message line is empty is freed without printing.
    ErrorChain* silent = createError(nullptr, "p", 4, emptyString, emptyString);
    ::testing::internal::CaptureStdout();
    printAndFreeError(&silent);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}
