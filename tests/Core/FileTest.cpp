/*
 * Checks the file reader and writer against the real file system, pipes, devices and other
 * processes. Most cases build a file in a temporary folder, run it through CFileReader or
 * CFileWriter, and compare either the data or the exact message with its errno value. Helper
 * classes set up what a plain file cannot provide: a child process holding a lock, a signal that
 * interrupts blocked calls, and a pipe in place of a standard stream. They undo their changes in
 * their destructors, so the order of scopes matters. The last test covers replacing a file as a
 * whole.
 */
#include "Core/Streams/File.h"

#include "Core/Memory/ByteBuffer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of this statement, so the content can be read as soon
    // as the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the system rather than the file object, which shows whether a descriptor was really closed
// or just forgotten.
bool descriptorIsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(File, OpenFailuresNameTheFileAndTheSystemError)
{
    TempFolder dir;
    const std::string missing = dir / "missing";
    CFileReader reader;
    EXPECT_EQ(messageOf(reader.open(missing.c_str())),
              "Unable to open file '" + missing + "' for reading (error 2).");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(std::string(reader.name().c_str()), missing); // the failed name stays

    // The parent folder is missing, so even a writer, which would create the file, fails with
    // error 2 (ENOENT). The mode shows only in the wording: "rewriting" or "appending".
    const std::string nested = dir / "no/such/file";
    CFileWriter writer;
    EXPECT_EQ(messageOf(writer.open(nested.c_str(), false)),
              "Unable to open file '" + nested + "' for rewriting (error 2).");
    EXPECT_EQ(messageOf(writer.open(nested.c_str(), true)),
              "Unable to open file '" + nested + "' for appending (error 2).");
}

TEST(File, BackslashesBecomeSlashes)
{
    TempFolder dir;
    writeFile(dir / "a.txt", "abc");
    std::string name = dir.path() + "\\a.txt";
    CFileReader reader;
    ASSERT_EQ(reader.open(name.c_str()), nullptr);
    // The name is kept in its converted form, so later messages show slashes too.
    EXPECT_EQ(std::string(reader.name().c_str()), dir / "a.txt");
    char buf[3];
    ASSERT_EQ(reader.read(buf, 3), nullptr);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(File, ReadAtTheEndReportsBothCounts)
{
    TempFolder dir;
    const std::string path = dir / "ten";
    writeFile(path, "0123456789");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str()), nullptr);
    // Four of the ten bytes are left after offset 6. read insists on the full count and reports 10
    // against 4, while readUpTo accepts the short result and stores 4 in count.
    ASSERT_EQ(reader.setPosition(6), nullptr);
    char buf[10];
    EXPECT_EQ(messageOf(reader.read(buf, 10)),
              "Unable to read from file '" + path + "' (required 10 bytes, read 4 bytes).");

    // The failed read has already consumed the last four bytes, so the position must be set again.
    ASSERT_EQ(reader.setPosition(6), nullptr);
    int32_t count = 10;
    ASSERT_EQ(reader.readUpTo(buf, count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    count = 10;
    ASSERT_EQ(reader.readUpTo(buf, count), nullptr);
    // At the end of the file readUpTo succeeds with 0, which is how a reading loop knows it is
    // done.
    EXPECT_EQ(count, 0);
}

TEST(File, EmptyAndNegativeCountsTouchNothing)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "xyz");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str()), nullptr);
    // The null buffer shows that no memory is touched for these counts. readUpTo also leaves count
    // as it was, so a negative count comes back negative and not as 0.
    for (int32_t n : {0, -1, INT32_MIN}) {
        EXPECT_EQ(reader.read(nullptr, n), nullptr);
        int32_t count = n;
        EXPECT_EQ(reader.readUpTo(nullptr, count), nullptr);
        EXPECT_EQ(count, n);
    }
    // Starting from -1 shows that the 0 below was really stored.
    int64_t pos = -1;
    ASSERT_EQ(reader.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 0);

    CFileWriter writer;
    ASSERT_EQ(writer.open((dir / "w").c_str()), nullptr);
    EXPECT_EQ(writer.write(nullptr, 0), nullptr);
    EXPECT_EQ(writer.write(nullptr, -5), nullptr);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(readFile(dir / "w"), "");
}

