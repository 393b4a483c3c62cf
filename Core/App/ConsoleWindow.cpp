/*
 * Collects log lines under a mutex and rebuilds one display string after each change, so readers
 * get a copy that matches the lines. The thread does no work on them; it only waits until it is
 * told to stop.
 */
#include "Core/App/ConsoleWindow.h"

#include "Core/Text/StrAppendCodePoint.h"
#include "Core/Text/StringUtils.h"

namespace dax {

namespace {

using MutexGuard = std::lock_guard<std::recursive_mutex>;

} // namespace

CConsoleWindow::CConsoleWindow() : CThread(CString("console")) {}

CConsoleWindow::~CConsoleWindow()
{
    stopThread();
    strListDestroy(lines);
}

void CConsoleWindow::writeLine(const char* text)
{
    MutexGuard guard(linesMutex);
    strListAddCStr(lines, text);
    // Each call adds one line, so dropping the oldest one is enough to hold the limit.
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

// Callers hold linesMutex. Lines "a" and "b" give a, CR, b, CR, CR.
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
    return display;
}

int32_t CConsoleWindow::lineCount()
{
    MutexGuard guard(linesMutex);
    return lines.count();
}

} // namespace dax
