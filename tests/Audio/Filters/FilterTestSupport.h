#pragma once
// Shared helpers of the filter tests: generator parameter sets built from
// names and values, the product's shared definitions and the fixture
// generators loaded once, and frequency responses computed from
// coefficients.
#include "Audio/Filters/AudioFilterGen.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

namespace filtertest {

// A parameter set of named values (positions in the order given).
struct Params {
    Params(std::initializer_list<std::pair<const char*, double>> items)
    {
        for (const auto& [name, value] : items) {
            dax::strIntMapFindOrInsertCStr(index, name)->value = int32_t(values.size());
            values.push_back(value);
        }
        set.index = &index;
        set.valueCount = int32_t(values.size());
        set.values = values.data();
    }
    Params(const Params&) = delete;
    dax::CStringIntMap index;
    std::vector<double> values;
    dax::FilterGenParams set;
};

// The product's shared definitions (the filter generators and arrays under
// shared::audio) and the fixture generators under shared::fg. The product's
// resources are registered first: the tree loads its fonts and image sets
// from them.
inline std::string loadDefinitions()
{
    static const std::string error = [] {
        daxtest::registerFramework();
        std::string text = daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(
            (daxtest::buildDir() + "/definitions/SharedData.xml").c_str(), false));
        if (!text.empty())
            return text;
        dax::CObject* folder = nullptr;
        if (dax::ErrorChain* e = dax::sharedTreeRoot()->addChild(folder, "core:object", "fg", false))
            return daxtest::takeText(e);
        return daxtest::takeText(
            folder->loadXMLData((daxtest::buildDir() + "/tests/definitions/FilterGens.xml").c_str(), false));
    }();
    return error;
}

template <class T> T* shared(const char* path)
{
    return dynamic_cast<T*>(dax::sharedTreeRoot()->findObject(path));
}

// The response of a biquad stage (normalised coefficients) at f Hz.
inline std::complex<double> stageResponse(const dax::AudioFilterStage* s, double f, double sr)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / sr);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = s->numerator[0] + s->numerator[1] * z1 + s->numerator[2] * z2;
    const std::complex<double> den = 1.0 + s->denominator[0] * z1 + s->denominator[1] * z2;
    return num / den;
}

inline double dB(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

inline double stageDb(const dax::AudioFilterStage* s, double f, double sr)
{
    return dB(std::abs(stageResponse(s, f, sr)));
}

} // namespace filtertest
