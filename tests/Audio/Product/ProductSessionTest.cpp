// A long session costs the audio thread what a fresh instance in the same
// state costs: an instance played as a user plays it in a host (its editor
// open, Oversampling changed some seventy times, each a hand-over between
// the tree heard and the spare, forty program steps, A/B, Bypass, undo, the
// editor closed and opened again eight times while audio plays) holds on
// its audio side what a fresh instance given the session's state holds,
// with the editor open and with it closed: the same visualisation sources
// watched, the same processes and modules running with lists of the same
// lengths, the same parameter watchers, no hand-over under way, and the
// spare idle, measuring nothing.
#include "Audio/Product/ProductSessionSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>

using producttest::Held;
using producttest::ProductSession;
using producttest::differences;

namespace {

long countOf(const Held& h, const std::string& name)
{
    const auto it = h.counts.find(name);
    return it == h.counts.end() ? 0 : it->second;
}

Held heldBy(ProductSession& s)
{
    return producttest::heldBy(s.p.wrapper, [&](int32_t blocks) { s.play(blocks); });
}

} // namespace

TEST(ProductSession, ALongSessionHoldsWhatAFreshInstanceInTheSameStateHolds)
{
    ProductSession session;
    ASSERT_EQ(session.error, "");
    ASSERT_EQ(session.editor->error, "");
    EXPECT_EQ(session.playLongSession(), 0) << "edits the editor could not make";
    const Held sessionOpen = heldBy(session);
    session.close();
    const Held sessionClosed = heldBy(session);

    ProductSession fresh(session.savedState());
    ASSERT_EQ(fresh.error, "");
    const Held freshClosed = heldBy(fresh);
    fresh.open();
    const Held freshOpen = heldBy(fresh);

    EXPECT_EQ(differences(sessionOpen, freshOpen), "") << "the editor open";
    EXPECT_EQ(differences(sessionClosed, freshClosed), "") << "the editor closed";
    // The editor watches the I/O difference, the output and the 32 bands'
    // output meters, two channels each: those measure while it is open, none
    // once it is closed, and the idle spare never.
    EXPECT_EQ(sessionOpen.heardMeasuring, 68);
    EXPECT_EQ(freshOpen.heardMeasuring, 68);
    EXPECT_EQ(sessionClosed.heardMeasuring, 0);
    EXPECT_EQ(freshClosed.heardMeasuring, 0);
    for (const Held* h : {&sessionOpen, &sessionClosed, &freshOpen, &freshClosed})
        EXPECT_EQ(h->spareMeasuring, 0);
    EXPECT_EQ(countOf(sessionOpen, "hand-over phase"), 0);
    EXPECT_EQ(countOf(sessionOpen, "heard: meter processes"), 34);
    EXPECT_EQ(countOf(sessionOpen, "heard: meter modules"), 68);
    EXPECT_EQ(countOf(sessionClosed, "heard: meter processes"), 0);
}
