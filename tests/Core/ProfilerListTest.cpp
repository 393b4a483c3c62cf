/*
 * Runs the profiler list and the text writer against real files in temporary folders and compares
 * the bytes left on disk. A list gets its path first; then open reads "id;name" lines and may keep
 * the file locked, getId finds a name or gives it a new id, and save writes the list back and lets
 * the file go. Errors are compared as text, where an empty string means success.
 */
#include "Core/App/ProfilerList.h"

#include "Core/Streams/TextWriter.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

using daxtest::str;

// The list's entries as "id;name" lines, ascending by id.
std::string entries(const CProfilerList& list)
{
    std::string out;
    for (auto* n = list.namesById.first(); n; n = CIntKeyMap<const CString*>::next(n))
        out += std::to_string(n->key) + ";" + str(*n->value) + "\n";
    return out;
}

} // namespace

TEST(ProfilerList, MissingFileGivesAnEmptyListAndIsCreated)
{
    TempFolder dir;
    CProfilerList list;
    list.path = CString((dir / "profiler.lst").c_str());
    ASSERT_EQ(messageOf(list.open(0)), "");
    // An empty list has maxId -1, and a new name gets maxId + 1, so numbering starts at 0.
    EXPECT_EQ(list.maxId, -1);
    EXPECT_EQ(list.getId("first"), 0);
    EXPECT_EQ(list.getId("second"), 1);
    EXPECT_EQ(list.getId("first"), 0);
    ASSERT_EQ(messageOf(list.save()), "");
    EXPECT_EQ(readAll(dir / "profiler.lst"), "0;first\n1;second\n");
    EXPECT_EQ(list.file, nullptr);
}

TEST(ProfilerList, ReadingTheFileFormat)
{
    // A missing or non-numeric id reads as 0 and a missing name as empty, so "x;y;z" becomes id 0
    // with name "y", the part after the second semicolon being dropped. Blanks before the id go,
    // those in the name stay, and a repeated id keeps its last name. The UTF-8 pair C3 A9 becomes
    // the single byte E9 in memory.
    struct Case {
        std::string text;
        int32_t maxId;
        std::string entries;
    } cases[] = {
        {"3;alpha\n7;beta\n", 7, "3;alpha\n7;beta\n"},
        {"5\n", 5, "5;\n"},
        {"5;", 5, "5;\n"},
        {";x\n", 0, "0;x\n"},
        {"2;old\n2;new\n", 2, "2;new\n"},
        {"  \t4; spaced name \r\n\n", 4, "4; spaced name \n"},
        {"x;y;z\n", 0, "0;y\n"},
        {"9;caf\xC3\xA9", 9, "9;caf\xE9\n"},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        writeAll(dir / "p.lst", c.text);
        CProfilerList list;
        list.path = CString((dir / "p.lst").c_str());
        ASSERT_EQ(messageOf(list.open(-1)), "") << c.text;
        EXPECT_EQ(list.maxId, c.maxId) << c.text;
        EXPECT_EQ(entries(list), c.entries) << c.text;
        EXPECT_EQ(list.file, nullptr) << "a negative timeout reads and closes";
    }
}

TEST(ProfilerList, SaveRewritesTheLockedFileFromItsStart)
{
    TempFolder dir;
    const std::string path = dir / "p.lst";
    // A long line at the end whose rest must be cut off.
    writeAll(path, "3;alpha\n7;beta\n7;beta-with-a-much-longer-name-that-goes-away\n");
    CProfilerList list;
    list.path = CString(path.c_str());
    // Unlike a negative timeout, 0 keeps the file open and locked until save.
    ASSERT_EQ(messageOf(list.open(0)), "");
    ASSERT_NE(list.file, nullptr);
    EXPECT_TRUE(list.file->isLocked());
    // The highest id read is 7, so a new name gets 8, while alpha keeps the 3 from the file.
    EXPECT_EQ(list.getId("gamma"), 8);
    EXPECT_EQ(list.getId("alpha"), 3);
    ASSERT_EQ(messageOf(list.save()), "");
    EXPECT_EQ(readAll(path), "3;alpha\n7;beta-with-a-much-longer-name-that-goes-away\n8;gamma\n");

    CProfilerList again;
    again.path = CString(path.c_str());
    ASSERT_EQ(messageOf(again.open(0)), "");
    EXPECT_EQ(again.getId("gamma"), 8);
    EXPECT_EQ(again.getId("delta"), 9);
    ASSERT_EQ(messageOf(again.save()), "");
    EXPECT_EQ(readAll(path), "3;alpha\n7;beta-with-a-much-longer-name-that-goes-away\n8;gamma\n9;delta\n");
}

