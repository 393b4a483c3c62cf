// The real-time benchmark's shared support (see realtime_support.h): the
// instances loaded from the bundle, the saved state rewritten through the
// framework's own preset reader and writer and restored as a host restores
// one, an instance's set-up for a run, and blocks timed one by one in
// thread CPU and wall time, with the page faults they took.
#include "realtime_support.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Core/System/ErrorChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace realtimebench {

namespace {

// The page faults the calling thread has taken so far: a block that touches
// memory for the first time waits for the kernel once per page.
long threadPageFaults()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

const char* bundlePath()
{
    return bundlehost::chosenBundle(VARNELLE_BUNDLE);
}

// The text of an error chain, which is freed.
std::string errorText(dax::ErrorChain* e)
{
    dax::CString text;
    dax::releaseError(e, text, true);
    return text.c_str();
}

// Rewrites the stored values in a state record: its preset is read with
// the framework's own preset reader, each value's first group replaced, and
// the record written again with the framework's writer. Empty on success,
// else what failed; a key the state does not hold is named.
std::string editRecord(
    const std::vector<uint8_t>& saved, const std::vector<StoredEdit>& edits, std::vector<uint8_t>& edited)
{
    dax::ByteBuffer content;
    dax::CMemoryReader record(saved.data(), int32_t(saved.size()));
    if (dax::ErrorChain* e = record.readCompressedData(content, dax::kPresetRecordId))
        return errorText(e);
    dax::CAudioPreset preset;
    dax::CMemoryReader presetReader(content.data, int32_t(content.size));
    if (dax::ErrorChain* e = preset.load(presetReader))
        return errorText(e);
    std::string missing;
    for (const StoredEdit& edit : edits)
        if (!preset.values.find(dax::CString(edit.key)))
            missing += std::string(missing.empty() ? "" : ", ") + edit.key;
    if (!missing.empty())
        return "the state holds no " + missing;
    for (const StoredEdit& edit : edits) {
        auto* value = preset.values.find(dax::CString(edit.key));
        // A stored value: the parameter's definition name, then its storage.
        dax::CMemoryReader valueReader(value->value.data, int32_t(value->value.size));
        dax::CString definition;
        dax::CAudioParamStorage storage;
        // Numbers of one value each; the group and element layout is the
        // stored one.
        storage.reset(1, dax::kParamDataFloat, false, false);
        if (dax::ErrorChain* e = valueReader.readString(definition))
            return errorText(e);
        if (dax::ErrorChain* e = storage.load(valueReader))
            return errorText(e);
        if (storage.getElementCount(0) != int32_t(edit.values.size()))
            return std::string("the stored ") + edit.key + " holds " + std::to_string(storage.getElementCount(0)) +
                " numbers, not " + std::to_string(edit.values.size());
        std::copy(edit.values.begin(), edit.values.end(), storage.getGroup(0));
        dax::CWriteSeqBuffer valueWriter;
        dax::ErrorChain* e = valueWriter.writeString(definition);
        if (!e)
            e = storage.save(valueWriter, -1);
        if (e)
            return errorText(e);
        valueWriter.moveToBuffer(value->value);
    }
    dax::CWriteSeqBuffer presetWriter, recordWriter;
    if (dax::ErrorChain* e = preset.save(presetWriter))
        return errorText(e);
    dax::ByteBuffer presetBytes, recordBytes;
    presetWriter.moveToBuffer(presetBytes);
    if (dax::ErrorChain* e = recordWriter.writeCompressedData(presetBytes, dax::kPresetRecordId))
        return errorText(e);
    recordWriter.moveToBuffer(recordBytes);
    edited.assign(recordBytes.data, recordBytes.data + recordBytes.size);
    return {};
}

// Sets the instance's band count as a host restores a saved state (see the
// head of realtime.cpp). Empty on success, else what failed.
std::string setBandCount(bundlehost::Host& h, int32_t bands)
{
    std::vector<uint8_t> record;
    if (std::string e = editedState(h, {{kBandCountKey, {double(bands)}}}, record); !e.empty())
        return e;
    return restoreState(h, record);
}

} // namespace

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bundlehost::Host& host()
{
    static bundlehost::Host h(bundlePath(), kRate, kBlock);
    return h;
}

