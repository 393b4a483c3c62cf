#pragma once
// Files as streams: CFileBase holds an open descriptor and the file's name and
// offers position, size, advisory whole-file locking, truncation and the
// hand-over of an open file; CFileReader and CFileWriter are the input and
// output streams over it. Every failure comes back as an ErrorChain naming
// the file and the system error number.
//
// Names are UTF-8 paths; a backslash is taken as a slash. "*" names the
// standard input (reader) or output (writer), "*e" the standard error
// (writer). Those belong to the process (to the host, inside a plug-in):
// closing such a file detaches from it and never closes descriptor 0, 1 or 2.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CFileBase : public virtual CPosStream {
public:
    CFileBase() = default;
    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;
    ~CFileBase() override;

    ErrorChain* getPosition(int64_t& pos) override;
    ErrorChain* setPosition(int64_t pos) override;
    // The file's length; the position stays where it was.
    ErrorChain* getSize(int64_t& size) override;

    // Tries to take the lock of the whole file until it has it, fails, or the
    // time is up. timeoutMs: 0 = one attempt, negative = no limit. pollMs: the
    // pause between attempts; 0 or less yields instead of sleeping.
    ErrorChain* lock(bool& locked, int32_t timeoutMs, int32_t pollMs);
    // One attempt; locked tells whether this object now holds the lock. A lock
    // held by another process is no error.
    ErrorChain* tryLock(bool& locked);
    // Cuts the file at the current position.
    ErrorChain* truncate();
    // Takes over the open, writable file of other (which is left closed),
    // closing the file this object had open, and moves to offset 0.
    ErrorChain* inherit(CFileBase& other);
    // Unlocks and closes; a closed object may be opened again.
    ErrorChain* close();

    bool isOpen() const { return m_fd >= 0; }
    int32_t descriptor() const { return m_fd; }
    const CString& name() const { return m_name; }
    bool isWritable() const { return m_writable; }
    bool isLocked() const { return m_locked; }

protected:
    // Closes for a destructor: a failure is logged and dropped.
    void closeLoggingErrors();
    // Prepares an open of name: closes, stores the name with backslashes
    // turned into slashes, sets the flags.
    ErrorChain* beginOpen(const CString& name, bool writable);
    // Attaches to one of the process's standard streams under a pseudo-name.
    void attachStandard(int32_t fd, const char* pseudoName);

    int32_t m_fd = -1;
    CString m_name;
    bool m_writable = false;
    bool m_locked = false;
    // False for the standard streams, which this object must never close.
    bool m_ownsFd = false;
};

class CFileReader : public CDaxMemAllocator, public CPosInputStream, public CFileBase {
public:
    CFileReader() = default;
    ~CFileReader() override;

    // Opens name for reading, and for writing as well when writable is set
    // (creating it then). "*" is the standard input.
    ErrorChain* open(const CString& name, bool writable = false);

    const uint8_t* getMemoryPointer() override { return nullptr; }
    ErrorChain* skip(int32_t count) override;
    // Reads exactly count bytes; running into the end of the file fails with
    // both counts in the message.
    ErrorChain* read(void* dest, int32_t count) override;
    // Reads until count bytes or the end of the file; count becomes the number
    // read (0 at the end).
    ErrorChain* readUpTo(void* dest, int32_t& count) override;
};

class CFileWriter : public CDaxMemAllocator, public CPosOutputStream, public CFileBase {
public:
    CFileWriter() = default;
    ~CFileWriter() override;

    // Opens name for appending or for rewriting (created or truncated).
    // "*" is the standard output, "*e" the standard error.
    ErrorChain* open(const CString& name, bool append = false);

    ErrorChain* write(const void* src, int32_t count) override;
    // Forces the written data to the storage device.
    ErrorChain* flush();
};

// Replaces the file at path whole: writeContent writes into a new file
// beside it (hidden, named after it, this process and a counter), which is
// flushed to the device, closed and renamed over path. On any failure the
// new file is removed and path keeps what it held; the first error is
// returned.
ErrorChain* replaceFile(const CString& path, ErrorChain* (*writeContent)(COutputStream& out, const void* context),
    const void* context);
// replaceFile with one compressed record of data under recordId.
ErrorChain* replaceFileWithRecord(const CString& path, const ByteBuffer& data, uint32_t recordId);

} // namespace dax
