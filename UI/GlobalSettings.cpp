/*
 * Takes settings attributes into fields: the switches and the frame rate go in as read, while the
 * three precision settings first pass through an exponential curve. The handlers share no
 * intermediate state, so they may run in any order, and each reports success.
 */
#include "UI/GlobalSettings.h"

#include "Core/AppData.h"
#include "Core/NumberText.h"

#include <cmath>

namespace dax {

namespace {
// The constants as the stored settings were made with; the factors must come
// out the same on every build.
constexpr double kLn002 = -3.912023005428146;
constexpr double kLn005 = -2.995732273553991;
constexpr double kLn0025 = -3.6888794541139363;
constexpr double kLn02 = -1.6094379124341003;
constexpr double kLn20Over3 = 1.8971199848858813;
constexpr double kLn15 = 0.4054651081081644;
} // namespace

// Adding logarithms multiplies, so this is 0.05 x 0.02^x: 0 gives 0.05, 0.5 gives about 0.0071 and
// 1 gives 0.001. x is not clamped, so a value outside 0..1 continues the curve.
double CGlobalSettings::dragPrecisionFactor(double x)
{
    return std::exp(x * kLn002 + kLn005);
}

// The same form with other constants, 0.2 x 0.025^x: 0 gives 0.2 and 1 gives 0.005.
double CGlobalSettings::mouseWheelPrecisionFactor(double x)
{
    return std::exp(x * kLn0025 + kLn02);
}

// The reciprocal makes this 1 / (1.5 x (20/3)^x): 0 gives about 0.667 and 1 gives 0.1.
double CGlobalSettings::shiftKeyPrecisionFactor(double x)
{
    return 1.0 / std::exp(x * kLn20Over3 + kLn15);
}

ErrorChain* CGlobalSettings::attrDragPrecision(CAttrValue& value)
{
    // Just the finished factor is stored, so a change to the curve takes effect when the attribute
    // is next set.
    dragPrecisionFactorValue = dragPrecisionFactor(value.getDouble());
    return nullptr;
}

ErrorChain* CGlobalSettings::attrFramesPerSecond(CAttrValue& value)
{
    framesPerSecond = value.getInt();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrIsCurveDragAddsPoints(CAttrValue& value)
{
    isCurveDragAddsPoints = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrIsEqAutoClick(CAttrValue& value)
{
    isEqAutoClick = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrIsMouseWheelOnLists(CAttrValue& value)
{
    isMouseWheelOnLists = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value)
{
    mouseWheelPrecisionFactorValue = mouseWheelPrecisionFactor(value.getDouble());
    return nullptr;
}

ErrorChain* CGlobalSettings::attrRadialKnobMode(CAttrValue& value)
{
    radialKnobMode = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    shiftKeyPrecisionFactorValue = shiftKeyPrecisionFactor(value.getDouble());
    return nullptr;
}

ErrorChain* CGlobalSettings::attrShowKnobLabels(CAttrValue& value)
{
    showKnobLabels = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrShowPresetSelector(CAttrValue& value)
{
    showPresetSelector = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value)
{
    showVirtualKeyboard = value.getBool();
    return nullptr;
}

ErrorChain* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    tabletMode = value.getBool();
    return nullptr;
}

double getGlobalUiScale()
{
    // A stored item that is not a usable scale must not break the layout,
    // whose cells multiply by it.
    return loadStoredUiScale();
}

} // namespace dax
