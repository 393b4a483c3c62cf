/*
 * Turns audio files, CSV tables and stored spectrum files into spectrum records, and writes a
 * view's spectrum back to a file. The free functions do the work on plain records and buffers; the
 * CSpectrum statics wrap them, put the result into one element of a ui-param and add the owner's
 * or view's name to an error. Audio runs through overlapping windowed FFT frames whose magnitudes
 * are merged over time and channels. Bins are held as linear magnitudes throughout, so CSV levels
 * in dB are converted on reading. A ui-param is changed only after its data has been fully
 * produced, so a failed or cancelled job leaves the old value in place.
 */
#include "UI/Controls/Spectrum/SpectrumFiles.h"

#include "Audio/AudioVizData.h"
#include "Audio/Decibels.h"
#include "Audio/Filters/FFTPartitionConvolver.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/File.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Other/CSVTable.h"
#include "Other/WaveFile.h"
#include "UI/Controls/Buttons/ProgressBar.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Visual/SpectrumData.h"
#include "UI/Params/UIParam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace dax {

namespace {

// Fewest levels a CSV file may hold: readSpectrumCSV refuses 15 and accepts 16.
constexpr int32_t kMinSpectrumLevels = 16;

// cos(k x step) for k = 0..n-1 by the three-term recurrence from exact
// starting values.
void cosineSeries(double step, double* out, int32_t n)
{
    if (n <= 0)
        return;
    out[0] = 1.0;
    if (n == 1)
        return;
    out[1] = std::cos(step);
    // Uses cos(kx) = 2 cos(x) cos((k-1)x) - cos((k-2)x), so one cosine call serves the whole
    // series. Both starting values must be in place before the loop, hence the early returns for n
    // of 0 and 1.
    const double c = 2.0 * out[1];
    for (int32_t k = 2; k < n; ++k)
        out[k] = c * out[k - 1] - out[k - 2];
}

// The plan goes back to its pool on every path.
struct PlanHolder {
    // Null until a plan is acquired. The destructor also runs when acquisition fails, so
    // fftPlanRelease is then handed null.
    FftPlan* plan = nullptr;
    ~PlanHolder() { fftPlanRelease(plan); }
};

bool isPowerOfTwo(int32_t n)
{
    // A power of two has a single bit set, which n - 1 clears: 4096 & 4095 is 0, while 3000 & 2999
    // is not. The first test keeps out 0, which would pass the second.
    return n > 0 && (n & (n - 1)) == 0;
}

// Reduces an analysis mode to the accumulation kind kept in the record: 1 for the modes that hold
// peaks, 2 for the averaged ones. Modes 1 and 3 must stay in step with the peak test in
// analyseAudioSpectrum, or the record would misstate how its bins were made.
int32_t accumulationOf(int32_t mode)
{
    if (mode == 1 || mode == 3)
        return 1;
    if (mode == 0 || mode == 2 || mode == 4)
        return 2;
    return mode;
}

// Refuses bad input before anything is allocated or read. The analysis relies on these checks: a
// power of two gives an exact FFT order, the frame count and sample rate are divisors, and without
// a channel no frame would ever be counted.
ErrorChain* checkAnalysis(const CWaveFile& file, const SpectrumAnalysis& a)
{
    if (!isPowerOfTwo(a.frameLength) || a.frameLength < kMinAnalysisFrame || a.frameLength > kMaxAnalysisFrame)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_BadFrameLength Invalid analysis frame length %1.",
            strConstructFromInt(a.frameLength));
    if (a.windowType < 0 || a.windowType > 3)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_BadWindow Invalid analysis window type %1.",
            strConstructFromInt(a.windowType));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. An
    // overlap of 1 is excluded because the hop would be zero.
    if (!(a.overlap >= 0.0 && a.overlap < 1.0))
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_BadOverlap Invalid analysis overlap %1.",
            strFromFixedPoint(roundHalfAwayToInt64(a.overlap * 1000.0), 3));
    if (file.frameCount <= 0)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_NoFrames Invalid audio frame count %1.",
            strConstructFromInt64(file.frameCount));
    // Printed as it is: a rounded rate would misname a fraction or an
    // infinite value.
    if (!(file.sampleRate > 0.0) || !std::isfinite(file.sampleRate))
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_BadRate Invalid sample rate %1.",
            strFormatReal(CString("%g"), file.sampleRate, 32));
    if (file.channelCount <= 0)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_NoChannels The audio file has no channels.");
    return nullptr;
}

