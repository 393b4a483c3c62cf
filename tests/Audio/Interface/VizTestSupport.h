#pragma once
// Readers of the "viz-data" body and small makers of records for the
// visualisation tests.
#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viztest {

// A meter record of group g whose level tells it apart.
inline dax::CAudioVizDataMeter* meter(double level, uint32_t group = 0)
{
    auto* m = new dax::CAudioVizDataMeter();
    m->level = level;
    m->peak = level;
    m->group = group;
    return m;
}

struct BodyBlock {
    std::string source;
    std::vector<double> levels; // meter records
    std::vector<int32_t> exportSlots;
};

struct Body {
    double time = 0;
    std::vector<BodyBlock> blocks;
    std::string error;
    size_t size = 0;
};

// Reads a "viz-data" body: f64 time, blocks {u32 n, name, n framed records},
// u32 0.
inline Body readBody(const uint8_t* data, int32_t size)
{
    Body body;
    body.size = size_t(size);
    dax::CMemoryReader r(data, size);
    auto fail = [&](dax::ErrorChain* e) {
        body.error = daxtest::messageOf(e);
        return body;
    };
    if (dax::ErrorChain* e = r.read(&body.time, 8))
        return fail(e);
    for (;;) {
        uint32_t n = 0;
        if (dax::ErrorChain* e = r.read(&n, 4))
            return fail(e);
        if (n == 0)
            break;
        BodyBlock block;
        dax::CString name;
        if (dax::ErrorChain* e = r.readString(name))
            return fail(e);
        block.source = daxtest::str(name);
        for (uint32_t i = 0; i < n; ++i) {
            dax::CAudioVizData* rec = nullptr;
            if (dax::ErrorChain* e = dax::CAudioVizData::createFromStream(r, rec))
                return fail(e);
            if (rec && rec->kind == dax::CAudioVizData::kMeter)
                block.levels.push_back(static_cast<dax::CAudioVizDataMeter*>(rec)->level);
            if (rec) {
                block.exportSlots.push_back(rec->exportSlot);
                rec->release();
            }
        }
        body.blocks.push_back(block);
    }
    if (r.position() != r.size())
        body.error = "trailing bytes";
    return body;
}

// One request at the collector, as the audio interface makes it.
inline Body request(dax::CAudioVizCollector* viz, double rate = 30.0)
{
    dax::CWriteSeqBuffer out;
    Body body;
    if (dax::ErrorChain* e = viz->saveVizData(out, rate)) {
        body.error = daxtest::messageOf(e);
        return body;
    }
    std::vector<uint8_t> bytes(size_t(out.getSize()));
    out.copyTo(bytes.data());
    return readBody(bytes.data(), int32_t(bytes.size()));
}

// The levels of every block of one source, in body order.
inline std::vector<double> levelsOf(const Body& body, const std::string& source)
{
    std::vector<double> out;
    for (const BodyBlock& b : body.blocks)
        if (b.source == source)
            out.insert(out.end(), b.levels.begin(), b.levels.end());
    return out;
}

// The written value of a source's "-enable" parameter; -1 while it was
// never written (no description bound).
inline double enableValue(ifacetest::Instance& inst, const char* source)
{
    dax::CAudioParam* p = inst.collector->getParam(dax::CString(source) + "-enable");
    dax::CAudioParamLock lock(p, nullptr);
    if (!p->info || p->storage.getElementCount(0) == 0)
        return -1;
    return p->storage.getGroup(0)[0];
}

} // namespace viztest
