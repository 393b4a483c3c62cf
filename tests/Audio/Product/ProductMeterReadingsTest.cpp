// The readings the editor's meters get from the product, for a table of
// signals at 1X and 8X: the main output meter and the I/O difference (their
// readouts print hundredths of a dB) and the input and output meter of every
// band (drawn as bars, read here to a tenth of a dB), level and peak, with
// the meters watched as the open editor watches them and taken as its
// requests take them. The expected figures were measured by the product
// itself; a measurement that skips samples, misses a peak between the base
// rate's samples, drops the hold or changes the ballistics moves them.
#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Audio/Product/ProductTestSupport.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the product's test sources share units.
namespace meterreadings {

using producttest::Product;

// Runs a table of test signals through a fresh product instance per case and checks what its
// meters report against stored figures. expectReadings picks the cases of one oversampling mode,
// and readingsOf feeds the signal block by block, with takeLast decoding the collector's
// serialized records into a map in which later records replace earlier ones. The final map becomes
// one line of words and dB figures, which compareReadings checks word by word against the case's
// expected text. The meter timing settings outlive a product instance, so a case that changes them
// has to put them back before the next case runs.
const char* const kMainOut = "plugin.modMain.modMeterOut";
// Its level goes through dbOf like the others, so it is a linear ratio: 1.0 prints as 0.00,
// meaning no difference. Only the level is printed, not the peak.
const char* const kIODiff = "plugin.modMain.modMeterIODiff";
// One source name serves the whole set of bands; the records are told apart by their index, which
// becomes the inner key of the readings map.
const char* const kBandIn = "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterIn";
const char* const kBandOut = "plugin.modMain.modVarnelle.modVarnBand.mod.modMeterOut";
// Band indices run from 0 to 31. An expected text holds four runs of this many figures, so a
// change here invalidates the whole table.
constexpr int32_t kBands = 32;
// At 48 kHz a block lasts about 10.7 ms, so the request made every six blocks comes each 3072
// samples, or 64 ms. Changing the size moves the moments at which the meters are read, and with
// them the figures.
constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;
// Readings below this are shown as nothing; they are written as it.
constexpr double kFloorDb = -100.0;

enum class Signal { sine, noise, impulses, silence };

// The table fills this by position, so reordering or inserting a field silently shifts the values
// of the cases.
struct Case {
    // Used only to label a failure; it selects nothing.
    const char* name;
    double oversampling; // 1 = 1X, 4 = 8X
    Signal signal;
    // In Hz, and read only for a sine; the other signals leave it at 0.
    double freq;
    // Linear full scale, not dB: 0.25 is about -12.04 dB and 0.5 about -6.02 dB. It multiplies a
    // sine or noise that spans -1 to 1, and is the height of an impulse.
    double peak;
    // The shared meter timing (rms, release, peak hold, in seconds); 0 for
    // the defaults.
    double rmsTime, releaseTime, peakTime;
    // Holds 137 words separated by spaces, counting the labels and slashes. Counted from 1, band k
    // (from 0) has its input level at word 7 + k, input peak at 40 + k, output level at 73 + k and
    // output peak at 106 + k. Failure messages use the same count, so "reading 24" is the input
    // level of band 17.
    const char* expected;
};

// i is the sample's position in the whole signal, not in the block, so a sine runs on without a
// phase jump at block borders. The noise state belongs to the caller and advances once per call,
// which means the function must be called exactly once per frame and in order for the noise to be
// repeatable.
float sample(const Case& c, int64_t i, uint32_t& noise)
{
    switch (c.signal) {
    case Signal::sine:
        return float(c.peak * std::sin(2.0 * M_PI * c.freq * double(i) / kRate));
    case Signal::noise:
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform.
        noise = noise * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves a 24-bit number; divided by 2^24 it lies in [0, 1), and
        // the scaling turns that into [-1, 1) before the peak is applied. For example 2^23 gives
        // 0.5 and so a sample of 0.
        return float(c.peak * (double(noise >> 8) / double(1u << 24) * 2.0 - 1.0));
    case Signal::impulses:
        // One full-height sample every 0.4 s, the first at 0.1 s.
        return i % 19200 == 4800 ? float(c.peak) : 0.0f;
    case Signal::silence:
        break;
    }
    return 0.0f;
}

double dbOf(double v)
{
    // The test for v > 0 comes first because log10(0) is minus infinity; zero, negative and NaN
    // values all take the floor instead. A v of 0.5 gives -6.02, and 0.000001 gives -120, which is
    // raised to -100.
    return v > 0.0 ? std::max(20.0 * std::log10(v), kFloorDb) : kFloorDb;
}

// Linear values as the meter record carries them. The zero defaults matter: looking up a source or
// band that never reported creates such an entry, and it prints as the floor of -100 dB.
struct Reading {
    double level = 0.0, peak = 0.0;
};

// The last records of channel 0 of the editor's request: by source and band.
void takeLast(Product& p, std::map<std::string, std::map<uint32_t, Reading>>& last)
{
    // The ASSERT macros return from the enclosing function, which therefore has to be void. A
    // failure ends only this request: the test is marked failed, while readingsOf carries on with
    // whatever the map already holds.
    dax::CWriteSeqBuffer body;
    ASSERT_EQ(daxtest::takeText(p.wrapper->treeContext.vizCollector->saveVizData(body, 30.0)), "");
    // The reader works on one contiguous range, so the body is flattened first. The vector is
    // declared ahead of the reader and stays alive and unresized for as long as it is read.
    std::vector<uint8_t> bytes(size_t(body.getSize()));
    body.copyTo(bytes.data());
    dax::CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    double time = 0.0;
    // The time is not used, but its 8 bytes have to be consumed or the first count would be read
    // from the wrong place.
    ASSERT_EQ(daxtest::takeText(r.read(&time, 8)), "");
    // The stream is a series of groups, each a 4-byte count, a source name and that many records.
    // A count of zero ends it and has no name after it, so the count must be checked before the
    // name is read.
    for (;;) {
        uint32_t n = 0;
        ASSERT_EQ(daxtest::takeText(r.read(&n, 4)), "");
        if (n == 0)
            break;
        dax::CString name;
        ASSERT_EQ(daxtest::takeText(r.readString(name)), "");
        for (uint32_t i = 0; i < n; ++i) {
            dax::CAudioVizData* rec = nullptr;
            // Records that are not wanted are still decoded in full, since that is what moves the
            // reader on to the next one.
            ASSERT_EQ(daxtest::takeText(dax::CAudioVizData::createFromStream(r, rec)), "");
            // The kind is checked before the cast below, which has no check of its own. Channel 0
            // is enough because both channels are fed the same signal.
            if (rec && rec->kind == dax::CAudioVizData::kMeter && rec->channel == 0 && rec->group == 0) {
                auto* m = static_cast<dax::CAudioVizDataMeter*>(rec);
                // Assignment overwrites, so after several records or requests the newest reading
                // remains. A source missing from a request keeps the reading it had before.
                last[daxtest::str(name)][rec->index] = Reading {m->level, m->peak};
            }
            // The two values have been copied out by now, so the record can be let go whether or
            // not it was a meter.
            if (rec)
                rec->release();
        }
    }
}

// The product as the editor meets it (stereo, saturation on, the case's mode
// and timing), its meters watched as the open editor watches them, 1.5 s of
// the signal with a request every six blocks; the readings of the last
// records: "out L P diff D bin L.. / P.. bout L.. / P.." (dB; the main
// meters in hundredths, the bands in tenths).
std::string readingsOf(const Case& c)
{
    // A new product per case keeps one signal's levels and held peaks out of the next case's
    // readings.
    Product p;
    // The error text is returned in place of readings, so it shows up in the comparison as a
    // mismatch. This exit comes before the shared timing is touched, so there is nothing to
    // restore.
    if (!p.error.empty())
        return p.error;
    p.setValues("param-group-mb.sat-enable", {1});
    p.setValues("oversampling", {c.oversampling});
    // A positive rms time stands for all three timings: a case sets all of them or none. A case
    // with 0 here but a release or peak time given would have those ignored.
    if (c.rmsTime > 0.0) {
        p.setValues("meter-rmstime", {c.rmsTime});
        p.setValues("meter-releasetime", {c.releaseTime});
        p.setValues("meter-peaktime", {c.peakTime});
    }
    p.start(kRate);
    dax::CAudioVizCollector* viz = p.wrapper->treeContext.vizCollector;
    // The four sources are watched before the first block runs, so the signal is metered from its
    // first sample.
    for (const char* name : {kMainOut, kIODiff, kBandIn, kBandOut})
        viz->listenSource(viz->getVizSource(name));
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    // Lives outside the block loop so that readings carry over from one request to the next.
    std::map<std::string, std::map<uint32_t, Reading>> last;
    // The fixed seed is set anew for each case, so the noise cases with equal peak get identical
    // input in both modes and with both timings.
    uint32_t noise = 12345u;
    // The cast binds before the division: 72000 / 512 gives 140 whole blocks, or 71680 samples.
    // The impulse signal thus has four impulses, at samples 4800, 24000, 43200 and 62400.
    for (int32_t b = 0; b < int32_t(1.5 * kRate) / kBlock; ++b) {
        // sample is called once and its result stored in both channels. Calling it per channel
        // would advance the noise twice a frame and make the channels differ.
        for (int32_t i = 0; i < kBlock; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] = sample(c, int64_t(b) * kBlock + i, noise);
        // The output audio is not examined; the run serves to drive the meters.
        p.run(in, out, kBlock);
        // Requests follow blocks 5, 11 and so on up to 137, 23 in all. Blocks 138 and 139 run
        // after the last one, so the figures show the meters at sample 70656, about 1.47 s in and
        // 0.17 s after the last impulse.
        if (b % 6 == 5)
            takeLast(p, last);
    }
    // Must test the same condition as the block that changed the timing. Cases with 0 set nothing
    // themselves and rely on finding these values in place.
    if (c.rmsTime > 0.0) {
        // The shared settings go back for the cases after this one.
        p.setValues("meter-rmstime", {0.1});
        p.setValues("meter-releasetime", {0.5});
        p.setValues("meter-peaktime", {1.0});
    }
    std::ostringstream s;
    char text[32];
    // Each figure brings its own leading space, so labels and figures come out as separate words.
    // With the floor at -100 the lowest text is "-100.00", which fits the buffer easily.
    auto put = [&](double v, const char* format) {
        std::snprintf(text, sizeof(text), format, dbOf(v));
        s << ' ' << text;
    };
    s << "out";
    put(last[kMainOut][0].level, "%.2f");
    put(last[kMainOut][0].peak, "%.2f");
    s << " diff";
    put(last[kIODiff][0].level, "%.2f");
    for (const char* source : {kBandIn, kBandOut}) {
        // Comparing pointers is enough here, because the loop variable holds one of these same two
        // constants.
        s << (source == kBandIn ? " bin" : " bout");
        // The order of output is part of the table's format: all levels of a source, a slash, then
        // all its peaks. Swapping the loops would still give the right number of words but set
        // them against the wrong expected figures.
        for (uint32_t k = 0; k < uint32_t(kBands); ++k)
            put(last[source][k].level, "%.1f");
        s << " /";
        for (uint32_t k = 0; k < uint32_t(kBands); ++k)
            put(last[source][k].peak, "%.1f");
    }
    return s.str();
}

// The words of a readings text; numbers compared within tolerance (the
// last digit's unit), words exactly.
std::string compareReadings(const std::string& expected, const std::string& actual)
{
    // Splitting on whitespace means the line breaks and string pieces of the table's literals have
    // no effect, provided each piece keeps a space at the join.
    std::istringstream e(expected), a(actual);
    std::string we, wa;
    int32_t at = 0;
    while (e >> we) {
        if (!(a >> wa))
            return "fewer readings than expected";
        // Counts labels and slashes as well as numbers, starting from 1.
        ++at;
        char* endE = nullptr;
        char* endA = nullptr;
        const double ve = std::strtod(we.c_str(), &endE), va = std::strtod(wa.c_str(), &endA);
        // strtod stops at the first character it can't use, so an end pointer short of the
        // terminator marks a word such as "bin" or "/". If either side is a word the texts must be
        // equal, which also catches a label standing where a number is expected.
        if (*endE != 0 || *endA != 0) {
            if (we != wa)
                return "word " + std::to_string(at) + ": " + wa + " for " + we;
            continue;
        }
        const size_t dot = we.find('.');
        // The tolerance follows from the digits of the expected text: "-15.03" has 6 characters
        // with the dot at index 3, so two decimals and a unit of 0.01; "-59.3" gives 0.1.
        const double unit = dot == std::string::npos ? 1.0 : std::pow(10.0, -double(we.size() - dot - 1));
        // One unit of difference passes and two fail: -15.04 is accepted for -15.03, -15.05 is
        // not. The extra 1% keeps binary rounding from rejecting a difference of exactly one unit.
        // Comparing as numbers also makes "-0.00" equal to "0.00".
        if (std::fabs(ve - va) > unit * 1.01)
            return "reading " + std::to_string(at) + ": " + wa + " dB for " + we + " dB";
    }
    // The loop ends with the expected words, so surplus readings have to be looked for separately.
    if (a >> wa)
        return "more readings than expected";
    return "";
}

// clang-format off
const Case kCases[] = {
    {"1X sine 1 kHz -12 dB", 1, Signal::sine, 1000.0, 0.25, 0, 0, 0,
        "out -15.03 -12.01 diff 0.00 bin -59.3 -57.3 -55.4 -53.5 -51.5 -49.6 -47.6 -45.7 -43.7 -41.7 -39.6 -37.5 "
        "-35.3 -33.0 -30.3 -27.2 -23.0 -17.2 -16.6 -22.5 -26.8 -30.0 -32.7 -35.1 -37.3 -39.4 -41.4 -43.4 -45.4 "
        "-47.3 -49.2 -51.2 / -56.3 -54.4 -52.4 -50.5 -48.5 -46.6 -44.6 -42.7 -40.7 -38.7 -36.6 -34.5 -32.3 -30.0 "
        "-27.3 -24.2 -20.1 -14.2 -13.6 -19.5 -23.8 -27.0 -29.7 -32.1 -34.3 -36.4 -38.4 -40.4 -42.4 -44.3 -46.2 "
        "-48.3 bout -100.0 -100.0 -100.0 -97.8 -93.9 -90.0 -86.1 -82.2 -78.2 -74.2 -70.2 -66.0 -61.6 -56.8 -51.5 "
        "-45.2 -37.0 -25.3 -23.9 -35.8 -44.4 -50.9 -56.2 -61.0 -65.4 -69.6 -73.7 -77.7 -81.6 -85.4 -100.0 -100.0 "
        "/ -100.0 -100.0 -98.7 -94.8 -91.0 -87.1 -83.2 -79.2 -75.3 -71.2 -67.1 -62.9 -58.4 -53.7 -48.4 -42.0 "
        "-33.6 -21.5 -20.1 -32.4 -41.2 -47.7 -53.1 -58.0 -62.4 -66.6 -70.7 -74.6 -78.6 -82.4 -100.0 -100.0"},
    {"1X sine 9 kHz -6 dB", 1, Signal::sine, 9000.0, 0.5, 0, 0, 0,
        "out -8.97 -5.01 diff 0.00 bin -72.8 -70.9 -69.0 -67.0 -65.1 -63.2 -61.2 -59.3 -57.4 -55.4 -53.5 -51.6 "
        "-49.6 -47.7 -45.7 -43.8 -41.8 -39.9 -37.9 -35.9 -33.8 -31.7 -29.5 -27.1 -24.4 -21.1 -16.7 -10.5 -11.6 "
        "-17.5 -21.6 -24.8 / -69.8 -67.9 -66.0 -64.0 -62.1 -60.2 -58.2 -56.3 -54.4 -52.4 -50.5 -48.5 -46.6 -44.7 "
        "-42.7 -40.8 -38.8 -36.9 -34.9 -32.9 -30.8 -28.7 -26.5 -24.1 -21.4 -18.3 -13.7 -7.6 -8.7 -14.6 -18.6 "
        "-21.8 bout -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -97.8 -94.0 -90.1 "
        "-86.2 -82.3 -78.4 -74.5 -70.6 -66.6 -62.6 -58.5 -54.3 -49.8 -45.0 -39.6 -33.1 -24.3 -11.7 -14.0 -25.9 "
        "-100.0 -100.0 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -98.7 -94.8 -90.9 -87.1 "
        "-83.2 -79.3 -75.4 -71.5 -67.5 -63.5 -59.5 -55.4 -51.1 -46.7 -41.9 -36.5 -30.2 -20.4 -7.7 -11.4 -23.2 "
        "-100.0 -100.0"},
    {"1X noise -6 dB", 1, Signal::noise, 0.0, 0.5, 0, 0, 0,
        "out -10.69 -3.41 diff 0.02 bin -44.0 -42.7 -41.3 -41.1 -41.7 -39.6 -38.7 -34.8 -34.1 -35.5 -35.1 -34.2 "
        "-32.7 -30.6 -29.3 -29.5 -27.9 -27.1 -27.0 -26.1 -25.2 -24.1 -23.3 -22.5 -21.2 -20.4 -19.2 -18.8 -18.2 "
        "-17.5 -17.0 -16.8 / -35.9 -33.5 -30.5 -30.7 -30.4 -27.5 -27.1 -25.7 -27.0 -25.3 -23.3 -21.8 -21.1 -20.4 "
        "-19.5 -18.2 -17.2 -14.3 -16.0 -14.5 -13.1 -11.9 -11.7 -10.7 -10.0 -9.7 -8.2 -8.0 -7.7 -6.6 -6.3 -7.1 "
        "bout -80.0 -74.7 -69.4 -69.1 -71.6 -68.1 -67.5 -59.4 -57.3 -59.6 -56.8 -56.2 -53.9 -49.7 -46.0 -47.2 "
        "-44.1 -42.3 -41.8 -40.3 -38.5 -36.4 -34.5 -32.7 -30.2 -28.7 -26.6 -26.0 -25.2 -23.4 -100.0 -100.0 / "
        "-66.3 -61.9 -55.0 -56.2 -55.0 -48.9 -46.2 -45.6 -46.3 -44.7 -41.0 -38.1 -35.9 -34.2 -32.1 -29.7 -27.6 "
        "-21.7 -24.8 -20.9 -18.2 -16.6 -16.7 -14.0 -12.5 -11.7 -9.7 -9.5 -9.4 -7.0 -100.0 -100.0"},
    {"1X impulses 0 dB", 1, Signal::impulses, 0.0, 1.0, 0, 0, 0,
        "out -31.75 1.71 diff -9.01 bin -71.2 -70.0 -68.9 -67.7 -66.6 -65.5 -64.4 -63.3 -62.2 -61.0 -60.0 -58.9 "
        "-57.8 -56.8 -55.7 -54.7 -53.7 -52.7 -51.7 -50.7 -49.7 -48.7 -47.8 -46.8 -45.9 -45.0 -44.1 -43.3 -42.5 "
        "-41.8 -41.3 -41.1 / -61.9 -60.0 -58.0 -56.1 -54.2 -52.3 -50.3 -48.4 -46.5 -44.6 -42.6 -40.7 -38.8 -36.9 "
        "-35.0 -33.2 -31.3 -29.5 -27.7 -26.0 -24.4 -22.8 -21.5 -20.2 -18.5 -16.9 -15.4 -14.1 -12.0 -12.4 -10.1 "
        "-9.1 bout -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -99.3 -96.3 -93.4 -90.5 "
        "-87.6 -84.7 -81.8 -79.0 -76.2 -73.4 -70.6 -67.9 -65.2 -62.5 -59.8 -57.0 -53.7 -50.0 -47.5 -52.5 -100.0 "
        "-100.0 / -100.0 -100.0 -99.6 -96.5 -93.5 -90.5 -87.5 -84.5 -81.5 -78.5 -75.6 -72.7 -69.9 -67.2 -64.5 "
        "-61.2 -57.3 -53.3 -49.3 -45.7 -42.4 -39.6 -37.8 -33.7 -31.4 -27.6 -24.0 -18.7 -16.6 -20.2 -100.0 -100.0"},
    {"1X silence", 1, Signal::silence, 0.0, 0.0, 0, 0, 0,
        "out -100.00 -100.00 diff 0.00 bin -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 bout -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0"},
    {"1X noise, slow rms, fast release, 3 s hold", 1, Signal::noise, 0.0, 0.5, 0.3, 0.05, 3.0,
        "out -10.76 -3.41 diff 0.02 bin -45.8 -45.1 -44.3 -44.2 -43.1 -41.1 -39.7 -36.5 -35.6 -36.9 -36.8 -35.4 "
        "-33.9 -31.8 -30.9 -30.1 -28.8 -27.8 -27.5 -26.5 -25.7 -24.4 -23.6 -22.8 -21.6 -20.6 -19.6 -19.0 -18.5 "
        "-17.8 -17.3 -17.0 / -35.2 -33.0 -30.5 -30.7 -30.2 -27.5 -27.0 -25.7 -26.2 -24.6 -23.1 -21.8 -21.1 -20.4 "
        "-19.5 -18.2 -17.2 -14.3 -15.3 -14.5 -13.1 -11.9 -11.7 -10.7 -10.0 -8.7 -8.2 -7.8 -7.4 -6.6 -6.3 -7.1 "
        "bout -82.9 -79.3 -75.9 -75.6 -74.5 -71.0 -68.6 -61.7 -60.0 -62.0 -61.1 -58.8 -56.1 -51.8 -49.0 -48.5 "
        "-45.6 -43.7 -42.9 -41.0 -39.4 -36.9 -35.1 -33.5 -31.0 -29.2 -27.2 -26.4 -25.5 -23.7 -100.0 -100.0 / "
        "-51.6 -49.7 -51.6 -55.0 -52.3 -48.9 -46.2 -45.3 -45.6 -41.4 -39.0 -37.8 -35.9 -34.2 -32.1 -29.7 -27.6 "
        "-21.7 -23.7 -20.9 -18.2 -16.6 -16.7 -14.0 -12.5 -11.4 -9.7 -9.5 -9.4 -7.0 -100.0 -100.0"},
    {"8X sine 100 Hz -12 dB", 4, Signal::sine, 100.0, 0.25, 0, 0, 0,
        "out -14.85 -11.44 diff 0.03 bin -38.8 -36.7 -34.4 -32.0 -29.2 -25.8 -21.2 -15.3 -18.5 -23.9 -27.8 -30.8 "
        "-33.4 -35.7 -37.9 -40.0 -42.0 -44.0 -46.0 -47.9 -49.9 -51.8 -53.8 -55.7 -57.6 -59.6 -61.5 -63.4 -65.4 "
        "-67.3 -69.2 -71.2 / -35.9 -33.8 -31.6 -29.1 -26.3 -22.9 -18.3 -12.5 -15.6 -21.1 -24.9 -27.9 -30.5 -32.8 "
        "-35.0 -37.1 -39.1 -41.1 -43.1 -45.1 -47.0 -49.0 -50.9 -52.8 -54.8 -56.7 -58.6 -60.6 -62.5 -64.5 -66.4 "
        "-68.3 bout -68.7 -64.4 -59.9 -55.1 -49.5 -42.7 -33.4 -21.6 -28.0 -38.9 -46.6 -52.7 -57.8 -62.5 -66.8 "
        "-71.0 -75.0 -79.0 -83.0 -86.9 -90.8 -94.7 -98.6 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 / -65.7 -61.4 -56.9 -52.0 -46.4 -39.4 -29.9 -17.7 -24.4 -35.6 -43.5 -49.6 -54.8 -59.4 -63.8 "
        "-68.0 -72.1 -76.1 -80.0 -84.0 -87.9 -91.8 -95.6 -99.5 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0"},
    {"8X sine 1 kHz -12 dB", 4, Signal::sine, 1000.0, 0.25, 0, 0, 0,
        "out -15.03 -12.02 diff 0.00 bin -59.3 -57.3 -55.4 -53.5 -51.5 -49.6 -47.6 -45.7 -43.7 -41.7 -39.6 -37.5 "
        "-35.3 -33.0 -30.3 -27.2 -23.0 -17.2 -16.6 -22.5 -26.8 -30.0 -32.7 -35.1 -37.3 -39.4 -41.4 -43.5 -45.4 "
        "-47.4 -49.3 -51.3 / -56.3 -54.3 -52.4 -50.5 -48.5 -46.6 -44.6 -42.7 -40.7 -38.7 -36.6 -34.5 -32.3 -30.0 "
        "-27.3 -24.2 -20.0 -14.2 -13.6 -19.5 -23.8 -27.0 -29.7 -32.1 -34.3 -36.4 -38.5 -40.5 -42.4 -44.4 -46.4 "
        "-48.3 bout -100.0 -100.0 -100.0 -97.8 -93.9 -90.0 -86.1 -82.2 -78.2 -74.2 -70.1 -65.9 -61.5 -56.8 -51.5 "
        "-45.2 -36.9 -25.3 -23.9 -35.8 -44.4 -50.9 -56.2 -61.0 -65.5 -69.7 -73.8 -77.8 -81.7 -85.7 -89.6 -93.5 / "
        "-100.0 -100.0 -98.7 -94.8 -90.9 -87.0 -83.1 -79.1 -75.2 -71.2 -67.1 -62.9 -58.4 -53.7 -48.3 -41.9 -33.5 "
        "-21.4 -20.0 -32.4 -41.1 -47.7 -53.1 -57.9 -62.4 -66.6 -70.7 -74.7 -78.7 -82.6 -86.5 -90.4"},
    {"8X sine 9 kHz -6 dB (harmonics above 24 kHz)", 4, Signal::sine, 9000.0, 0.5, 0, 0, 0,
        "out -9.01 -5.99 diff 0.00 bin -72.4 -70.4 -68.5 -66.6 -64.6 -62.7 -60.8 -58.8 -56.9 -54.9 -53.0 -51.1 "
        "-49.1 -47.2 -45.2 -43.3 -41.3 -39.4 -37.4 -35.4 -33.3 -31.2 -29.0 -26.6 -23.9 -20.7 -16.3 -10.4 -11.4 "
        "-17.2 -21.3 -24.4 / -69.4 -67.4 -65.5 -63.5 -61.6 -59.7 -57.7 -55.8 -53.9 -51.9 -50.0 -48.1 -46.1 -44.2 "
        "-42.2 -40.3 -38.3 -36.4 -34.4 -32.4 -30.3 -28.2 -26.0 -23.6 -20.9 -17.7 -13.3 -7.4 -8.4 -14.2 -18.3 "
        "-21.4 bout -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -96.9 -93.0 -89.1 "
        "-85.2 -81.3 -77.5 -73.5 -69.6 -65.7 -61.6 -57.5 -53.3 -48.9 -44.1 -38.7 -32.2 -23.5 -11.4 -13.5 -25.2 "
        "-33.4 -39.6 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -97.7 -93.8 -90.0 -86.1 "
        "-82.2 -78.3 -74.4 -70.5 -66.6 -62.6 -58.5 -54.4 -50.1 -45.7 -40.8 -35.3 -28.6 -19.5 -6.6 -8.9 -21.3 "
        "-29.8 -36.3"},
    {"8X sine 20 kHz -6 dB (the top band's edge)", 4, Signal::sine, 20000.0, 0.5, 0, 0, 0,
        "out -9.05 -6.04 diff -0.00 bin -79.3 -77.4 -75.5 -73.5 -71.6 -69.7 -67.7 -65.8 -63.8 -61.9 -60.0 -58.0 "
        "-56.1 -54.2 -52.2 -50.3 -48.4 -46.4 -44.5 -42.5 -40.6 -38.6 -36.6 -34.6 -32.5 -30.4 -28.1 -25.6 -22.7 "
        "-19.1 -14.0 -9.0 / -76.3 -74.4 -72.5 -70.5 -68.6 -66.6 -64.7 -62.8 -60.8 -58.9 -57.0 -55.0 -53.1 -51.2 "
        "-49.2 -47.3 -45.3 -43.4 -41.5 -39.5 -37.6 -35.6 -33.6 -31.6 -29.5 -27.3 -25.1 -22.6 -19.7 -16.1 -11.0 "
        "-6.0 bout -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-99.2 -95.3 -91.4 -87.6 -83.7 -79.8 -75.9 -72.0 -68.0 -64.1 -60.0 -55.9 -51.6 -47.0 -42.0 -36.2 -29.0 "
        "-18.8 -8.7 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-96.2 -92.3 -88.4 -84.5 -80.6 -76.7 -72.8 -68.9 -65.0 -61.0 -56.9 -52.7 -48.4 -43.7 -38.7 -32.8 -25.3 "
        "-14.6 -3.8"},
    {"8X noise -6 dB", 4, Signal::noise, 0.0, 0.5, 0, 0, 0,
        "out -10.72 -4.36 diff 0.00 bin -43.9 -42.6 -41.2 -41.0 -41.6 -39.6 -38.6 -34.8 -34.0 -35.4 -35.0 -34.1 "
        "-32.6 -30.5 -29.2 -29.5 -28.1 -27.7 -26.9 -26.1 -25.2 -24.1 -23.2 -22.4 -21.1 -20.2 -19.1 -18.6 -17.8 "
        "-17.1 -16.4 -16.2 / -35.9 -33.5 -30.5 -30.7 -30.4 -27.5 -27.1 -25.7 -27.0 -25.3 -23.3 -21.8 -21.1 -20.3 "
        "-19.4 -18.2 -17.1 -14.2 -15.8 -14.4 -12.9 -11.8 -11.4 -10.4 -9.9 -9.0 -7.4 -7.3 -6.7 -6.3 -5.5 -5.0 "
        "bout -79.8 -74.6 -69.2 -68.9 -71.5 -67.9 -67.5 -59.4 -57.2 -59.5 -56.7 -56.1 -53.8 -49.6 -45.8 -47.1 "
        "-45.1 -43.4 -41.7 -40.1 -38.4 -36.3 -34.3 -32.5 -30.0 -28.4 -26.4 -25.2 -24.0 -22.7 -21.2 -20.6 / -63.7 "
        "-61.8 -55.0 -56.1 -54.9 -48.9 -46.1 -45.5 -46.2 -44.6 -41.0 -38.0 -35.7 -34.1 -32.0 -29.7 -27.4 -21.5 "
        "-24.2 -20.7 -17.9 -15.9 -15.8 -13.5 -12.2 -10.9 -8.7 -8.0 -6.0 -5.2 -3.0 -2.1"},
    {"8X impulses 0 dB", 4, Signal::impulses, 0.0, 1.0, 0, 0, 0,
        "out -32.97 0.59 diff -21.42 bin -71.0 -69.8 -68.7 -67.5 -66.4 -65.3 -64.3 -63.1 -62.0 -60.9 -59.8 -58.7 "
        "-57.6 -56.6 -55.5 -54.5 -53.5 -52.5 -51.4 -50.4 -49.5 -48.5 -47.5 -46.5 -45.6 -44.6 -43.7 -42.8 -41.9 "
        "-41.1 -40.5 -40.4 / -61.2 -59.2 -57.3 -55.4 -53.4 -51.5 -49.6 -47.7 -45.7 -43.8 -41.9 -40.0 -38.0 -36.1 "
        "-34.2 -32.3 -30.5 -28.6 -26.7 -24.9 -23.2 -21.4 -19.8 -18.2 -16.8 -15.4 -14.3 -13.3 -10.9 -9.0 -8.1 "
        "-8.4 bout -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -99.0 -96.0 -93.1 -90.1 "
        "-87.2 -84.3 -81.4 -78.5 -75.7 -72.8 -69.9 -67.1 -64.3 -61.5 -58.7 -55.9 -53.2 -50.7 -48.3 -46.2 -44.5 "
        "-44.8 / -100.0 -100.0 -97.5 -94.4 -91.3 -88.2 -85.1 -82.0 -79.0 -75.9 -72.9 -69.9 -67.0 -64.1 -61.3 "
        "-58.5 -55.9 -51.8 -47.8 -43.8 -40.1 -36.4 -33.0 -29.7 -26.8 -24.2 -20.8 -17.2 -14.6 -12.7 -11.6 -12.2"},
    {"8X silence", 4, Signal::silence, 0.0, 0.0, 0, 0, 0,
        "out -100.00 -100.00 diff -0.00 bin -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 / -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 bout -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 / -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0 "
        "-100.0 -100.0 -100.0 -100.0 -100.0 -100.0 -100.0"},
    {"8X noise, slow rms, fast release, 3 s hold", 4, Signal::noise, 0.0, 0.5, 0.3, 0.05, 3.0,
        "out -10.82 -4.34 diff 0.00 bin -45.6 -45.0 -44.5 -44.4 -43.1 -41.0 -39.6 -36.4 -35.5 -36.8 -36.8 -35.3 "
        "-33.8 -31.8 -30.8 -30.1 -29.0 -28.2 -27.5 -26.5 -25.7 -24.4 -23.6 -22.7 -21.4 -20.5 -19.4 -18.8 -18.1 "
        "-17.3 -16.7 -16.4 / -22.3 -24.6 -23.5 -25.2 -27.8 -27.5 -27.0 -25.7 -26.2 -24.6 -23.1 -21.7 -21.1 -20.3 "
        "-19.4 -18.2 -17.1 -14.2 -15.3 -14.4 -12.9 -11.8 -11.4 -10.4 -9.9 -8.4 -7.4 -7.1 -6.4 -6.3 -5.5 -5.0 "
        "bout -82.7 -79.1 -75.7 -75.4 -74.5 -70.9 -68.5 -61.7 -59.8 -61.8 -60.9 -58.6 -55.9 -51.7 -48.8 -48.4 "
        "-46.4 -44.4 -42.8 -40.9 -39.3 -36.9 -35.1 -33.3 -30.7 -28.9 -27.0 -25.6 -24.5 -23.0 -21.6 -21.1 / -43.4 "
        "-38.8 -39.2 -39.9 -38.1 -37.8 -37.8 -39.7 -42.9 -41.4 -38.9 -37.7 -35.7 -34.1 -32.0 -29.7 -27.4 -21.5 "
        "-23.6 -20.7 -17.9 -15.9 -15.8 -13.5 -12.2 -10.6 -8.7 -7.1 -4.6 -5.2 -3.0 -2.1"},
};
// clang-format on

void expectReadings(double oversampling)
{
    for (const Case& c : kCases) {
        // Exact comparison of doubles works because both sides are small whole numbers. A case
        // with a value other than 1 or 4 would be run by neither test.
        if (c.oversampling != oversampling)
            continue;
        const std::string actual = readingsOf(c);
        // EXPECT lets the remaining cases run after a mismatch. The message names the first
        // differing word and then prints the whole actual line in quotes, in the same format as a
        // table entry.
        EXPECT_EQ(compareReadings(c.expected, actual), "") << c.name << "\n    \"" << actual << "\"";
    }
}

// Covers the six cases whose oversampling value is 1. In their expected figures the last two
// output bands stay at -100.0 even for noise.
TEST(ProductMeterReadings, TheEditorsReadingsForATableOfSignalsAt1X)
{
    expectReadings(1);
}

// Covers the eight cases whose parameter value is 4. Here the last two output bands do carry
// signal, for example -21.2 and -20.6 in the noise case with default timing.
TEST(ProductMeterReadings, TheEditorsReadingsForATableOfSignalsAt8X)
{
    expectReadings(4);
}

} // namespace meterreadings