// Builds the group name and channel list shown with the spectrum. Above two channels the list goes
// on by number from 3, so four channels give "Multi" and "L+R+3+4". The count must be positive,
// which checkAnalysis has ensured.
void namesOf(int32_t channels, CString& group, CString& names)
{
    if (channels == 2) {
        group = "Stereo";
        names = "L+R";
        return;
    }
    if (channels == 1) {
        group = "Mono";
        names = "L";
        return;
    }
    group = "Multi";
    names = "L+R";
    for (int32_t c = 3; c <= channels; ++c) {
        names += "+";
        names += strConstructFromInt(c);
    }
}

} // namespace

void fillAnalysisWindow(int32_t type, double* w, int32_t n)
{
    if (n <= 0)
        return;
    // Dividing by n, not n - 1, makes the window periodic: for n = 4 the default type has weights
    // in the ratio 0, 1, 2, 1, and the next 0 would belong to the following period.
    const double step = 2.0 * M_PI / n;
    std::vector<double> c1(static_cast<size_t>(n)), c2, c3;
    cosineSeries(step, c1.data(), n);
    // The second and third harmonics are computed only for the types that use them; the vectors
    // stay empty otherwise and must not be indexed.
    if (type == 1 || type == 2) {
        c2.resize(size_t(n));
        cosineSeries(2.0 * step, c2.data(), n);
    }
    if (type == 2) {
        c3.resize(size_t(n));
        cosineSeries(3.0 * step, c3.data(), n);
    }
    switch (type) {
    case 1:
        for (int32_t i = 0; i < n; ++i)
            w[i] = (3.3671751485073687 / n) * (0.42 - 0.5 * c1[size_t(i)] + 0.08 * c2[size_t(i)]);
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i) {
            const double v = 0.355768 - 0.487396 * c1[size_t(i)] + 0.144232 * c2[size_t(i)] - 0.012604 * c3[size_t(i)];
            // The weight is the square of the cosine sum, so the factor is matched to the mean of
            // v * v and not to the constant term alone.
            w[i] = (5.527964235380254 / n) * v * v;
        }
        break;
    case 3: {
        // sin(pi (i + 1) / n) by the same recurrence, from sin(0) and sin(pi / n).
        const double half = M_PI / n;
        const double c = 2.0 * std::cos(half);
        double before = 0.0, now = std::sin(half);
        for (int32_t i = 0; i < n; ++i) {
            // The last weight is sin(pi), where rounding in the recurrence can leave a tiny
            // negative value; without fabs the square root would turn it into NaN and spoil the
            // frame.
            w[i] = (1.854082169738002 / n) * std::sqrt(std::fabs(now));
            const double next = c * now - before;
            before = now;
            now = next;
        }
        break;
    }
    // Type 0 lands here, as does any value outside 1 to 3 from a caller that has not checked it.
    default:
        for (int32_t i = 0; i < n; ++i)
            w[i] = (M_SQRT2 / n) * (1.0 - c1[size_t(i)]);
        break;
    }
}

