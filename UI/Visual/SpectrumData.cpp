/*
 * Stores spectra compactly and turns live ones into a line of points for drawing. CSpectrumData
 * packs levels as 12-bit codes between a floor and a ceiling in dB; it is filled from a record or
 * a stream and decodes to linear gains. SpectrumTrace::computePoints drives the drawing: the
 * channel records are merged, a correction per pixel is prepared, the spectrum is optionally
 * smoothed onto a logarithmic grid, and the finished points are shifted. These steps pass their
 * results on through members, so the merge has to come first.
 */
#include "UI/Visual/SpectrumData.h"

#include "Audio/Decibels.h"
#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace dax {

namespace {

constexpr uint32_t kStreamVersion = 1;
// The character that write puts before the group name and read looks for.
constexpr char32_t kBackquote = 96;
// 20 log10(|x| + kSilence) is -300 dB for silence.
constexpr double kSilence = 1e-15;
constexpr double kSilenceDb = -300.0;

// Window width in octaves and the upper edge's widening of each smoothing
// index (1..15; index 0 is no smoothing).
constexpr double kSmoothingOctaves[SpectrumTrace::kMaxSmoothing + 1] = {
    0.0, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1.0, 1.5, 2.0, 2.5, 1.0 / 9, 1.0 / 12, 1.0 / 24,
    1.0 / 48};
constexpr double kSmoothingUpperRatio[SpectrumTrace::kMaxSmoothing + 1] = {
    1.0, 1.00, 1.00, 1.00, 1.01, 1.04, 1.06, 1.09, 1.13, 1.19, 1.22, 1.27, 1.00, 1.00, 1.00, 1.00};

// The added kSilence keeps the logarithm finite for a zero magnitude.
double levelDb(double linear)
{
    return gainToDb(std::fabs(linear) + kSilence);
}

} // namespace

// ---------------------------------------------------------------- CSpectrumData

CSpectrumData::CSpectrumData() : groupName("Stereo"), channelNames("L+R")
{
    // Zeroed codes decode to levelFloor, so a new object holds a silent spectrum.
    byteBufAllocate(levelCodes, packedBytes(pointCount));
    std::memset(levelCodes.data, 0, levelCodes.size);
    updateScale();
}

// scale is codes per dB and step is dB per code. Both must be renewed whenever a limit changes, or
// codes would be made and decoded against different ranges; the ceiling must differ from the
// floor.
void CSpectrumData::updateScale()
{
    scale = double(kMaxCode) / (levelCeiling - levelFloor);
    step = (levelCeiling - levelFloor) / double(kMaxCode);
}

// Two codes share three bytes. An even index has its low eight bits in the first byte and its high
// four in the low half of the second; an odd index has its low four bits in the high half of the
// second and the rest in the third. The code 0xABC is stored as BC and a low A at an even index,
// and as a high C and AB at an odd one.
int32_t CSpectrumData::levelCode(int32_t index) const
{
    const uint8_t* b = levelCodes.data + (index >> 1) * 3;
    if (index & 1)
        return (b[1] >> 4) | (int32_t(b[2]) << 4);
    return b[0] | ((b[1] & 0xF) << 8);
}

// The middle byte also belongs to the neighbouring code, so only one half of it is replaced. The
// code must lie in 0..4095: at an even index a larger one would spill into the neighbour's half.
void CSpectrumData::setLevelCode(int32_t index, int32_t code)
{
    uint8_t* b = levelCodes.data + (index >> 1) * 3;
    if (index & 1) {
        b[1] = uint8_t((b[1] & 0x0F) | ((code & 0xF) << 4));
        b[2] = uint8_t(code >> 4);
    } else {
        b[0] = uint8_t(code & 0xFF);
        b[1] = uint8_t((b[1] & 0xF0) | (code >> 8));
    }
}

