#pragma once
// CLevelMeterListenerOwner: the mix-in of objects that show what level-meter
// listeners gather (level meters, the filter response). It holds the
// owner's listener children, how levels and peaks are combined over
// channels and bands (the combo modes), the single band the listeners use
// and the switch that shows the channels of other groups; the listeners
// report through the hooks below. An owner overrides only what it shows;
// the defaults ignore the notices, answer false, and answer the
// show-all-channels question with the owner's flag.
//
// Combo modes ("combo-mode" for levels, "combo-mode-peak" for peaks): "sum",
// "max" (from -1e15), "min" (from 1e15), "avg" and "rms" (square root of the
// mean square). No value at all gives the listener's silent value and no
// result.
//
// Ownership: a base of its owner; the listeners are the owner's children
// and belong to the tree. Threads: main thread only.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CLevelMeterListener;
class CObject;

enum LevelComboMode : uint32_t {
    kComboSum = 0,
    kComboMax = 1,
    kComboMin = 2,
    kComboAvg = 3,
    kComboRms = 4,
};

// Combines values one by one under a combo mode.
struct LevelCombo {
    void add(double v)
    {
        sum += v;
        squares += v * v;
        max = v > max ? v : max;
        min = v < min ? v : min;
        ++count;
    }
    // The combined value; false (and silent) without any value.
    bool result(uint32_t mode, double silent, double& out) const;

    double sum = 0.0;
    double squares = 0.0;
    double max = -1e15;
    double min = 1e15;
    int32_t count = 0;
};

class CLevelMeterListenerOwner : public CCheckedObject {
public:
    virtual ~CLevelMeterListenerOwner() = default;

    // After each stored record, after all bands expired, after a reset.
    virtual ErrorChain* updateMeters();
    // A band recombined (band -1: all, time -1 after expiry and reset, 0
    // after a group-list change).
    virtual void onBandUpdate(int32_t listener, int32_t band, double time);
    // A channel's combination changed (channel -1 and time 0 at a reset).
    virtual void onChannelUpdate(int32_t listener, int32_t channel, double time);
    // Raw-mode listeners, per record (channel -1 and zeros at a reset).
    virtual void onRawData(int32_t listener, int32_t channel, double time, double level, double peak);
    virtual bool isInverted();
    virtual bool isMultibandDisplay();
    // True: the listeners keep their values linear instead of in dB.
    virtual bool isRawData();
    // True: records of groups other than the active one are used.
    virtual bool showsAllChannels();
    virtual bool isZeroBase();
    virtual void onChannelCountChanged(int32_t listener);
    virtual void onChannelGroupsChanged();

    // The owner's shared set-up, from its initChilds with itself as object:
    // the combo modes, the channel routing lists, and every listener child
    // attached in child order.
    ErrorChain* init(CObject* object);

    // The mode of a combo-mode text (case-sensitive), or -1.
    static int32_t comboModeOf(const CString& text);
    // The combination of n values under mode; false (and silent) for none.
    static bool combineValues(const double* values, int32_t n, uint32_t mode, double silent, double& out);

    // Fields, in record order.
    int32_t acceptSingleBand = -1;
    bool showAllChannels = false;
    CInlineArray<CLevelMeterListener*> listeners;
    bool isDirty = true;
    uint32_t comboMode = kComboSum;
    uint32_t comboModePeak = kComboMax;
};

} // namespace dax
