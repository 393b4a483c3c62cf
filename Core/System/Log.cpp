#include "Core/System/Log.h"

#include "Core/Text/String.h"
#include "Platform/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace dax {

namespace {

// No log file is built into this product; a developer build may set one.
constexpr char logFilePath[] = "";

// Recursive, initialised at compile time so that a line logged by another
// static initialiser already finds it ready, and never destroyed, so that
// the exit handlers of the start-up steps can still log.
union LogMutex {
    std::recursive_mutex mutex;
    constexpr LogMutex() : mutex() {}
    ~LogMutex() {}
};
constinit LogMutex logMutex;

// True while the next write to the log file must start the file afresh.
bool logRewrite = true;

std::atomic<CConsole*> consoleSinkPtr{nullptr};

class LogLock {
public:
    LogLock() { logMutex.mutex.lock(); }
    ~LogLock() { logMutex.mutex.unlock(); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

// The platform layer (X11 errors among its lines) writes into this log.
void platformLine(const char* line)
{
    writeLogLine(line, true);
}

[[maybe_unused]] const bool platformLogInstalled = (platform::setPlatformLogSink(&platformLine), true);

} // namespace

CConsole::~CConsole() = default;

CConsole* setConsoleSink(CConsole* console)
{
    return consoleSinkPtr.exchange(console, std::memory_order_acq_rel);
}

CConsole* consoleSink()
{
    return consoleSinkPtr.load(std::memory_order_acquire);
}

namespace detail {

void writeLogFileLine(const char* path, const char* text, bool newLine)
{
    if (path == nullptr || path[0] == 0)
        return;
    LogLock lock;
    // Opened for every line so that each line is on disk on its own, even
    // when the process dies right after it. A stream of our own: the
    // standard error stream belongs to the host. Results are not looked at:
    // a log line is never an error.
    const char* mode = logRewrite ? "wb" : "ab";
    logRewrite = false;
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr)
        return;
    std::fwrite(text, 1, std::strlen(text), file);
    if (newLine)
        std::fwrite("\n", 1, 1, file);
    std::fclose(file);
}

} // namespace detail

void writeLogLine(const char* text, bool newLine)
{
    if (text == nullptr)
        text = "";
    // The console is called outside the log mutex: it has its own lock.
    if (CConsole* console = consoleSink())
        console->writeLine(text);
    detail::writeLogFileLine(logFilePath, text, newLine);
}

void clearLog()
{
    if (CConsole* console = consoleSink())
        console->clear();
    LogLock lock;
    logRewrite = true;
}

void writeLogLineF(const char* format, ...)
{
    char line[kLogLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writeLogLine(line, true);
}

void writeObjectLogLine(const CString& objectName, const char* format, ...)
{
    char line[kLogLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (objectName.isEmpty()) {
        writeLogLine(line, true);
        return;
    }
    const CString name = objectName.isWide() ? strConstructNarrowed(objectName) : objectName;
    char full[kObjectLogLineBytes];
    std::snprintf(full, sizeof full, "%s // %s", line, name.c_str());
    writeLogLine(full, true);
}

} // namespace dax
