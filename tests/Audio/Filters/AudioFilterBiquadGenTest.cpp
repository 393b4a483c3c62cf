// The biquad generators: the RBJ band-pass coefficients of the worked
// example, every RBJ design checked by what its response must be at known
// frequencies, the Magnus designs' reference responses, the kernels their
// stages are bound to, and designs that yield no stage.
#include "Audio/Filters/AudioFilterBiquadGen.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace filtertest;

namespace {

constexpr double kRate = 48000.0;

// Owns the stages of one design. The pointer from stage() belongs to the list and is good only
// while this object lives and the list is not cleared; it is null when the design yielded no
// stage.
struct Designed {
    AudioFilterStageList list;
    const AudioFilterStage* stage() const { return list.stages.count ? list.stages[0] : nullptr; }
};

// The meaning of bw depends on the design: a bandwidth in octaves by default, the Q when isQ is
// set, and the pole radius for type 9. Without an owner pool the stage gets its coefficients but
// no op to run.
void designRBJ(Designed& d, int32_t type, double freq, double gain, double bw, bool type2 = false, bool isQ = false,
    bool inverted = false, AudioBufferPool* owner = nullptr)
{
    CAudioFilterRBJGen g;
    g.type = type;
    g.isType2 = type2;
    g.isQ = isQ;
    g.isInverted = inverted;
    Params p {{"freq", freq}, {"gain", gain}, {"bw", bw}};
    g.generate(d.list, p.set, owner, kRate);
}

void designMagnus(Designed& d, int32_t type, double freq, double gain, double bw, AudioBufferPool* owner = nullptr)
{
    CAudioFilterMagnusGen g;
    g.type = type;
    Params p {{"freq", freq}, {"gain", gain}, {"bw", bw}};
    g.generate(d.list, p.set, owner, kRate);
}

} // namespace

TEST(RBJGenerator, BandPassCoefficientsOfTheWorkedExample)
{
    const double w0 = 2.0 * M_PI * 1000.0 / kRate;
    const double s = std::sin(w0), c = std::cos(w0);
    for (bool type2 : {true, false}) {
        // The constant is ln 2 / 2, the factor for a bandwidth of one octave. Without type2 it is
        // stretched by w0 / sin w0, which makes up for the frequency warping of the digital
        // filter.
        const double L = 0.34657359027997264 * (type2 ? 1.0 : w0 / s);
        // For type2, sinh(ln 2 / 2) is 0.35355 and sin w0 is 0.13053, so alpha is about 0.04615
        // and the first numerator coefficient about 0.04411 after division by a0.
        const double alpha = s * std::sinh(L);
        Designed d;
        designRBJ(d, 2, 1000.0, 1.0, 1.0, type2);
        const AudioFilterStage* st = d.stage();
        ASSERT_NE(st, nullptr);
        // Stages hold coefficients already divided by a0, and a0 itself is not kept.
        // denominator[0] is therefore a1 / a0 and denominator[1] is a2 / a0.
        const double a0 = 1.0 + alpha;
        EXPECT_DOUBLE_EQ(st->numerator[0], alpha / a0) << type2;
        EXPECT_EQ(st->numerator[1], 0.0);
        EXPECT_DOUBLE_EQ(st->numerator[2], -alpha / a0);
        EXPECT_DOUBLE_EQ(st->denominator[0], -2.0 * c / a0);
        EXPECT_DOUBLE_EQ(st->denominator[1], (1.0 - alpha) / a0);
        EXPECT_NEAR(stageDb(st, 1000.0, kRate), 0.0, 1e-9) << "0 dB peak";
        // With the digital correction the band edges half an octave either
        // side lie close to -3 dB.
        if (!type2) {
            // About 707.1 and 1414.2 Hz, one octave apart with 1000 Hz as their geometric mean.
            // The expected -3.0103 dB is half power.
            const double lo = 1000.0 * std::pow(2.0, -0.5), hi = 1000.0 * std::pow(2.0, 0.5);
            EXPECT_NEAR(stageDb(st, lo, kRate), -3.0103, 0.02);
            EXPECT_NEAR(stageDb(st, hi, kRate), -3.0103, 0.02);
        }
    }
}

