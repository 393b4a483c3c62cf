#pragma once
// The diagnostic log: failures nobody shows to the user, start-up timings,
// unexpected data. Each line goes to the console sink when one is installed
// and to the log file when a log-file path is built in (none is, so by
// default a line reaches only an installed console).

#include "Core/Memory/CheckedObject.h"

namespace dax {

class CString;

// A console that receives every log line. Calls come from any thread that
// logs; an implementation serialises them itself.
class CConsole : public CCheckedObject {
public:
    virtual ~CConsole();
    virtual void clear() = 0;
    // text: NUL-terminated 8-bit characters, without a new-line character.
    virtual void writeLine(const char* text) = 0;
};

// Writes one line. text carries no new-line character of its own; newLine asks
// for one after it in the log file. Never fails; callable from any thread.
void writeLogLine(const char* text, bool newLine);

// Clears the console and starts the log file afresh on the next write.
void clearLog();

// Installs (or, with null, removes) the console that receives the log lines;
// returns the one installed before. The caller keeps ownership and must not
// destroy a console while it is installed.
CConsole* setConsoleSink(CConsole* console);
CConsole* consoleSink();

// Bytes of a formatted log line, terminator included: longer lines are cut to
// 1023 bytes.
constexpr int kLogLineBytes = 1024;
// Bytes of a log line about an object: the line (itself cut to 1023 bytes),
// " // " and the object's full name, cut to 1279 bytes in all.
constexpr int kObjectLogLineBytes = 1280;

// Formats a line printf-style into a 1024-byte buffer and logs it with a new line.
void writeLogLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats a line like writeLogLineF; when objectName is not empty, " // " and
// the name (narrowed to 8 bits) follow it. Logged with a new line.
void writeObjectLogLine(const CString& objectName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

namespace detail {
// The log-file half of writeLogLine for an explicit path (empty: nothing is
// written). Appends to the file through a stream of its own (the standard
// error stream is the host's and stays as it is); the first write of a
// process (or the first after clearLog) starts the file afresh.
void writeLogFileLine(const char* path, const char* text, bool newLine);
} // namespace detail

} // namespace dax