TEST(File, PositionSizeAndSkip)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "0123456789");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str()), nullptr);
    ASSERT_EQ(reader.skip(3), nullptr);
    int64_t size = 0, pos = 0;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 10);
    ASSERT_EQ(reader.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 3); // getSize left it there
    char c;
    ASSERT_EQ(reader.read(&c, 1), nullptr);
    EXPECT_EQ(c, '3');

    EXPECT_EQ(messageOf(reader.setPosition(-1)),
              "Unable to set file's '" + path + "' position to -1 (error 22).");
    // The position is 4 after the one-byte read, so -100 would lead to -96. The system refuses
    // this with error 22 (EINVAL), as it does the direct move to -1.
    EXPECT_EQ(messageOf(reader.skip(-100)),
              "Unable to increment file's '" + path + "' position by -100 (error 22).");
}

TEST(File, OperationsOnAClosedFileFailWithTheirMessages)
{
    // This reader was never opened, so its name is empty in the messages and the system answers
    // with error 9 (EBADF).
    CFileReader reader;
    int64_t v = 0;
    EXPECT_EQ(messageOf(reader.getPosition(v)), "Unable to get file's '' position (error 9).");
    EXPECT_EQ(v, -1); // stored also on failure
    EXPECT_EQ(messageOf(reader.getSize(v)), "Unable to get file's '' size (error 9).");
    char c;
    EXPECT_EQ(messageOf(reader.read(&c, 1)), "Error reading from file '', required 1 bytes (error 9).");
    int32_t n = 1;
    EXPECT_EQ(messageOf(reader.readUpTo(&c, n)), "Error reading from file '', required 1 bytes (error 9).");
    bool locked = true;
    // The message is about the position, not the lock: tryLock asks for the position first and
    // stops when that fails.
    EXPECT_EQ(messageOf(reader.tryLock(locked)), "Unable to get file's '' position (error 9).");
    CFileWriter writer;
    EXPECT_EQ(messageOf(writer.write("x", 1)), "Unable to write to file '' (error 9).");
    EXPECT_EQ(messageOf(writer.flush()), "Unable to flush data to file '' (error 9).");
}

TEST(File, WriteAndFlushFailuresOfTheDevice)
{
    // /dev/full takes the open and refuses every byte.
    CFileWriter full;
    ASSERT_EQ(full.open("/dev/full"), nullptr);
    // Error 28 is ENOSPC, what a full disk would give.
    EXPECT_EQ(messageOf(full.write("abc", 3)), "Unable to write to file '/dev/full' (error 28).");

    // A pipe cannot be synchronised with a storage device.
    TempFolder dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read end must be opened first. With O_NONBLOCK it opens without a writer, whereas
    // opening the write end would otherwise wait for a reader that does not come.
    int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    CFileWriter writer;
    ASSERT_EQ(writer.open(fifo.c_str(), true), nullptr);
    EXPECT_EQ(messageOf(writer.flush()), "Unable to flush data to file '" + fifo + "' (error 22).");
    ::close(readEnd);
}