// Slides a frame of n samples over the file by one hop at a time, and merges the magnitudes of all
// channels into one spectrum. Cancelling or stopping is not an error: it returns null with
// completed false, so callers must test completed before using the results. The record and names
// are written only at the end.
ErrorChain* analyseAudioSpectrum(CWaveFile& file, const SpectrumAnalysis& a, CSpectrumProgress* progress,
    const volatile uint8_t* stop, CAudioVizDataSpectrum& out, CString& groupName, CString& channelNames,
    bool& completed)
{
    completed = false;
    DAX_TRY(checkAnalysis(file, a));
    // With n = 4096 and an overlap of 0.75 the hop is 1024 samples; with 0.9999 it would round
    // from 0.41 to 0, and a zero countdown would never advance through the data.
    const int32_t n = a.frameLength;
    // An overlap just below 1 would round the hop to nothing.
    const int32_t hop = std::max(roundHalfAwayToInt32((1.0 - a.overlap) * n), 1);
    int32_t order = 0;
    // Ends with 1 << order equal to n, since n is a checked power of two: 4096 gives order 12.
    while ((1 << order) < n)
        ++order;
    PlanHolder holder;
    holder.plan = fftPlanAcquire(order);
    if (!holder.plan)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_spectrumFromAudio_NoPlan No FFT plan of order %1.",
            strConstructFromInt(order));
    const FftPlan& plan = *holder.plan;

    const int32_t channels = file.channelCount;
    std::vector<double> window(static_cast<size_t>(n));
    fillAnalysisWindow(a.windowType, window.data(), n);
    std::vector<std::vector<double>> buffers(size_t(channels), std::vector<double>(kSpectrumReadFrames, 0.0));
    // The rings start as silence, so the first frames are mostly zeros: with n = 4096 and a hop of
    // 1024, the first holds 3072 zeros followed by the first 1024 samples.
    std::vector<std::vector<double>> rings(size_t(channels), std::vector<double>(size_t(n), 0.0));
    std::vector<double*> outputs(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c)
        outputs[size_t(c)] = buffers[size_t(c)].data();
    std::vector<double> work(static_cast<size_t>(n));
    // A real FFT of n samples has n / 2 + 1 distinct bins, both ends included: 2049 for 4096.
    const int32_t bins = n / 2 + 1;
    std::vector<double> values(size_t(bins), 0.0);
    const bool peak = a.mode == 1 || a.mode == 3;

    int32_t countdown = hop;
    int32_t ring = 0;
    int64_t processed = 0;
    int64_t nextMark = 0;
    int64_t frames = 0;
    int64_t steps = 0;
    bool ended = false;
    // The stop flag may be null and is polled once per block read, so a stop takes effect only
    // after the current block.
    while (!stop || *stop == 0) {
        int32_t delivered = 0;
        DAX_TRY(file.readSamples(outputs.data(), kSpectrumReadFrames, delivered));
        // A reader that has nothing more to give ends the data as well, so
        // the loop always comes to its last frame.
        if (delivered <= 0) {
            // Past the end, silence is fed in until the pending frame is full, so the last samples
            // still reach a frame. If one block is shorter than the remaining countdown, the loop
            // comes round and feeds another. Padding is not added to processed, which keeps the
            // progress true to the file.
            for (auto& b : buffers)
                std::fill(b.begin(), b.end(), 0.0);
            delivered = kSpectrumReadFrames;
            ended = true;
        } else {
            processed += delivered;
        }
        bool finished = false;
        int32_t at = 0;
        while (at < delivered && !finished) {
            // Copies no further than the next frame boundary or the end of the block, whichever
            // comes first; a block may therefore hold several frames, or a frame span several
            // blocks.
            const int32_t k = std::min(delivered - at, countdown);
            for (int32_t c = 0; c < channels; ++c) {
                const double* src = buffers[size_t(c)].data() + at;
                double* dst = rings[size_t(c)].data();
                // The write position p is local, so that every channel starts from the same ring
                // position; the shared one moves on only after all channels are copied.
                for (int32_t i = 0, p = ring; i < k; ++i, p = p + 1 == n ? 0 : p + 1)
                    dst[p] = src[i];
            }
            ring = int32_t((int64_t(ring) + k) % n);
            at += k;
            countdown -= k;
            if (countdown > 0)
                break;
            // One frame, oldest sample first: the ring from its position to
            // its end, then from its start.
            const int32_t older = n - ring;
            for (int32_t c = 0; c < channels; ++c) {
                const double* r = rings[size_t(c)].data();
                const double* w = window.data();
                double* x = work.data();
                for (int32_t i = 0; i < older; ++i)
                    x[i] = w[i] * r[ring + i];
                for (int32_t i = older; i < n; ++i)
                    x[i] = w[i] * r[i - older];
                fftRealForward(x, x, plan.spec, plan.work);
                // Packed: the real parts of bins 0 and n / 2 first, then the
                // pairs of the bins between.
                double* v = values.data();
                // The two end bins have no imaginary part, so the absolute value is their
                // magnitude. They must be handled apart from the loops below, which read pairs
                // from x[2] on.
                const double first = std::fabs(x[0]), last = std::fabs(x[1]);
                if (peak) {
                    v[0] = std::max(v[0], first);
                    v[n / 2] = std::max(v[n / 2], last);
                    for (int32_t b = 1; b < n / 2; ++b)
                        v[b] = std::max(v[b], std::sqrt(x[2 * b] * x[2 * b] + x[2 * b + 1] * x[2 * b + 1]));
                } else {
                    v[0] += first;
                    v[n / 2] += last;
                    for (int32_t b = 1; b < n / 2; ++b)
                        v[b] += std::sqrt(x[2 * b] * x[2 * b] + x[2 * b + 1] * x[2 * b + 1]);
                }
                // Counted per channel, not per step, because each channel adds its own magnitudes:
                // 100 steps of a stereo file give a divisor of 200. Merging magnitudes rather than
                // samples keeps channels of opposite phase from cancelling.
                ++frames;
            }
            countdown = hop;
            ++steps;
            // The first frame completed after the data has ended is the last one.
            finished = ended;
        }
        if (finished)
            break;
        if (progress && processed >= nextMark) {
            // Cancelling is noticed only at a progress mark, and leaves completed false.
            if (progress->isCancelled())
                return nullptr;
            // Clamped because a reader may deliver more samples than the frame count announces.
            const double fraction = std::clamp(double(processed) / double(file.frameCount), 0.0, 1.0);
            DAX_TRY(progress->setCurrentProgress(fraction));
            // Steps of 1 % of the file.
            nextMark = (processed * 100 / file.frameCount + 1) * file.frameCount / 100;
        }
    }
    // The loop was stopped before the data ran out, or before a single frame was made; there is no
    // whole spectrum to hand over.
    if (!ended || steps == 0)
        return nullptr;
    if (!peak && frames > 0)
        for (double& v : values)
            v /= double(frames);
    out.setBinCount(bins);
    std::copy(values.begin(), values.end(), out.bins.items);
    out.frequencyScale = file.sampleRate;
    out.blockLength = n;
    out.mode = accumulationOf(a.mode);
    out.windowType = a.windowType;
    // Duration in seconds from the announced frame count: 441000 frames at 44100 Hz give 10.
    out.timeScale = double(file.frameCount) / file.sampleRate;
    namesOf(channels, groupName, channelNames);
    completed = true;
    return nullptr;
}

