/*
 * Keeps a bounded list of text lines and one joined text, rebuilt at each change. Writers and
 * readers take linesMutex, so a reader sees the text of a finished change. The thread only waits
 * for signals until waitSignal() returns false.
 */
#include "Core/ConsoleWindow.h"

#include "Core/StrAppendCodePoint.h"
#include "Core/StringUtils.h"

namespace dax {

namespace {

// Holds a pthread mutex for one scope.
class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~MutexGuard() { pthread_mutex_unlock(&m_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t& m_;
};

} // namespace

CConsoleWindow::CConsoleWindow() : CThread(CString("console"))
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&linesMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CConsoleWindow::~CConsoleWindow()
{
    // The thread goes first, because run() locks the mutex destroyed below.
    stopThread();
    strListDestroy(lines);
    pthread_mutex_destroy(&linesMutex);
}

void CConsoleWindow::writeLine(const char* text)
{
    MutexGuard guard(linesMutex);
    strListAddCStr(lines, text);
    // One removal is enough, as each call adds one line.
    if (lines.count() > kMaxLines)
        strListRemoveAt(lines, 0);
    updateDisplayText();
}

void CConsoleWindow::clear()
{
    MutexGuard guard(linesMutex);
    strListClear(lines);
    updateDisplayText();
}

// The caller holds linesMutex. Lines "a" and "b" give a, 13, b, 13, 13; an empty list gives a
// single 13.
void CConsoleWindow::updateDisplayText()
{
    strAssign(display, emptyString);
    for (int32_t i = 0; i < lines.count(); ++i) {
        strAppend(display, lines[i]);
        strAppendCodePoint(display, 13);
    }
    strAppendCodePoint(display, 13);
}

ErrorChain* CConsoleWindow::run()
{
    {
        MutexGuard guard(linesMutex);
    }
    while (waitSignal()) {
    }
    return nullptr;
}

CString CConsoleWindow::displayText()
{
    MutexGuard guard(linesMutex);
    // The result is built before the guard unlocks.
    return display;
}

int32_t CConsoleWindow::lineCount()
{
    MutexGuard guard(linesMutex);
    return lines.count();
}

} // namespace dax