bundlehost::Host& hostFor(double rate, int32_t block)
{
    // host() loads the bundle before the list below exists, so that at exit
    // the list's instances end before the bundle's own static objects do.
    bundlehost::Host& first = host();
    if (rate == kRate && block == kBlock)
        return first;
    static std::map<std::pair<double, int32_t>, std::unique_ptr<bundlehost::Host>> made;
    std::unique_ptr<bundlehost::Host>& h = made[{rate, block}];
    if (!h)
        h = std::make_unique<bundlehost::Host>(bundlePath(), rate, block);
    return *h;
}

std::vector<bundlehost::Host*> hosts(int32_t count)
{
    // As in hostFor: the bundle is loaded before the list exists.
    bundlehost::Host& first = host();
    static std::vector<std::unique_ptr<bundlehost::Host>> more;
    while (int32_t(more.size()) + 1 < count)
        more.push_back(std::make_unique<bundlehost::Host>(bundlePath(), kRate, kBlock));
    std::vector<bundlehost::Host*> all = {&first};
    for (int32_t k = 1; k < count; ++k)
        all.push_back(more[size_t(k - 1)].get());
    return all;
}

std::string editedState(bundlehost::Host& h, const std::vector<StoredEdit>& edits, std::vector<uint8_t>& edited)
{
    vsthost::HostStream saved;
    if (h.component->getState(&saved) != Steinberg::kResultOk)
        return "the instance gives no state";
    return editRecord(saved.bytes, edits, edited);
}

std::string restoreState(bundlehost::Host& h, const std::vector<uint8_t>& record)
{
    vsthost::HostStream restored;
    restored.bytes = record;
    if (h.component->setState(&restored) != Steinberg::kResultOk)
        return "the instance refuses the state";
    return {};
}

Roles findRoles(const bundlehost::Host& h)
{
    Roles r;
    r.oversampling = h.find({"Oversampling", "Oversmp"});
    r.bands = h.find({"Bands", "Band Count", "Band Cnt", "Number of Bands"});
    r.saturation = h.find({"Saturation", "Sat Enable", "Sat On", "Saturate", "Sat"});
    r.program = h.find({"Program"});
    r.curve = h.find({"Harm 2", "Harm2", "H2", "2nd Harmonic", "Harmonic 2", "2nd"}, true);
    if (!r.curve.found)
        r.curve = h.find({"Gain"});
    return r;
}

std::string prepare(bundlehost::Host& h, const Roles& r, int32_t mode, int32_t bands, int32_t block)
{
    if (r.program.found) {
        // Applied in a block of its own: a program returns the parameters it
        // leaves out to their defaults, the oversampling mode among them.
        const double program = h.valueOfItem(r.program, kSaturatingProgram, -1.0);
        if (program < 0.0)
            return "the program list has no saturating program";
        h.change(r.program, program);
        h.process(block);
    }
    if (std::string e = setBandCount(h, bands); !e.empty())
        return "band count " + std::to_string(bands) + ": " + e;
    h.change(r.oversampling, h.valueOf(r.oversampling, kModes[mode], double(mode) / 4.0));
    h.change(r.saturation, h.valueOf(r.saturation, "On", 1.0));
    return {};
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::vector<double> cpuBlocks(bundlehost::Host& h, bundlehost::Signal& sig, int32_t count, std::vector<double>* wall,
    std::vector<double>* faults, int32_t samples, const std::function<void(int32_t)>& beforeBlock)
{
    std::vector<double> t;
    t.reserve(size_t(count));
    if (wall)
        wall->reserve(wall->size() + size_t(count));
    for (int32_t b = 0; b < count; ++b) {
        sig.fill(h.input(0), h.input(1), samples);
        if (beforeBlock)
            beforeBlock(b);
        const long f0 = faults ? threadPageFaults() : 0;
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        h.process(samples);
        t.push_back(threadSeconds() - c0);
        if (wall)
            wall->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        if (faults)
            faults->push_back(double(threadPageFaults() - f0));
        benchmark::DoNotOptimize(h.output(0)[0]);
    }
    return t;
}

} // namespace realtimebench