TEST(RBJGenerator, EveryDesignHasItsResponse)
{
    const double f0 = 2000.0, nyq = kRate / 2.0;
    struct Check {
        int32_t type;
        double gain;
        double freq; // where the magnitude is checked
        double dB; // expected
    };
    // An expected value of -400 marks a zero of the response and is not a level to be matched.
    const Check checks[] = {
        {0, 1, 0.0, 0.0}, // low-pass: unity at DC
        {0, 1, nyq, -400.0}, // and a zero at Nyquist
        {1, 1, nyq, 0.0}, // high-pass
        {1, 1, 0.0, -400.0},
        {2, 1, f0, 0.0}, // band-pass, 0 dB peak
        {2, 1, 0.0, -400.0},
        {4, 1, f0, -400.0}, // notch
        {4, 1, 0.0, 0.0},
        {5, 1, 0.0, 0.0}, // all-pass
        {5, 1, 7000.0, 0.0},
        {6, 4, f0, 20.0 * std::log10(4.0)}, // peaking: A is the root of the gain, the peak A^2
        {6, 4, 0.0, 0.0},
        {7, 4, 0.0, 20.0 * std::log10(4.0)}, // low shelf: A^2 at DC
        {7, 4, nyq, 0.0},
        {8, 4, nyq, 20.0 * std::log10(4.0)}, // high shelf
        {8, 4, 0.0, 0.0},
        {10, 1, 0.0, 0.0}, // resonator: unity at DC and Nyquist
        {10, 1, nyq, 0.0},
    };
    for (const Check& k : checks) {
        Designed d;
        designRBJ(d, k.type, f0, k.gain, 1.0);
        ASSERT_NE(d.stage(), nullptr) << k.type;
        const double got = stageDb(d.stage(), k.freq, kRate);
        // At a zero, rounding can leave a tiny remainder whose level in dB is unpredictable. The
        // check therefore asks for less than -200 dB, a magnitude below 1e-10, in place of a fixed
        // value.
        if (k.dB <= -400.0)
            EXPECT_LT(got, -200.0) << "type " << k.type << " at " << k.freq;
        else
            EXPECT_NEAR(got, k.dB, 1e-9) << "type " << k.type << " at " << k.freq;
    }
    // Type 3: the peak is the Q (sin w0 / (2 alpha)).
    Designed q;
    // Here bw is the Q, so alpha is sin w0 / 4 and the peak sin w0 / (2 alpha) comes to 2.
    designRBJ(q, 3, f0, 1.0, 2.0, false, /*isQ=*/true);
    EXPECT_NEAR(std::abs(stageResponse(q.stage(), f0, kRate)), 2.0, 1e-9);
    // Type 9: all-pass by pole radius 0.9: unity everywhere, poles at 0.9.
    Designed r;
    designRBJ(r, 9, f0, 1.0, 0.9);
    EXPECT_NEAR(std::abs(stageResponse(r.stage(), 5000.0, kRate)), 1.0, 1e-12);
    // The last denominator coefficient is the squared pole radius: 0.9 * 0.9 = 0.81.
    EXPECT_NEAR(r.stage()->denominator[1], 0.81, 1e-15);
    EXPECT_NEAR(r.stage()->numerator[2], 1.0, 1e-15) << "r^2 ((s/r)^2 + (c/r)^2)";
}

TEST(RBJGenerator, InversionNegatesOnlyLowAndHighPassNumerators)
{
    for (int32_t type : {0, 1, 6}) {
        Designed plain, inverted;
        designRBJ(plain, type, 1000.0, 2.0, 1.0);
        designRBJ(inverted, type, 1000.0, 2.0, 1.0, false, false, true);
        // Type 6 stands for the designs that ignore the flag: its numerator must come out
        // unchanged. Exact comparison is possible because negating a double involves no rounding.
        const double sign = type == 6 ? 1.0 : -1.0;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(inverted.stage()->numerator[i], sign * plain.stage()->numerator[i]) << type;
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(inverted.stage()->denominator[i], plain.stage()->denominator[i]);
    }
}

TEST(RBJGenerator, StagesUpToHalfTheSampleRate)
{
    // (Without is-type2 the bandwidth correction w0 / sin w0 is infinite at
    // half the sample rate and the design yields no stage.)
    Designed at, above;
    designRBJ(at, 2, kRate / 2.0, 1.0, 1.0, /*type2=*/true);
    // The next double above 24000 Hz. The limit itself still gives a stage and the smallest step
    // past it does not, so the range includes its upper end.
    designRBJ(above, 2, std::nextafter(kRate / 2.0, 1e9), 1.0, 1.0, true);
    EXPECT_EQ(at.list.stages.count, 1);
    EXPECT_EQ(above.list.stages.count, 0);
}

