/*
 * Gives objects that display level meters their neutral hook answers and the arithmetic for
 * reducing many values to one. init turns two attribute texts into mode numbers, then numbers the
 * listener children and hands each its index and the optional routing lists. Values are fed one by
 * one to a LevelCombo, and its result is asked for once at the end under the chosen mode.
 */
#include "UI/Visual/LevelMeterListenerOwner.h"

#include "Core/Objects/Object.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Lists/ValueList.h"

#include <cmath>

namespace dax {

namespace {

// The position of a name is its LevelComboMode value, so this order must follow the enum: "avg"
// sits at 3, which is kComboAvg.
const char* const kComboModeNames[] = {"sum", "max", "min", "avg", "rms"};

} // namespace

bool LevelCombo::result(uint32_t mode, double silent, double& out) const
{
    // Without this test the averages would divide by zero, and max and min would hand out their
    // starting bounds.
    if (count == 0) {
        out = silent;
        return false;
    }
    switch (mode) {
    case kComboMax:
        out = max;
        break;
    case kComboMin:
        out = min;
        break;
    case kComboAvg:
        out = sum / count;
        break;
    case kComboRms:
        // For 3 and 4 the squares add up to 25, and the root of 25 / 2 is about 3.54.
        out = std::sqrt(squares / count);
        break;
    // Covers kComboSum and also a number outside the enum.
    default:
        out = sum;
        break;
    }
    return true;
}

ErrorChain* CLevelMeterListenerOwner::updateMeters()
{
    return nullptr;
}

void CLevelMeterListenerOwner::onBandUpdate(int32_t, int32_t, double) {}

void CLevelMeterListenerOwner::onChannelUpdate(int32_t, int32_t, double) {}

void CLevelMeterListenerOwner::onRawData(int32_t, int32_t, double, double, double) {}

bool CLevelMeterListenerOwner::isInverted()
{
    return false;
}

bool CLevelMeterListenerOwner::isMultibandDisplay()
{
    return false;
}

bool CLevelMeterListenerOwner::isRawData()
{
    return false;
}

bool CLevelMeterListenerOwner::showsAllChannels()
{
    return showAllChannels;
}

bool CLevelMeterListenerOwner::isZeroBase()
{
    return false;
}

void CLevelMeterListenerOwner::onChannelCountChanged(int32_t) {}

void CLevelMeterListenerOwner::onChannelGroupsChanged() {}

int32_t CLevelMeterListenerOwner::comboModeOf(const CString& text)
{
    for (int32_t i = 0; i < int32_t(sizeof kComboModeNames / sizeof kComboModeNames[0]); ++i)
        if (text == kComboModeNames[i])
            return i;
    return -1;
}

bool CLevelMeterListenerOwner::combineValues(const double* values, int32_t n, uint32_t mode, double silent,
                                             double& out)
{
    LevelCombo combo;
    for (int32_t i = 0; i < n; ++i)
        combo.add(values[i]);
    return combo.result(mode, silent, out);
}

ErrorChain* CLevelMeterListenerOwner::init(CObject* object)
{
    isDirty = true;
    // Both texts are checked before either mode is stored, so a bad peak mode leaves the previous
    // pair in force.
    const int32_t mode = comboModeOf(object->getAttrString("combo-mode"));
    if (mode < 0)
        return DAX_NEW_ERROR("@daxstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
    const int32_t peakMode = comboModeOf(object->getAttrString("combo-mode-peak"));
    if (peakMode < 0)
        return DAX_NEW_ERROR("@daxstr_CLevelMeterBase_init_InvalidComboModePeak Invalid peak combo mode.");
    comboMode = uint32_t(mode);
    comboModePeak = uint32_t(peakMode);

    // Both stay null without channel routing, and the listeners are attached with nulls.
    CValueList* channelsList = nullptr;
    CObject* inChannelLabels = nullptr;
    if (object->getAttrBool("use-channel-routing")) {
        DAX_TRY(object->findObjectByAttr(channelsList, CString("audio-channels-list"), false));
        DAX_TRY(object->findObjectByAttr(inChannelLabels, CString("audio-in-channel-labels"), false));
    }
    // Starting from zero keeps a repeated init from listing a child twice. The index counts
    // listeners alone, so children of other types leave no gaps.
    listeners.count = 0;
    for (CObject* child : object->children) {
        auto* listener = dynamic_cast<CLevelMeterListener*>(child);
        if (!listener)
            continue;
        const int32_t index = listeners.count;
        listeners.append(listener);
        listener->attachToOwner(index, channelsList, inChannelLabels);
    }
    return nullptr;
}

} // namespace dax