TEST(ProfilerList, LockHeldByAnotherProcessIsReported)
{
    TempFolder dir;
    const std::string path = dir / "p.lst";
    writeAll(path, "1;a\n");
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // lockf locks belong to a process, so the holder must be another process; a second descriptor
    // in this one would not conflict.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        const char ok = (fd >= 0 && lockf(fd, F_TLOCK, 0) == 0) ? 'y' : 'n';
        if (write(toParent[1], &ok, 1) != 1)
            _exit(2);
        char c;
        (void)!read(toChild[0], &c, 1);
        // _exit leaves without running the rest of the test or flushing buffers copied from the
        // parent, and the end of the process drops the lock.
        _exit(0);
    }
    char ok = 0;
    // Waiting for this byte makes sure the child has the lock before open tries for it.
    ASSERT_EQ(read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    CProfilerList list;
    list.path = CString(path.c_str());
    EXPECT_EQ(messageOf(list.open(0)), "File was not locked.");
    EXPECT_EQ(list.file, nullptr);
    // A bounded wait that runs out is the lock's own error.
    EXPECT_EQ(messageOf(list.open(30)), "Lock wait timeout after 0.030 seconds.");
    EXPECT_EQ(list.file, nullptr);
    const char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The child has ended by now, so the same list can be opened after its two failed tries.
    ASSERT_EQ(messageOf(list.open(1000)), "");
    EXPECT_EQ(list.maxId, 1);
    ASSERT_EQ(messageOf(list.save()), "");
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

TEST(ProfilerList, WithoutAPathNothingIsReadOrWritten)
{
    // With path left unset the list lives in memory only: open and save succeed, and ids still
    // start at 0.
    CProfilerList list;
    ASSERT_EQ(messageOf(list.open(0)), "");
    EXPECT_EQ(list.getId("x"), 0);
    EXPECT_EQ(list.getId("y"), 1);
    ASSERT_EQ(messageOf(list.save()), "");
    EXPECT_EQ(list.file, nullptr);
}

TEST(TextWriter, LinesWithAndWithoutLineEndAndTruncation)
{
    TempFolder dir;
    const std::string path = dir / "t.txt";
    writeAll(path, "old content that is longer than the new one\n");
    {
        CTextWriter w;
        ASSERT_EQ(messageOf(w.open(CString(path.c_str()))), "");
        ASSERT_EQ(messageOf(w.writeLine("caf\xE9", true)), "");
        ASSERT_EQ(messageOf(w.writeLine("tail", false)), "");
        ASSERT_EQ(messageOf(w.close(false)), "");
    }
    // The old text was longer and close got false, so it was open that emptied the file. The byte
    // E9 went out as C3 A9.
    EXPECT_EQ(readAll(path), "caf\xC3\xA9\ntail");
    // Taking over an open file starts at its beginning; truncation cuts the rest.
    writeAll(path, "0123456789\n");
    CFileReader reader;
    ASSERT_EQ(messageOf(reader.open(CString(path.c_str()), true)), "");
    char buf[4];
    // Moves the position to 4; if the writer went on from there, the file would begin with
    // "0123ab".
    ASSERT_EQ(messageOf(reader.read(buf, 4)), "");
    {
        CTextWriter w;
        ASSERT_EQ(messageOf(w.openFile(reader)), "");
        EXPECT_FALSE(reader.isOpen());
        ASSERT_EQ(messageOf(w.writeLine("ab", true)), "");
        // Cuts the file after the 3 bytes written; without that, "3456789" and its line end would
        // remain behind them.
        ASSERT_EQ(messageOf(w.close(true)), "");
    }
    EXPECT_EQ(readAll(path), "ab\n");
    // A file opened for reading only cannot be taken over.
    CFileReader readOnly;
    ASSERT_EQ(messageOf(readOnly.open(CString(path.c_str()), false)), "");
    CTextWriter w;
    EXPECT_NE(messageOf(w.openFile(readOnly)), "");
}
