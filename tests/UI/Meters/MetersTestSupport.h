/*
 * Carries meter records from a test to the listeners along the path real data takes. Each Meter is
 * framed into bytes, VizMessage joins the frames under a source name, and deliver() lets the
 * exchange parse the result. MetersFixture looks up the exchange, meters, listeners and lists by
 * their paths in the editor, and send() ties the steps together for one meter. Errors come back as
 * text, empty on success.
 */
#pragma once
// The meter tests' editor (MetersEditor.xml) on the list tests' instance,
// a listener that records what the exchange hands it, and builders of
// "viz-data" messages.
#include "UI/Lists/ListsTestSupport.h"

#include "Audio/AudioVizData.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "UI/Visual/LevelMeterBase.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Visual/VizExchange.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace meterstest {

// One record as a listener saw it.
struct Seen {
    std::string source;
    double time;
    int32_t channel;
    int32_t group;
    int32_t exportSlot;
};

// Copies the fields it needs instead of keeping the record pointer, so the entries stay valid
// after the call. Entry i of inMessage belongs to entry i of seen.
class RecordingVizListener : public dax::CVizListener {
public:
    void onVizDataLost() override { ++lost; }
    void onVizData(const dax::CString& sourceName, dax::CAudioVizData* record) override
    {
        seen.push_back({daxtest::str(sourceName), record->time, int32_t(record->channel), int32_t(record->group),
                        record->exportSlot});
        inMessage.push_back(isInVizMessage);
    }
    void onVizDataEnd() override { ++ends; }
    std::vector<double> times() const
    {
        std::vector<double> out;
        for (const Seen& s : seen)
            out.push_back(s.time);
        return out;
    }
    std::vector<Seen> seen;
    std::vector<bool> inMessage; // isInVizMessage at each record
    int lost = 0;
    int ends = 0;
};

struct Meter {
    double time = 0.0;
    int32_t channel = 0; // -1 travels as 0xFFFFFFFF
    uint32_t band = 0;
    double level = 0.0;
    double peak = 0.0;
    uint32_t group = 0;
    int32_t exportSlot = -1;
};

inline std::vector<uint8_t> framedMeter(const Meter& m)
{
    dax::CAudioVizDataMeter r;
    r.time = m.time;
    r.channel = uint32_t(m.channel);
    r.index = m.band;
    r.level = m.level;
    r.peak = m.peak;
    r.group = m.group;
    r.exportSlot = m.exportSlot;
    dax::CWriteSeqBuffer out, scratch;
    EXPECT_EQ(daxtest::messageOf(r.saveFramed(out, scratch)), "");
    std::vector<uint8_t> v(size_t(out.getSize()));
    out.copyTo(v.data());
    return v;
}

// A "viz-data" body: the audio side's time, then one group per source.
struct VizMessage {
    explicit VizMessage(double now)
    {
        // Room first: g++ 12 misreads an insert into an empty vector here.
        bytes.b.reserve(256);
        bytes.f64(now);
    }
    VizMessage& source(const std::string& name, const std::vector<Meter>& records)
    {
        // The record count comes before the name. An empty list would write 0, the same value
        // finish() uses to close the message, so pass at least one record.
        bytes.u32(uint32_t(records.size())).str(name);
        for (const Meter& m : records)
            bytes.raw(framedMeter(m));
        return *this;
    }
    std::vector<uint8_t> finish()
    {
        // A zero where the next source's count would stand ends the message. Call this once, since
        // it appends to the stored bytes.
        bytes.u32(0);
        return bytes.b;
    }
    ifacetest::Bytes bytes;
};

inline std::string deliver(dax::CVizExchange* x, VizMessage message)
{
    // The body is a named local because the reader is given a pointer into it.
    const std::vector<uint8_t> body = message.finish();
    dax::CMemoryReader reader(body.data(), int32_t(body.size()));
    return daxtest::messageOf(x->processVizData(reader));
}

struct MetersFixture : liststest::Fixture {
    MetersFixture() : liststest::Fixture("MetersEditor.xml") {}

    dax::CVizExchange* exchange() { return dynamic_cast<dax::CVizExchange*>(find("ui.viz-exchange")); }
    dax::CLevelMeterBase* meter(const std::string& name)
    {
        // Gives null when the object is missing or of another type, so tests check the result
        // first.
        return dynamic_cast<dax::CLevelMeterBase*>(find("ui.main." + name));
    }
    dax::CLevelMeterListener* listener(const std::string& meterName)
    {
        return dynamic_cast<dax::CLevelMeterListener*>(find("ui.main." + meterName + ".listener"));
    }
    std::vector<std::string> listTexts(const std::string& name)
    {
        auto* list = dynamic_cast<dax::CValueList*>(find("ui.main." + name));
        // The marker text makes a missing list show up as a failed comparison instead of a null
        // access.
        return list ? liststest::items(list->values) : std::vector<std::string>{"<no list>"};
    }
    // Records of one meter's source, delivered at once.
    std::string send(const std::string& meterName, const std::vector<Meter>& records)
    {
        return deliver(exchange(), VizMessage(1e6).source("src." + meterName, records));
    }
};

} // namespace meterstest