// Reads a table of levels in dB with an optional settings row. Content in the third or fourth
// column marks a settings row; other rows are levels, and rows whose level is not a number, such
// as headings, are skipped. A later settings row replaces the values of an earlier one.
ErrorChain* readSpectrumCSV(const CString& path, CAudioVizDataSpectrum& out, CString& channelNames)
{
    CCSVTable table;
    DAX_TRY(table.readFile(path));
    std::vector<double> levels;
    // Highest frequency listed, used to derive the rate when the settings give none: 22050 yields
    // 44100. With neither, the rate falls back to 48000.
    double highest = 0.0;
    double rate = 0.0;
    int32_t frameLength = 0, accumulation = 0, windowType = 0;
    double duration = 0.0;
    CString names;
    // Rows may differ in length; a missing cell reads as empty instead of being indexed past the
    // end.
    auto cell = [](const CStringList& row, int32_t i) { return i < row.count() ? row[i] : CString(); };
    for (int32_t r = 0; r < table.rowCount(); ++r) {
        const CStringList& row = table.row(r);
        const bool settings = !cell(row, 2).isEmpty() || !cell(row, 3).isEmpty();
        if (settings) {
            if (row.count() < 5)
                continue;
            // With seven or more cells the settings start at the third column, otherwise at the
            // first. They follow in fixed order: rate, frame length, accumulation, duration,
            // window type and, if present, channel names.
            const int32_t b = row.count() >= 7 ? 2 : 0;
            auto number = [&](int32_t i) {
                bool ok = false;
                const double v = strToDouble(cell(row, i), &ok);
                return ok ? v : 0.0;
            };
            rate = number(b);
            frameLength = strToInt(cell(row, b + 1), 0);
            accumulation = strToInt(cell(row, b + 2), 0);
            duration = number(b + 3);
            windowType = strToInt(cell(row, b + 4), 0);
            names = row.count() > b + 5 ? cell(row, b + 5) : CString();
            continue;
        }
        // Two filled cells mean frequency then level, one means a level alone. The frequency does
        // not place the bin: levels become bins in row order, so the rows must run upwards from 0
        // Hz in even steps.
        const bool withFrequency = !cell(row, 1).isEmpty();
        bool ok = false;
        const double db = strToDouble(cell(row, withFrequency ? 1 : 0), &ok);
        if (!ok)
            continue;
        levels.push_back(dbToGain(db));
        if (withFrequency) {
            bool freqOk = false;
            const double f = strToDouble(cell(row, 0), &freqOk);
            if (freqOk && f > highest)
                highest = f;
        }
    }
    if (int32_t(levels.size()) < kMinSpectrumLevels)
        return DAX_NEW_ERROR("@daxstr_CSpectrum_readFromCSVFile_ShortFile The CSV file is too short.");
    out.setBinCount(int32_t(levels.size()));
    std::copy(levels.begin(), levels.end(), out.bins.items);
    // Bins run evenly from 0 Hz to half the rate: the highest frequency is
    // half the rate.
    out.frequencyScale = rate != 0.0 ? rate : (highest > 0.0 ? 2.0 * highest : 48000.0);
    out.blockLength = frameLength != 0 ? frameLength : 2048;
    // Stored as read, without accumulationOf, and 0 when the table has no settings.
    out.mode = accumulation;
    out.timeScale = duration;
    out.windowType = windowType;
    channelNames = names;
    return nullptr;
}

