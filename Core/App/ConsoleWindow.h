#pragma once
// CConsoleWindow: a console (the log's optional sink) that keeps the latest
// 250 log lines and their display text, one carriage return after each line
// and one more at the end. It owns a thread, "console", that sleeps until it
// is asked to stop; nothing displays the text on this platform.
#include "Core/System/Log.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/System/Thread.h"

#include <mutex>

#include <pthread.h>

namespace dax {

class CConsoleWindow : public CConsole, public CThread {
public:
    static constexpr int32_t kMaxLines = 250;

    CConsoleWindow();
    // Stops the thread first, so it never runs on a half-destroyed object.
    ~CConsoleWindow() override;

    void clear() override;
    void writeLine(const char* text) override;
    ErrorChain* run() override;

    // Copies taken under the window's lock.
    CString displayText();
    int32_t lineCount();

private:
    void updateDisplayText();

    std::recursive_mutex linesMutex;
    CStringList lines;
    CString display;
};

} // namespace dax