void CSpectrumData::setFromSpectrum(const CAudioVizDataSpectrum& record, const CString& group,
    const CString& channels, bool valuesAreLinear)
{
    sampleRate = record.frequencyScale;
    fftSize = record.blockLength;
    accumulation = record.mode;
    windowType = record.windowType;
    duration = record.timeScale;
    groupName = group;
    channelNames = channels;
    // The floor matches the level of silence, so code 0 stands for silence. The scale must be
    // renewed before the loop below uses it.
    levelFloor = kSilenceDb;
    levelCeiling = 20.0;
    updateScale();
    pointCount = std::max(record.binCount, 0);
    byteBufAllocate(levelCodes, packedBytes(pointCount));
    // setLevelCode keeps half of a byte it finds, so the buffer needs defined contents first. With
    // an odd point count the unused last half byte also stays zero.
    std::memset(levelCodes.data, 0, levelCodes.size);
    for (int32_t i = 0; i < pointCount; ++i) {
        const double v = record.bins[i];
        int32_t code = 0;
        // Linear values of zero or less have no logarithm and keep code 0.
        if (!valuesAreLinear || v > 0.0) {
            const double level = valuesAreLinear ? gainToDb(v) : v;
            // NaN compares false everywhere and so codes as silence.
            const double c = (level - levelFloor) * scale;
            code = c >= kMaxCode ? kMaxCode : c > 0.0 ? roundHalfAwayToInt32(c) : 0;
        }
        setLevelCode(i, code);
    }
}

void CSpectrumData::getSpectrum(CAudioVizDataSpectrum& record, CString& group, CString& channels) const
{
    record.channel = 0;
    record.group = 0;
    record.index = 0;
    record.time = 0.0;
    record.exportSlot = -1;
    record.frequencyScale = sampleRate;
    record.blockLength = fftSize;
    record.mode = accumulation;
    record.windowType = windowType;
    record.timeScale = duration;
    record.setBinCount(pointCount);
    // The bins come out linear even if the spectrum was set from dB values. Code 0 gives the gain
    // of levelFloor, a tiny number rather than exactly zero.
    for (int32_t i = 0; i < pointCount; ++i)
        record.bins[i] = dbToGain(levelCode(i) * step + levelFloor);
    group = groupName;
    channels = channelNames;
}

ErrorChain* CSpectrumData::read(CInputStream& stream)
{
    // Everything is read into a local object and taken over at the end, so a failed read leaves
    // this spectrum as it was.
    CSpectrumData next;
    uint32_t version = 0;
    DAX_TRY(stream.readValue(version));
    if (version != kStreamVersion) {
        // A newer writer's stream: the defaults, as an empty spectrum.
        takeFrom(next);
        return nullptr;
    }
    DAX_TRY(stream.readValue(next.sampleRate));
    DAX_TRY(stream.readValue(next.fftSize));
    DAX_TRY(stream.readValue(next.accumulation));
    DAX_TRY(stream.readValue(next.duration));
    DAX_TRY(stream.readString(next.groupName));
    DAX_TRY(stream.readString(next.channelNames));
    DAX_TRY(stream.readValue(next.pointCount));
    // The count comes from the stream, so it is bounded before a buffer size is computed from it.
    if (next.pointCount < 0 || next.pointCount > kMaxPointCount)
        return DAX_NEW_ERROR("@daxstr_CSpectrumData_read_BadPointCount Bad spectrum point count %1.",
            strConstructFromInt(next.pointCount));
    const uint32_t bytes = packedBytes(next.pointCount);
    // An error here returns before memory is allocated for the codes.
    DAX_TRY(stream.checkIncomingSize(bytes));
    byteBufAllocate(next.levelCodes, bytes);
    if (bytes)
        DAX_TRY(stream.read(next.levelCodes.data, int32_t(bytes)));
    // Only the first backquote is removed. A group name that itself begins with one is written
    // with two and so comes back whole.
    if (next.groupName.length() > 0 && next.groupName.charAt(0) == kBackquote) {
        next.groupName = strConstructSubstring(next.groupName, 1, next.groupName.length() - 1);
        DAX_TRY(stream.readValue(next.windowType));
        DAX_TRY(stream.readValue(next.levelFloor));
        DAX_TRY(stream.readValue(next.levelCeiling));
        // The decoded levels would not be numbers.
        if (!std::isfinite(next.levelFloor) || !std::isfinite(next.levelCeiling) ||
            !(next.levelCeiling > next.levelFloor))
            return DAX_NEW_ERROR("@daxstr_CSpectrumData_read_BadLevelRange Bad spectrum level range.");
    } else {
        // Streams of the first writers end here, with a fixed range.
        next.windowType = 0;
        next.levelFloor = -180.0;
        next.levelCeiling = 20.0;
    }
    // The limits may differ from the defaults the constructor scaled for.
    next.updateScale();
    takeFrom(next);
    return nullptr;
}

