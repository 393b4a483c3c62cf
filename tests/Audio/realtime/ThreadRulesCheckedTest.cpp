// The thread-rule checks are live in this program in every build, the
// optimised one included: the wrapper's own code, as this program links it,
// stops a host that loads a state on its audio thread and names the rule,
// where the shipped library would go on unchecked.
#include "../Wrapper/WrapperTestSupport.h"
#include "Platform/ThreadRules.h"
#include "support/Framework.h"

#include <gtest/gtest.h>

using namespace dax;

TEST(ThreadRulesCheckedDeathTest, AStateLoadOnTheAudioThreadStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Everything happens in the child: this process keeps its shared tree
    // and its counts as they were.
    EXPECT_DEATH(
        {
            daxtest::startFramework();
            wrappertest::TestWrapper wrapper;
            threadrules::AudioThreadScope audio;
            freeErrorChain(wrapper.loadBankState(nullptr, 0, true, true));
        },
        "thread rule broken: never the audio thread in loadBankState");
}
