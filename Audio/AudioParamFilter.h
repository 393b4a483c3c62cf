#pragma once
// Parameter filters keep some parameters (destinations) computed from others
// (sources): after every write of a source, each filter attached to it
// recomputes its destinations and writes them through the ordinary write
// path, so derived values reach the audio side, the listeners and further
// filters like any other change.
//
// A definition object (tag "audio:param-filter-<kind>") carries the source
// and destination names and creates the filter; the process that contains
// it resolves the names, attaches the filter and destroys it with itself.
#include "Audio/AudioParam.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAudioParamCollector;
class CAudioParamFilter;

class CAudioParamFilterDef : public CObject {
public:
    // Reads "src" and "dst" (comma-separated, empty items dropped); both
    // must name at least one parameter.
    ErrorChain* init() override;
    // A new filter of the definition's kind.
    virtual CAudioParamFilter* createFilter() = 0;

    CStringList srcNames;
    CStringList dstNames;
};

// One source or destination during a run: the parameter, its info, its
// current values and the lock scope the run holds on it (nested in the
// writer's lock for the writer's own parameter, so it is never taken twice).
struct CAudioParamFilterEntry {
    CAudioParam* param = nullptr;
    const CAudioParamInfo* info = nullptr;
    CAudioParamStorage* storage = nullptr;
    CAudioParamLock lock;
};

class CAudioParamFilter : public CDaxMemAllocator {
public:
    // Largest number of sources and of destinations of one filter.
    static constexpr int32_t kMaxParams = 9;

    CAudioParamFilter() = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    // Unregisters from the sources when attached.
    virtual ~CAudioParamFilter();

    // Checks the counts against the kind's minimums and kMaxParams and
    // resolves the full names through the collector (remaps followed).
    virtual ErrorChain* init(CObject* definition, CAudioParamCollector* paramCollector, const CStringList& srcNames,
                             const CStringList& dstNames);
    virtual int32_t getRequiredSrcCount() const = 0;
    virtual int32_t getRequiredDstCount() const = 0;
    // Element-wise application through compute (the inverting and
    // multiplying kinds); the other kinds have their own.
    virtual void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
                       const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx);
    // Computes element e of group g into outputs (one per destination);
    // returns how many outputs it wrote. The destinations past that keep
    // their current values.
    virtual int32_t compute(CAudioParamFilterEntry* src, int32_t srcCount, int32_t g, int32_t e, double* outputs);

    // Registers with every source and computes every destination once.
    void attach();
    // Called by a source's write for each of its filters, in attachment
    // order, with the writer's lock, the update just written and the
    // write's context. A run that comes back into this filter (a cycle of
    // filters) stops there.
    void run(CAudioParamLock* writerLock, const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx);

    // ---- helpers of the kinds ----
    // Element e, component c of group g of an entry: the current value,
    // else the default element, else undefinedValue when the storage is
    // not defined.
    static double readValue(const CAudioParamFilterEntry& entry, int32_t g, int32_t e, int32_t c,
                            double undefinedValue);
    // Writes count values to a destination as one update of group g at
    // offset 0 in the destination's own format, carrying u's source.
    static void writeValues(CAudioParamFilterEntry& dst, const CAudioParamUpdate& u, int32_t g, int32_t count,
                            const double* values, bool replacing, const CAudioParamChangeContext& ctx);

    bool isAttached = false;
    CObject* def = nullptr;
    CAudioParamCollector* collector = nullptr;
    CInlineArray<CAudioParam*> srcParams;
    CInlineArray<CAudioParam*> dstParams;

private:
    // Set while a run of this filter is under way (only changed while the
    // run holds the locks of all sources and destinations).
    bool m_isRunning = false;
};

} // namespace dax
