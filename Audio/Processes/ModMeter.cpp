/*
 * Measures level and peak of one channel per module and posts a record to the visualization
 * collector at the end of each frame. update() gathers the settings and restarts the statistics
 * when a timing parameter changes. Each block is then cut at frame ends, and the samples pass
 * through one of four kernels, which update running values and close short sub-frames for the peak
 * hold. Plain level meters can be measured side by side in one arithmetic run; that path must
 * leave the same state behind as a meter's own process().
 */
#include "Audio/Processes/ModMeter.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Audio/Filters/BiquadDesign.h"
#include "Audio/Processes/BlockArith.h"
#include "Audio/Processes/AudioProcess.h"
#include "Core/Text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Added to both sides of a power ratio, so that silence on both gives 1 instead of 0/0.
constexpr double kTiny = 1e-15;
// After a restart, what the path brings during this time is not measured:
// its smooth updates (15 ms) and the band filters' change are still under
// way, and they carry the old place's signal.
constexpr double kRestartSettleTime = 0.05;
// The loudness level's scale: 10^(-0.691/20), the offset of the K-weighted
// loudness scale.
constexpr double kLoudnessScale = 0.927414538975768;

// Direct form II with the denominator negated: c = {b0, b1, b2, -a1, -a2}.
inline double biquad(const double* c, double* z, double x)
{
    // z[0] and z[1] hold the last two values of w, not of the input or output, so they must be
    // cleared whenever a measurement starts afresh.
    const double w = x + c[3] * z[0] + c[4] * z[1];
    const double y = c[0] * w + c[1] * z[0] + c[2] * z[1];
    z[1] = z[0];
    z[0] = w;
    return y;
}

} // namespace

