// The editor closed and opened again while audio plays, after a long
// session (ProductSessionSupport.h: hand-overs, programs, A/B, Bypass, undo,
// eight reopens), costs the audio thread what it costs a fresh instance in
// the same state: the callbacks after it take nothing from the system, and
// the meters it switches on or off come in and go out with the container
// rebuilds a fresh instance makes, those of the main graph and of the 32
// bands that hold the watched meters, all in the first callback and none
// after it. The product loads its own shared tree, so this runs in the CTest
// entry AudioRealtimeProduct.
#include "../Product/ProductSessionSupport.h"
#include "AllocCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace alloccount;
using producttest::ProductSession;

#if H13_ALLOC_HOOK
namespace {

// The audio side's part of an editor closed or opened while audio plays:
// what the 24 callbacks after it allocated, and the containers each rebuilt.
struct Switch {
    long allocations = 0;
    std::vector<int64_t> rebuilds;
    int32_t containers = 0;
};

Switch switchEditor(ProductSession& s, bool open)
{
    if (open)
        s.open();
    else
        s.close();
    Switch result;
    for (int32_t i = 0; i < 24; ++i) {
        const producttest::Rebuilds before = producttest::rebuildsOf(s.p.wrapper->mainTree);
        {
            Counting c;
            s.p.run(s.input, s.output, ProductSession::kBlock);
            result.allocations += c.count();
        }
        const producttest::Rebuilds after = producttest::rebuildsOf(s.p.wrapper->mainTree);
        result.rebuilds.push_back(after.builds - before.builds);
        result.containers = std::max(result.containers, after.containers);
        if (s.editor && i % 4 == 3)
            s.editor->pump(1);
    }
    return result;
}

} // namespace
#endif

TEST(ProductSessionAlloc, AReopenAfterALongSessionCostsWhatItCostsAFreshInstance)
{
#if !H13_ALLOC_HOOK
    GTEST_SKIP() << "the allocation hook is left out under the sanitizers, which replace malloc themselves";
#else
    ProductSession session;
    ASSERT_EQ(session.error, "");
    EXPECT_EQ(session.playLongSession(), 0) << "edits the editor could not make";
    ProductSession fresh(session.savedState());
    ASSERT_EQ(fresh.error, "");
    fresh.play(40);
    fresh.open();
    fresh.play(40);
    for (int32_t round = 0; round < 3; ++round) {
        for (const bool open : {false, true}) {
            const char* what = open ? "opened" : "closed";
            session.play(20);
            const Switch s = switchEditor(session, open);
            fresh.play(20);
            const Switch f = switchEditor(fresh, open);
            EXPECT_EQ(s.allocations, 0) << what << ", round " << round;
            EXPECT_EQ(f.allocations, 0) << what << ", round " << round << ", fresh";
            EXPECT_EQ(s.rebuilds, f.rebuilds) << what << ", round " << round;
            // The first callback rebuilds the containers of the meters the
            // editor watches: the main graph (output, I/O difference) and
            // the 32 bands (output); the channel group's runs on as it was.
            std::vector<int64_t> expected(24, 0);
            expected[0] = 33;
            EXPECT_EQ(s.rebuilds, expected) << what << ", round " << round << ", of " << s.containers;
        }
    }
#endif
}
