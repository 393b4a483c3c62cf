#include "Audio/Filters/AudioFilterGen.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"

#include <cmath>
#include <cstring>

namespace dax {

bool FilterGenParams::read(const char* name, double& out) const
{
    if (!index)
        return false;
    const auto* node = index->find(name);
    if (!node || node->value < 0 || node->value >= valueCount)
        return false;
    out = values[node->value];
    return true;
}

// ---------------------------------------------------------------------------
// Stages

void setFilterCoefs(CInlineArray<double, 8>& array, const double* values, int32_t count)
{
    if (count > array.capacity)
        array.resize(count);
    if (count > 0)
        std::memcpy(array.items, values, size_t(count) * sizeof(double));
    array.count = count > 0 ? count : 0;
}

AudioFilterStageList::~AudioFilterStageList()
{
    clear();
    for (AudioFilterStage* s : spares)
        delete s;
    spares.count = 0;
}

AudioFilterStage* AudioFilterStageList::appendStage()
{
    AudioFilterStage* s = spares.count > 0 ? spares[--spares.count] : new AudioFilterStage();
    s->op = nullptr;
    s->numerator.count = 0;
    s->denominator.count = 0;
    s->cachedCoefs = nullptr;
    s->cachedCount = 0;
    stages.append(s);
    return s;
}

void AudioFilterStageList::clear()
{
    // Reused last first, so the stages of a design come back in their order.
    for (int32_t i = stages.count - 1; i >= 0; --i) {
        AudioFilterStage* s = stages[i];
        if (s->cachedCoefs)
            releaseRefBlock(s->cachedCoefs);
        s->cachedCoefs = nullptr;
        s->cachedCount = 0;
        spares.append(s);
    }
    stages.count = 0;
    latency = 0;
}

// ---------------------------------------------------------------------------
// Generators

void CAudioFilterGen::generate(AudioFilterStageList&, const FilterGenParams&, AudioBufferPool*, double) const { }

void CAudioFilterBypassGen::generate(AudioFilterStageList&, const FilterGenParams&, AudioBufferPool*, double) const { }

// ---------------------------------------------------------------------------
// Array

ErrorChain* CAudioFilterGenArrayItem::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!dynamic_cast<CAudioFilterGenArray*>(parent))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.");
    if (ErrorChain* e = findObjectByAttr(gen, "fltgen", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    index = getAttrInt("index");
    return nullptr;
}

ErrorChain* CAudioFilterGenArray::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    for (CObject* child : children) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(child);
        if (!item || item->index < 0)
            continue;
        if (item->index >= items.count) {
            const int32_t grown = item->index + 1;
            if (grown > items.capacity)
                items.resize(grown);
            for (int32_t i = items.count; i < grown; ++i)
                items[i] = nullptr;
            items.count = grown;
        }
        items[item->index] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getItemGen(int32_t index) const
{
    if (index < 0 || index >= items.count || !items[index])
        return nullptr;
    return items[index]->gen;
}

// ---------------------------------------------------------------------------
// Serial cascade

void parseFilterAdjustList(const CString& text, CInlineArray<double, 8>& out)
{
    CStringList parts;
    strSplit(text, parts, U',', true, true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        bool ok = false;
        const double v = strToDouble(parts[i], &ok);
        out.append(ok ? v : 1.0);
    }
}

ErrorChain* CAudioFilterSerialGenItem::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr(gen, "fltgen", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    adjust.count = 0;
    adjustPow.count = 0;
    parseFilterAdjustList(getAttrString("adjust"), adjust);
    parseFilterAdjustList(getAttrString("adjust-pow"), adjustPow);
    return nullptr;
}

ErrorChain* CAudioFilterSerialGen::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    items.count = 0;
    for (CObject* child : children)
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(child))
            items.append(item);
    return nullptr;
}

void CAudioFilterSerialGen::generate(
    AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner, double sampleRate) const
{
    const int32_t n = params.valueCount > 0 ? params.valueCount : 0;
    CInlineArray<double, 8> scratch;
    scratch.resize(n);
    FilterGenParams adjusted = params;
    adjusted.values = scratch.items;
    for (const CAudioFilterSerialGenItem* item : items) {
        if (!item->gen)
            continue;
        for (int32_t i = 0; i < n; ++i) {
            const double a = i < item->adjust.count ? item->adjust[i] : 1.0;
            const double p = i < item->adjustPow.count ? item->adjustPow[i] : 1.0;
            scratch[i] = std::pow(params.values[i], p) * a;
        }
        item->gen->generate(list, adjusted, owner, sampleRate);
    }
}

} // namespace dax
