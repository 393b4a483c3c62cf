/*
 * Implements the file streams, each over one POSIX descriptor, and the whole replacement of a
 * file. Both open methods go through beginOpen, which closes whatever was open and stores the
 * name, and then either attach to a standard stream or call openNative and take ownership. An m_fd
 * below 0 means closed; m_ownsFd decides whether close really closes the descriptor, and m_locked
 * whether it must unlock first. Reads, writes, locking and truncation share the kernel's file
 * offset, so getSize and tryLock put it back after moving it. replaceFile drives a CFileWriter
 * through open, write, flush and close before it renames.
 */
#include "Core/Streams/File.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/NumberText.h"
#include "Core/System/System.h"

#include "Platform/Clock.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace dax {

namespace {

CString num(int64_t value)
{
    return strConstructFromInt64(value, 0, 10);
}

CString errnoText(int err)
{
    return strConstructFromInt(err, 0, 10);
}

// Opens a file by its framework name, retrying when a signal interrupts.
int openNative(const CString& name, int flags)
{
    ByteBuffer native;
    pathToNativeUTF8(native, name);
    int fd;
    // O_CLOEXEC keeps the descriptor out of programs this process executes. The mode 0644 matters
    // only when O_CREAT makes a new file, and the umask narrows it further.
    do
        fd = ::open(reinterpret_cast<const char*>(native.data), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

// ---- CFileBase ----

CFileBase::~CFileBase()
{
    // The reader and writer close in their own destructors; this only covers
    // a base used on its own.
    closeLoggingErrors();
}

void CFileBase::closeLoggingErrors()
{
    // A destructor cannot return an ErrorChain, hence the log. For a reader or writer this runs
    // twice, from its own destructor and from the base's; after a successful close m_fd is -1 and
    // the second run finds nothing to release.
    logAndFree(close());
}

ErrorChain* CFileBase::beginOpen(const CString& name, bool writable)
{
    // If the old file cannot be closed, the open is given up here and the object still describes
    // the old file. The new name has to be stored after this call because close empties m_name.
    DAX_TRY(close());
    m_name = name;
    for (int32_t i = 0; i < m_name.length(); ++i)
        if (m_name.charAt(i) == U'\\')
            m_name.setCharAt(i, U'/');
    m_writable = writable;
    m_locked = false;
    m_ownsFd = false;
    return nullptr;
}

void CFileBase::attachStandard(int32_t fd, const char* pseudoName)
{
    // The pseudo-name replaces "*" or "*e" so that error messages name the stream. With m_ownsFd
    // false, close forgets the descriptor without closing it.
    m_name = pseudoName;
    m_fd = fd;
    m_ownsFd = false;
}

ErrorChain* CFileBase::getPosition(int64_t& pos)
{
    // Seeking by 0 from the current position moves nothing and returns the offset. A pipe has no
    // offset and fails here, which CInputStream::knownRemaining takes as "cannot tell".
    pos = lseek(m_fd, 0, SEEK_CUR);
    if (pos == -1)
        return DAX_NEW_ERROR("@daxstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
                             m_name, errnoText(errno));
    return nullptr;
}

ErrorChain* CFileBase::setPosition(int64_t pos)
{
    // lseek accepts an offset past the end without growing the file; a later write there leaves a
    // gap that reads as zeros.
    if (lseek(m_fd, pos, SEEK_SET) == -1)
        return DAX_NEW_ERROR(
            "@daxstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).", m_name,
            num(pos), errnoText(errno));
    return nullptr;
}

ErrorChain* CFileBase::getSize(int64_t& size)
{
    // Measures by seeking: from offset 100 in a file of 5000 bytes, here is 100, end is 5000 and
    // back is 100 again. Each seek is skipped once an earlier one has failed, so errno still
    // belongs to the failing call, and size is set only after the position is restored.
    const off_t here = lseek(m_fd, 0, SEEK_CUR);
    const off_t end = here == -1 ? -1 : lseek(m_fd, 0, SEEK_END);
    const off_t back = end == -1 ? -1 : lseek(m_fd, here, SEEK_SET);
    if (back == -1)
        return DAX_NEW_ERROR("@daxstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                             m_name, errnoText(errno));
    size = end;
    return nullptr;
}

ErrorChain* CFileBase::tryLock(bool& locked)
{
    // lockf covers from the current position on; from 0 it covers the whole
    // file, also beyond its present end.
    int64_t pos = 0;
    DAX_TRY(getPosition(pos));
    if (pos > 0)
        DAX_TRY(setPosition(0));
    // F_TLOCK returns at once instead of waiting. lockf needs a descriptor open for writing, so a
    // reader opened without writable ends in the error branch below. The lock belongs to the
    // process and does not keep out another object in the same process.
    if (lockf(m_fd, F_TLOCK, 0) == 0) {
        m_locked = true;
        locked = true;
    } else {
        // Saved before the seek below can overwrite errno.
        const int err = errno;
        locked = false;
        // Linux reports a lock held by another process with EACCES as well as
        // EAGAIN; both mean "not now", not a failure.
        if (err != EAGAIN && err != EACCES) {
            if (pos > 0)
                DAX_TRY(setPosition(pos));
            return DAX_NEW_ERROR("@daxstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", m_name,
                                 errnoText(err));
        }
    }
    // The caller's offset comes back whether or not the lock was obtained. If this seek fails
    // after a successful lock, the error is returned with m_locked set, so close will still
    // unlock.
    if (pos > 0)
        DAX_TRY(setPosition(pos));
    return nullptr;
}

namespace {

void pauseBetweenLockAttempts(int32_t pollMs)
{
    // usleep takes microseconds: a pollMs of 20 sleeps for 20000.
    if (pollMs > 0)
        usleep(useconds_t(pollMs) * 1000);
    else
        sched_yield();
}

} // namespace

ErrorChain* CFileBase::lock(bool& locked, int32_t timeoutMs, int32_t pollMs)
{
    locked = false;
    // A single attempt reports a lock held elsewhere as success with locked false, whereas a
    // positive timeout that runs out returns an error. Callers must check locked in the first
    // case.
    if (timeoutMs == 0) {
        DAX_TRY(tryLock(locked));
        return nullptr;
    }
    if (timeoutMs < 0) {
        for (;;) {
            DAX_TRY(tryLock(locked));
            if (locked)
                return nullptr;
            pauseBetweenLockAttempts(pollMs);
        }
    }
    const uint64_t start = platform::monotonicTicks();
    const double limit = timeoutMs * 0.001;
    for (;;) {
        DAX_TRY(tryLock(locked));
        if (locked)
            return nullptr;
        // The time is tested after an attempt, so at least one is made, and the pause is not
        // shortened to the time left. With a timeout of 100 ms and a poll of 60 ms the attempts
        // fall at about 0, 60 and 120 ms, and the last one ends the wait. The ticks count
        // nanoseconds, hence the factor 1e-9.
        if ((platform::monotonicTicks() - start) * 1e-9 >= limit)
            break;
        pauseBetweenLockAttempts(pollMs);
    }
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.3f", limit);
    return DAX_NEW_ERROR("@daxstr_CFileBase_lock Lock wait timeout after %1 seconds.", CString(seconds));
}

ErrorChain* CFileBase::truncate()
{
    if (!m_writable)
        return DAX_NEW_ERROR(
            "@daxstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.",
            m_name);
    int64_t pos = 0;
    DAX_TRY(getPosition(pos));
    int r;
    // The current offset becomes the length: at offset 100 the file keeps its first 100 bytes. An
    // offset past the end extends the file with zeros instead.
    do
        r = ftruncate(m_fd, pos);
    while (r == -1 && errno == EINTR);
    if (r == -1)
        return DAX_NEW_ERROR("@daxstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).",
                             m_name, errnoText(errno));
    return nullptr;
}

ErrorChain* CFileBase::inherit(CFileBase& other)
{
    // Both checks come before anything is closed, so a refused hand-over leaves both objects as
    // they were.
    if (other.m_fd < 0)
        return DAX_NEW_ERROR("@daxstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.m_writable)
        return DAX_NEW_ERROR(
            "@daxstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
            other.m_name);
    // Without this test close would shut the very file that is to be taken over.
    if (&other == this)
        return nullptr;
    // The file this object had open would otherwise stay open for good.
    DAX_TRY(close());
    // Ownership and the lock flag travel with the descriptor, so the lock is later released by
    // this object. Setting other.m_fd to -1 keeps the other destructor from closing a descriptor
    // that is now in use here.
    m_fd = other.m_fd;
    m_ownsFd = other.m_ownsFd;
    m_writable = true;
    m_locked = other.m_locked;
    m_name = static_cast<CString&&>(other.m_name);
    other.m_fd = -1;
    other.m_name = emptyString;
    other.m_locked = false;
    other.m_ownsFd = false;
    // By now this object holds the file, so a failed seek returns an error but loses nothing;
    // close still releases it.
    DAX_TRY(setPosition(0));
    return nullptr;
}

ErrorChain* CFileBase::close()
{
    if (m_fd >= 0) {
        if (m_locked) {
            // F_ULOCK with length 0 releases from the current offset on, so it must start at 0,
            // where tryLock placed the lock.
            DAX_TRY(setPosition(0));
            if (lockf(m_fd, F_ULOCK, 0) == -1)
                return DAX_NEW_ERROR("@daxstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).",
                                     m_name, errnoText(errno));
            // Cleared only now: a failed unlock leaves the lock to retry.
            m_locked = false;
        }
        // The members are reset before the system call. Should close report an error, the object
        // already counts as closed and will not close the same number again, which the system may
        // have given to another file by then. The name is kept until after the error message has
        // used it.
        const int32_t fd = m_fd;
        const bool owned = m_ownsFd;
        m_fd = -1;
        m_ownsFd = false;
        // The standard streams belong to the process (a plug-in's host): they
        // are only detached. A close interrupted by a signal has still
        // released the descriptor on Linux, so it is not repeated.
        if (owned && ::close(fd) == -1 && errno != EINTR)
            return DAX_NEW_ERROR("@daxstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", m_name,
                                 errnoText(errno));
    }
    m_name = emptyString;
    return nullptr;
}

// ---- CFileReader ----

CFileReader::~CFileReader()
{
    closeLoggingErrors();
}

ErrorChain* CFileReader::open(const CString& name, bool writable)
{
    DAX_TRY(beginOpen(name, writable));
    if (m_name == "*") {
        attachStandard(0, "stdin");
        return nullptr;
    }
    // A writable reader creates a missing file but does not truncate an existing one. Without
    // writable, a missing file is an error.
    m_fd = openNative(m_name, writable ? O_RDWR | O_CREAT : O_RDONLY);
    if (m_fd < 0)
        return DAX_NEW_ERROR("@daxstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                             m_name, errnoText(errno));
    m_ownsFd = true;
    return nullptr;
}

ErrorChain* CFileReader::skip(int32_t count)
{
    // Seeks instead of reading and discarding as the base class does. Running past the end is
    // therefore not noticed here but by the next read, and a negative count moves back.
    if (lseek(m_fd, count, SEEK_CUR) == -1)
        return DAX_NEW_ERROR(
            "@daxstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).", m_name,
            num(count), errnoText(errno));
    return nullptr;
}

namespace {

// Reads until count bytes or the end of the file, over short reads and
// interruptions. Returns the bytes read, or -1 with errno set.
int64_t readFully(int fd, void* dest, int32_t count)
{
    uint8_t* p = static_cast<uint8_t*>(dest);
    int64_t done = 0;
    while (done < count) {
        // A read may return less than was asked, as pipes often do. If 1000 of 4096 bytes arrive,
        // the next turn asks for 3096 at p + 1000; a result of 0 means the end.
        const ssize_t n = ::read(fd, p + done, size_t(count - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return done;
}

} // namespace

ErrorChain* CFileReader::read(void* dest, int32_t count)
{
    if (count < 1)
        return nullptr;
    const int64_t got = readFully(m_fd, dest, count);
    if (got < 0)
        return DAX_NEW_ERROR(
            "@daxstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).", m_name,
            num(count), errnoText(errno));
    // On this error dest already holds the got bytes and the offset has moved past them.
    if (got < count)
        return DAX_NEW_ERROR(
            "@daxstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
            m_name, num(count), num(got));
    return nullptr;
}

ErrorChain* CFileReader::readUpTo(void* dest, int32_t& count)
{
    if (count < 1)
        return nullptr;
    const int64_t got = readFully(m_fd, dest, count);
    if (got < 0)
        return DAX_NEW_ERROR(
            "@daxstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).", m_name,
            num(count), errnoText(errno));
    // Meeting the end is no error here: with 1000 bytes left, a count of 4096 becomes 1000. On a
    // read error count keeps its old value.
    count = int32_t(got);
    return nullptr;
}

// ---- CFileWriter ----

CFileWriter::~CFileWriter()
{
    closeLoggingErrors();
}

ErrorChain* CFileWriter::open(const CString& name, bool append)
{
    DAX_TRY(beginOpen(name, true));
    if (m_name == "*") {
        attachStandard(1, "stdout");
        return nullptr;
    }
    if (m_name == "*e") {
        attachStandard(2, "stderr");
        return nullptr;
    }
    // With O_APPEND the system moves to the end before each write, so setPosition does not change
    // where data lands. The other form empties an existing file at once.
    m_fd = openNative(m_name, append ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC);
    if (m_fd < 0)
        return DAX_NEW_ERROR("@daxstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).", m_name,
                             CString(append ? "appending" : "rewriting"), errnoText(errno));
    m_ownsFd = true;
    return nullptr;
}

ErrorChain* CFileWriter::write(const void* src, int32_t count)
{
    if (count < 1)
        return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(src);
    int64_t done = 0;
    while (done < count) {
        // A write may take only part of the data, so the loop goes on from p + done. An
        // interrupted call is repeated without moving done.
        const ssize_t n = ::write(m_fd, p + done, size_t(count - done));
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            // No progress and no error (a full device on some systems): stop
            // rather than spin.
            return DAX_NEW_ERROR(
                "@daxstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                m_name, num(count), num(done));
        } else if (errno != EINTR) {
            if (done == 0)
                return DAX_NEW_ERROR("@daxstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                                     m_name, errnoText(errno));
            // Part of the data went out before the failure (a full device).
            return DAX_NEW_ERROR(
                "@daxstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                m_name, num(count), num(done));
        }
    }
    return nullptr;
}

ErrorChain* CFileWriter::flush()
{
    int r;
    // write hands its bytes to the system directly and this class buffers nothing; fsync makes the
    // system push its own cached data to the device.
    do
        r = fsync(m_fd);
    while (r == -1 && errno == EINTR);
    if (r == -1)
        return DAX_NEW_ERROR("@daxstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                             m_name, errnoText(errno));
    return nullptr;
}

namespace {

// The new file beside path: unique within this machine's processes and
// this process's writes, hidden from folder listings.
CString temporaryPathBeside(const CString& path)
{
    // Atomic, so that threads replacing files at the same time draw different numbers.
    static std::atomic<int64_t> counter{0};
    int32_t slash = -1;
    for (int32_t i = 0; i < path.length(); ++i)
        if (path.charAt(i) == U'/' || path.charAt(i) == U'\\')
            slash = i;
    // For "a/b.txt", process 1234 and counter 7 the result is "a/.b.txt.1234.7.tmp". With no slash
    // the folder part is empty and the file lands in the current folder. Sharing the folder keeps
    // the later rename within one file system.
    const CString folder = strConstructSubstring(path, 0, slash + 1);
    const CString name = strConstructSubstring(path, slash + 1, path.length() - slash - 1);
    return folder + "." + name + "." + num(int64_t(getpid())) + "." + num(++counter) + ".tmp";
}

ErrorChain* writeRecord(COutputStream& out, const void* context)
{
    // The cast must match the pair that replaceFileWithRecord passes as context.
    const auto* record = static_cast<const std::pair<const ByteBuffer*, uint32_t>*>(context);
    return out.writeCompressedData(*record->first, record->second);
}

} // namespace

ErrorChain* replaceFile(const CString& path, ErrorChain* (*writeContent)(COutputStream& out, const void* context),
    const void* context)
{
    const CString temp = temporaryPathBeside(path);
    CFileWriter file;
    DAX_TRY(file.open(temp, false));
    ErrorChain* e = writeContent(file, context);
    // Each step runs only if those before it succeeded. The data reaches the device before the
    // rename, so path does not come to name a file whose content is still only in memory.
    if (!e)
        e = file.flush();
    if (!e)
        e = file.close();
    if (!e && !renameFile(temp, path))
        e = DAX_NEW_ERROR("@daxstr_File_replaceFile_RenameError Unable to replace '%1'.", path);
    if (e) {
        // After a failed write or flush the file is still open; after a failed rename it is
        // already closed and this does nothing. An error from this second close is freed so that
        // the first one is returned.
        freeErrorChain(file.close());
        deleteFile(temp);
        return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

ErrorChain* replaceFileWithRecord(const CString& path, const ByteBuffer& data, uint32_t recordId)
{
    // The pair lives on this stack frame, which is enough because replaceFile calls writeRecord
    // before it returns.
    const std::pair<const ByteBuffer*, uint32_t> record{&data, recordId};
    DAX_TRY(replaceFile(path, &writeRecord, &record));
    return nullptr;
}

} // namespace dax
