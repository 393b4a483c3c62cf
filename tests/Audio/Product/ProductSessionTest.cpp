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

using producttest::ProductSession;

namespace {

// What the audio side holds, and how many meter modules of the tree heard
// and of the spare measure over the next 20 blocks.
struct Held {
    std::map<std::string, long> counts;
    int32_t heardMeasuring = 0;
    int32_t spareMeasuring = 0;
};

// The counts that differ, one a line: "name: session's, fresh's".
std::string differences(const Held& session, const Held& fresh)
{
    std::map<std::string, std::pair<long, long>> both;
    for (const auto& [name, n] : session.counts)
        both[name].first = n;
    for (const auto& [name, n] : fresh.counts)
        both[name].second = n;
    std::string out;
    for (const auto& [name, n] : both)
        if (n.first != n.second)
            out += name + ": " + std::to_string(n.first) + ", " + std::to_string(n.second) + "\n";
    return out;
}

long countOf(const Held& h, const std::string& name)
{
    const auto it = h.counts.find(name);
    return it == h.counts.end() ? 0 : it->second;
}

Held heldBy(ProductSession& s)
{
    Held h;
    s.play(20);
    h.counts = producttest::audioSideCounts(s.p);
    h.heardMeasuring = producttest::metersMeasuring(s.p.wrapper->mainTree, [&] {
        h.spareMeasuring = producttest::metersMeasuring(s.p.wrapper->spareTree, [&] { s.play(20); });
    });
    return h;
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
