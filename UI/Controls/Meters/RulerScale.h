#pragma once
// CRulerScale: the value scale of one ruler. It maps values of a range
// (decibels, hertz, a normalised parameter) onto the pixel axis of the view
// the ruler measures (linear, logarithmic, power-shaped, or mirrored about
// the middle on a waveform scale), generates the hairlines at four levels
// of importance with the labels and their texts, and parses the ruler's
// stepping syntax. Views that draw in the same coordinates (level meters,
// graphs) call rulerValueToPosition on their ruler's scale, so they agree
// with the ruler to the pixel.
//
// Levels: on a linear scale 0 fine, 1 middle, 2 coarse steps, 3 the ends
// and zero; on a logarithmic scale every hairline is level 1. Line-count
// mode (equal divisions, halved until at most "line-count" are visible)
// uses level 1 for its first pass and 0 for the subdivisions; with
// isHideOverlappingLabels, lines closer than a label's size keep their
// hairlines but only every k-th its text (k divides the divisions, so both
// ends keep theirs), and subdivisions that close get none.
//
// A ruler of titles ("is-labels-linear") has one label per title and no
// hairlines: a title that names a value ("500", "5k") stands at that
// value's place on the scale when every title names one inside the range;
// names (a meter's channels, also where a channel is called by a number)
// are spread evenly from end to end. With
// isHideOverlappingLabels the first and last title always show, another
// only with a label's room to its neighbours.
//
// What a pass may do is bounded: a stepping step that is zero, not finite
// or points away from the minimum end gives no hairlines in its pass, and a
// pass looks at no more than kMaxCandidates values, so no stepping text and
// no range makes the generator run without end.
//
// The ruler fills the inputs (ends, visible window, range, options) and
// runs rulerTickGenerator; the generator rebuilds the outputs (hairlines,
// labels, label values) from scratch, reusing their storage.
//
// Ownership: a member of its ruler; the titles list and the ui-params
// belong to the tree. Threads: main thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Objects/Target.h"

#include <cstdint>

namespace dax {

class CUIParam;
class CValueList;

struct RulerTick {
    double position = 0.0; // absolute, in the coordinates of pos0
    bool isFinePass = false; // drawn, never exported
};

struct RulerLabel : CDaxMemAllocator {
    double position = 0.0; // absolute
    CString text;          // empty: keeps its place, draws nothing
};

// One stepping entry: fine, middle and coarse step, each absolute or a
// fraction of the value range.
struct RulerSteppingEntry {
    uint8_t isPercent[3] = {0, 0, 0};
    double absolute[3] = {0.0, 0.0, 0.0};
    double fraction[3] = {0.0, 0.0, 0.0};
};

enum RulerStep : int32_t { kRulerFineStep = 0, kRulerMiddleStep = 1, kRulerCoarseStep = 2 };

constexpr int32_t kRulerLevels = 4;

struct CRulerScale {
    static constexpr int32_t kMaxCandidates = 100000;
    static constexpr const char* kDefaultLabelFormat = "%.0f";

    CRulerScale() = default;
    ~CRulerScale();
    CRulerScale(const CRulerScale&) = delete;
    CRulerScale& operator=(const CRulerScale&) = delete;

    int32_t labelCount() const { return labels.count; }
    const RulerLabel& label(int32_t i) const { return *labels[i]; }
    void addLabel(double position, const CString& text);
    void removeLabelAt(int32_t i);
    void clearLabels();
    // A label record out of use, kept for the next addLabel (the generator
    // rebuilds the labels on every update).
    void releaseLabel(RulerLabel* label);
    void addTick(int32_t level, double position, bool isFinePass)
    {
        tickLevels[level].append(RulerTick {position, isFinePass});
    }
    // The step of an entry in absolute units (a percentage of the range
    // made absolute).
    double stepOf(const RulerSteppingEntry& entry, int32_t step) const;
    // Stores a label format read from a definition: one real conversion
    // and "%%", else the default with a log line under ownerName.
    void setLabelFormat(const CString& format, const CString& ownerName);

    // Fields, in record order (outputs: the ticks, labels, lowerEnd,
    // labelValues and span).
    double pos0 = 0.0; // the end that shows maxValue
    double pos1 = 0.0; // the end that shows minValue (waveform: the mirrored maximum)
    CInlineArray<RulerTick> tickLevels[kRulerLevels];
    bool isHideOverlappingLabels = true;
    bool isLabelsLinear = false;
    bool isTitlesNames = false; // titles that only name (channels), whatever they read
    bool isLog = false;
    bool isWaveform = false;
    CString labelFormat;
    double labelSize = 0.0;
    CInlineArray<RulerLabel*> labels;
    int32_t lineCount = 0;
    CUIParam* lineCountParam = nullptr;
    CUIParam* scaleParam = nullptr;
    CInlineArray<RulerSteppingEntry> stepping;
    double minLabelDistance = 0.0;
    double scalePower = 1.0;
    mutable CTarget<CValueList> titles; // resolved again on every read
    double minValue = 0.0;
    double maxValue = 1.0;
    double visibleLo = 0.0;
    double visibleHi = 0.0;
    double layoutScale = 1.0;
    double lowerEnd = 0.0;
    CInlineArray<double> labelValues;
    double span = 0.0;

private:
    CInlineArray<RulerLabel*> spareLabels;
};

// Two reals count as equal when |a - b| <= (|a| + |b|) x 2.2204461e-16.
bool rulerRealsEqual(double a, double b);
// The position of value along the axis: absolute (maxValue at pos0), or
// relative to the lower end. invert swaps the two ends of the range.
double rulerValueToPosition(const CRulerScale& scale, bool invert, bool absolute, double value);
// Rebuilds the hairlines, labels and label values; vertical: the ruler
// stands left or right of the measured view.
void rulerTickGenerator(CRulerScale& scale, bool vertical);
CString rulerLabelText(const CRulerScale& scale, double value);
// The text of a number: through the titles list when one is given, else
// printed with format (one real conversion; anything else prints with the
// default "%.0f"), thousands on a logarithmic scale with a "k", and "-0"
// shown as "0".
CString formatRulerNumber(bool isLog, const CString& format, CValueList* titles, double value, double min,
                          double max);
// The value a title names: a number, or a number of thousands followed by
// "k" as formatRulerNumber prints them on a logarithmic scale ("500",
// "4.5k"); false for a name ("L", "Side").
bool rulerTitleValue(const CString& title, double& value);
// The absolute place of a title's label when the title names a value that
// the scale places inside its range; false for a name, a value beyond the
// range, and on a logarithmic scale a value at or below zero, which has no
// place on it.
bool rulerTitlePlace(const CRulerScale& scale, const CString& title, double& position);
// Fills entries (cleared first) from a stepping text such as "0.5/1/3
// 1/3/6 3/6/12"; false (no entries) when the text is not well formed.
bool parseRulerStepping(const CString& text, CInlineArray<RulerSteppingEntry>& entries);

} // namespace dax
