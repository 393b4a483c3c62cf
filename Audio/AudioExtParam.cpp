/*
 * Carries values both ways between the host and one element of a live parameter. A host write is
 * clamped, turned into a plain value by the parameter's first converter and applied as an update
 * that names this object as its source. Changes made elsewhere come back through onUpdate, which
 * skips updates from that source and queues the new normalised value at the collector for the host
 * bridge. init has to find the collector before it can look up the parameter and listen. The list
 * class keeps the exposed parameters in the order they were added.
 */
#include "Audio/AudioExtParam.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamConverter.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"

#include <cmath>

namespace dax {

namespace {

// The converter of value index 0, through which host values pass.
const CAudioParamConverter* converterOf(const CAudioParam* p)
{
    if (!p || !p->info || p->info->converters.count < 1)
        return nullptr;
    return p->info->converters[0];
}

double clampNorm(double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    // A NaN fails both comparisons above and arrives here, where x == x is false, so it becomes 0.
    // Thus -0.2 gives 0, 1.3 gives 1 and NaN gives 0.
    return x == x ? x : 0.0;
}

} // namespace

CAudioExtParam::~CAudioExtParam()
{
    setNotifier(nullptr, nullptr);
}

// Takes no lock itself; init and elementNormValue hold one around the call. An undefined storage,
// or a group or element it does not hold, yields the default instead.
double CAudioExtParam::currentElementValue() const
{
    const CAudioParamStorage& s = param->storage;
    if (s.isDefined && group >= 0 && group < s.groupCount && elementIndex >= 0 &&
        elementIndex < s.getElementCount(group))
        return s.getGroup(group)[elementIndex];
    const CAudioParamStorage& d = param->storage;
    const int32_t n = d.defaultCount();
    if (n <= 0)
        return 0.0;
    return d.defaultValues[elementIndex >= 0 && elementIndex < n ? elementIndex : 0];
}

double CAudioExtParam::defaultElementValue(int32_t position) const
{
    const CAudioParamStorage& d = param->storage;
    const int32_t n = d.defaultCount();
    if (n <= 0)
        return 0.0;
    // Defaults are stored in runs of esize values and the first of a run is used. With esize 2 and
    // 6 defaults, positions 0 to 2 read indices 0, 2 and 4; position 3 falls back to index 0.
    const int32_t esize = d.esize > 0 ? d.esize : 1;
    if (position >= 0 && position < n / esize)
        return d.defaultValues[position * esize];
    return d.defaultValues[0];
}

ErrorChain* CAudioExtParam::attrExtName()
{
    extName = getAttrString("ext-name");
    // Accepted lengths are 1 to 7; an empty name also makes init fail.
    if (extName.length() == 0 || extName.length() >= 8)
        return DAX_NEW_ERROR("@daxstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                             extName);
    return nullptr;
}

ErrorChain* CAudioExtParam::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    hostBridge = nullptr;
    lastNormValue = 0.0;
    if (ErrorChain* e = findObjectByAttr(collector, "param-collector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = attrExtName())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    elementIndex = getAttrInt("element-index");
    group = getAttrInt("group");
    param = collector->getParam(getAttrString("param-name"));
    setNotifier(collector, param);
    // The cached value starts from what the element holds now, not from its default, and stays 0
    // when there is no converter.
    CAudioParamLock lock(param, nullptr);
    if (const CAudioParamConverter* c = converterOf(param))
        lastNormValue = c->plainToNorm(*param->info, 0, currentElementValue());
    return nullptr;
}

void CAudioExtParam::uninit()
{
    setNotifier(nullptr, nullptr);
    CObject::uninit();
}

// The lock spans the conversion, the look at the storage and applyUpdate, which receives it, so
// the element count read here still holds when the update is applied.
void CAudioExtParam::setNormValue(double x)
{
    if (!param)
        return;
    CAudioParamLock lock(param, nullptr);
    const bool isNumber = x == x;
    x = clampNorm(x);
    lastNormValue = x;
    const CAudioParamConverter* conv = converterOf(param);
    if (!conv)
        return;
    // The converter's arithmetic may land a few ulps past the range's end
    // (the Gain's top): the element takes the end itself, as a state loaded
    // back holds it. A host value that is not a number sets the default.
    const double plain = isNumber
        ? CAudioParamConverter::clampToRange(*param->info, 0, conv->normToPlain(*param->info, 0, x))
        : defaultElementValue(elementIndex);
    // clampNorm turned the NaN into 0, which need not match the default now being written, so the
    // cached value is recomputed from it.
    if (!isNumber)
        lastNormValue = conv->plainToNorm(*param->info, 0, plain);
    const CAudioParamStorage& s = param->storage;
    // The number of elements the group already holds, 0 when the group does not exist yet; it
    // decides below whether a gap must be filled.
    int32_t c = 0;
    if (s.isDefined && group >= 0 && group < s.groupCount)
        c = s.getElementCount(group) > 0 ? s.getElementCount(group) : 0;

    CAudioParamUpdate u;
    u.group = group;
    u.isReplacing = false;
    // onUpdate compares this pointer with itself, so the host is not told of a change it has just
    // made.
    u.source = this;
    u.setFormat(s);
    u.data = &s.data;
    // A write past the group's end fills the gap with the positions'
    // defaults, so the host never creates elements of undefined value. The
    // values live in an array with inline room (pooled beyond it): the
    // host's audio thread calls this for its automation.
    CInlineArray<double, 8> values;
    // With 2 elements present and elementIndex 4, the update carries the defaults of positions 2
    // and 3 and then the new value: offset 2, count 3. With 4 or more present it carries one value
    // at offset 4.
    if (c < elementIndex) {
        for (int32_t i = c; i < elementIndex; ++i)
            values.append(defaultElementValue(i));
        values.append(plain);
        u.elementOffset = c;
    } else {
        values.append(plain);
        u.elementOffset = elementIndex;
    }
    u.elementCount = values.count;
    // Taken after the last append, since growing the array may move its values. The array has to
    // outlive applyUpdate.
    u.values = values.begin();
    const CAudioParamChangeContext ctx;
    param->applyUpdate(u, &lock, ctx);
}

double CAudioExtParam::getNormValue()
{
    return elementNormValue(false);
}

double CAudioExtParam::currentNormValue()
{
    return elementNormValue(true);
}

double CAudioExtParam::elementNormValue(bool current)
{
    if (!param)
        return 0.5;
    CAudioParamLock lock(param, nullptr);
    const CAudioParamConverter* conv = converterOf(param);
    if (!conv)
        return 0.5;
    return conv->plainToNorm(*param->info, 0, current ? currentElementValue() : defaultElementValue(elementIndex));
}

void CAudioExtParam::getUnitLabel(CString& out)
{
    out = CString();
    if (!param)
        return;
    CAudioParamLock lock(param, nullptr);
    if (const CAudioParamConverter* conv = converterOf(param))
        out = conv->label;
}

int32_t CAudioExtParam::getStepCount()
{
    if (!param)
        return 0;
    CAudioParamLock lock(param, nullptr);
    // Only converters that round to whole values have steps.
    if (!param->info || !dynamic_cast<const CAudioParamConverterRound*>(converterOf(param)))
        return 0;
    // The absolute value admits ranges whose minimum lies above their maximum. A range of 0 to 3
    // gives 3 steps between 4 values; a span below 1 or above a million reports 0, as a continuous
    // value does.
    const double span = std::fabs(CAudioParamConverter::maxOf(*param->info, 0) -
                                  CAudioParamConverter::minOf(*param->info, 0));
    return span >= 1.0 && span <= 1e6 ? int32_t(std::floor(span + 0.5)) : 0;
}

void CAudioExtParam::normToText(CString& out, double x)
{
    out = CString();
    if (!param)
        return;
    CAudioParamLock lock(param, nullptr);
    const CAudioParamConverter* conv = converterOf(param);
    if (!conv)
        return;
    const double plain = conv->normToPlain(*param->info, 0, clampNorm(x));
    out = conv->valueToText(*param->info, 0, &param->storage.data, kParamTextShort, plain);
}

double CAudioExtParam::textToNorm(const CString& text, bool* ok)
{
    // Cleared before the early returns, so a fallback of 0.5 is never reported as a text that was
    // read.
    if (ok)
        *ok = false;
    if (!param)
        return 0.5;
    CAudioParamLock lock(param, nullptr);
    const CAudioParamConverter* conv = converterOf(param);
    if (!conv)
        return 0.5;
    bool read = false;
    double plain = conv->textToValue(*param->info, 0, text, &read);
    if (ok)
        *ok = read;
    if (!read)
        plain = defaultElementValue(elementIndex);
    return conv->plainToNorm(*param->info, 0, plain);
}

void CAudioExtParam::onUpdate(const UpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (!notice || !notice->update || !notice->param)
        return;
    const CAudioParamUpdate& u = *notice->update;
    // A redefinition skips all the filters below, even the one on the source, because it can
    // change the value of any element.
    if (u.group != kParamGroupRedefine) {
        if (u.source == static_cast<void*>(this) || u.group != group)
            return;
        // Offset 2 with count 3 covers elements 2 to 4. A count of 0 puts the last index below the
        // offset, so no element matches.
        if (elementIndex < u.elementOffset || elementIndex > u.elementOffset + u.elementCount - 1)
            return;
    }
    const CAudioParamConverter* conv = converterOf(notice->param);
    if (!conv)
        return;
    // Read from the storage and not from the update's values, so a redefinition that drops the
    // element reports its default.
    lastNormValue = conv->plainToNorm(*notice->param->info, 0, currentElementValue());
    if (hostBridge && collector)
        collector->addPendingNotification(hostBridge, hostIndex, lastNormValue);
}

ErrorChain* CAudioExtParamList::onChildAdded(CObject* child)
{
    if (auto* p = dynamic_cast<CAudioExtParam*>(child))
        params.append(p);
    return nullptr;
}

void CAudioExtParamList::removeChild(CObject* child)
{
    if (auto* p = dynamic_cast<CAudioExtParam*>(child)) {
        for (int32_t i = 0; i < params.count; ++i) {
            if (params[i] != p)
                continue;
            // Moving the later entries down keeps their order: taking B out of A, B, C leaves A,
            // C, with C now at position 1.
            for (int32_t k = i + 1; k < params.count; ++k)
                params[k - 1] = params[k];
            --params.count;
            break;
        }
    }
    // Called last, so the list no longer points at the child when the base class handles its
    // removal.
    CObject::removeChild(child);
}

} // namespace dax
