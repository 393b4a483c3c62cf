#pragma once
// The QOPL op library: named block operations over arrays of 64-bit floats.
// An op is a plain function that receives one call record (a sample count,
// one scalar and up to five array arguments). The biquad ops run one
// second-order section each: a state initialiser, a coefficient updater and
// five per-block kernels that move between coefficient sets along a 25 ms
// raised cosine, so a coefficient change is never heard as a click. The
// element-wise vector operations are in QOPLVector.h.
//
// Ownership: op descriptors are static tables. Op records live in a
// CQOPLFilterWorkspace, one per instance, owned by the instance's
// AudioBufferPool (its workspace map, id 65535); call records are pooled and
// kept on the pool's free list. Biquad states are pool blocks owned by the
// module that runs the stage.
//
// Threads: the ops, the workspaces and the call records belong to the
// thread that runs the owning module (the audio thread); nothing is locked.
#include "Audio/Processes/AudioBufferPool.h"

#include <cstdint>

namespace dax {

struct QOPLCallRecord;
using QOPLOpFunction = void (*)(QOPLCallRecord* call);

// A static op descriptor.
struct QOPLOpDesc {
    QOPLOpFunction function;
    int32_t argCount; // array arguments the op uses; released after the call
    int32_t opClass; // 1 initialiser and updater, 3 kernels
    const char* name;
};

constexpr int32_t kQOPLMaxArgs = 5;

// One call. The first field links free records on the pool's list.
struct QOPLCallRecord {
    AudioPoolCallRecord link;
    const QOPLOpDesc* op;
    uint8_t* completionFlags; // set to 1 after the op returns; null here
    int32_t count; // samples for kernels, 5 coefficients for init and update
    double scalar; // sample rate for init, operand of vector primitives
    double* argRefs[kQOPLMaxArgs]; // pool blocks, each held once during the call
    double* args[kQOPLMaxArgs]; // the same as the op sees them
};

// The three ops that run a stage and the size of its state.
struct QOPLOpRecord {
    const QOPLOpDesc* init = nullptr;
    const QOPLOpDesc* update = nullptr;
    const QOPLOpDesc* process = nullptr;
    int32_t stateSize = 0;
};

// Keys of the biquad op records (one per kernel).
enum QOPLBiquadKey : int32_t {
    kQOPLKeyCommon = 11,
    kQOPLKeyLowPass = 12,
    kQOPLKeyHighPass = 13,
    kQOPLKeyBandPass = 14,
    kQOPLKeyNotch = 15,
};

constexpr int32_t kQOPLFilterWorkspaceId = 65535;
constexpr int32_t kQOPLBiquadStateSize = 224;

// The state of one biquad stage, one pool block. The denominator is stored
// negated (na1 = -a1, na2 = -a2); coefficient sets are b0, b1, b2, na1, na2.
struct QOPLBiquadState {
    double active[5];
    double w[2]; // memory of the running (during a transition: morphing) filter
    double oldW[2]; // memory of the filter that keeps the old coefficients
    double target[5];
    double h; // weight, 0.5 cos(k pi / n)
    double prevH;
    double half;
    double factor; // 2 cos(pi / n)
    double step; // pi / n
    double halfPi;
    double zero;
    int32_t remaining; // samples left in the running transition
    double queuedCoefs[5];
    uint8_t queued;
    int32_t length; // transition length n in samples
};
static_assert(sizeof(QOPLBiquadState) == kQOPLBiquadStateSize);

// Whether a biquad state's filter memory (both filters of a transition) is
// finite: a NaN or an infinity in it would stay there for ever.
bool qoplBiquadMemoryIsFinite(const double* state);

class CQOPLContextWorkspace : public CAudioPoolWorkspace {
public:
    ~CQOPLContextWorkspace() override;
};

class CQOPLFilterWorkspace : public CQOPLContextWorkspace {
public:
    explicit CQOPLFilterWorkspace(AudioBufferPool* owner_) : owner(owner_) { }
    // The op record under key, an empty one inserted when absent.
    QOPLOpRecord* findOrAddOp(int32_t key);

    CIntKeyMap<QOPLOpRecord> ops;
    AudioBufferPool* owner;
};

// The owner's filter workspace, made on first use.
CQOPLFilterWorkspace* qoplFilterWorkspace(AudioBufferPool& owner);
// Stores a workspace under id, destroying one already stored there.
void qoplStoreWorkspace(AudioBufferPool& owner, int32_t id, CAudioPoolWorkspace* workspace);

// Descriptor tables: A (Magnus: init, update, common) and B (RBJ: init,
// update, common, low-pass, high-pass, band-pass, notch).
extern const QOPLOpDesc kQOPLMagnusOps[3];
extern const QOPLOpDesc kQOPLRBJOps[7];

// The biquad ops. init and update: args[0] state, args[1] b0, b1, b2, a1, a2
// (scalar: sample rate for init). Kernels: args[0] output, args[1] state,
// args[2] input, count samples; output and input may be the same array.
void QOPL_fltbiqi(QOPLCallRecord* call);
void QOPL_fltbiqu(QOPLCallRecord* call);
void QOPL_fltbiqcommon(QOPLCallRecord* call);
void QOPL_fltbiqlp(QOPLCallRecord* call);
void QOPL_fltbiqhp(QOPLCallRecord* call);
void QOPL_fltbiqbp(QOPLCallRecord* call);
void QOPL_fltbiqnotch(QOPLCallRecord* call);

// The kernel op's stages of several channels in one call: states[c] (biquad
// state blocks), in[c] and out[c] (may be the same array), n samples each.
// The stages run one channel per vector lane, several vectors with their
// recursions interleaved, which a single recursion's latency otherwise
// leaves idle (BlockArith.h): all steady, or all moving between coefficient
// sets until the first transition ends (channels whose transitions end
// apart finish the block one by one). Each channel's output is the same, to
// the bit, as its own call of the op would give. Returns false, having run
// nothing, when op is not a biquad kernel or some of the stages are moving
// and others not (the caller then runs each channel's op itself).
bool qoplBiquadSideBySide(
    const QOPLOpDesc* op, double* const* states, double* const* out, const double* const* in, int32_t count, int32_t n);

// A call record from the pool's free list (or a new pooled one), cleared.
QOPLCallRecord* qoplTakeCall(AudioBufferPool& pool);
// Releases the call's first op->argCount argument references and puts the
// record back on the free list.
void qoplReturnCall(AudioBufferPool& pool, QOPLCallRecord* call);
// Runs op on pool blocks a0.. (each held for the call), then returns the
// record. Arguments beyond op->argCount are ignored.
void qoplInvoke(AudioBufferPool& pool, const QOPLOpDesc* op, int32_t count, double scalar, double* a0,
    double* a1 = nullptr, double* a2 = nullptr, double* a3 = nullptr, double* a4 = nullptr);

} // namespace dax