TEST(MagnusGenerator, ReferenceResponses)
{
    const double lo = 1000.0 * std::pow(2.0, -0.5), hi = 1000.0 * std::pow(2.0, 0.5);
    struct Case {
        int32_t type;
        double gain;
        double centre, edge, dc, nyquist; // dB
        double edgeTolerance;
    };
    // Types 3 to 5 at gain 1: type 3 scales its numerator by the gain.
    const Case cases[] = {
        {0, 2.0, 6.0206, 3.0103, 0.0, 0.006, 0.02},
        {1, 2.0, 6.0206, 3.29, 0.0, 0.006, 0.02},
        {2, 2.0, 6.0206, 3.0103, 0.0, 0.006, 0.02},
        {3, 1.0, 0.0, -3.0103, -400.0, -30.60, 0.02},
        {4, 1.0, 0.0, -2.61, -400.0, -30.60, 0.02},
        {5, 1.0, 0.0, -3.0103, -400.0, -30.60, 0.02},
    };
    for (const Case& c : cases) {
        Designed d;
        designMagnus(d, c.type, 1000.0, c.gain, 1.0);
        const AudioFilterStage* s = d.stage();
        ASSERT_NE(s, nullptr) << c.type;
        EXPECT_NEAR(stageDb(s, 1000.0, kRate), c.centre, 0.01) << "type " << c.type << " centre";
        EXPECT_NEAR(stageDb(s, lo, kRate), c.edge, c.edgeTolerance) << "type " << c.type << " lower edge";
        EXPECT_NEAR(stageDb(s, hi, kRate), c.edge, c.edgeTolerance) << "type " << c.type << " upper edge";
        if (c.dc <= -400.0)
            EXPECT_LT(stageDb(s, 0.0, kRate), -200.0) << "type " << c.type << " DC";
        else
            EXPECT_NEAR(stageDb(s, 0.0, kRate), c.dc, 1e-6) << "type " << c.type << " DC";
        // Types 3 to 5 are still at -30.60 dB here, whereas the RBJ band-pass has a zero at
        // Nyquist. This is where the two families differ most clearly.
        EXPECT_NEAR(stageDb(s, 23999.0, kRate), c.nyquist, 0.01) << "type " << c.type << " near Nyquist";
    }
}