// The order of the fields must mirror read. The window type and the range come after the codes, so
// the part before them keeps the layout of streams without them.
ErrorChain* CSpectrumData::write(COutputStream& stream)
{
    DAX_TRY(stream.writeValue(kStreamVersion));
    DAX_TRY(stream.writeValue(sampleRate));
    DAX_TRY(stream.writeValue(fftSize));
    DAX_TRY(stream.writeValue(accumulation));
    DAX_TRY(stream.writeValue(duration));
    // The backquote tells a reader that the window type and range follow.
    DAX_TRY(stream.writeString(strConstructConcat("`", groupName)));
    DAX_TRY(stream.writeString(channelNames));
    DAX_TRY(stream.writeValue(pointCount));
    if (levelCodes.size)
        DAX_TRY(stream.write(levelCodes.data, int32_t(levelCodes.size)));
    DAX_TRY(stream.writeValue(windowType));
    DAX_TRY(stream.writeValue(levelFloor));
    DAX_TRY(stream.writeValue(levelCeiling));
    return nullptr;
}

// The strings and the code buffer are moved, so other must not be used as a spectrum afterwards;
// read passes a local it then drops. scale and step are copied along with the limits they were
// derived from.
void CSpectrumData::takeFrom(CSpectrumData& other)
{
    sampleRate = other.sampleRate;
    fftSize = other.fftSize;
    accumulation = other.accumulation;
    windowType = other.windowType;
    duration = other.duration;
    groupName = std::move(other.groupName);
    channelNames = std::move(other.channelNames);
    levelFloor = other.levelFloor;
    levelCeiling = other.levelCeiling;
    pointCount = other.pointCount;
    levelCodes = std::move(other.levelCodes);
    scale = other.scale;
    step = other.step;
}

// ---------------------------------------------------------------- interpolation

double interpolateMonotone(const double* s, int32_t n, double pos)
{
    // n must be at least 1 and pos not negative. At the ends the missing neighbours are replaced
    // by the nearest value, so no index leaves the array.
    const int32_t i = std::min(int32_t(pos), n - 1);
    const double x = pos - i;
    const double y1 = s[i];
    const double y0 = s[std::max(i - 1, 0)];
    double y2;
    double y3;
    if (i < n - 2) {
        y2 = s[i + 1];
        y3 = s[i + 2];
    } else {
        y2 = y3 = i + 1 < n ? s[i + 1] : s[i];
    }
    const double d0 = y1 - y0;
    const double d1 = y2 - y1;
    const double d2 = y3 - y2;
    auto sgn = [](double v) { return v < 0.0 ? -1.0 : 1.0; };
    // The sum of signs is 0 when the differences on both sides disagree, which removes this part
    // of the slope at a peak or dip, and otherwise it is 2 or -2.
    const double m1 = std::min({std::fabs(d0), std::fabs(d1), std::fabs(y2 - y0) / 4}) * (sgn(d0) + sgn(d1));
    const double m2 = std::min({std::fabs(d1), std::fabs(d2), std::fabs(y3 - y1) / 4}) * (sgn(d1) + sgn(d2));
    // Each end slope is half the limited slope and half a weighted sum of the differences beside
    // it. For 0, 1, 2, 3 the limited slope is 1 and both end slopes are 0.9.
    const double t1 = (m1 + 0.3 * d0 + 0.5 * d1) / 2;
    const double t2 = (m2 + 0.5 * d1 + 0.3 * d2) / 2;
    // The cubic gives y1 at x = 0 and y2 at x = 1, with slopes t1 and t2 there. In the example
    // above, x = 0.5 gives 1 + 0.45 + 0.075 - 0.025 = 1.5.
    return y1 + t1 * x + (3 * d1 - 2 * t1 - t2) * x * x + (t1 + t2 - 2 * d1) * x * x * x;
}

// ---------------------------------------------------------------- SpectrumTrace

SpectrumTrace::SpectrumTrace() = default;
SpectrumTrace::~SpectrumTrace() = default;

// Records of slots that remain are kept, and new slots start with an empty record and no data.
// Each slot must own a record because mergeChannels dereferences it without a test.
void SpectrumTrace::setSlotCount(int32_t count)
{
    count = std::max(count, 0);
    const size_t old = channelRecords.size();
    channelRecords.resize(size_t(count));
    for (size_t i = old; i < channelRecords.size(); ++i)
        channelRecords[i] = std::make_unique<CAudioVizDataSpectrum>();
    channelHasData.resize(size_t(count), 0);
}