TEST(File, WriterRewritesOrAppendsAndTruncates)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "old content");
    {
        // The inner scope ends the writer's life, and so closes the file, before the content is
        // read back.
        CFileWriter w;
        ASSERT_EQ(w.open(path.c_str(), false), nullptr);
        ASSERT_EQ(w.write("new", 3), nullptr);
        ASSERT_EQ(w.flush(), nullptr);
    }
    EXPECT_EQ(readFile(path), "new");
    {
        CFileWriter w;
        ASSERT_EQ(w.open(path.c_str(), true), nullptr);
        ASSERT_EQ(w.write("+more", 5), nullptr);
    }
    EXPECT_EQ(readFile(path), "new+more");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    CFileReader ro;
    ASSERT_EQ(ro.open(path.c_str(), false), nullptr);
    // This message carries no error number: the refusal rests on how the file was opened, not on a
    // system call.
    EXPECT_EQ(messageOf(ro.truncate()),
              "Unable to truncate file '" + path + "' - file is not writable.");
    CFileReader rw;
    ASSERT_EQ(rw.open(path.c_str(), true), nullptr);
    // truncate cuts at the current position, so from "new+more" the first three bytes remain.
    ASSERT_EQ(rw.setPosition(3), nullptr);
    ASSERT_EQ(rw.truncate(), nullptr);
    EXPECT_EQ(readFile(path), "new");
}

TEST(File, CloseOfAClosedObjectSucceedsAndEmptiesTheName)
{
    TempFolder dir;
    CFileReader reader;
    // A failed open leaves the name set while nothing is open. close then has no descriptor to
    // close but still clears the name, and a second close succeeds as well.
    EXPECT_NE(messageOf(reader.open((dir / "missing").c_str())), "");
    EXPECT_FALSE(reader.name().isEmpty());
    EXPECT_EQ(reader.close(), nullptr);
    EXPECT_TRUE(reader.name().isEmpty());
    EXPECT_EQ(reader.close(), nullptr);
}

// The standard streams belong to the process; a plug-in must never close its
// host's stdio.
TEST(File, StandardStreamsAreDetachedNeverClosed)
{
    {
        CFileReader in;
        // "*" stands for the standard stream that suits the object: input for a reader, output for
        // a writer. "*e" gives a writer standard error.
        ASSERT_EQ(in.open("*"), nullptr);
        EXPECT_EQ(std::string(in.name().c_str()), "stdin");
        EXPECT_EQ(in.descriptor(), 0);
        ASSERT_EQ(in.close(), nullptr);
        EXPECT_FALSE(in.isOpen());
        EXPECT_TRUE(in.name().isEmpty());
    }
    {
        CFileWriter out;
        ASSERT_EQ(out.open("*"), nullptr);
        EXPECT_EQ(std::string(out.name().c_str()), "stdout");
        EXPECT_EQ(out.descriptor(), 1);
        CFileWriter err;
        ASSERT_EQ(err.open("*e", true), nullptr);
        EXPECT_EQ(std::string(err.name().c_str()), "stderr");
        EXPECT_EQ(err.descriptor(), 2);
        ASSERT_EQ(err.write("", 0), nullptr);
        // Reopening closes the old file first: still not descriptor 2.
        ASSERT_EQ(err.open("*"), nullptr);
        EXPECT_EQ(err.descriptor(), 1);
        // Handing a standard stream over keeps it the process's. (The move
        // to offset 0 that ends a hand-over fails on a terminal or pipe.)
        CFileWriter heir;
        messageOf(heir.inherit(out));
        EXPECT_EQ(heir.descriptor(), 1);
        EXPECT_FALSE(out.isOpen());
    } // destructors close all three
    // Checked after the scope has ended, so that the destructors have run as well as the explicit
    // close.
    EXPECT_TRUE(descriptorIsOpen(0));
    EXPECT_TRUE(descriptorIsOpen(1));
    EXPECT_TRUE(descriptorIsOpen(2));
}

