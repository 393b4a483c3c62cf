// The latency uniformer: its table, the delay that tops the input latency up
// to the table's value, the log lines for too high a latency and for a rate
// without an entry, and a fixed latency in front of every oversampling mode.
#include "Audio/Processes/ModLatencyUniformer.h"
#include "Core/ObjectTestSupport.h"
#include "GraphTestSupport.h"
#include "OversamplingSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

namespace {

const char* const kProductTable =
    "44100=2616;48000=2791;88200=4601;96000=4952;176400=8571;192000=9273;352800=16511;384000=17915";

// Reports the latency of the first channel on the graph's output port, or -1 when the port has no
// channels.
int32_t outputLatency(GraphHarness& h)
{
    ProcessPort* port = getProcessPort(h.out, 0);
    return port->channelCount > 0 ? port->channels[0].latency : -1;
}

// The log lines of the uniformer (other lines, such as the fixture's load
// time, are left out).
std::vector<std::string> uniformerLines(const daxtest::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& l : log.lines)
        if (l.find("LatencyUniformer") != std::string::npos)
            lines.push_back(l);
    return lines;
}

// Where a unit impulse at sample 0 comes out (the largest output sample).
int32_t impulseDelay(GraphHarness& h, int32_t blocks)
{
    // The impulse is found only if the blocks reach past the delay: 6 blocks cover 3072 samples.
    // Silence throughout gives -1, and among equal peaks the first one counts.
    Samples all;
    for (int32_t b = 0; b < blocks; ++b) {
        Samples in(512, 0.0);
        if (b == 0)
            in[0] = 1.0;
        const Samples o = h.runMono(in);
        all.insert(all.end(), o.begin(), o.end());
    }
    int32_t at = -1;
    double best = 0.0;
    for (size_t k = 0; k < all.size(); ++k)
        if (std::fabs(all[k]) > best) {
            best = std::fabs(all[k]);
            at = int32_t(k);
        }
    return at;
}

} // namespace

TEST(LatencyUniformer, TableParsingAndLookup)
{
    CLatencyDef bad;
    // Entries without an equals sign, with no rate, with rate 0 or with a negative latency are
    // dropped, and so are empty ones. The rejected 48000=-1 does not block the later 48000=2791.
    // What is left keeps the order of the text, so 32000 stays last.
    bad.parseLatencies("44100=2616;bad;0=5;48000=-1;;48000=2791;=7;0x7D00=$10");
    ASSERT_EQ(bad.latencies.count, 3);
    EXPECT_EQ(bad.latencies[0].sampleRate, 44100);
    EXPECT_EQ(bad.latencies[0].latency, 2616);
    EXPECT_EQ(bad.latencies[1].sampleRate, 48000);
    EXPECT_EQ(bad.latencies[1].latency, 2791);
    EXPECT_EQ(bad.latencies[2].sampleRate, 32000) << "hexadecimal texts parse";
    EXPECT_EQ(bad.latencies[2].latency, 16);

    CLatencyDef product;
    product.parseLatencies(kProductTable);
    ASSERT_EQ(product.latencies.count, 8);
    // The rate is rounded first, then the lowest entry not below it is used. 44100.4 still finds
    // 44100, but 44100.6 becomes 44101 and takes the value of 48000. 32000 takes the first entry,
    // and a rate above the last entry gives -1.
    const std::pair<double, int32_t> cases[] = {
        {44100.0, 2616}, {44100.4, 2616}, {44100.6, 2791}, {32000.0, 2616}, {48000.0, 2791},
        {96000.0, 4952}, {384000.0, 17915}, {400000.0, -1},
    };
    for (const auto& [rate, latency] : cases)
        EXPECT_EQ(product.latencyFor(rate), latency) << rate;
    CLatencyDef empty;
    empty.parseLatencies("");
    EXPECT_EQ(empty.latencyFor(44100.0), -1);
}

