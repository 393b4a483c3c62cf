/*
 * Recomputes destination parameters whenever one of their sources is written. A filter must pass
 * init, which resolves the names, before attach joins the locks of its parameters and registers it
 * with the sources. Each run then locks sources and destinations, goes on only if all are defined,
 * and calls apply. The default apply turns the source's update into one update of the same shape
 * per destination and hands it to applyUpdate under the lock already held.
 */
#include "Audio/AudioParamFilter.h"

#include "Audio/AudioParamCollector.h"
#include "Core/Text/NumberText.h"

#include <cstring>

namespace dax {

// ---- definition ----

ErrorChain* CAudioParamFilterDef::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    strSplit(getAttrString("src"), srcNames, U',', true, true);
    if (srcNames.count() == 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    strSplit(getAttrString("dst"), dstNames, U',', true, true);
    if (dstNames.count() == 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return nullptr;
}

// ---- filter ----

namespace {

// The locks of one run or of attach: sources first, then destinations,
// released in reverse order by the entries' destructors (declared in that
// order by the callers).
void lockEntry(CAudioParamFilterEntry& entry, CAudioParam* param, CAudioParamLock* writerLock)
{
    entry.param = param;
    entry.info = param->info;
    entry.storage = &param->storage;
    // The writer already holds its own parameter: nest in its lock.
    const bool isWriter = writerLock && writerLock->param == param;
    entry.lock.acquire(param, isWriter ? writerLock : nullptr);
}

// Count is the number of entries really locked, which in run can be smaller than the number of
// parameters.
void releaseEntries(CAudioParamFilterEntry* entries, int32_t count)
{
    for (int32_t i = count - 1; i >= 0; --i)
        entries[i].lock.release();
}

// A negative required count means there is no minimum to report, as in the "too many" errors, and
// leaves the second message argument empty.
ErrorChain* countError(const char* file, int32_t line, const CString& object, const char* message, int32_t count,
                       int32_t required)
{
    return createError(nullptr, file, line, object, message, strConstructFromInt(count),
                       required >= 0 ? strConstructFromInt(required) : emptyString);
}

} // namespace

// Each source's filter list is changed under that source's lock, because a writer holding the lock
// may be going through the list.
CAudioParamFilter::~CAudioParamFilter()
{
    if (isAttached) {
        CAudioParamFilterEntry entries[kMaxParams];
        const int32_t n = srcParams.count;
        for (int32_t i = 0; i < n; ++i)
            lockEntry(entries[i], srcParams[i], nullptr);
        for (int32_t i = 0; i < n; ++i) {
            CInlineArray<CAudioParamFilter*>& list = srcParams[i]->filters;
            for (int32_t k = 0; k < list.count; ++k) {
                if (list[k] != this)
                    continue;
                // Closing the gap keeps the remaining filters in attachment order. With 4 filters
                // and this one at index 1, the last 2 pointers move down.
                std::memmove(list.items + k, list.items + k + 1, size_t(list.count - k - 1) * sizeof(list[0]));
                --list.count;
                break;
            }
        }
        releaseEntries(entries, n);
    }
}

// The counts are checked before any name is resolved. attach and run rely on this, since their
// entry arrays have kMaxParams slots: a tenth source is refused here. Nothing is registered yet,
// so a filter that fails here can simply be deleted.
ErrorChain* CAudioParamFilter::init(CObject* definition, CAudioParamCollector* paramCollector,
                                    const CStringList& srcNames, const CStringList& dstNames)
{
    def = definition;
    collector = paramCollector;
    const CString& object = definition ? definition->getFullName() : emptyString;
    const int32_t s = srcNames.count(), d = dstNames.count();
    if (s < getRequiredSrcCount())
        return countError(__FILE__, __LINE__, object,
                          "@daxstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined "
                          "in the param filter (required %2).",
                          s, getRequiredSrcCount());
    if (s > kMaxParams)
        return countError(__FILE__, __LINE__, object,
                          "@daxstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in "
                          "the param filter.",
                          s, -1);
    if (d < getRequiredDstCount())
        return countError(__FILE__, __LINE__, object,
                          "@daxstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 "
                          "defined in the param filter (required %2).",
                          d, getRequiredDstCount());
    if (d > kMaxParams)
        return countError(__FILE__, __LINE__, object,
                          "@daxstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
                          "defined in the param filter.",
                          d, -1);
    srcParams.count = 0;
    dstParams.count = 0;
    for (int32_t i = 0; i < s; ++i)
        srcParams.append(collector->getRemappedParam(srcNames[i]));
    for (int32_t i = 0; i < d; ++i)
        dstParams.append(collector->getRemappedParam(dstNames[i]));
    return nullptr;
}

void CAudioParamFilter::attach()
{
    CAudioParamFilterEntry src[kMaxParams];
    CAudioParamFilterEntry dst[kMaxParams];
    const int32_t ns = srcParams.count, nd = dstParams.count;
    // A run holds the writer's lock and then takes the others: with one lock
    // for them all, two writers of different sources cannot each hold one
    // and wait for the other.
    CAudioParam* all[2 * kMaxParams] = {};
    // Sources fill the front and destinations follow: with 2 sources and 3 destinations they take
    // slots 0 to 1 and 2 to 4.
    for (int32_t i = 0; i < ns; ++i)
        all[i] = srcParams[i];
    for (int32_t i = 0; i < nd; ++i)
        all[ns + i] = dstParams[i];
    joinParamLocks(all, ns + nd);
    for (int32_t i = 0; i < ns; ++i)
        lockEntry(src[i], srcParams[i], nullptr);
    // The destinations are locked before the first source is registered, so no other thread can
    // write one while the filter is attached to just some of its sources.
    for (int32_t i = 0; i < nd; ++i)
        lockEntry(dst[i], dstParams[i], nullptr);
    for (int32_t i = 0; i < ns; ++i)
        srcParams[i]->attachFilter(this, &src[i].lock);
    isAttached = true;
    releaseEntries(dst, nd);
    releaseEntries(src, ns);
}

void CAudioParamFilter::run(CAudioParamLock* writerLock, const CAudioParamUpdate& u,
                            const CAudioParamChangeContext& ctx)
{
    CAudioParamFilterEntry src[kMaxParams];
    CAudioParamFilterEntry dst[kMaxParams];
    const int32_t ns = srcParams.count, nd = dstParams.count;
    int32_t lockedSrc = 0, lockedDst = 0;
    bool defined = true;
    // The counter also includes the entry found undefined, because it is raised before the
    // condition is tested again. With 3 sources and the second undefined it ends at 2, no
    // destination is locked, and exactly those 2 locks are released below.
    for (; lockedSrc < ns && defined; ++lockedSrc) {
        lockEntry(src[lockedSrc], srcParams[lockedSrc], writerLock);
        defined = src[lockedSrc].storage->isDefined;
    }
    for (; lockedDst < nd && defined; ++lockedDst) {
        lockEntry(dst[lockedDst], dstParams[lockedDst], writerLock);
        defined = dst[lockedDst].storage->isDefined;
    }
    // A destination that feeds back into one of this filter's sources would
    // bring the cascade back here without end; the run already under way
    // computes from the values as they stand.
    if (defined && !m_isRunning) {
        m_isRunning = true;
        // Derived values never enter the undo history: undoing a source
        // recomputes them.
        CAudioParamChangeContext derived;
        // Just the queue and the immediacy pass on from the writer's context; its other members
        // keep their defaults.
        derived.queue = ctx.queue;
        derived.isImmediate = ctx.isImmediate;
        apply(src, ns, dst, nd, u, derived);
        m_isRunning = false;
    }
    releaseEntries(dst, lockedDst);
    releaseEntries(src, lockedSrc);
}

// Values lie in rows of esize, so element 3, component 1 at an esize of 2 is index 7. A component
// out of range gives 0.0, a negative element reads the default of element 0, and a missing default
// element also gives 0.0.
double CAudioParamFilter::readValue(const CAudioParamFilterEntry& entry, int32_t g, int32_t e, int32_t c,
                                    double undefinedValue)
{
    const CAudioParamStorage& s = *entry.storage;
    if (!s.isDefined)
        return undefinedValue;
    if (c < 0 || c >= s.esize)
        return 0.0;
    if (e >= 0 && e < s.getElementCount(g))
        return s.getGroup(g)[size_t(e) * size_t(s.esize) + size_t(c)];
    const double* def = s.defaultElement(e < 0 ? 0 : e);
    return def ? def[c] : 0.0;
}

void CAudioParamFilter::writeValues(CAudioParamFilterEntry& dst, const CAudioParamUpdate& u, int32_t g,
                                    int32_t count, const double* values, bool replacing,
                                    const CAudioParamChangeContext& ctx)
{
    CAudioParamUpdate w;
    w.group = g;
    w.elementOffset = 0;
    w.elementCount = count;
    w.isReplacing = replacing;
    w.source = u.source;
    // A parameter without an info is still writable, with the format its storage has now.
    if (dst.info)
        w.setFormat(*dst.info);
    else
        w.setFormat(*dst.storage);
    w.values = count > 0 ? values : nullptr;
    w.data = nullptr;
    dst.param->applyUpdate(w, &dst.lock, ctx);
}

// Writes no output, so the default apply sends the destinations their current values. A kind with
// its own apply need not override this.
int32_t CAudioParamFilter::compute(CAudioParamFilterEntry*, int32_t, int32_t, int32_t, double*)
{
    return 0;
}

void CAudioParamFilter::apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst,
                              int32_t dstCount, const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    // A redefinition leaves the new defaults in group 0.
    const int32_t g = u.group == kParamGroupRedefine ? 0 : u.group;
    const int32_t offset = u.elementOffset;
    int32_t n = u.elementCount;
    // A replacing update may cover fewer elements than another source holds, so the range grows to
    // the longest source. With offset 1, 2 elements written and a longest source of 6, n becomes 5
    // and elements 1 to 5 are computed.
    if (u.isReplacing) {
        int32_t m = 0;
        for (int32_t i = 0; i < srcCount; ++i) {
            const CAudioParamStorage& s = *src[i].storage;
            if (s.isDefined && g < s.groupCount && s.getElementCount(g) > m)
                m = s.getElementCount(g);
        }
        if (m > offset + n)
            n = m - offset;
    }
    if (n < 0 || offset < 0 || dstCount <= 0)
        return;

    // One row of n values per destination, and one output per destination.
    CInlineArray<double> values;
    values.resize(n * dstCount);
    double outputs[kMaxParams];
    // All rows are finished before the first destination is written, so no write below can change
    // what another destination is computed from. With n of 4, element 2 of the second destination
    // goes to index 1 * 4 + 2 = 6.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = offset + i;
        const int32_t c = compute(src, srcCount, g, e, outputs);
        for (int32_t k = 0; k < dstCount; ++k)
            values[k * n + i] = k < c ? outputs[k] : readValue(dst[k], g, e, 0, 0.0);
    }
    for (int32_t k = 0; k < dstCount; ++k) {
        CAudioParamUpdate w;
        // The original group is passed on, not g, so that a redefinition of the source is a
        // redefinition of the destination too. An update of zero elements is also sent, with null
        // values.
        w.group = u.group;
        w.elementOffset = offset;
        w.elementCount = n;
        w.isReplacing = u.isReplacing;
        w.source = u.source;
        if (dst[k].info)
            w.setFormat(*dst[k].info);
        else
            w.setFormat(*dst[k].storage);
        w.values = n > 0 ? values.items + size_t(k) * size_t(n) : nullptr;
        w.data = u.data;
        dst[k].param->applyUpdate(w, &dst[k].lock, ctx);
    }
}

} // namespace dax