TEST(MagnusGenerator, GainNearOneAndTheType3Scale)
{
    Designed exact, near;
    designMagnus(exact, 0, 1000.0, 1.0, 1.0);
    designMagnus(near, 0, 1000.0, 0.999, 1.0);
    ASSERT_TRUE(exact.stage() && near.stage());
    // Exact equality is meant: a gain of 1 is replaced by 0.999 before the design, so both runs
    // compute with the same numbers.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(exact.stage()->numerator[i], near.stage()->numerator[i]) << "gain 1 designs with 0.999";
    Designed one, two;
    designMagnus(one, 3, 1000.0, 1.0, 1.0);
    designMagnus(two, 3, 1000.0, 2.0, 1.0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(two.stage()->numerator[i], 2.0 * one.stage()->numerator[i]);
    // The gain of type 3 does not move the poles, which is why doubling it doubles the numerator
    // and leaves this coefficient bit for bit the same.
    EXPECT_EQ(two.stage()->denominator[0], one.stage()->denominator[0]);
}

TEST(BiquadGenerators, NonFiniteDesignsAppendNoStage)
{
    // Every design over values that can break it: a stage exactly when all
    // its coefficients are finite.
    int32_t dropped = 0;
    for (int32_t type = 0; type <= 5; ++type)
        for (double gain : {0.0, 1.0, 2.0})
            for (double bw : {0.0, 1.0, -1.0}) {
                CAudioFilterMagnusGen g;
                g.type = type;
                BiquadCoefs c;
                // Runs the bare design to predict the outcome, which is then compared with what
                // the generator appends for the same values.
                g.design(c, 1000.0, gain, bw, kRate);
                bool finite = true;
                // The division by a[0] matters: finite raw coefficients still count as broken if
                // a[0] is 0, because the quotients are then infinite or not a number.
                for (int32_t i = 0; i < 3; ++i)
                    finite = finite && std::isfinite(c.b[i] / c.a[0]) && std::isfinite(c.a[i] / c.a[0]);
                Designed d;
                designMagnus(d, type, 1000.0, gain, bw);
                EXPECT_EQ(d.list.stages.count, finite ? 1 : 0) << type << " " << gain << " " << bw;
                dropped += finite ? 0 : 1;
            }
    // Makes sure that the values tried do break at least one design; otherwise the loop would have
    // tested only the good case.
    EXPECT_GT(dropped, 0);
    Designed q;
    designRBJ(q, 2, 1000.0, 1.0, 0.0, false, /*isQ=*/true);
    EXPECT_EQ(q.list.stages.count, 0) << "Q 0: alpha infinite";
    Designed ok;
    designMagnus(ok, 2, 1000.0, 2.0, 1.0);
    EXPECT_EQ(ok.list.stages.count, 1);
}

TEST(BiquadGenerators, StagesAreBoundToTheKernelOfTheirKind)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    struct Case {
        int32_t type;
        int32_t key;
        QOPLOpFunction kernel;
    };
    // Types 2 and 3 expect the same key and kernel, and so do 5 and 8, which use the common
    // kernel.
    const Case cases[] = {{0, 12, QOPL_fltbiqlp}, {1, 13, QOPL_fltbiqhp}, {2, 14, QOPL_fltbiqbp},
        {3, 14, QOPL_fltbiqbp}, {4, 15, QOPL_fltbiqnotch}, {5, 11, QOPL_fltbiqcommon}, {8, 11, QOPL_fltbiqcommon}};
    for (const Case& c : cases) {
        Designed with, without;
        designRBJ(with, c.type, 1000.0, 2.0, 1.0, false, false, false, &pool);
        designRBJ(without, c.type, 1000.0, 2.0, 1.0);
        const AudioFilterStage* s = with.stage();
        ASSERT_NE(s->op, nullptr);
        // Asking the pool's workspace for the key again must return the very op the stage holds,
        // so ops are shared by key and not created per stage.
        EXPECT_EQ(s->op, qoplFilterWorkspace(pool)->findOrAddOp(c.key)) << c.type;
        EXPECT_EQ(s->op->process->function, c.kernel) << c.type;
        EXPECT_EQ(s->op->init->function, &QOPL_fltbiqi);
        EXPECT_EQ(s->op->update->function, &QOPL_fltbiqu);
        EXPECT_EQ(s->op->stateSize, 224);
        // Without a pool there is no op, yet the coefficients must equal those of the bound stage:
        // binding has no part in the design.
        EXPECT_EQ(without.stage()->op, nullptr);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(s->numerator[i], without.stage()->numerator[i]);
    }
    Designed rbj5, magnus;
    designRBJ(rbj5, 5, 1000.0, 2.0, 1.0, false, false, false, &pool);
    designMagnus(magnus, 4, 1000.0, 2.0, 1.0, &pool);
    EXPECT_EQ(rbj5.stage()->op, magnus.stage()->op) << "key 11 is shared";
    // Both lists were declared after the pool and would otherwise live until the end of the test,
    // past the pool's destruction. Clearing them first lets the stages go while the pool that
    // supplies their ops still exists.
    rbj5.list.clear();
    magnus.list.clear();
    bufferPoolDestroy(pool);
}

TEST(BiquadGenerators, TypesOutsideTheirRangeFailInit)
{
    daxtest::TreeRoot tree;
    struct Case {
        const char* tag;
        const char* type;
        bool ok;
    };
    // The accepted types run from 0 to 10 for the first tag and from 0 to 5 for the second, so the
    // cases sit at the limits and just outside them.
    const Case cases[] = {{"audio:fltgen-rbj", "10", true}, {"audio:fltgen-rbj", "11", false},
        {"audio:fltgen-rbj", "-1", false}, {"audio:fltgen-magnus", "5", true}, {"audio:fltgen-magnus", "6", false}};
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each object under the shared root a name of its own: g0, g1 and so on.
        CObject* g = tree.add(tree.root, c.tag, ("g" + std::to_string(n++)).c_str());
        ASSERT_NE(g, nullptr);
        // The outcome of setting the attribute is not under test, but a returned chain still has
        // to be freed. The range check is expected from init.
        dax::freeErrorChain(g->setAttribute("type", c.type, true));
        const std::string text = daxtest::takeText(g->init());
        if (c.ok)
            EXPECT_EQ(text, "") << c.tag << " " << c.type;
        else
            EXPECT_NE(text.find(std::string("Invalid filter type '") + c.type + "' specified."), std::string::npos)
                << text;
    }
}