TEST(File, InheritTakesTheFileAndClosesTheOneItReplaces)
{
    TempFolder dir;
    writeFile(dir / "a", "aaaa");
    writeFile(dir / "b", "bbbb");

    CFileReader heir, notOpen, readOnly;
    // The file being handed over must be open and writable; both refusals come before anything is
    // taken.
    EXPECT_EQ(messageOf(heir.inherit(notOpen)), "Unable to inherit file - file not open.");
    ASSERT_EQ(readOnly.open((dir / "b").c_str(), false), nullptr);
    EXPECT_EQ(messageOf(heir.inherit(readOnly)),
              "Unable to inherit file '" + (dir / "b") + "' - file is not writable.");

    ASSERT_EQ(heir.open((dir / "a").c_str(), true), nullptr);
    // The numbers are noted now, since afterwards the objects no longer tell which descriptor
    // belonged to whom.
    const int replaced = heir.descriptor();
    CFileReader donor;
    ASSERT_EQ(donor.open((dir / "b").c_str(), true), nullptr);
    // An offset other than 0 makes it visible that a hand-over ends with a move to the start.
    ASSERT_EQ(donor.setPosition(2), nullptr);
    const int taken = donor.descriptor();
    ASSERT_EQ(heir.inherit(donor), nullptr);

    // The heir's former file is closed for real, while the donor's descriptor moves over unchanged
    // with its name and write access. The donor just lets go of it: closing it there would pull
    // the file away from the heir.
    EXPECT_FALSE(descriptorIsOpen(replaced));
    EXPECT_EQ(heir.descriptor(), taken);
    EXPECT_EQ(std::string(heir.name().c_str()), dir / "b");
    EXPECT_TRUE(heir.isWritable());
    EXPECT_FALSE(donor.isOpen());
    EXPECT_TRUE(donor.name().isEmpty());
    int64_t pos = -1;
    ASSERT_EQ(heir.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 0);
}

namespace {

// A child process that holds the lock of a file until it is killed.
class LockHolder {
public:
    // A separate process is needed because record locks belong to a process: a second lock from
    // the test itself would not conflict. The constructor returns only when the child has reported
    // whether it got the lock.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child opens the file itself, for writing too, since lockf needs a writable
            // descriptor. Length 0 from offset 0 covers the whole file however it grows, and
            // F_LOCK waits until the lock is free.
            int fd = ::open(path.c_str(), O_RDWR);
            char ok = (fd >= 0 && lockf(fd, F_LOCK, 0) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            // The child must not return from here, or it would run the rest of the tests as a
            // second process. It sleeps until the destructor kills it.
            for (;;)
                pause();
        }
        // Starts at 0, so a read that brings nothing counts as not locked.
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        locked_ = ok == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        // After a failed pipe or fork pid_ is -1, and kill(-1) would signal every process this one
        // may signal. The test for a positive value prevents that.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Waiting removes the zombie and also makes sure that the child is gone, and its lock
            // with it, when the destructor returns. The lock taken after the holder's scope relies
            // on this.
            waitpid(pid_, nullptr, 0);
        }
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

} // namespace

TEST(File, LockAgainstAnotherProcess)
{
    TempFolder dir;
    const std::string path = dir / "locked";
    writeFile(path, "0123456789");
    CFileReader file;
    ASSERT_EQ(file.open(path.c_str(), true), nullptr);
    // Locking moves the offset for a while; a position other than 0 shows that it is put back.
    ASSERT_EQ(file.setPosition(5), nullptr);
    {
        LockHolder holder(path);
        ASSERT_TRUE(holder.locked());
        bool locked = true;
        // A timeout of 0 means trying once: a file locked elsewhere is then no error, just locked
        // == false. The variable starts as true to show that it is written.
        EXPECT_EQ(file.lock(locked, 0, 10), nullptr);
        EXPECT_FALSE(locked);

        const auto start = std::chrono::steady_clock::now();
        // With a timeout above 0, failing to get the lock is an error. The 250 milliseconds appear
        // in the message as 0.250 seconds.
        EXPECT_EQ(messageOf(file.lock(locked, 250, 10)), "Lock wait timeout after 0.250 seconds.");
        // Only the lower bound is checked; how much longer the wait takes depends on the load of
        // the machine.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        EXPECT_FALSE(locked);
        EXPECT_FALSE(file.isLocked());
    }
    // The holder is gone: the lock is ours, the position unchanged.
    bool locked = false;
    ASSERT_EQ(file.lock(locked, 1000, 0), nullptr);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(file.isLocked());
    int64_t pos = 0;
    ASSERT_EQ(file.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 5);
    ASSERT_EQ(file.close(), nullptr);
    EXPECT_FALSE(file.isLocked());
}