void SpectrumTrace::mergeChannels()
{
    const int32_t n = int32_t(std::min(channelRecords.size(), channelHasData.size()));
    if (!merged) {
        merged = std::make_unique<CAudioVizDataSpectrum>();
        merged->blockLength = 0;
    }
    sampleRate = 0.0;
    binCount = 0;
    int32_t first = 0;
    while (first < n && !channelHasData[size_t(first)])
        ++first;
    if (first == n) {
        merged->setBinCount(0);
        mergedLinear.clear();
        return;
    }
    // The first slot with data sets the format. Later slots with another bin count or sample rate
    // are left out, since their bins would stand for other frequencies.
    const CAudioVizDataSpectrum& lead = *channelRecords[size_t(first)];
    merged->frequencyScale = lead.frequencyScale;
    merged->blockLength = lead.blockLength;
    merged->mode = lead.mode;
    merged->windowType = lead.windowType;
    merged->timeScale = lead.timeScale;
    sampleRate = lead.frequencyScale;
    binCount = lead.binCount;
    if (binCount <= 1) {
        merged->setBinCount(0);
        mergedLinear.clear();
        return;
    }
    mergedLinear.assign(size_t(binCount), 0.0);
    double* sum = mergedLinear.data();
    int32_t combined = 0;
    for (int32_t k = first; k < n; ++k) {
        const CAudioVizDataSpectrum& r = *channelRecords[size_t(k)];
        // A sample rate that is NaN does not even match itself, so no record is combined;
        // computePoints then stops at its own check of the rate.
        if (!channelHasData[size_t(k)] || r.binCount != binCount || r.frequencyScale != sampleRate)
            continue;
        // True for modes 1 and 3, where a further record contributes by the larger value instead
        // of by adding.
        const bool peak = (r.mode & ~2) == 1;
        for (int32_t b = 0; b < binCount; ++b) {
            const double v = std::isfinite(r.bins[b]) ? r.bins[b] : 0.0;
            if (combined == 0)
                sum[b] = v;
            else
                sum[b] = peak ? std::max(sum[b], v) : sum[b] + v;
        }
        ++combined;
    }
    merged->setBinCount(binCount);
    for (int32_t b = 0; b < binCount; ++b) {
        const double lin = combined > 1 ? sum[b] / combined : sum[b];
        // A sum that overflowed counts as silence like any other non-number.
        sum[b] = std::isfinite(lin) ? lin : 0.0;
        // Both forms are kept: wide smoothing windows average the linear values, narrow ones and
        // the unsmoothed line interpolate the dB values.
        merged->bins[b] = levelDb(sum[b]);
    }
}

// Fills one correction in dB per pixel, added to the level when points are made. ratio follows
// from the frequency limits and the pixel count, which are in the key, so it needs no entry of its
// own.
void SpectrumTrace::updateTilt(double ratio)
{
    const int32_t fft = merged ? merged->blockLength : 0;
    const TiltKey key{pixelCount, slope, freqMin, freqMax, fft, alignZeroDb};
    if (key == tiltKey && tiltTable.size() == size_t(pixelCount))
        return;
    tiltKey = key;
    // The level of a sine does not depend on the frame length; noise rises
    // with it, so spectra of other lengths are brought to a 2048 frame's.
    double c = 0.0;
    if (alignZeroDb)
        c = 3.01;
    else if (fft > 0)
        c = 20.0 * std::log10(1.0 / std::sqrt(2048.0 / fft));
    const double s = std::isfinite(slope) ? slope : 0.0;
    tiltTable.resize(size_t(pixelCount));
    double f = freqMin;
    // The slope is in dB per octave and pivots at 1000 Hz: with a slope of 3, the pixel at 4000 Hz
    // gains 6 dB.
    for (int32_t i = 0; i < pixelCount; ++i, f *= ratio)
        tiltTable[size_t(i)] = s * std::log2(f / 1000.0) + c;
}

