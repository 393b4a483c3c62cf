#pragma once
// Spectra from outside the editor: the long-term magnitude spectrum of an
// audio file (windowed real FFTs with overlap, frames and channels combined
// by average or peak), a spectrum imported from a CSV table of levels, and
// spectrum files (one compressed "aspc" record holding a CSpectrumData
// stream). The static operations of CSpectrum store what these give into a
// ui-param; the functions here give records and bytes, so that anything may
// use them.
//
// Analysis windows are scaled so that a sine of amplitude A gives a bin
// magnitude of A / sqrt(2): a full-scale sine reads -3.01 dB.
//
// Threads: the caller's (the editor's main thread); the FFT plan pool is
// locked only while a plan is taken and given back.
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CAudioVizDataSpectrum;
class CObject;
class CWaveFile;
struct ByteBuffer;

// What the analysis reports to its progress window (CProgressBar for
// CSpectrum::spectrumFromAudio), and where the user may cancel it.
class CSpectrumProgress {
public:
    virtual ~CSpectrumProgress() = default;
    virtual bool isCancelled() = 0;
    // fraction in 0..1.
    virtual ErrorChain* setCurrentProgress(double fraction) = 0;
};

struct SpectrumAnalysis {
    int32_t mode = 0;          // 1, 3: per-bin peak; anything else: average
    int32_t frameLength = 2048; // a power of two, 64..65536
    int32_t windowType = 0;    // 0 Hann, 1 Blackman, 2 squared Nuttall, 3 square-root sine
    double overlap = 0.5;      // share of a frame the next one repeats, [0, 1)
};

constexpr int32_t kSpectrumReadFrames = 16384;
constexpr int32_t kMinAnalysisFrame = 64;
constexpr int32_t kMaxAnalysisFrame = 65536;

// The analysis window of type (0..3) over n points.
void fillAnalysisWindow(int32_t type, double* out, int32_t n);

// The spectrum of an opened audio file into out (linear magnitudes, names
// by channel count). completed is false when stop or the progress's cancel
// ended it; out is then not filled.
ErrorChain* analyseAudioSpectrum(CWaveFile& file, const SpectrumAnalysis& settings, CSpectrumProgress* progress,
    const volatile uint8_t* stop, CAudioVizDataSpectrum& out, CString& groupName, CString& channelNames,
    bool& completed);

// A spectrum from a CSV table: level rows (dB, optionally after a
// frequency) and settings rows; at least 16 levels.
ErrorChain* readSpectrumCSV(const CString& path, CAudioVizDataSpectrum& out, CString& channelNames);

// The CSpectrumData stream of a spectrum file, checked to be one.
ErrorChain* readSpectrumFile(const CString& path, ByteBuffer& bytes);
// Writes record (linear magnitudes) as a spectrum file, replacing path whole.
ErrorChain* writeSpectrumFile(const CString& path, const CAudioVizDataSpectrum& record, const CString& groupName,
    const CString& channelNames);

} // namespace dax
