#pragma once
// The filter fixture graphs with their parameters written before the first
// block: the audio side reads global parameters only once they are set.
#include "GraphTestSupport.h"

#include <map>
#include <string>

namespace graphtest {

inline const std::map<std::string, std::map<std::string, Samples>>& filterGraphValues()
{
    static const std::map<std::string, std::map<std::string, Samples>> values = {
        {"fir",
            {{"count", {1.0}}, {"index", {0.0, 1.0}}, {"latency", {7.0}}, {"fixsr", {1.0, 0.0}},
                {"length", {0.015, 0.015}}, {"freq", {11025.0, 11025.0}}, {"beta", {18.0, 18.0}}}},
        {"firZero",
            {{"fixsr", {1.0}}, {"length", {50.5 / 22050.0}}, {"freq", {11025.0}}, {"beta", {18.0}}}},
        {"iir", {{"index", {1.0}}, {"freq", {1000.0}}, {"gain", {1.0}}, {"bw", {1.0}}}},
    };
    return values;
}

// A harness of a filter graph with its values written and one short block
// of silence run, after which the module has designed its filter (the
// values reach the audio side with the first block, the module with the
// second).
struct FilterGraph : GraphHarness {
    explicit FilterGraph(const char* graph, int32_t channels = 1, double rate = 48000.0)
        : GraphHarness(graph, channels, rate)
    {
        if (!error.empty())
            return;
        const auto it = filterGraphValues().find(graph);
        if (it == filterGraphValues().end())
            return;
        for (const auto& [name, v] : it->second)
            set("f." + name, 0, v);
        run(std::vector<Samples>(size_t(channels), Samples(16, 0.0)));
    }
};

} // namespace graphtest