TEST(LatencyUniformer, TopsTheLatencyUpToTheTable)
{
    struct Case {
        double rate;
        int32_t inLatency;
        int32_t reported;
        int32_t delay;
        const char* log; // expected log line, empty for none
    };
    // The delay is the table's value less the input's latency: 10 - 3 = 7. With 30 in and 20 in
    // the table nothing is delayed, yet 20 is reported. Without an entry for the rate the input's
    // 3 goes through unchanged.
    const Case cases[] = {
        {44100.0, 3, 10, 7, ""},
        {44100.0, 10, 10, 0, ""},
        {48000.0, 30, 20, 0, "Too high latency 30 at sample rate 48000.000000 in LatencyUniformer // plugin.modMain.u"},
        {96000.0, 3, 3, 0, "Unsupported sample rate 96000.000000 in LatencyUniformer // plugin.modMain.u"},
    };
    for (const Case& c : cases) {
        // One capture per case, made before the graph, so that lines of an earlier case are not
        // counted here.
        daxtest::LogCapture log;
        GraphHarness h("uniformer", 1, c.rate);
        ASSERT_EQ(h.error, "");
        h.setInputFormat(1, c.rate, c.inLatency);
        EXPECT_EQ(impulseDelay(h, 2), c.delay) << c.rate << " " << c.inLatency;
        EXPECT_EQ(outputLatency(h), c.reported) << c.rate << " " << c.inLatency;
        const std::vector<std::string> lines = uniformerLines(log);
        // A case without a line has an empty text, whose first character is the terminator. In the
        // other branch lines.front() is evaluated only if the expectation fails, when there is a
        // line to show.
        if (*c.log)
            EXPECT_EQ(lines, std::vector<std::string> {c.log});
        else
            EXPECT_TRUE(lines.empty()) << lines.front();
    }
}

TEST(LatencyUniformer, ProductTableFigures)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    {
        // 1000 samples in at 44.1 kHz: 1616 more, 2616 reported.
        GraphHarness h("uniformed", 1, 44100.0);
        ASSERT_EQ(h.error, "");
        h.setInputFormat(1, 44100.0, 1000);
        // The 6 blocks hold 3072 samples, enough for an impulse that comes out at 1616.
        EXPECT_EQ(impulseDelay(h, 6), 1616);
        EXPECT_EQ(outputLatency(h), 2616);
    }
    {
        daxtest::LogCapture log;
        GraphHarness h("uniformed", 1, 48000.0);
        ASSERT_EQ(h.error, "");
        h.setInputFormat(1, 48000.0, 3000);
        // 3000 is already above the table's 2791, so the signal is not delayed further, while the
        // reported latency stays at the table's value.
        EXPECT_EQ(impulseDelay(h, 2), 0);
        EXPECT_EQ(outputLatency(h), 2791);
        EXPECT_EQ(uniformerLines(log), std::vector<std::string> {"Too high latency 3000 at sample rate "
                                                                  "48000.000000 in LatencyUniformer // plugin.modMain.u"});
    }
}

TEST(LatencyUniformer, EveryOversamplingModeKeepsTheTablesLatency)
{
    ASSERT_NE(oversamplingDefs(), nullptr) << oversamplingError();
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        // The same figures as in the product table for these three rates.
        const int32_t expected = rate == 44100.0 ? 2616 : rate == 48000.0 ? 2791 : 4952;
        for (int32_t mode = 1; mode <= 4; ++mode) {
            daxtest::LogCapture log;
            GraphHarness h("uniformed", 1, rate);
            ASSERT_EQ(h.error, "");
            h.set("mode", 0, {double(mode)});
            // Runs the graph once in the new mode, on silence, so that latency and log are read in
            // that mode and the impulse follows nothing but zeros.
            h.runMono(Samples(512, 0.0));
            EXPECT_EQ(outputLatency(h), expected) << rate << " mode " << mode;
            EXPECT_TRUE(uniformerLines(log).empty()) << rate << " mode " << mode;
            // The signal arrives where the latency says.
            const int32_t at = impulseDelay(h, expected / 512 + 2);
            // The largest sample may lie one beside the expected place, since the oversampling
            // filters spread the impulse.
            EXPECT_NEAR(at, expected, 1) << rate << " mode " << mode;
        }
    }
}
