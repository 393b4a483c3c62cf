// Level changes a user makes in the editor while the product plays a 1 kHz
// sine block by block: A/B clicked between states 9.5 dB apart in Gain, and
// a harmonic's weight raised by 9.5 dB while only that harmonic is heard.
// Each is heard as a 15 ms crossfade: no sample-to-sample step larger than
// twice the steady signal's largest, and the new level holds from 20 ms
// after the change is heard on. The weight is heard where it changes; an
// A/B click brings a whole set of values, which the spare tree takes over
// as it takes an Oversampling change, and is heard within 150 ms (250 ms
// when it comes during the hand-over of the click before).
#include "Audio/Product/ProductTestSupport.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using producttest::findIn;
using producttest::lin;
using producttest::Product;
using producttest::ProductEditor;

namespace productcrossfade {

constexpr double kGlideRate = 48000.0;
constexpr int32_t kGlideBlock = 512;
// 1 kHz at 48 kHz: one period in 48 samples (its harmonics repeat with it).
constexpr size_t kPeriod = 48;

// Blocks of the sine through the instance as a host plays them; the left
// output is appended.
void play(Product& p, int32_t blocks, std::vector<float>& out)
{
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<std::vector<float>> in(2, std::vector<float>(kGlideBlock)), o = in;
        const size_t t0 = out.size();
        for (int32_t i = 0; i < kGlideBlock; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] =
                float(0.25 * std::sin(2.0 * M_PI * 1000.0 * double(t0 + size_t(i)) / kGlideRate));
        p.run(in, o, kGlideBlock);
        out.insert(out.end(), o[0].begin(), o[0].end());
    }
}

// A change made at sample at of a rendered signal, that changes its level
// by levelDb; what was measured.
daxtest::LevelChange expectGlide(const std::vector<float>& out, size_t at, double levelDb)
{
    const daxtest::LevelChange change = daxtest::measureLevelChange(out, at, kPeriod, 0.01);
    EXPECT_NEAR(change.db, levelDb, 0.3);
    EXPECT_LE(change.stepRatio, 2.0);
    EXPECT_LE(change.settledAfter, size_t(0.020 * kGlideRate));
    return change;
}

void setFlat(Product& p, const char* curve, double db)
{
    p.setValues(std::string("param-group-mb.") + curve, {20, lin(db), 20000, lin(db)});
}

TEST(ProductCrossfade, ABClicksBetweenStates9Point5DecibelsApartGlide)
{
    Product p;
    ASSERT_EQ(p.error, "");
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    e.pump(20);
    auto* ab = findIn<dax::CView>(e, "ui.main-window.preset-panel.ab");
    ASSERT_NE(ab, nullptr);
    p.start(kGlideRate);
    // The clicks fall on blocks 17 and 44, where the sine at the output is
    // near its peak (the step a jump makes is largest there).
    std::vector<float> out;
    play(p, 9, out);
    // B starts as A; in B the Gain is 9.5 dB lower.
    EXPECT_EQ(producttest::clickView(e, ab), "");
    p.setValues("gain", {lin(-9.5)});
    play(p, 8, out);
    for (double levelDb : {9.5, -9.5}) {
        SCOPED_TRACE(levelDb > 0 ? "to A" : "to B");
        EXPECT_EQ(producttest::clickView(e, ab), "");
        ASSERT_NEAR(p.values("gain")[0], lin(levelDb > 0 ? 0.0 : -9.5), 1e-9);
        const size_t at = out.size();
        play(p, 27, out);
        // (A click that comes while the one before is handed over waits for
        // the end of that hand-over: about two hand-overs.)
        EXPECT_LE(expectGlide(out, at, levelDb).heardAfter, size_t(0.25 * kGlideRate));
    }
}

TEST(ProductCrossfade, AHarmonicWeightRaisedGlides)
{
    // The 3rd and 4th harmonics muted, and the dry signal taken away (a like
    // instance with every harmonic muted plays it alone): what is left is
    // the 2nd harmonic, whose curve is raised by 9.5 dB.
    Product p, dry;
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(dry.error, "");
    for (const char* mute : {"mute2", "mute3", "mute4"})
        dry.setValues(std::string("param-group-mb.") + mute, {1});
    p.setValues("param-group-mb.mute3", {1});
    p.setValues("param-group-mb.mute4", {1});
    p.start(kGlideRate);
    dry.start(kGlideRate);
    std::vector<float> out, plain;
    play(p, 16, out);
    play(dry, 16, plain);
    const size_t at = out.size();
    setFlat(p, "env-harm2", 15.5); // from its default of 6 dB
    play(p, 8, out);
    play(dry, 8, plain);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] -= plain[i];
    expectGlide(out, at, 9.5);
}

} // namespace productcrossfade