// Hands back the serialised spectrum without rebuilding it. The trial load works on a local
// buffer, so bytes keeps its old content if reading or checking fails.
ErrorChain* readSpectrumFile(const CString& path, ByteBuffer& bytes)
{
    CFileReader file;
    DAX_TRY(file.open(path));
    ByteBuffer read;
    DAX_TRY(file.readCompressedData(read, CSpectrumData::kTypeCode));
    // Checked now, so that a bad file is refused here and not where it is shown.
    CSpectrumData check;
    DAX_TRY(check.loadFromBuffer(read));
    bytes = std::move(read);
    return nullptr;
}

ErrorChain* writeSpectrumFile(const CString& path, const CAudioVizDataSpectrum& record, const CString& groupName,
    const CString& channelNames)
{
    CSpectrumData data;
    // The flag must match the record, whose bins are linear magnitudes and not dB.
    data.setFromSpectrum(record, groupName, channelNames, /*valuesAreLinear=*/true);
    ByteBuffer bytes;
    DAX_TRY(data.saveToBuffer(bytes));
    DAX_TRY(replaceFileWithRecord(path, bytes, CSpectrumData::kTypeCode));
    return nullptr;
}

// ---------------------------------------------------------------- CSpectrum's statics

namespace {

// Serialises first and touches the ui-param last, so an error leaves its element unchanged.
ErrorChain* storeSpectrum(const CAudioVizDataSpectrum& record, const CString& group, const CString& names,
    CUIParam* param, int32_t element)
{
    CSpectrumData data;
    data.setFromSpectrum(record, group, names, /*valuesAreLinear=*/true);
    ByteBuffer bytes;
    DAX_TRY(data.saveToBuffer(bytes));
    param->setValueData(element, 0, bytes);
    return nullptr;
}

// The progress window as the analysis sees it.
class ProgressWindowReport : public CSpectrumProgress {
public:
    // Borrows the window and may be built around null; its methods are then not to be called,
    // which spectrumFromAudio ensures by passing no report at all.
    explicit ProgressWindowReport(CProgressBar* bar) : bar(bar) { }
    bool isCancelled() override { return bar->isCancelled; }
    ErrorChain* setCurrentProgress(double fraction) override { return bar->setCurrentProgress(fraction); }

private:
    CProgressBar* bar;
};

} // namespace

