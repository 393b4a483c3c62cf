#pragma once
// Spectra for display and storage.
//
// CSpectrumData is the storable form of one magnitude spectrum: the analysis
// settings, two names and one 12-bit level code per bin, packed two codes to
// three bytes. It is a data set with the type code "aspc": spectrum files and
// the value data of spectrum ui-params carry its stream. Reading goes into a
// temporary that replaces the object only when the whole stream was good.
//
// SpectrumTrace is the working record of one spectrum curve of a spectrum
// view: a spectrum record per channel slot, their merged spectrum, the
// display settings and the curve in window pixels that computePoints makes
// (tilt, fractional-octave smoothing, interpolation or peak per pixel column,
// offset and gain shift). Every point it makes is finite.
//
// Ownership: a trace owns its records and arrays; its view owns the trace.
// Threads: the editor's main thread (CSpectrumData also in tests and tools;
// it keeps no shared state).
#include "Audio/AudioVizData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/DataSet.h"
#include "Core/Text/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dax {

class CSpectrumData : public CDataSet {
public:
    static constexpr uint32_t kTypeCode = 0x63707361; // "aspc"
    // The largest bin count a stream may carry: a 2^21-point frame.
    static constexpr int32_t kMaxPointCount = (1 << 20) + 1;
    static constexpr int32_t kMaxCode = 4095;

    // The defaults that an unknown stream version also gives.
    CSpectrumData();

    uint32_t getTypeCode() override { return kTypeCode; }
    ErrorChain* read(CInputStream& stream) override;
    ErrorChain* write(COutputStream& stream) override;

    // Fills the set from a record: linear magnitudes (analysis, imports) or,
    // without valuesAreLinear, levels in dB (a trace's merged record). The
    // level range becomes -300 .. +20 dB.
    void setFromSpectrum(const CAudioVizDataSpectrum& record, const CString& groupName,
        const CString& channelNames, bool valuesAreLinear);
    // Rebuilds record with linear magnitudes (code 0 gives the floor level,
    // never 0), and gives out the names.
    void getSpectrum(CAudioVizDataSpectrum& record, CString& groupName, CString& channelNames) const;

    // The code of bin index (0 <= index < pointCount).
    int32_t levelCode(int32_t index) const;
    // Bytes holding count packed codes.
    static uint32_t packedBytes(int32_t count) { return uint32_t(count) * 3u / 2u + uint32_t(count & 1); }

    double sampleRate = 44100.0;
    int32_t fftSize = 2048;
    int32_t accumulation = 0;
    int32_t windowType = 0;
    double duration = 0.5;
    CString groupName;
    CString channelNames;
    double levelFloor = -300.0;
    double levelCeiling = 20.0;
    int32_t pointCount = 1025;
    ByteBuffer levelCodes;
    double scale = 0.0;
    double step = 0.0;

private:
    void setLevelCode(int32_t index, int32_t code);
    void updateScale();
    void takeFrom(CSpectrumData& other);
};

// One point of a curve, in window pixels.
struct SpectrumPoint {
    double x = 0.0;
    double y = 0.0;
};

// The curve of one displayed spectrum.
class SpectrumTrace {
public:
    static constexpr int32_t kMaxSmoothing = 15;

    SpectrumTrace();
    ~SpectrumTrace();
    SpectrumTrace(const SpectrumTrace&) = delete;
    SpectrumTrace& operator=(const SpectrumTrace&) = delete;

    // n channel slots: new ones get empty records and no data, surplus ones
    // are released.
    void setSlotCount(int32_t count);
    int32_t slotCount() const { return int32_t(channelRecords.size()); }

    // Rebuilds merged, mergedLinear, sampleRate and binCount from the slots
    // that hold data: the first slot's size and rate decide which others
    // join; peak records combine by maximum, others by sum, divided by the
    // number combined. A bin that is not finite counts as silence.
    void mergeChannels();
    // mergeChannels, then the points of the curve for the current settings.
    void computePoints();

    std::vector<std::unique_ptr<CAudioVizDataSpectrum>> channelRecords;
    std::vector<uint8_t> channelHasData;
    std::unique_ptr<CAudioVizDataSpectrum> merged;
    std::vector<double> mergedLinear;
    double sampleRate = 0.0;
    int32_t binCount = 0;
    std::vector<SpectrumPoint> points;

    // Display settings (set by the view).
    double slope = 0.0;
    int32_t smoothing = 0;
    int32_t offsetMode = 0;
    bool alignZeroDb = false;
    double gainShift = 0.0;

    // Geometry (refreshed by the view before each computePoints).
    double freqMin = 0.0;
    double freqMax = 0.0;
    int32_t pixelCount = 0;
    double levelMin = 0.0;
    double levelMax = 0.0;
    double originX = 0.0;
    double topY = 0.0;
    double bottomY = 0.0;

private:
    struct TiltKey {
        int32_t pixelCount = -1;
        double slope = 0.0;
        double freqMin = 0.0;
        double freqMax = 0.0;
        int32_t fftSize = 0;
        bool alignZeroDb = false;
        bool operator==(const TiltKey&) const = default;
    };

    void updateTilt(double ratio);
    void buildSmoothed(int32_t index, double firstBin, double& endPosition);
    void applyOffset();

    std::vector<double> smoothed;
    std::vector<double> tiltTable;
    TiltKey tiltKey;
};

// Cubic Hermite interpolation of samples (count n > 0) at pos >= 0 with
// slopes limited so that it never overshoots a local extremum.
double interpolateMonotone(const double* samples, int32_t count, double pos);

} // namespace dax