TEST(File, CloseReleasesTheLockForOtherProcesses)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "x");
    CFileReader file;
    ASSERT_EQ(file.open(path.c_str(), true), nullptr);
    bool locked = false;
    ASSERT_EQ(file.tryLock(locked), nullptr);
    ASSERT_TRUE(locked);
    ASSERT_EQ(file.close(), nullptr);
    LockHolder holder(path); // would block forever if the lock were kept
    EXPECT_TRUE(holder.locked());
}

namespace {

// Does nothing, but must exist: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt a blocked call.
void onSignal(int) {}

// Installs a handler without SA_RESTART, so that a blocked read or write
// returns early with EINTR or a short count.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGUSR1, &sa, &old_);
    }
    // Puts the previous handling back. A SIGUSR1 arriving after this no longer meets the handler,
    // so the sending thread must have sent its signal before.
    ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

private:
    struct sigaction old_ {};
};

// The file classes open by name, and on Linux this path opens an existing descriptor's pipe again.
// The object gets a descriptor of its own, separate from the one in the test.
std::string procFd(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

TEST(File, ReadsGoOnOverShortTransfersAndInterruptions)
{
    InterruptingSignal sig;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    CFileReader reader;
    ASSERT_EQ(reader.open(procFd(p[0]).c_str()), nullptr);
    // The signal has to reach the thread that is blocked in the call. One sent to the process as a
    // whole could be delivered to the helper thread and interrupt nothing.
    const pthread_t self = pthread_self();
    std::thread feeder([&] {
        // The pauses let the reader block before each event: the signal after about 30 ms,
        // "first-" after 60, "second" after 90, then "tail" and the close after 120. The 12-byte
        // read therefore has to survive one interruption and join two pieces of 6.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(self, SIGUSR1); // interrupts the blocked read
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!::write(p[1], "first-", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!::write(p[1], "second", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!::write(p[1], "tail", 4);
        ::close(p[1]);
    });
    char buf[12];
    EXPECT_EQ(reader.read(buf, 12), nullptr);
    EXPECT_EQ(std::string(buf, 12), "first-second");
    int32_t count = 12;
    EXPECT_EQ(reader.readUpTo(buf, count), nullptr);
    // p[1] was the only write end, so its close ends the data and readUpTo returns with 4 of the
    // 12 bytes instead of waiting on.
    EXPECT_EQ(count, 4); // the writer closed: the end of the data
    feeder.join();
    ::close(p[0]);
}

TEST(File, WritesGoOnOverShortTransfersAndInterruptions)
{
    InterruptingSignal sig;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    CFileWriter writer;
    // Once p[1] is closed below, the writer holds the only write end. Otherwise the draining
    // thread would never see the end of the data.
    ASSERT_EQ(writer.open(procFd(p[1]).c_str(), true), nullptr);
    ::close(p[1]);
    // Far more than a pipe holds: the write blocks, is interrupted part way
    // and must carry on.
    std::vector<char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const pthread_t self = pthread_self();
    std::string received;
    std::thread drain([&] {
        // Nobody reads during the first 60 ms, so the pipe fills up and the write blocks. The
        // signal then hits a write that has already moved some bytes, and the rest goes out once
        // the loop below starts to read.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        char buf[65536];
        for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
            received.append(buf, size_t(n));
    });
    EXPECT_EQ(writer.write(data.data(), int32_t(data.size())), nullptr);
    // Must come before the join: the thread's loop ends when read returns 0, and that happens only
    // after the last write end is closed.
    ASSERT_EQ(writer.close(), nullptr);
    drain.join();
    ::close(p[0]);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both megabytes.
    EXPECT_TRUE(received == std::string(data.begin(), data.end()));
}

namespace {

// Puts a pipe in place of one of the process's standard descriptors for the
// length of a test.
class RedirectedStd {
public:
    // dup keeps the real stream reachable under another number, then dup2 puts a pipe end in its
    // place: the read end for descriptor 0, so that the test can feed it, and the write end for
    // the others, so that the test can collect the output.
    explicit RedirectedStd(int fd) : fd_(fd)
    {
        saved_ = dup(fd);
        EXPECT_EQ(pipe(pipe_), 0);
        dup2(fd == 0 ? pipe_[0] : pipe_[1], fd);
    }
    ~RedirectedStd()
    {
        // dup2 closes the pipe's copy and restores the original in one step, so the standard
        // descriptor is at no moment free for another open to take.
        dup2(saved_, fd_);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    int readEnd() const { return pipe_[0]; }
    int writeEnd() const { return pipe_[1]; }

private:
    int fd_;
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

} // namespace

TEST(File, StarReadsStandardInputAndStarEWritesStandardError)
{
    {
        RedirectedStd in(0);
        // Five bytes fit into the pipe's buffer, so a single thread can write first and read
        // afterwards without blocking.
        ASSERT_EQ(::write(in.writeEnd(), "typed", 5), 5);
        CFileReader reader;
        ASSERT_EQ(reader.open("*"), nullptr);
        char buf[5];
        ASSERT_EQ(reader.read(buf, 5), nullptr);
        EXPECT_EQ(std::string(buf, 5), "typed");
        ASSERT_EQ(reader.close(), nullptr);
        EXPECT_TRUE(descriptorIsOpen(0));
    }
    {
        RedirectedStd err(2);
        {
            // The writer is destroyed at the end of this inner scope, while the pipe is still in
            // place, so the check below also covers the destructor.
            CFileWriter writer;
            ASSERT_EQ(writer.open("*e"), nullptr);
            ASSERT_EQ(writer.write("oops", 4), nullptr);
        }
        EXPECT_TRUE(descriptorIsOpen(2));
        char buf[4];
        ASSERT_EQ(::read(err.readEnd(), buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "oops");
    }
}

TEST(File, AFailedUnlockKeepsTheLockAndTheFileForAnotherTry)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "data");
    CFileReader file;
    ASSERT_EQ(file.open(path.c_str(), true), nullptr);
    bool locked = false;
    ASSERT_EQ(file.tryLock(locked), nullptr);
    ASSERT_TRUE(locked);

    // Put a pipe under the descriptor: the move to offset 0 before the
    // unlock fails (ESPIPE).
    const int fd = file.descriptor();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // The object still holds the same number and cannot tell that a pipe now stands behind it. A
    // pipe has no offset, so the move to 0 is refused.
    ASSERT_EQ(dup2(p[0], fd), fd);
    EXPECT_EQ(messageOf(file.close()), "Unable to set file's '" + path + "' position to 0 (error 29).");
    // The close stopped before giving anything up: descriptor and lock state are both kept, which
    // is what allows the second try.
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(file.isLocked());

    // With the file back under the descriptor the next close unlocks and
    // closes.
    const int again = ::open(path.c_str(), O_RDWR);
    // This also drops the pipe's copy under that number. The extra descriptor is closed next,
    // leaving fd as the one for the object to close.
    ASSERT_EQ(dup2(again, fd), fd);
    ::close(again);
    EXPECT_EQ(file.close(), nullptr);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.isLocked());
    ::close(p[0]);
    ::close(p[1]);
}

TEST(File, LockTruncateCloseAndPartialWriteFailures)
{
    TempFolder dir;
    const std::string path = dir / "f";
    writeFile(path, "data");

    // A lock needs write access.
    CFileReader readOnly;
    // Reading alone works with this descriptor, but lockf demands write access and answers with
    // error 9 (EBADF).
    ASSERT_EQ(readOnly.open(path.c_str(), false), nullptr);
    bool locked = true;
    EXPECT_EQ(messageOf(readOnly.tryLock(locked)), "Unable to lock file '" + path + "' (error 9).");
    EXPECT_FALSE(locked);

    // A device has no length to cut.
    CFileReader device;
    ASSERT_EQ(device.open("/dev/null", true), nullptr);
    EXPECT_EQ(messageOf(device.truncate()), "Unable to truncate file '/dev/null' (error 22).");

    // A descriptor closed behind the object's back: the close fails and the
    // name stays.
    ::close(readOnly.descriptor());
    EXPECT_EQ(messageOf(readOnly.close()), "Unable to close file '" + path + "' (error 9).");
    EXPECT_EQ(std::string(readOnly.name().c_str()), path);
    // Unlike after a failed unlock, the object gives up its descriptor here although close
    // reported an error. Keeping it would invite a second close of a number that may by then
    // belong to another file.
    EXPECT_FALSE(readOnly.isOpen());

    // Part of a write goes out before the device refuses the rest.
    struct sigaction ignore {}, oldAction {};
    // Writing past the size limit raises SIGXFSZ, whose default action ends the process. Ignored,
    // it lets write return an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    CFileWriter writer;
    ASSERT_EQ(writer.open((dir / "limited").c_str()), nullptr);
    rlimit small = oldLimit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string hundred(100, 'x');
    ErrorChain* e = writer.write(hundred.data(), 100);
    // Limit and signal handling are restored before the result is checked, as both apply to the
    // whole process and would also hit other files it writes.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &oldAction, nullptr);
    // The first 10 of the 100 bytes fit under the limit and the next attempt is refused. Since
    // part of the data went out, the message gives both counts instead of an error number.
    EXPECT_EQ(messageOf(e), "Unable to write to file '" + (dir / "limited") +
                                "' (required 100 bytes, written 10 bytes).");
}

TEST(File, ReplacingAFileKeepsTheOldOneUntilTheNewOneIsWhole)
{
    TempFolder dir;
    const std::string path = dir.write("spectrum.aspc", "old content");
    struct Case {
        const char* what;
        // A plain function pointer with a separate context argument, so the lambdas below cannot
        // capture anything. The context is unused here and passed as null.
        ErrorChain* (*write)(COutputStream&, const void*);
        bool ok;
    };
    const Case cases[] = {
        {"written", [](COutputStream& out, const void*) { return out.write("new", 3); }, true},
        {"failing half-way",
            [](COutputStream& out, const void*) -> ErrorChain* {
                // Seven bytes have been accepted when the error is returned. The old content must
                // survive all the same, so the new data may not go straight into the target file.
                freeErrorChain(out.write("partial", 7));
                return DAX_NEW_ERROR("@daxstr_test_Failed Failed.");
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The successful case leaves "new" behind, so the starting content is written again for
        // each case.
        writeFile(path, "old content");
        ErrorChain* e = replaceFile(CString(path.c_str()), c.write, nullptr);
        EXPECT_EQ(e == nullptr, c.ok);
        freeErrorChain(e);
        EXPECT_EQ(readFile(path), c.ok ? "new" : "old content");
        // Nothing left beside it.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"spectrum.aspc"});
    }
    // A folder that does not exist: the open fails, nothing is made.
    ErrorChain* e = replaceFileWithRecord(CString((dir / "none/x.aspc").c_str()), ByteBuffer(), 0x63707361);
    EXPECT_NE(e, nullptr);
    freeErrorChain(e);
    // A record in a new file.
    ByteBuffer data(4);
    std::memcpy(data.data, "abcd", 4);
    ASSERT_EQ(replaceFileWithRecord(CString((dir / "new.aspc").c_str()), data, 0x63707361), nullptr);
    const std::string bytes = readFile(dir / "new.aspc");
    ASSERT_GE(bytes.size(), 4u);
    // The record begins with its type code, lowest byte first: 0x63707361 is stored as 61 73 70
    // 63, which reads "aspc".
    EXPECT_EQ(bytes.substr(0, 4), "aspc");
}
