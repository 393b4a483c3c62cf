/*
 * Keeps a list of designed stages and a list of running states matched to it by index, and sends
 * each block through the states in order. An update decides whether a design is due, and the
 * design creates, restarts, updates or drops states to fit the new stages. An empty state list
 * means the input passes through. Processing gives each stage a new output block and releases the
 * one before it; the batch path does the same for several modules in step. init has to come before
 * the first update, as it finds the generator array and binds the parameters.
 */
#include "Audio/Processes/ModFilterIIR.h"

#include "Audio/AudioParamStorage.h"

#include <algorithm>

namespace dax {

CAudioProcessBase* CModFilterIIRDef::createProcess()
{
    return new CModFilterIIR();
}

CModFilterIIRModule::~CModFilterIIRModule()
{
    discard();
}

void CModFilterIIRModule::registerParams()
{
    regModuleParam(terminal, 0, indexParam);
    setChangedFlag(0, &indexChanged);
}

void CModFilterIIRModule::init()
{
    // Binding appends to the parameter list, so a second init must not repeat it. The cascade
    // itself is dropped on each init, and rebuild makes the next update fetch the generator even
    // if the index is the same.
    if (!initialised) {
        initialised = true;
        genArray = findModuleGenArray(this);
        static const char* const kOwn[] = {"count", "index", "points"};
        genParams.bind(this, kOwn, 3, &genChanged);
    }
    discard();
    rebuild = true;
}

void CModFilterIIRModule::dropStatesFrom(int32_t count)
{
    while (states.count > count) {
        IIRStageState& s = states[--states.count];
        if (s.state)
            releaseRefBlock(s.state);
    }
}

void CModFilterIIRModule::discard()
{
    stageList.clear();
    dropStatesFrom(0);
}

double* CModFilterIIRModule::coefficientsOf(const AudioFilterStage* stage)
{
    // Missing coefficients become zero, so a shorter stage still fills all five places: numerator
    // {b0, b1} with denominator {a1} gives b0, b1, 0, a1, 0.
    double* c = allocSampleBlock(poolRow, 5);
    for (int32_t i = 0; i < 3; ++i)
        c[i] = i < stage->numerator.count ? stage->numerator[i] : 0.0;
    for (int32_t i = 0; i < 2; ++i)
        c[3 + i] = i < stage->denominator.count ? stage->denominator[i] : 0.0;
    return c;
}

void CModFilterIIRModule::initState(IIRStageState& s, const AudioFilterStage* stage)
{
    // At least 8 bytes are asked for, even when the op states a size of 0. A block already held is
    // reused if its capacity suffices, so restarting a stage usually needs no new state block.
    const int32_t bytes = std::max(s.op.stateSize, 8);
    if (s.state && audioBlockHeader(s.state)->capacity < bytes) {
        releaseRefBlock(s.state);
        s.state = nullptr;
    }
    if (!s.state)
        s.state = static_cast<double*>(bufferPoolAlloc(poolRow, bytes));
    double* c = coefficientsOf(stage);
    qoplInvoke(*context, s.op.init, 5, sampleRate, s.state, c);
    releaseRefBlock(c);
}

void CModFilterIIRModule::reset()
{
    // Both counts bound the loop because a state can only be restarted from the coefficients of
    // the stage at its own index.
    for (int32_t j = 0; j < states.count && j < stageList.stages.count; ++j)
        initState(states[j], stageList.stages[j]);
}

bool CModFilterIIRModule::clearNonFiniteState()
{
    bool cleared = false;
    for (int32_t j = 0; j < states.count && j < stageList.stages.count; ++j) {
        if (states[j].state && !qoplBiquadMemoryIsFinite(states[j].state)) {
            initState(states[j], stageList.stages[j]);
            cleared = true;
        }
    }
    return cleared;
}

void CModFilterIIRModule::fillValues()
{
    const int32_t n = genParams.storages.count;
    if (n > values.capacity)
        values.resize(n);
    values.count = n;
    for (int32_t j = 0; j < n; ++j)
        values[j] = genParams.read(j, group, elementIndex);
}

void CModFilterIIRModule::update()
{
    // After this discard the module passes its input through until a design succeeds. If the check
    // below returns early, rebuild stays set and the design waits for a later update.
    if (fullUpdate) {
        discard();
        rebuild = true;
    }
    // The ops run through the instance's pool: without one nothing is run.
    if (!genArray || !context || !genParams.allHaveValues(group, elementIndex))
        return;
    const int32_t k = roundParamIndex(readParamValue(indexParam, group, elementIndex, 0.0));
    bool due = false;
    if (rebuild) {
        rebuild = false;
        currentIndex = k;
        currentGen = genArray->getItemGen(k);
        fillValues();
        due = true;
    } else if (k != currentIndex) {
        currentIndex = k;
        currentGen = genArray->getItemGen(k);
        // The old states go before the new design, so stages of another generator start from fresh
        // memory even where their ops are the same.
        discard();
        fillValues();
        due = true;
    } else {
        // Values are compared, so a parameter rewritten with the same number causes no design. NaN
        // cannot make the comparison true forever, because allHaveValues has already ruled it out.
        for (int32_t j = 0; j < genParams.storages.count && j < values.count; ++j) {
            const double v = genParams.read(j, group, elementIndex);
            if (v != values[j]) {
                values[j] = v;
                due = true;
            }
        }
    }
    // currentIndex is kept although there is no generator, so the lookup is not repeated until the
    // index changes or a rebuild is due.
    if (!currentGen) {
        discard();
        return;
    }
    if (due)
        design();
}

// Fits the running states to a new stage list. Going from three stages to two drops the third
// state and updates the first two; going from two to three keeps two and initialises one more.
void CModFilterIIRModule::design()
{
    stageList.clear();
    FilterGenParams set;
    set.index = &genParams.index;
    set.valueCount = values.count;
    set.values = values.items;
    currentGen->generate(stageList, set, context, sampleRate);
    for (const AudioFilterStage* s : stageList.stages)
        if (!s->op) {
            // A FIR kernel (or a design without ops): passed through.
            discard();
            // discard has just emptied the list this loop walks, so the loop must not go on.
            return;
        }
    const int32_t count = stageList.stages.count;
    // Stages of an older, longer design must not run on with their old
    // coefficients.
    dropStatesFrom(count);
    for (int32_t j = 0; j < count; ++j) {
        const AudioFilterStage* stage = stageList.stages[j];
        if (j >= states.count) {
            // The op record is copied into the state, so it outlives the stage list, which the
            // next design clears. The null block makes initState allocate one.
            states.append(IIRStageState {nullptr, *stage->op});
            initState(states[j], stage);
            continue;
        }
        IIRStageState& s = states[j];
        if (s.op.process != stage->op->process || s.op.stateSize != stage->op->stateSize) {
            // Another kernel: its state starts afresh.
            s.op = *stage->op;
            initState(s, stage);
            continue;
        }
        double* c = coefficientsOf(stage);
        qoplInvoke(*context, s.op.update, 5, 0.0, s.state, c);
        releaseRefBlock(c);
    }
}

void CModFilterIIRModule::process()
{
    // Without stages the output is the input block itself with one more reference, not a copy.
    // Without input the output is a block of zeros, and any states stay where they are.
    double* in = inputBlock(0);
    const int32_t n = std::max(blockLength, 0);
    if (states.count == 0 || !in) {
        if (in) {
            retainRefBlock(in);
            outputs[0].block = in;
        } else {
            double* out = allocSampleBlock(poolRow, n);
            std::fill(out, out + n, 0.0);
            outputs[0].block = out;
        }
        return;
    }
    // Null marks the first stage, which reads the module's input; that block is not released here.
    // Three stages allocate three blocks and release two, and the last one is handed to the
    // output.
    double* previous = nullptr;
    for (int32_t j = 0; j < states.count; ++j) {
        double* out = allocSampleBlock(poolRow, n);
        qoplInvoke(*context, states[j].op.process, n, 0.0, out, states[j].state, previous ? previous : in);
        if (previous)
            releaseRefBlock(previous);
        previous = out;
    }
    outputs[0].block = previous;
}

namespace {

// The most modules one side-by-side run takes (sixteen stereo bands).
constexpr int32_t kIIRBatch = 32;

bool hasStagesToRun(const CModFilterIIRModule& m)
{
    return m.states.count > 0 && m.inputBlock(0) != nullptr;
}

// Same stage count and kernels, same block: the stages can run in step.
bool runTogether(const CModFilterIIRModule& a, const CModFilterIIRModule& b)
{
    // Only b is tested for stages and input; the caller has already tested a.
    if (a.states.count != b.states.count || a.blockLength != b.blockLength || !hasStagesToRun(b))
        return false;
    for (int32_t j = 0; j < a.states.count; ++j)
        if (a.states[j].op.process != b.states[j].op.process)
            return false;
    return true;
}

void runStagesSideBySide(CModFilterIIRModule* const* run, int32_t count)
{
    const int32_t n = std::max(run[0]->blockLength, 0);
    double* in[kIIRBatch];
    // Holds only blocks allocated in this function, so the first stage releases nothing and the
    // modules' input blocks stay untouched.
    double* previous[kIIRBatch] = {};
    for (int32_t c = 0; c < count; ++c)
        in[c] = run[c]->inputBlock(0);
    for (int32_t j = 0; j < run[0]->states.count; ++j) {
        const QOPLOpDesc* op = run[0]->states[j].op.process;
        double* states[kIIRBatch];
        double* out[kIIRBatch];
        for (int32_t c = 0; c < count; ++c) {
            states[c] = run[c]->states[j].state;
            out[c] = allocSampleBlock(run[c]->poolRow, n);
        }
        // When the joint run is refused, each module runs the stage alone from the same states and
        // inputs, so a refusal must leave the states unadvanced.
        if (!qoplBiquadSideBySide(op, states, out, in, count, n))
            for (int32_t c = 0; c < count; ++c)
                qoplInvoke(*run[c]->context, op, n, 0.0, out[c], states[c], in[c]);
        for (int32_t c = 0; c < count; ++c) {
            if (previous[c])
                releaseRefBlock(previous[c]);
            previous[c] = in[c] = out[c];
        }
    }
    for (int32_t c = 0; c < count; ++c)
        run[c]->outputs[0].block = previous[c];
}

} // namespace

// Groups neighbouring modules greedily and keeps their order: forty alike modules run as 32 and
// then 8, while one with other kernels in the middle splits the run. All modules must be
// CModFilterIIRModule, as the casts are unchecked.
void processIIRModules(CAudioModule* const* modules, int32_t count)
{
    int32_t k = 0;
    while (k < count) {
        CModFilterIIRModule* run[kIIRBatch];
        run[0] = static_cast<CModFilterIIRModule*>(modules[k]);
        int32_t n = 1;
        // A module without stages or input stays alone, since its own process handles passing
        // through and silence.
        if (hasStagesToRun(*run[0]))
            while (n < kIIRBatch && k + n < count &&
                runTogether(*run[0], *static_cast<CModFilterIIRModule*>(modules[k + n]))) {
                run[n] = static_cast<CModFilterIIRModule*>(modules[k + n]);
                ++n;
            }
        if (n == 1)
            run[0]->process();
        else
            runStagesSideBySide(run, n);
        k += n;
    }
}

void CModFilterIIR::processModules()
{
    // Set on all modules first, because grouping compares the block lengths and the runs size
    // their output blocks by them.
    for (int32_t k = 0; k < flatModules.count; ++k)
        flatModules[k]->blockLength = blockLength;
    processIIRModules(flatModules.begin(), flatModules.count);
}

void CModFilterIIR::processModuleBatch(CAudioModule* const* modules, int32_t count)
{
    // The block lengths are used as the modules hold them, so they must be set before this call.
    processIIRModules(modules, count);
}

} // namespace dax
