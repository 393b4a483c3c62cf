#pragma once
// An instance's parameter collector in a tree of its own, with parameters
// bound to hand-made infos, for the filter, shared-parameter and controller
// table tests.
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "ParamTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace daxtest {

struct ParamInstance {
    TreeRoot tree;
    dax::CAudioParamCollector* collector = nullptr;
    std::vector<std::unique_ptr<TestInfo>> infos;

    ParamInstance()
    {
        converterFolder();
        makeObject(tree.root, "audio:audio-env", "audio-env", {});
        dax::CObject* obj = nullptr;
        makeObject(tree.root, "audio:param-collector", "param-collector", {{"env", "audio-env"}}, &obj);
        collector = dynamic_cast<dax::CAudioParamCollector*>(obj);
    }

    // A parameter bound to an info of the given converters, ranges and
    // "def-values" text.
    dax::CAudioParam* param(const char* name, std::vector<const char*> cvts, std::vector<double> mins,
                            std::vector<double> maxs, const char* defValues, int32_t dtype = 0)
    {
        infos.push_back(std::make_unique<TestInfo>(cvts, mins, maxs, dtype));
        dax::CAudioParamInfo& info = infos.back()->info;
        info.name = name;
        if (dax::ErrorChain* e = info.defaults.parseDefValues(defValues, info))
            dax::freeErrorChain(e);
        dax::CAudioParam* p = collector->getParam(name);
        p->setParamInfo(&info, nullptr, dax::CAudioParamChangeContext{nullptr, nullptr, true});
        return p;
    }
    // A plain number parameter (range -1e9..1e9).
    dax::CAudioParam* real(const char* name, const char* defValues)
    {
        return param(name, {"real"}, {-1e9}, {1e9}, defValues);
    }
};

// The values of group g of a parameter's current storage.
inline std::vector<double> valuesOf(dax::CAudioParam* p, int32_t g = 0)
{
    const dax::CAudioParamStorage& s = p->storage;
    const double* v = s.getGroup(g);
    const int32_t n = s.getElementCount(g) * s.esize;
    return v ? std::vector<double>(v, v + n) : std::vector<double>();
}

// Writes values into group g as one replacing update at offset 0.
inline void write(dax::CAudioParam* p, int32_t g, const std::vector<double>& values)
{
    dax::CAudioParamUpdate u;
    u.group = g;
    u.elementOffset = 0;
    u.elementCount = p->storage.esize ? int32_t(values.size()) / p->storage.esize : 0;
    u.isReplacing = true;
    u.setFormat(p->storage);
    u.values = values.empty() ? nullptr : values.data();
    p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext{nullptr, nullptr, true});
}

} // namespace daxtest