double meterTimeCoef(double seconds, double sampleRate)
{
    // Gives the coefficient a of the smoother y += a * (x - y) whose -3 dB point lies at 1 /
    // (1.362 * seconds) Hz. For 0.15 s at 48000 Hz the result is about 0.00064. The time must be
    // above zero, since it is a divisor.
    const double c = std::cos(kTwoPi / (sampleRate * 1.362 * seconds));
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

int32_t meterFrameLength(double sampleRate, double fps)
{
    // Rounds to whole samples, then up to an even count, with 32 as the least. 44100 Hz at 60
    // frames gives 735 and so 736. The even count puts the middle of the frame, which postFrame()
    // reports as its time, on a whole sample.
    int32_t n = int32_t(paramRound(sampleRate / fps));
    if (n & 1)
        ++n;
    return n < 33 ? 32 : n;
}

double meterFpsOf(const CString& text)
{
    bool ok = false;
    const double v = strToDouble(text, &ok);
    // A rate that is no positive number would give no frames at all.
    return ok && v > 0.0 ? v : 30.0;
}

CAudioProcessBase* CModMeterDef::createProcess()
{
    return new CModMeter();
}

CModMeterModule::~CModMeterModule()
{
    releaseBlocks();
}

void CModMeterModule::releaseBlocks()
{
    if (stats.ring)
        releaseRefBlock(stats.ring);
    stats.ring = nullptr;
    dropWindow();
}

void CModMeterModule::dropWindow()
{
    // stats.window points into the ordered block, so it is cleared together with the order;
    // otherwise the loudness kernel would write to memory given back.
    poolDropBlockOrder(windowOrder);
    windowOrder = nullptr;
    windowCapacity = 0;
    stats.window = nullptr;
}

double* CModMeterModule::loudnessWindow(int32_t length)
{
    // A window of a longer time must not come from the system on the audio
    // thread: it is ordered, and the loudness waits for it.
    if (!windowOrder || windowCapacity < length) {
        dropWindow();
        windowOrder = poolPlaceBlockOrder(uint64_t(length) * sizeof(double));
        windowCapacity = length;
    }
    // This is null until the ordered block has arrived. A shorter window later keeps using the
    // larger block, because only growth places a new order.
    return static_cast<double*>(poolOrderedBlock(windowOrder));
}

void CModMeterModule::registerParams()
{
    for (int32_t i = 0; i < kMeterParamCount; ++i) {
        regModuleParam(terminal, i, params[i]);
        setChangedFlag(i, &changed[i]);
    }
}

double CModMeterModule::read(int32_t index, double fallback) const
{
    return readParamValue(params[index], group, elementIndex, fallback);
}

double CModMeterModule::currentFps() const
{
    if (isFpsFixed)
        return fps;
    // Without a fixed rate in the definition the meter follows the environment's rate, which is
    // read again after each posted frame.
    return terminal && terminal->env ? terminal->env->vizRate : fps;
}

void CModMeterModule::init()
{
    CAudioProcessDefBase* def = terminal ? terminal->definition : nullptr;
    const CString& text = def ? def->getAttrString("fps") : emptyString;
    isFpsFixed = !text.isEmpty();
    fps = isFpsFixed ? meterFpsOf(text) : (terminal && terminal->env ? terminal->env->vizRate : 30.0);
    collector = terminal && terminal->context ? terminal->context->vizCollector : nullptr;
    // The process's full name: meters of one definition inside band or
    // group copies share one source and tell their records apart by group
    // and band, while meters of equal short names elsewhere stay apart.
    if (collector && terminal)
        source = collector->getVizSource(terminal->getName());
    // Until update() sets this flag, reset() does nothing, so no statistics are set up from
    // parameters that have not been read.
    setupPending = false;
    stats.isDiff = def && def->getAttrBool("is-diff");
    stats.isCompression = def && def->getAttrBool("is-compression");
    stats.isInverted = def && def->getAttrBool("is-inverted");
}

void CModMeterModule::update()
{
    static constexpr int32_t kTiming[] = {kMeterPeakTime, kMeterRmsTime, kMeterBiasTime, kMeterUseBias, kMeterRelease,
        kMeterRmsTime2, kMeterRelease2, kMeterUseTime2, kMeterUseEbu128};
    // Only these parameters shape the filters, windows and hold times. A change to one of them
    // restarts the measurement, whereas the two gains below take effect without losing history.
    bool timing = fullUpdate;
    for (int32_t i : kTiming)
        timing = timing || changed[i];
    if (timing) {
        reference = nullptr;
        if (terminal) {
            ChannelDesc wanted;
            wanted.code = kind < 0 ? 0 : kind;
            wanted.group = group;
            findPortChannels(terminal, &reference, &wanted, 1, 1);
        }
        // When the lookup finds no channel, the second input serves as the reference, or the
        // module's own input if there is no second. A difference meter then compares the signal
        // with itself and shows a ratio of 1.
        if (!reference)
            reference = inputCount >= 2 ? inputChannels[1] : inputChannels[0];
        setupPending = true;
        outputCount = 0;
        // The order matters: reset() returns early unless setupPending is already set.
        reset();
    }
    if (fullUpdate || changed[kMeterGain])
        stats.gain = read(kMeterGain, 1.0);
    if (fullUpdate || changed[kMeterPeakGain])
        stats.peakGain = read(kMeterPeakGain, 1.0);
    // The flags are cleared last, after the timing and gain tests have used them; left set, they
    // would restart the measurement at each update.
    for (uint8_t& c : changed)
        c = 0;
}

void CModMeterModule::reset()
{
    if (!setupPending)
        return;
    frameLength = meterFrameLength(sampleRate, currentFps());
    frameLeft = frameLength;
    clock = terminal && terminal->env ? terminal->env->timePosition : 0.0;
    setupStats();
}

void CModMeterModule::setupStats()
{
    MeterStats& s = stats;
    const double fs = sampleRate;
    // The peak hold works in steps of 25 ms. At 48000 Hz a sub-frame has 1200 samples, and a peak
    // time of 1 s gives a ring of 40 sub-frame values.
    s.subFrame = std::max(int32_t(paramRound(0.025 * fs)), 1);
    s.ringLength = std::max(int32_t(paramRound(read(kMeterPeakTime, 1.0) * fs / s.subFrame)), 1);
    s.ringLast = s.ringLength - 1;
    const bool time2 = read(kMeterUseTime2, 0.0) >= 0.5;
    s.integrationTime = time2 ? read(kMeterRmsTime2, 0.15) : read(kMeterRmsTime, 0.15);
    s.releaseTime = time2 ? read(kMeterRelease2, 0.0) : read(kMeterRelease, 0.0);
    s.biasTime = read(kMeterBiasTime, 1.0);
    s.useBias = read(kMeterUseBias, 0.0) >= 0.5;
    s.useEbu128 = read(kMeterUseEbu128, 0.0) >= 0.5;

    if (s.ring)
        releaseRefBlock(s.ring);
    s.windowLength = 0;
    if (s.useEbu128) {
        // A window that rounds to no samples counts as one sample.
        s.windowLength = std::max(int32_t(paramRound(s.integrationTime * fs)), 1);
        s.window = loudnessWindow(s.windowLength);
    } else {
        dropWindow();
    }
    s.ring = poolRow ? allocSampleBlock(poolRow, s.ringLength) : nullptr;

    // Times under 0.1 ms get the coefficient 1, which follows the input at once and avoids a
    // division by zero in meterTimeCoef().
    s.ai = s.integrationTime < 0.0001 ? 1.0 : meterTimeCoef(s.integrationTime, fs);
    s.ar = s.releaseTime < 0.0001 ? 1.0 : meterTimeCoef(s.releaseTime, fs);
    s.ab = meterTimeCoef(s.biasTime, fs);
    // Difference and compression track minima of ratios and rest at 1; the other two track maxima
    // and rest at 0.
    s.start = s.isDiff || s.isCompression ? 1.0 : 0.0;
    // The order decides when several settings are on: difference goes before compression, and both
    // go before loudness.
    s.kernel = s.isDiff               ? MeterStats::Kernel::difference
               : s.isCompression      ? MeterStats::Kernel::compression
               : s.useEbu128          ? MeterStats::Kernel::loudness
                                      : MeterStats::Kernel::level;
    if (s.useEbu128) {
        BiquadCoefs section;
        kWeightingHighPass(section, fs);
        biquadRecursionCoefs(section, s.highPass);
        kWeightingShelf(section, fs);
        biquadRecursionCoefs(section, s.shelf);
    }
    // A full setup measures from its first sample, so settling time left over from
    // restartMeasurement() is dropped.
    settleLeft = 0;
    restartStats();
}

void CModMeterModule::restartMeasurement()
{
    // Frame position and clock are kept, so records go on at their usual pace and show the start
    // values while the settling time runs.
    restartStats();
    settleLeft = std::max(int32_t(paramRound(kRestartSettleTime * sampleRate)), 1);
}

void CModMeterModule::restartStats()
{
    MeterStats& s = stats;
    s.m1 = s.m2 = s.L = s.B = s.P = s.C = s.H = s.start;
    if (s.ring)
        for (int32_t i = 0; i < s.ringLength; ++i)
            s.ring[i] = s.start;
    s.ringPos = s.ringLength - 1;
    s.holdLeft = s.ringLength;
    s.subFrameLeft = s.subFrame;
    s.highPassZ[0] = s.highPassZ[1] = s.shelfZ[0] = s.shelfZ[1] = 0.0;
    s.windowPos = 0;
    // The old window contents are not erased. The fill count keeps them from being subtracted
    // until each slot has been written anew.
    s.windowFillLeft = s.exactSumLeft = s.windowLength;
    s.windowSum = 0.0;
    s.runningTotal = 0.0;
}

// Closes a sub-frame: stores its extreme C in the ring and keeps H as the extreme over the ring's
// length. holdLeft counts the sub-frames until H's slot is overwritten, so the ring is searched
// only then. With 40 slots a new maximum sets it to 39; after 39 quieter sub-frames it reaches 0,
// and the 40th overwrites the slot and starts the search.
void CModMeterModule::subFrameEnd(bool holdMaximum)
{
    MeterStats& s = stats;
    const double c = s.C;
    if (s.ring) {
        s.ring[s.ringPos] = c;
        s.ringPos = s.ringPos == 0 ? s.ringLast : s.ringPos - 1;
    }
    if (holdMaximum ? c >= s.H : c <= s.H) {
        s.H = c;
        s.holdLeft = s.ringLast;
    } else if (s.holdLeft > 0) {
        --s.holdLeft;
    } else if (s.ring) {
        // From the oldest value (at the position just stepped to) to the
        // newest; of equal values the newest wins.
        int32_t idx = s.ringPos;
        s.H = s.ring[idx];
        s.holdLeft = 0;
        for (int32_t age = 1; age < s.ringLength; ++age) {
            idx = idx == 0 ? s.ringLast : idx - 1;
            const double v = s.ring[idx];
            if (holdMaximum ? v >= s.H : v <= s.H) {
                s.H = v;
                // The age counts from the oldest slot, so it equals the number of sub-frames this
                // value will still survive: 0 for the oldest, ringLast for the newest.
                s.holdLeft = age;
            }
        }
    }
    s.P = s.H;
    // Loudness restarts from 0 because its C is a sample magnitude while L is a sum of squares. In
    // the other kernels both are in the same unit, and C may start from L.
    s.C = s.kernel == MeterStats::Kernel::loudness ? 0.0 : s.L;
    s.subFrameLeft = s.subFrame;
}

void CModMeterModule::measure(int32_t count)
{
    if (count <= 0)
        return;
    // Either pointer may be null, and the kernel then reads zeros. Both are moved on by measured,
    // the part of this block that earlier frames have used up.
    const double* in = inputBlock(0);
    const double* ref = reference && *reference ? (*reference)->block : nullptr;
    if (in)
        in += measured;
    if (ref)
        ref += measured;
    // The clock advances over the settling samples too, because it follows the audio's time and
    // not the amount measured.
    clock += double(count) / sampleRate;
    int32_t first = 0;
    if (settleLeft > 0) {
        first = std::min(count, settleLeft);
        settleLeft -= first;
    }
    // The kernel is chosen once for the whole count.
    switch (stats.kernel) {
    case MeterStats::Kernel::level:
        measureWith<MeterStats::Kernel::level>(in, ref, first, count);
        break;
    case MeterStats::Kernel::loudness:
        measureWith<MeterStats::Kernel::loudness>(in, ref, first, count);
        break;
    case MeterStats::Kernel::difference:
        measureWith<MeterStats::Kernel::difference>(in, ref, first, count);
        break;
    case MeterStats::Kernel::compression:
        measureWith<MeterStats::Kernel::compression>(in, ref, first, count);
        break;
    }
}

// One loop body per kernel, with the choice made at compile time so that no sample pays for it.
// Starting at first skips the settling samples, which also leaves the sub-frame count where it
// was.
template <MeterStats::Kernel K>
void CModMeterModule::measureWith(const double* in, const double* ref, int32_t first, int32_t count)
{
    MeterStats& s = stats;
    constexpr bool holdMaximum = K == MeterStats::Kernel::level || K == MeterStats::Kernel::loudness;
    for (int32_t i = first; i < count; ++i) {
        const double x = in ? in[i] : 0.0;
        bool endsSubFrame = true;
        if constexpr (K == MeterStats::Kernel::level) {
            const double q = x * x;
            s.C = std::max(s.C, q);
            s.m1 += s.ai * (q - s.m1);
            // Level rises with the smoothed power at once and falls back towards it at the release
            // coefficient; with a coefficient of 1 it equals m1.
            s.L = s.m1 > s.L ? s.m1 : s.L + s.ar * (s.m1 - s.L);
            s.C = std::max(s.C, s.L);
        } else if constexpr (K == MeterStats::Kernel::loudness) {
            s.C = std::max(s.C, std::fabs(x));
            // While the ordered window has not arrived, L stays at its start value and only the
            // peak is measured.
            if (s.window) {
                const double y = biquad(s.shelf, s.shelfZ, biquad(s.highPass, s.highPassZ, x));
                const double q = y * y;
                // Keeps the sum of the last windowLength squares by adding the new one and
                // subtracting the one that drops out of the window.
                s.windowSum += q;
                if (s.windowFillLeft > 0)
                    --s.windowFillLeft;
                else
                    s.windowSum -= s.window[s.windowPos];
                // The store must follow the subtraction above, which still needs the old value in
                // this slot.
                s.window[s.windowPos] = q;
                s.windowPos = s.windowPos == 0 ? s.windowLength - 1 : s.windowPos - 1;
                s.runningTotal += q;
                // Adding and subtracting lets rounding errors build up in windowSum. runningTotal
                // only adds, and after windowLength samples it covers just the window's contents,
                // so it replaces the sum and ends the drift.
                if (--s.exactSumLeft <= 0) {
                    s.windowSum = s.runningTotal;
                    s.runningTotal = 0.0;
                    s.exactSumLeft = s.windowLength;
                }
                s.L = s.windowSum;
            }
        } else if constexpr (K == MeterStats::Kernel::difference) {
            const double r = ref ? ref[i] : 0.0;
            s.m1 += s.ai * (x * x - s.m1);
            s.m2 += s.ai * (r * r - s.m2);
            // Without the bias the record is formed from m1 and m2 alone, so there is no minimum
            // to hold and no sub-frame to count.
            endsSubFrame = s.useBias;
            if (s.useBias) {
                const double rho = (s.m1 + kTiny) / (s.m2 + kTiny);
                // B is the slow average of the ratio. Dividing by it shows departures from the
                // usual ratio: a lasting offset between the two signals fades towards 1.
                s.B += s.ab * (rho - s.B);
                s.L = rho / s.B;
                s.C = std::min(s.C, s.L);
            }
        } else {
            const double q = x * x;
            // The sample is divided by the bias from before it, and only afterwards does it enter
            // the average.
            const double v = s.useBias ? q / s.B : q;
            s.C = std::min(s.C, v);
            s.m1 += s.ai * (v - s.m1);
            if (s.useBias)
                s.B += s.ab * (q - s.B);
            // The mirror image of the level kernel: L drops at once and climbs back at the release
            // coefficient, so short dips stay visible.
            s.L = s.m1 >= s.L ? s.L + s.ar * (s.m1 - s.L) : s.m1;
            s.C = std::min(s.C, s.L);
        }
        if (endsSubFrame && --s.subFrameLeft <= 0)
            subFrameEnd(holdMaximum);
    }
}

CAudioVizDataMeter* CModMeterModule::makeVizRecord() const
{
    const MeterStats& s = stats;
    const double g = s.gain, gp = s.peakGain;
    double level, peak;
    switch (s.kernel) {
    case MeterStats::Kernel::difference:
        if (!s.useBias) {
            // Mean powers become an amplitude ratio through the root: m1 = 0.25 and m2 = 1 read as
            // 0.5. No hold runs in this mode, so the peak is the level times its extra gain.
            level = std::sqrt((s.m1 + kTiny) / (s.m2 + kTiny)) * g;
            peak = level * gp;
            break;
        }
        [[fallthrough]];
    case MeterStats::Kernel::compression:
        level = std::sqrt(std::fabs(s.L)) * g;
        // The sub-frame under way is taken along with the held value, so a new extreme shows
        // before its sub-frame has ended.
        peak = std::sqrt(std::min(s.C, s.P)) * g * gp;
        break;
    case MeterStats::Kernel::loudness:
        // The sum is divided by the full window length even while the window is filling, so the
        // reading climbs towards its value after a restart.
        level = kLoudnessScale * std::sqrt(std::fabs(s.L / double(std::max(s.windowLength, 1)))) * g;
        // No root here, unlike the other kernels: loudness keeps its peaks as magnitudes.
        peak = std::max(s.C, s.P) * g * gp;
        break;
    case MeterStats::Kernel::level:
    default:
        level = std::sqrt(std::fabs(s.L)) * g;
        peak = std::sqrt(std::max(s.C, s.P)) * g * gp;
        break;
    }
    if (s.isInverted) {
        // An attenuation to 0.5 is reported as 2.
        level = 1.0 / level;
        peak = 1.0 / peak;
    }
    CAudioVizDataMeter* record = new CAudioVizDataMeter();
    record->level = level;
    record->peak = peak;
    return record;
}

bool CModMeterModule::measuresBlock() const
{
    // The wrapper's catch-up after a rebuild runs audio that was measured
    // once already, and is not heard: it is not measured again. Nor does a
    // tree that plays on with hand-over settings the instance no longer has
    // (frozen while another takes over) measure: its meters would show
    // groups that are gone.
    if (terminal && terminal->env && terminal->env->isCatchingUp)
        return false;
    return !(terminal && terminal->context && terminal->context->isFrozen);
}

bool CModMeterModule::takesLevelRun() const
{
    // The shared run computes only the level kernel and needs a real input block; a meter with a
    // null input takes its own path, which reads zeros.
    return stats.kernel == MeterStats::Kernel::level && inputBlock(0) != nullptr;
}

void CModMeterModule::postFrame()
{
    CAudioVizDataMeter* record = makeVizRecord();
    record->channel = uint32_t(kind < 0 ? 0 : kind);
    record->group = uint32_t(group);
    record->index = uint32_t(elementIndex);
    // The record is dated to the middle of its frame. This has to use the old frameLength, before
    // a changed rate sets a new one below.
    record->time = clock - double(frameLength) * 0.5 / sampleRate;
    ++framesPosted;
    if (collector && source)
        collector->postVizData(source, record);
    else
        record->release();
    if (!isFpsFixed)
        frameLength = meterFrameLength(sampleRate, currentFps());
    frameLeft = frameLength;
}

void CModMeterModule::process()
{
    if (!measuresBlock())
        return;
    // An ordered window that has come: the loudness starts afresh with it.
    if (stats.useEbu128 && !stats.window && windowOrder && poolOrderedBlock(windowOrder))
        setupStats();
    int32_t n = blockLength > 0 ? blockLength : 0;
    measured = 0;
    // A block may hold several frame ends. With 512 samples and 200 left in the frame, 200 are
    // measured and posted, and the other 312 count towards the next frame.
    while (n >= frameLeft) {
        const int32_t k = frameLeft;
        measure(k);
        postFrame();
        measured += k;
        n -= k;
        if (n == 0)
            break;
    }
    measure(n);
    measured += n;
    frameLeft -= n;
}

namespace {

// The blocks of meters that all take the level run and have blocks of one
// length, side by side: the block is cut where any meter's frame or
// sub-frame ends or its settling time runs out, each piece measured for the
// meters that measure it in one run, and each meter's events taken at the
// piece's end as its own measurement takes them. The clock advances by the
// samples between frame ends and by the rest of the block, the sums the
// meter's own measurement forms.
void runLevelsSideBySide(CModMeterModule* const* meters, int32_t count)
{
    const int32_t length = meters[0]->blockLength > 0 ? meters[0]->blockLength : 0;
    // Samples run since each meter's clock was last moved. Adding them in one step, as measure()
    // does, keeps the floating-point sums equal on both paths.
    int32_t pending[kMeterLevelMax] = {};
    int32_t lane[kMeterLevelMax];
    MeterLevelRun run;
    const BlockArithSet& arith = blockArith();
    for (int32_t at = 0; at < length;) {
        int32_t piece = length - at;
        for (int32_t k = 0; k < count; ++k) {
            const CModMeterModule* m = meters[k];
            piece = std::min(piece, m->frameLeft);
            // A settling meter does not count down its sub-frame, so its settling end is the limit
            // instead. The limits are at least 1, so the loop advances. With 200 samples to a
            // frame end and 300 to a sub-frame end, a block of 512 is cut into 200, 100 and 212.
            piece = std::min(piece, m->settleLeft > 0 ? m->settleLeft : m->stats.subFrameLeft);
        }
        run.meters = 0;
        run.samples = piece;
        for (int32_t k = 0; k < count; ++k) {
            CModMeterModule* m = meters[k];
            if (m->settleLeft > 0) {
                m->settleLeft -= piece;
                // Marks a meter that sits out this piece; the others are packed without gaps, so a
                // lane number can differ from the meter's index.
                lane[k] = -1;
                continue;
            }
            const int32_t j = run.meters++;
            lane[k] = j;
            run.in[j] = m->inputBlock(0) + at;
            run.ai[j] = m->stats.ai;
            run.ar[j] = m->stats.ar;
            run.m1[j] = m->stats.m1;
            run.level[j] = m->stats.L;
            run.largest[j] = m->stats.C;
        }
        if (run.meters > 0)
            arith.meterLevels(run);
        for (int32_t k = 0; k < count; ++k) {
            CModMeterModule* m = meters[k];
            if (const int32_t j = lane[k]; j >= 0) {
                // The results go back before subFrameEnd(), which stores C and restarts it from L.
                m->stats.m1 = run.m1[j];
                m->stats.L = run.level[j];
                m->stats.C = run.largest[j];
                m->stats.subFrameLeft -= piece;
                if (m->stats.subFrameLeft <= 0)
                    m->subFrameEnd(true);
            }
            pending[k] += piece;
            m->frameLeft -= piece;
            if (m->frameLeft <= 0) {
                // The clock must move before postFrame(), which takes the record's time from it.
                m->clock += double(pending[k]) / m->sampleRate;
                pending[k] = 0;
                m->postFrame();
            }
        }
        at += piece;
    }
    for (int32_t k = 0; k < count; ++k)
        if (pending[k] > 0)
            meters[k]->clock += double(pending[k]) / meters[k]->sampleRate;
}

} // namespace

void processMeterModules(CAudioModule* const* modules, int32_t count)
{
    CModMeterModule* meters[kMeterLevelMax];
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        auto* m = static_cast<CModMeterModule*>(modules[k]);
        if (!m->measuresBlock())
            continue;
        // The first meter to join sets the block length for the run. Meters with another length or
        // kernel, and those beyond kMeterLevelMax, are measured on their own straight away.
        const bool joins = m->takesLevelRun() && (n == 0 || m->blockLength == meters[0]->blockLength);
        if (!joins || n == kMeterLevelMax) {
            m->process();
            continue;
        }
        meters[n++] = m;
    }
    if (n == 1)
        meters[0]->process();
    else if (n > 1)
        runLevelsSideBySide(meters, n);
}

void CModMeter::processModules()
{
    // The run reads each module's own blockLength, so it is set first here; processModuleBatch()
    // relies on its caller for that.
    for (int32_t k = 0; k < flatModules.count; ++k)
        flatModules[k]->blockLength = blockLength;
    processMeterModules(flatModules.begin(), flatModules.count);
}

void CModMeter::processModuleBatch(CAudioModule* const* modules, int32_t count)
{
    processMeterModules(modules, count);
}

} // namespace dax
