#include "Core/System/Log.h"
#include "Core/Text/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dax;

namespace {

class RecordingConsole : public CConsole {
public:
    void clear() override { ++clears; lines.clear(); }
    void writeLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
    int clears = 0;
};

class LogWithConsole : public ::testing::Test {
protected:
    void SetUp() override { previous = setConsoleSink(&console); }
    void TearDown() override { setConsoleSink(previous); }
    RecordingConsole console;
    CConsole* previous = nullptr;
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Log, WithoutConsoleOrLogFileALineHasNoEffect)
{
    ASSERT_EQ(consoleSink(), nullptr);
    writeLogLine("nobody sees this", true);
    writeLogLine(nullptr, false);
    clearLog();
}

TEST_F(LogWithConsole, ConsoleGetsEachLineWithoutItsNewLine)
{
    writeLogLine("first", true);
    writeLogLine("second", false);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "first");
    EXPECT_EQ(console.lines[1], "second");

    clearLog();
    EXPECT_EQ(console.clears, 1);
    EXPECT_TRUE(console.lines.empty());

    // Removing the console stops the lines from reaching it.
    EXPECT_EQ(setConsoleSink(nullptr), &console);
    writeLogLine("after", true);
    EXPECT_TRUE(console.lines.empty());
    setConsoleSink(&console);
}

TEST_F(LogWithConsole, FormattedLinesAreCutTo1023Bytes)
{
    writeLogLineF("value %d of %s", 3, "seven");
    std::string longText(2000, 'x');
    writeLogLineF("%s", longText.c_str());
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "value 3 of seven");
    EXPECT_EQ(console.lines[1], std::string(1023, 'x'));
}

TEST_F(LogWithConsole, ObjectLinesEndInTheObjectNameAndAreCutTo1279Bytes)
{
    writeObjectLogLine(CString("main.view#1"), "Creating CObject '%s' (tag '%s')", "knob", "dial");
    writeObjectLogLine(emptyString, "no name %d", 5);

    // A 32-bit name is narrowed to the low byte of each character.
    CString wide("ab");
    strWiden(wide, wide.length());
    wide.setCharAt(1, U'\x1E9');
    writeObjectLogLine(wide, "x");

    // The line itself is cut to 1023 bytes before the name is added, the whole
    // to 1279.
    std::string longText(1500, 'y');
    std::string longName(600, 'n');
    writeObjectLogLine(CString(longName.c_str()), "%s", longText.c_str());
    writeObjectLogLine(CString("obj"), "%s", longText.c_str());

    ASSERT_EQ(console.lines.size(), 5u);
    EXPECT_EQ(console.lines[0], "Creating CObject 'knob' (tag 'dial') // main.view#1");
    EXPECT_EQ(console.lines[1], "no name 5");
    EXPECT_EQ(console.lines[2], "x // a\xE9");
    EXPECT_EQ(console.lines[3], std::string(1023, 'y') + " // " + std::string(1279 - 1027, 'n'));
    EXPECT_EQ(console.lines[4], std::string(1023, 'y') + " // obj");
}

// The start-afresh state of the log file belongs to the process: each case
// runs in a child process of its own.
TEST(LogDeathTest, LogFileStartsAfreshThenAppends)
{
    std::string path = ::testing::TempDir() + "dax-log-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream old(path);
        old << "old contents\n";
    }
    EXPECT_EXIT(
        {
            clearLog();
            detail::writeLogFileLine(path.c_str(), "one", true);
            detail::writeLogFileLine(path.c_str(), "two", false);
            detail::writeLogFileLine(path.c_str(), "three", true);
            detail::writeLogFileLine("", "nowhere", true);
            std::_Exit(fileText(path) == "one\ntwothree\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            clearLog();
            detail::writeLogFileLine(path.c_str(), "a", true);
            clearLog();
            detail::writeLogFileLine(path.c_str(), "b", true);
            std::_Exit(fileText(path) == "b\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

namespace {

// Writes a log line to path, then a line to the standard error stream; true
// when that stream still leads where it did and the file holds the log line.
bool logFileLeavesStandardError(const std::string& path)
{
    struct stat before {};
    struct stat after {};
    fstat(2, &before);
    clearLog();
    detail::writeLogFileLine(path.c_str(), "logged", true);
    fstat(2, &after);
    std::fputs("host text\n", stderr);
    std::fflush(stderr);
    return before.st_ino == after.st_ino && before.st_dev == after.st_dev && fileText(path) == "logged\n";
}

} // namespace

TEST(LogDeathTest, LogFileLeavesTheHostsStandardErrorAlone)
{
    // In a plug-in the standard error stream is the host's: the log file
    // once reopened it onto itself.
    std::string path = ::testing::TempDir() + "dax-log-stderr-" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(std::_Exit(logFileLeavesStandardError(path) ? 0 : 1), ::testing::ExitedWithCode(0), "host text");
    std::remove(path.c_str());
}
