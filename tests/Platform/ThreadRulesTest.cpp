// Thread rules: who counts as the main and as an audio thread, and a broken
// rule stopping the program at the entry point that states it.
#include "Platform/ThreadRules.h"

#include <gtest/gtest.h>

#include <thread>

using namespace dax;

TEST(ThreadRules, AudioScopesNestAndStayOnTheirThread)
{
    EXPECT_FALSE(threadrules::isAudioThread());
    {
        threadrules::AudioThreadScope outer;
        {
            threadrules::AudioThreadScope inner;
            EXPECT_TRUE(threadrules::isAudioThread());
        }
        EXPECT_TRUE(threadrules::isAudioThread()) << "the outer scope still holds";
        bool elsewhere = true;
        std::thread([&elsewhere] { elsewhere = threadrules::isAudioThread(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(threadrules::isAudioThread());
}

TEST(ThreadRules, OnlyTheMarkedThreadIsTheMainThread)
{
    threadrules::markMainThread();
    EXPECT_TRUE(threadrules::isMainThread());
    bool other = true;
    std::thread([&other] { other = threadrules::isMainThread(); }).join();
    EXPECT_FALSE(other);
}

#if defined(DAX_THREAD_CHECKS)
namespace {

// An entry point that must never run on the audio thread, such as a state
// load that reads files.
int loadsState()
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    return 1;
}

int rendersWindow()
{
    DAX_ASSERT_MAIN_THREAD();
    return 1;
}

} // namespace

TEST(ThreadRulesDeathTest, ABrokenRuleStopsTheProgramAndNamesIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(loadsState(), 1);
    EXPECT_DEATH(
        {
            threadrules::AudioThreadScope audio;
            loadsState();
        },
        "thread rule broken: never the audio thread in loadsState");
    threadrules::markMainThread();
    EXPECT_DEATH(std::thread([] { rendersWindow(); }).join(), "thread rule broken: main thread only in rendersWindow");
}
#endif
