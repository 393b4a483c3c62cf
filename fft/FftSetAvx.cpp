// The Avx kernel set: the engine's kernel-set body compiled with this set's
// instruction-set flags (see fft/CMakeLists.txt). Everything of the body has
// internal linkage in its own namespace, so no code built for one set can be
// merged into another set's callers at link time.
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "fft/Fft.h"
#include "fft/FftCpu.h"
#include "fft/FftKernelSet.h"

namespace dax {
namespace fftSetAvx {
namespace {

#include "fft/FftSetTraits.inl"
#include "fft/FftPrimitives.inl"
#include "fft/FftProducts.inl"
#include "fft/FftDirectKernels.inl"
#include "fft/FftVec.inl"
#include "fft/FftSmallKernels.inl"
#include "fft/FftMid.inl"
#include "fft/FftLarge.inl"
#include "fft/FftSplit.inl"
#include "fft/FftSetup.inl"
#include "fft/FftDrivers.inl"

}  // namespace
}  // namespace fftSetAvx

constinit const FftKernelSetTable fftKernelSetAvx = fftSetAvx::makeKernelSetTable<fftSetAvx::AvxSet>();

}  // namespace dax