// Resamples the merged spectrum onto points evenly spaced in octaves, each the mean under a Hann
// window around its frequency. Positions are then indices into smoothed, not bins, and endPosition
// is the index that half the sample rate would have. mergeChannels must have left at least two
// bins.
void SpectrumTrace::buildSmoothed(int32_t index, double firstBin, double& endPosition)
{
    const double w = kSmoothingOctaves[index];
    const double g = kSmoothingUpperRatio[index];
    const double octaves = std::log2(freqMax / freqMin);
    // Narrower windows get more points per octave. From 20 to 20480 Hz there are 10 octaves, so a
    // width of 1 gives 161 points, 16 per octave.
    const int32_t count = int32_t(std::ceil(16.0 * octaves / std::sqrt(w) + 1.0));
    const double perOctave = (count - 1) / octaves;
    const double q = std::pow(2.0, 1.0 / perOctave);
    endPosition = std::log(0.5 * sampleRate / freqMin) / std::log(q);

    const double* lin = mergedLinear.data();
    const double* db = merged->bins.items;
    const int32_t n = binCount;
    // Beyond the last bin the magnitude goes on as the last eight bins lean;
    // a shorter spectrum holds its last bin.
    double beyond = lin[n - 1];
    if (n >= 8) {
        double last4 = 0.0;
        double prev4 = 0.0;
        for (int32_t j = 0; j < 4; ++j) {
            last4 += lin[n - 1 - j];
            prev4 += lin[n - 5 - j];
        }
        // This is the mean of the last four bins plus its change from the four before: means of
        // 0.3 and then 0.2 continue at 0.1.
        beyond = (2.0 * last4 - prev4) / 4.0;
    }
    const double lowFactor = std::pow(2.0, -1.5 * w);
    smoothed.resize(size_t(count));
    double centre = firstBin;
    for (int32_t k = 0; k < count; ++k, centre *= q) {
        const double lo = centre * lowFactor;
        // The window reaches about as far above the centre as below it in bins, stretched by g.
        // With a width of 1 and a centre at bin 100 it runs from about 35.4 to 173.0.
        const double hi = centre + (centre - lo) * g;
        const double t = hi - lo;
        // No bin lies at or above the lower edge, so there is nothing to average.
        if (std::ceil(lo) >= n) {
            smoothed[size_t(k)] = kSilenceDb;
            continue;
        }
        double a = 0.0;
        // Windows wider than five bins average the linear magnitudes of the whole bins inside
        // them.
        if (t > 5.0) {
            double sumW = 0.0;
            double sumV = 0.0;
            const int64_t jStart = int64_t(std::ceil(lo));
            const int64_t jEnd = int64_t(std::floor(hi));
            // The Hann weights by a rotation from bin to bin: one cosine and
            // sine per window, not per bin.
            const double step = 2.0 * M_PI / t;
            const double stepCos = std::cos(step), stepSin = std::sin(step);
            double c = std::cos(step * (double(jStart) - lo));
            double sn = std::sin(step * (double(jStart) - lo));
            for (int64_t j = jStart; j <= jEnd; ++j) {
                const double weight = 0.5 - 0.5 * c;
                sumW += weight;
                sumV += weight * (j < n ? lin[j] : beyond);
                const double next = c * stepCos - sn * stepSin;
                sn = sn * stepCos + c * stepSin;
                c = next;
            }
            a = levelDb(sumV / (sumW + 1e-300));
        }
        double b = 0.0;
        // Windows narrower than ten bins hold too few whole bins for a steady mean, so the dB
        // curve is sampled at twelfths of the window. The weight is zero at both edges, so it
        // makes no difference if rounding admits the sample at hi.
        if (t < 10.0) {
            double sumW = 0.0;
            double sumV = 0.0;
            for (int32_t m = 0;; ++m) {
                const double pos = lo + m * t / 12.0;
                if (pos >= n)
                    break;
                const double weight = 0.5 - 0.5 * std::cos(m * M_PI / 6.0);
                sumW += weight;
                sumV += weight * interpolateMonotone(db, n, pos);
                if (lo + (m + 1) * t / 12.0 >= hi)
                    break;
            }
            b = sumV / (sumW + 1e-300);
        }
        // Between five and ten bins the two results are blended so that the curve has no step
        // where the method changes: at t = 6 the level is 0.2 a + 0.8 b, at 7.5 half of each.
        const double level = t >= 10.0 ? a : t > 5.0 ? a * (t / 5.0 - 1.0) + b * (2.0 - t / 5.0) : b;
        // Bins near the largest double overflow the window's sum: like a
        // merged sum that overflowed, that counts as silence.
        smoothed[size_t(k)] = std::isfinite(level) ? level : kSilenceDb;
    }
}