// Analyses an audio file into one ui-param element. A null return does not prove that something
// was stored: a cancelled or stopped analysis also returns null, with the element unchanged.
ErrorChain* CSpectrum::spectrumFromAudio(CObject* owner, CWaveFile& file, CProgressBar* progress, int32_t mode,
    int32_t frameLength, int32_t windowType, double overlap, CUIParam* param, int32_t element,
    const volatile uint8_t* stop)
{
    auto record = std::make_unique<CAudioVizDataSpectrum>();
    CString group, names;
    bool completed = false;
    ProgressWindowReport report(progress);
    // The braces fill SpectrumAnalysis by position, so their order must follow its members.
    if (ErrorChain* e = analyseAudioSpectrum(file, {mode, frameLength, windowType, overlap},
            progress ? &report : nullptr, stop, *record, group, names, completed))
        return DAX_PASS_ERROR_OBJ(e, owner ? owner->getFullName() : CString());
    if (!completed)
        return nullptr;
    if (ErrorChain* e = storeSpectrum(*record, group, names, param, element))
        return DAX_PASS_ERROR_OBJ(e, owner ? owner->getFullName() : CString());
    return nullptr;
}

ErrorChain* CSpectrum::readFromCSVFile(CObject* owner, const CString& path, CUIParam* param, int32_t element)
{
    auto record = std::make_unique<CAudioVizDataSpectrum>();
    CString names;
    if (ErrorChain* e = readSpectrumCSV(path, *record, names))
        return DAX_PASS_ERROR_OBJ(e, owner ? owner->getFullName() : CString());
    // The table has no group name, so an empty one is stored.
    if (ErrorChain* e = storeSpectrum(*record, CString(), names, param, element))
        return DAX_PASS_ERROR_OBJ(e, owner ? owner->getFullName() : CString());
    return nullptr;
}

ErrorChain* CSpectrum::readFromFile(CObject* owner, const CString& path, CUIParam* param, int32_t element)
{
    ByteBuffer bytes;
    if (ErrorChain* e = readSpectrumFile(path, bytes))
        return DAX_PASS_ERROR_OBJ(e, owner ? owner->getFullName() : CString());
    // The checked bytes go in as they were read, without another round of serialising.
    param->setValueData(element, 0, bytes);
    return nullptr;
}

// Writes only the first record of the view's first trace. The test for an empty trace must come
// before channelRecords[0] is used.
ErrorChain* CSpectrum::writeToFile(CSpectrum* view, const CString& path)
{
    if (view->traces.empty() || view->traces[0]->slotCount() == 0)
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CSpectrum_writeToFile_NoSpectrum The spectrum view holds no spectrum to write."),
            view->getFullName());
    if (ErrorChain* e = writeSpectrumFile(path, *view->traces[0]->channelRecords[0], view->groupName,
            view->channelNames))
        return DAX_PASS_ERROR_OBJ(e, view->getFullName());
    return nullptr;
}

} // namespace dax
