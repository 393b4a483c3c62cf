#include "UI/Controls/Meters/RulerScale.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/TextUtils.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <cmath>

namespace dax {

namespace {

constexpr double kEps = 2.2204461e-16;

bool isZeroRange(double d)
{
    return std::fabs(d) <= kEps * std::fabs(d);
}

bool isPowerShaped(double power)
{
    return std::fabs(power - 1.0) > std::fabs(power) * kEps + kEps;
}

// Normalised position of a value: 0 at the minimum, 1 at the maximum.
double normalisedPosition(const CRulerScale& s, double v, bool withPower)
{
    double t = 0.0;
    if (s.isLog) {
        if (s.minValue > 0.0 && s.maxValue > 0.0) {
            const double den = std::log((1.0 / s.minValue) * s.maxValue);
            t = den != 0.0 ? std::log((1.0 / s.minValue) * v) / den : 0.0;
        }
    } else {
        const double d = s.maxValue - s.minValue;
        t = isZeroRange(d) ? 0.0 : (v - s.minValue) / d;
    }
    if (withPower && isPowerShaped(s.scalePower))
        t = t >= 0.0 ? std::pow(t, s.scalePower) : 0.0;
    return t;
}

// The distance of a value from the lower end of the axis.
double relativePosition(const CRulerScale& s, double v)
{
    return rulerValueToPosition(s, false, false, v);
}

bool rangeHoldsZero(const CRulerScale& s)
{
    const double lo = std::fmin(s.minValue, s.maxValue);
    const double hi = std::fmax(s.minValue, s.maxValue);
    return lo <= 0.0 && hi >= 0.0;
}

void addValueLabel(CRulerScale& s, double position, double value)
{
    s.labelValues.append(value);
    s.addLabel(position, rulerLabelText(s, value));
}

void rulerEndTicks(CRulerScale& s)
{
    const int32_t level = s.isLog ? 1 : 3;
    s.addTick(level, s.pos0, false);
    addValueLabel(s, s.pos0, s.maxValue);
    if (s.isWaveform) {
        s.addTick(level, s.pos1, false);
        addValueLabel(s, s.pos1, s.maxValue);
    }
    s.addTick(level, s.pos0 + s.span, false);
    addValueLabel(s, s.pos0 + s.span, s.minValue);
    if (s.isLog || !rangeHoldsZero(s))
        return;
    const double zero = relativePosition(s, 0.0);
    const double atMin = relativePosition(s, s.minValue);
    const double atMax = relativePosition(s, s.maxValue);
    s.addTick(3, s.lowerEnd + zero, false);
    // Labels are centred on their positions: a zero label closer to an end
    // label than a whole label's size would be drawn over it.
    const double room = s.labelSize * s.layoutScale;
    if (std::fabs(zero - atMin) >= room && std::fabs(zero - atMax) >= room)
        addValueLabel(s, s.lowerEnd + zero, 0.0);
    if (s.isWaveform)
        s.addTick(3, s.pos1 - (s.lowerEnd + zero) + s.pos0, false);
}

// Every how many lines of the first pass a label shows: 1 while the lines
// leave a label's room between them, else the smallest divisor of the
// divisions that does (the two ends are always labelled), so the labels stay
// evenly spread and off each other. The lines keep their hairlines.
int32_t lineCountLabelEvery(const CRulerScale& s, double step)
{
    const int32_t divisions = s.lineCount - 1;
    const double spacing = std::fabs(s.span) * step;
    const double room = s.labelSize * s.layoutScale;
    if (!s.isHideOverlappingLabels || spacing >= room)
        return 1;
    for (int32_t every = 2; every < divisions; ++every)
        if (divisions % every == 0 && spacing * every >= room)
            return every;
    return divisions;
}

// Equal divisions, halved pass by pass until lineCount labels are visible.
void rulerLineCountPass(CRulerScale& s)
{
    struct Kept {
        double position;
        double fraction;
        bool isLabelled;
    };
    // Room for the visible positions of the usual line counts without
    // taking storage on every update.
    CInlineArray<Kept, 64> kept;
    kept.resize(kept.kInlineCount);
    bool first = true;
    double start = 0.0;
    double step = 1.0 / (s.lineCount - 1);
    const int32_t labelEvery = lineCountLabelEvery(s, step);
    for (;;) {
        kept.count = 0;
        int32_t candidates = 0;
        // The lines a later pass adds halve the distances: labelled only
        // while the first pass labels every line and they leave the room.
        const bool passLabelled = first || (labelEvery == 1 && lineCountLabelEvery(s, start) == 1);
        for (double a = start; a < 1.0001; a += step) {
            // A pass that would look at more positions than any screen has
            // pixels (a visible window that holds none) ends the mode.
            if (++candidates > CRulerScale::kMaxCandidates)
                return;
            const double position = (1.0 - a) * s.span + s.pos0;
            if (position < s.visibleLo - 0.1 || position > s.visibleHi + 0.1)
                continue;
            const bool labelled = passLabelled && (candidates - 1) % labelEvery == 0;
            kept.append(Kept {position, a, labelled});
            if (kept.count + s.labels.count > s.lineCount)
                return;
        }
        CParamBridge* bridge = nullptr;
        int32_t valueIndex = 0;
        if (s.lineCountParam && s.lineCountParam->bridge) {
            bridge = s.lineCountParam->bridge;
            valueIndex = s.lineCountParam->getElementSize() == 2 ? 1 : 0;
        }
        for (const Kept& k : kept) {
            if (bridge && k.isLabelled)
                s.addLabel(k.position, bridge->formatNormValue(valueIndex, 0, k.fraction));
            else
                s.addLabel(k.position, emptyString);
            s.addTick(first ? 1 : 0, k.position, false);
        }
        if (s.labels.count >= s.lineCount)
            return;
        start = (first ? step : start) * 0.5;
        step = first ? step : step * 0.5;
        first = false;
    }
}

// Where each title's label stands: at its value's place on the scale when
// every title names a value inside the range (frequencies over a
// logarithmic axis), else spread evenly from pos0 (channel names).
void titlePositions(const CRulerScale& s, const CValueList& titles, CInlineArray<double>& positions)
{
    const int32_t n = titles.values.count();
    positions.count = 0;
    double position = 0.0;
    for (int32_t i = 0; i < n && !s.isTitlesNames && rulerTitlePlace(s, titles.values[i], position); ++i)
        positions.append(position);
    if (positions.count == n)
        return;
    positions.count = 0;
    for (int32_t i = 0; i < n; ++i)
        positions.append(s.pos0 + s.span * (double(i) / double(n - 1)));
}

// One label per title; no hairlines. With isHideOverlappingLabels the
// first and last title always show, any other only where it leaves a
// label's room to the one shown before it and to those two.
void rulerLinearLabels(CRulerScale& s)
{
    CValueList* titles = s.titles.resolve();
    if (!titles || titles->values.count() == 0)
        return;
    const int32_t n = titles->values.count();
    if (n == 1) {
        s.addLabel(s.pos0 + s.span * 0.5, rulerLabelText(s, s.minValue));
        return;
    }
    CInlineArray<double> positions;
    titlePositions(s, *titles, positions);
    const double room = s.layoutScale * s.labelSize;
    const double first = positions[0];
    const double last = positions[n - 1];
    double previous = first;
    for (int32_t i = 0; i < n; ++i) {
        const double position = positions[i];
        const bool keep = i == 0 || i == n - 1 || !s.isHideOverlappingLabels ||
                          (std::fabs(previous - position) >= room && std::fabs(position - first) >= room &&
                           std::fabs(last - position) >= room);
        if (!keep)
            continue;
        previous = position;
        const double fraction = double(i) / double(n - 1);
        s.addLabel(position, rulerLabelText(s, s.minValue + (s.maxValue - s.minValue) * fraction));
    }
}

// Walks the candidate values of one pass, from the maximum end towards the
// minimum end; false from the visitor ends the walk.
template <class Visit> void forEachCandidate(const CRulerScale& s, double step, Visit&& visit)
{
    if (s.isLog) {
        static const double kDecades[] = {10000.0, 1000.0, 100.0, 10.0, 1.0};
        bool previousAbove = false;
        bool skippedFirstBelow = false;
        int32_t n = 100;
        for (double decade : kDecades) {
            for (; n >= 1; --n) {
                const double v = n * decade;
                bool skip = false;
                if (!skippedFirstBelow && previousAbove && v < s.maxValue) {
                    skippedFirstBelow = true;
                    const double distance =
                        std::fabs(relativePosition(s, s.maxValue) - relativePosition(s, v));
                    skip = distance <= s.layoutScale * s.labelSize;
                }
                previousAbove = v > s.maxValue;
                if (!skip)
                    visit(v);
            }
            n = 9;
        }
        return;
    }
    const bool reversed = s.maxValue < s.minValue;
    const double q = s.maxValue / step;
    const double rounded = q >= 0.0 ? std::floor(q + 0.5) : -std::floor(0.5 - q);
    double v = (rounded + 1.0) * step + step;
    for (int32_t candidates = 0; candidates < CRulerScale::kMaxCandidates; ++candidates) {
        v -= step;
        if (!std::isfinite(v))
            return;
        if (reversed ? v < s.maxValue : v > s.maxValue)
            continue;
        if (v == s.minValue || (reversed ? v > s.minValue : v < s.minValue))
            return;
        visit(v);
    }
}

void rulerStepPass(CRulerScale& s, int32_t pass, bool vertical, const RulerSteppingEntry& entry)
{
    double step = s.stepOf(entry, pass);
    if (s.maxValue < s.minValue)
        step = -step;
    // A step that is zero, not a number, or walks away from the minimum end
    // would never reach it: the pass has no hairlines.
    if (!s.isLog && !(s.maxValue < s.minValue ? step < 0.0 : step > 0.0))
        return;
    if (!s.isLog && !std::isfinite(step))
        return;

    const double atMin = relativePosition(s, s.minValue);
    const double atMax = relativePosition(s, s.maxValue);
    const double atZero = rangeHoldsZero(s) ? relativePosition(s, 0.0) : -1e20;
    const double lo = std::fmin(s.minValue, s.maxValue);
    const double hi = std::fmax(s.minValue, s.maxValue);
    const double room = s.layoutScale * s.labelSize;
    const int32_t level = s.isLog ? 1 : pass;
    const bool isFine = pass == kRulerFineStep;
    double lastTick = 2.0 * s.span;
    double lastLabel = 2.0 * s.span;

    forEachCandidate(s, step, [&](double v) {
        if (rulerRealsEqual(v, s.minValue) || rulerRealsEqual(v, s.maxValue) || v == 0.0 || v <= lo || v >= hi)
            return;
        const double p = relativePosition(s, v);
        const double at = s.lowerEnd + p;
        if (std::fabs(lastTick - p) > 2.0 && std::fabs(atZero - p) > 3.0 && std::fabs(atMin - p) > 3.0 &&
            std::fabs(atMax - p) > 3.0) {
            bool drop = vertical && at > s.pos0 + s.span;
            if (!drop && s.isHideOverlappingLabels && pass != kRulerCoarseStep)
                for (const RulerTick& coarse : s.tickLevels[2])
                    if (std::fabs((coarse.position + 1.0) - at) < 2.0) {
                        drop = true;
                        break;
                    }
            if (!drop) {
                s.addTick(level, at, isFine);
                lastTick = p;
                if (s.isWaveform)
                    s.addTick(level, s.pos1 - at + s.pos0, isFine);
            }
        }
        if (isFine)
            return;
        if (!(std::fabs(lastLabel - p) > room && std::fabs(atMin - p) > room && std::fabs(atMax - p) > room &&
              std::fabs(atZero - p) > room))
            return;
        if (pass == kRulerMiddleStep && s.isHideOverlappingLabels)
            for (const RulerLabel* label : s.labels)
                if (std::fabs(label->position - at) < room)
                    return;
        addValueLabel(s, at, v);
        lastLabel = p;
    });
}

// Shows each generated label text once, where its value lies closest to
// what the text reads; the end and zero labels stay as they are.
void rulerDedupLabels(CRulerScale& s, int32_t fixed)
{
    CInlineArray<RulerLabel*> kept;
    for (int32_t i = 0; i < s.labels.count; ++i) {
        RulerLabel* label = s.labels[i];
        if (i < fixed) {
            kept.append(label);
            continue;
        }
        bool drop = label->text.isEmpty();
        for (int32_t j = 0; j < fixed && !drop; ++j)
            drop = s.labels[j]->text == label->text;
        if (!drop) {
            bool ok = false;
            double read = strToDouble(label->text, &ok);
            if (!ok)
                read = -999.0;
            int32_t survivor = -1;
            double best = 999.0;
            for (int32_t j = i; j < s.labels.count; ++j) {
                if (!(s.labels[j]->text == label->text) || j >= s.labelValues.count)
                    continue;
                const double d = std::fabs(s.labelValues[j] - read);
                if (d <= best && (survivor < 0 || d < best)) {
                    best = d;
                    survivor = j;
                }
            }
            if (survivor < 0)
                survivor = i;
            const CString text = label->text;
            for (int32_t j = i; j < s.labels.count; ++j)
                if (j != survivor && s.labels[j]->text == text)
                    s.labels[j]->text = CString();
            drop = survivor != i;
        }
        if (drop)
            s.releaseLabel(label);
        else
            kept.append(label);
    }
    s.labels = static_cast<CInlineArray<RulerLabel*>&&>(kept);
}

bool wantsDedup(const CString& format)
{
    return !(strMatchWildcard(format, "*.*", 0) && !strMatchWildcard(format, "*.0f", 0));
}

} // namespace

// ---------------------------------------------------------------- the record

CRulerScale::~CRulerScale()
{
    clearLabels();
    for (RulerLabel* label : spareLabels)
        delete label;
}

void CRulerScale::addLabel(double position, const CString& text)
{
    RulerLabel* label = spareLabels.count > 0 ? spareLabels[--spareLabels.count] : new RulerLabel();
    label->position = position;
    // Most labels of a line-count scale have no text: an empty record
    // needs no copy.
    if (!text.isEmpty() || !label->text.isEmpty())
        label->text = text;
    labels.append(label);
}

void CRulerScale::removeLabelAt(int32_t i)
{
    releaseLabel(labels[i]);
    labels.removeAt(i);
}

void CRulerScale::clearLabels()
{
    spareLabels.reserve(spareLabels.count + labels.count);
    for (RulerLabel* label : labels)
        spareLabels.items[spareLabels.count++] = label;
    labels.count = 0;
}

void CRulerScale::releaseLabel(RulerLabel* label)
{
    spareLabels.append(label);
}

double CRulerScale::stepOf(const RulerSteppingEntry& entry, int32_t step) const
{
    return entry.isPercent[step] ? entry.fraction[step] * (maxValue - minValue) : entry.absolute[step];
}

void CRulerScale::setLabelFormat(const CString& format, const CString& ownerName)
{
    if (isSafeRealFormat(format)) {
        labelFormat = format;
        return;
    }
    writeObjectLogLine(ownerName, "Invalid 'label-format' '%s': '%s' is used instead.",
                       strConstructNarrowed(format).c_str(), kDefaultLabelFormat);
    labelFormat = kDefaultLabelFormat;
}

// ---------------------------------------------------------------- mapping

bool rulerRealsEqual(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEps;
}

double rulerValueToPosition(const CRulerScale& scale, bool invert, bool absolute, double value)
{
    double t = normalisedPosition(scale, value, true);
    if (invert)
        t = 1.0 - t;
    const double h = (scale.pos1 - scale.pos0) * (scale.isWaveform ? 0.5 : 1.0);
    if (absolute)
        return scale.pos0 + h * (1.0 - t);
    return scale.pos1 > scale.pos0 ? h * (1.0 - t) : -h * t;
}

// ---------------------------------------------------------------- ticks and labels

void rulerTickGenerator(CRulerScale& s, bool vertical)
{
    for (auto& level : s.tickLevels)
        level.count = 0;
    s.clearLabels();
    s.labelValues.count = 0;
    s.span = s.pos1 - s.pos0;
    s.lowerEnd = s.span > 0.0 ? s.pos0 : s.pos1;
    if (s.isWaveform)
        s.span *= 0.5;
    if (s.minValue == 0.0 && s.maxValue == 0.0)
        return;
    if (isZeroRange(s.span)) {
        s.addLabel(s.pos0, rulerLabelText(s, s.maxValue));
        return;
    }
    if (s.lineCount >= 2) {
        rulerLineCountPass(s);
        return;
    }
    if (s.isLabelsLinear) {
        rulerLinearLabels(s);
        return;
    }
    rulerEndTicks(s);
    const int32_t fixed = s.labels.count;
    if (s.stepping.count == 0)
        return;

    // The first entry whose middle step leaves room for a label, else the
    // finest one there is.
    const RulerSteppingEntry* chosen = &s.stepping[s.stepping.count - 1];
    const double atMax = relativePosition(s, s.maxValue);
    for (const RulerSteppingEntry& entry : s.stepping) {
        const double middle = s.stepOf(entry, kRulerMiddleStep);
        if (std::fabs(atMax - relativePosition(s, s.maxValue - middle)) > s.minLabelDistance * s.layoutScale) {
            chosen = &entry;
            break;
        }
    }
    rulerStepPass(s, kRulerCoarseStep, vertical, *chosen);
    rulerStepPass(s, kRulerMiddleStep, vertical, *chosen);
    rulerStepPass(s, kRulerFineStep, vertical, *chosen);

    if (wantsDedup(s.labelFormat))
        rulerDedupLabels(s, fixed);
    if (s.isWaveform) {
        const int32_t n = s.labels.count;
        for (int32_t i = fixed; i < n; ++i) {
            const RulerLabel& label = *s.labels[i];
            s.addLabel(s.pos1 - label.position + s.pos0, label.text);
        }
    }
}

CString rulerLabelText(const CRulerScale& scale, double value)
{
    CValueList* titles = scale.titles.resolve();
    if (titles || !scale.scaleParam)
        return formatRulerNumber(scale.isLog, scale.labelFormat, titles, value, scale.minValue, scale.maxValue);
    const double t = normalisedPosition(scale, value, false);
    const double shown = scale.scaleParam->normToDisplay(0, t);
    return formatRulerNumber(scale.isLog, scale.labelFormat, nullptr, shown, 0.0, 1.0);
}

CString formatRulerNumber(bool isLog, const CString& format, CValueList* titles, double value, double min, double max)
{
    if (titles) {
        const double d = max - min;
        double f = isZeroRange(d) ? 0.0 : (value - min) / d;
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        const int32_t n = titles->values.count();
        const double index = std::floor(f * (n - 1) + 0.5);
        return index >= 0.0 && index < double(n) ? titles->values[int32_t(index)] : CString();
    }
    bool thousands = false;
    if (isLog && value > 999.9) {
        value *= 0.001;
        thousands = true;
    }
    // A format from a definition that takes anything but one real never
    // reaches the printer.
    const CString safe = isSafeRealFormat(format) ? format : CString(CRulerScale::kDefaultLabelFormat);
    CString text = strFormatReal(safe, value, 64);
    if (text == "-0")
        return CString("0");
    if (thousands)
        text += CString("k");
    return text;
}

bool rulerTitleValue(const CString& title, double& value)
{
    const bool thousands = strMatchWildcard(title, "*k", 0);
    CString number = title;
    if (thousands) {
        number = CString();
        strAppendSubstring(number, title, 0, title.length() - 1);
    }
    bool ok = false;
    value = strToDouble(number, &ok);
    if (thousands)
        value *= 1000.0;
    return ok && !number.isEmpty() && std::isfinite(value);
}

bool rulerTitlePlace(const CRulerScale& s, const CString& title, double& position)
{
    double value = 0.0;
    if (!rulerTitleValue(title, value) || (s.isLog && value <= 0.0))
        return false;
    // Inside by value and by the scale's own measure, each up to a
    // billionth of the range (a title printed from an end's value): on a
    // wide logarithmic range a billionth of the values' width reaches far
    // below the minimum's place, and a range of one value (or a
    // logarithmic one that is not positive) puts every value at its
    // minimum end.
    constexpr double kSlack = 1e-9;
    const double lo = std::fmin(s.minValue, s.maxValue);
    const double hi = std::fmax(s.minValue, s.maxValue);
    const double slack = (hi - lo) * kSlack;
    const double t = normalisedPosition(s, value, false);
    if (value < lo - slack || value > hi + slack || !(t >= -kSlack && t <= 1.0 + kSlack))
        return false;
    position = rulerValueToPosition(s, false, true, value);
    return true;
}

bool parseRulerStepping(const CString& text, CInlineArray<RulerSteppingEntry>& entries)
{
    entries.count = 0;
    CStringList items;
    strSplit(text, items, U' ', true, true);
    for (int32_t i = 0; i < items.count(); ++i) {
        CStringList parts;
        strSplit(items[i], parts, U'/', true, true);
        if (parts.count() != 2 && parts.count() != 3) {
            entries.count = 0;
            return false;
        }
        RulerSteppingEntry entry;
        for (int32_t k = 0; k < 3; ++k) {
            // Two parts: the first gives the fine and the middle step.
            const CString& part = parts[parts.count() == 2 ? (k == 0 ? 0 : k - 1) : k];
            const bool percent = strMatchWildcard(part, "*%", 0);
            CString number = part;
            if (percent) {
                number = CString();
                strAppendSubstring(number, part, 0, part.length() - 1);
            }
            bool ok = false;
            double v = strToDouble(number, &ok);
            if (!ok)
                v = 0.0;
            entry.isPercent[k] = percent ? 1 : 0;
            if (percent)
                entry.fraction[k] = v * 0.01;
            else
                entry.absolute[k] = v;
        }
        entries.append(entry);
    }
    return true;
}

} // namespace dax