// Rebuilds the points from the current records, one per pixel from freqMin to freqMax. points
// stays empty when the ranges or the data cannot be drawn, and is shorter than pixelCount when the
// spectrum ends before freqMax.
void SpectrumTrace::computePoints()
{
    mergeChannels();
    points.clear();
    const bool usable = std::isfinite(freqMin) && std::isfinite(freqMax) && std::isfinite(levelMin) &&
        std::isfinite(levelMax) && std::isfinite(topY) && std::isfinite(bottomY) && std::isfinite(originX) &&
        std::isfinite(sampleRate);
    // These tests keep the logarithms and divisions below defined: the frequencies must be
    // positive and rising, and pixelCount - 1 must not be zero.
    if (!usable || 2.0 * freqMin > sampleRate || freqMin <= 0.0 || freqMin >= freqMax || pixelCount < 2 ||
        binCount <= 1)
        return;
    const double ratio = std::exp(std::log(freqMax / freqMin) / (pixelCount - 1));
    updateTilt(ratio);
    // The bins cover 0 to half the sample rate. With 1024 bins at 48000 Hz, 20 Hz lies at position
    // 0.853.
    const double firstBin = freqMin * 2.0 * binCount / sampleRate;

    const int32_t index = std::clamp(smoothing, 0, kMaxSmoothing);
    const double* source = merged->bins.items;
    int32_t length = binCount;
    double endPosition = binCount;
    double spacing = 0.0;
    if (index >= 1) {
        buildSmoothed(index, firstBin, endPosition);
        source = smoothed.data();
        length = int32_t(smoothed.size());
        // Stretches the smoothed points over the pixels, first on first and last on last: 161
        // points on 801 pixels give a spacing of 0.2.
        spacing = double(length - 1) / (pixelCount - 1);
    }
    const double halfRatio = std::sqrt(ratio);
    const double range = levelMax - levelMin != 0.0 ? levelMax - levelMin : 1.0;
    points.reserve(size_t(pixelCount));
    bool peaks = false;
    double position = firstBin;
    for (int32_t i = 0; i < pixelCount; ++i) {
        double lower;
        double upper;
        if (index >= 1) {
            position = i * spacing;
            lower = position - spacing / 2;
            upper = position + spacing / 2;
        } else {
            if (i > 0)
                position *= ratio;
            // The edges lie halfway to the neighbouring pixels on the logarithmic scale, so one
            // pixel's upper edge is the next one's lower edge.
            lower = position / halfRatio;
            upper = position * halfRatio;
        }
        if (!(position < endPosition))
            break;
        // Once a pixel spans a whole source value, it and the pixels after it show the largest
        // value they cover; interpolating at the centre could miss a narrow peak.
        if (upper - lower >= 1.0)
            peaks = true;
        double value;
        if (!peaks) {
            value = interpolateMonotone(source, length, position);
        } else {
            // Edges of 10.2 and 12.4 give t = 10 and u = 12, so values 10 and 11 are compared and
            // the next pixel begins at 12. The clamps keep t valid at the end of the source.
            const int32_t t = std::clamp(int32_t(std::clamp(lower + 0.5, 0.0, double(length))), 0, length - 1);
            const int32_t u = int32_t(std::min(std::max(upper + 0.5, 0.0), double(length)));
            value = source[t];
            for (int32_t j = t + 1; j < u; ++j)
                value = std::max(value, source[j]);
        }
        const double v = value + tiltTable[size_t(i)];
        // levelMax lands on topY and levelMin on bottomY; levels outside that range are not
        // clipped.
        points.push_back({originX + i, topY + (bottomY - topY) * (levelMax - v) / range});
    }
    applyOffset();
}

// Moves the whole line vertically by the gain shift, after aligning it if offsetMode asks for
// that. Outside modes 1 and 2 another call would add the gain shift again, so it belongs after a
// fresh computePoints pass.
void SpectrumTrace::applyOffset()
{
    if (points.empty())
        return;
    const double range = levelMax - levelMin != 0.0 ? levelMax - levelMin : 1.0;
    // With bottomY below topY on screen a higher level has a smaller y, hence the minus: 200
    // pixels for 100 dB make a gain shift of 6 dB move the line by -12.
    const double perDb = -(bottomY - topY) / range;
    double shift = std::isfinite(gainShift) ? gainShift * perDb : 0.0;
    // Mode 1 brings the smallest y to topY and mode 2 brings the mean y to the middle. The gain
    // shift is added on top of either.
    if (offsetMode == 1) {
        double top = points[0].y;
        for (const SpectrumPoint& p : points)
            top = std::min(top, p.y);
        shift += topY - top;
    } else if (offsetMode == 2) {
        double sum = 0.0;
        for (const SpectrumPoint& p : points)
            sum += p.y;
        shift += topY + (bottomY - topY) / 2 - sum / double(points.size());
    }
    if (shift != 0.0 && std::isfinite(shift))
        for (SpectrumPoint& p : points)
            p.y += shift;
}

} // namespace dax
