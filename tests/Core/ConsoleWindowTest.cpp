/*
 * Checks the line store of a console window and the life of its thread. Lines enter through
 * writeLine, in one case from several threads at once, and are read back through lineCount and
 * displayText. The thread is started with runThread(false) and ended either by stopThread or by
 * deleting the window.
 */
#include "Core/App/ConsoleWindow.h"

#include "Core/System/Thread.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace dax;

namespace {

using daxtest::str;

} // namespace

TEST(ConsoleWindow, KeepsTheLatest250Lines)
{
    CConsoleWindow w;
    for (int i = 1; i <= 251; ++i)
        w.writeLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(w.lineCount(), 250);
    const std::string text = str(w.displayText());
    EXPECT_EQ(text.substr(0, 7), "line 2\r");
    EXPECT_EQ(text.substr(text.size() - 10), "line 251\r\r");
}

TEST(ConsoleWindow, ClearThenOneLine)
{
    CConsoleWindow w;
    w.writeLine("a");
    w.writeLine("b");
    w.clear();
    EXPECT_EQ(w.lineCount(), 0);
    w.writeLine("only");
    EXPECT_EQ(w.lineCount(), 1);
    EXPECT_EQ(str(w.displayText()), "only\r\r");
}

TEST(ConsoleWindow, ThreadRunsUntilStoppedWhileOtherThreadsLog)
{
    CConsoleWindow w;
    EXPECT_EQ(str(w.threadName()), "console");
    ASSERT_EQ(w.runThread(false), nullptr);
    EXPECT_EQ(str(getThreadName(w.handle())), "console");
    std::vector<std::thread> loggers;
    // 4 x 100 = 400 lines exceed the 250 kept, so the final count is 250 however the threads
    // interleave.
    for (int t = 0; t < 4; ++t)
        loggers.emplace_back([&w, t] {
            for (int i = 0; i < 100; ++i)
                w.writeLine(("t" + std::to_string(t)).c_str());
        });
    w.signal();  // a stray wake-up does not end it
    for (auto& th : loggers)
        th.join();
    EXPECT_TRUE(w.isRunning());
    EXPECT_EQ(w.lineCount(), 250);
    w.stopThread();
    EXPECT_FALSE(w.isRunning());
}

TEST(ConsoleWindow, DestroyingARunningConsoleStopsItsThread)
{
    auto* w = new CConsoleWindow();
    ASSERT_EQ(w->runThread(false), nullptr);
    w->writeLine("x");
    delete w;
}
