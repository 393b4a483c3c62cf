#pragma once
// A collector and its environment without a definition tree, and helpers to
// build updates and read storages.
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamUndo.h"

#include <cstdint>
#include <vector>

namespace h13test {

struct CollectorFixture {
    CollectorFixture()
    {
        env = new dax::CAudioEnv();
        collector = new dax::CAudioParamCollector();
        collector->env = env;
    }
    ~CollectorFixture()
    {
        delete collector;
        delete env;
    }
    CollectorFixture(const CollectorFixture&) = delete;
    CollectorFixture& operator=(const CollectorFixture&) = delete;

    // A parameter whose storages take the given format (no info bound).
    dax::CAudioParam* param(const char* name, int32_t esize = 1, int32_t dtype = 0, bool sg = false, bool se = false)
    {
        dax::CAudioParam* p = collector->getParam(name);
        p->storage.reset(esize, dtype, sg, se);
        p->audioStorage.reset(esize, dtype, sg, se);
        return p;
    }

    // The queued nodes, head first.
    std::vector<dax::ParamUpdateQueueNode*> nodes() const
    {
        std::vector<dax::ParamUpdateQueueNode*> out;
        if (collector->updateQueue)
            for (dax::ParamUpdateQueueNode* n = collector->updateQueue->head; n; n = n->next)
                out.push_back(n);
        return out;
    }

    // Takes the queue away, applies it and frees it, as the audio thread does.
    void drain()
    {
        dax::ParamUpdateQueue* q = collector->takeUpdateQueue();
        collector->applyQueuedUpdates(q);
        dax::paramUpdateQueueFree(q);
        delete q;
    }

    dax::CAudioEnv* env;
    dax::CAudioParamCollector* collector;
};

// An update of numbers, esize components per element.
struct NumUpdate {
    dax::CAudioParamUpdate u;
    std::vector<double> values;
    NumUpdate(int32_t group, int32_t offset, std::vector<double> v, bool replacing, int32_t esize = 1)
        : values(std::move(v))
    {
        u.group = group;
        u.elementOffset = offset;
        u.elementCount = int32_t(values.size()) / esize;
        u.isReplacing = replacing;
        u.esize = esize;
        u.dtype = 0;
        u.values = values.empty() ? nullptr : values.data();
    }
    operator const dax::CAudioParamUpdate&() const { return u; }
};

inline std::vector<double> valuesOf(const dax::ParamUpdateQueueNode* n)
{
    const int32_t count = n->elementCount * n->valuesPerElement();
    return n->values ? std::vector<double>(n->values, n->values + count) : std::vector<double>();
}

inline std::vector<double> groupOf(const dax::CAudioParamStorage& s, int32_t g)
{
    const double* v = s.getGroup(g);
    const int32_t n = s.getElementCount(g) * s.esize;
    return v ? std::vector<double>(v, v + n) : std::vector<double>();
}

} // namespace h13test
