#pragma once
// CGlobalSettings (tag "ui:global-settings"): the user-interface preferences
// that every instance and product of the vendor shares. The editor places
// one at "ui.global-settings" and binds each attribute to a shared attribute
// of "ui.global-data". The three precision settings, chosen by the user on a
// 0 to 1 scale, are turned into multiplication factors when they change.
// getGlobalUiScale reads the stored user-interface scale without the tree.
//
// Ownership: a child of the editor tree. Threads: main thread only.
#include "Core/Objects/AttrField.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/Object.h"

namespace dax {

class CGlobalSettings : public CObject {
public:
    CGlobalSettings() = default;

    // The factors of a setting x on the 0 to 1 scale.
    static double dragPrecisionFactor(double x);      // 0.05 * 0.02^x
    static double mouseWheelPrecisionFactor(double x); // 0.2 * 0.025^x
    static double shiftKeyPrecisionFactor(double x);   // 1 / (1.5 * (20/3)^x)

    // Every setting is only kept; the precisions as their factors.
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetAttr(info, "frames-per-second", DAX_ATTR_FIELD(CGlobalSettings, framesPerSecond));
        classInfoSetAttr(info, "is-curve-drag-adds-points", DAX_ATTR_FIELD(CGlobalSettings, isCurveDragAddsPoints));
        classInfoSetAttr(info, "is-eq-auto-click", DAX_ATTR_FIELD(CGlobalSettings, isEqAutoClick));
        classInfoSetAttr(info, "is-mouse-wheel-on-lists", DAX_ATTR_FIELD(CGlobalSettings, isMouseWheelOnLists));
        classInfoSetAttr(info, "radial-knob-mode", DAX_ATTR_FIELD(CGlobalSettings, radialKnobMode));
        classInfoSetAttr(info, "show-knob-labels", DAX_ATTR_FIELD(CGlobalSettings, showKnobLabels));
        classInfoSetAttr(info, "show-preset-selector", DAX_ATTR_FIELD(CGlobalSettings, showPresetSelector));
        classInfoSetAttr(info, "show-virtual-keyboard", DAX_ATTR_FIELD(CGlobalSettings, showVirtualKeyboard));
        classInfoSetAttr(info, "tablet-mode", DAX_ATTR_FIELD(CGlobalSettings, tabletMode));
        classInfoSetAttr(info, "drag-precision",
            DAX_ATTR_FIELD_AS(CGlobalSettings, dragPrecisionFactorValue, dragPrecisionFactor));
        classInfoSetAttr(info, "mouse-wheel-precision",
            DAX_ATTR_FIELD_AS(CGlobalSettings, mouseWheelPrecisionFactorValue, mouseWheelPrecisionFactor));
        classInfoSetAttr(info, "shift-key-precision",
            DAX_ATTR_FIELD_AS(CGlobalSettings, shiftKeyPrecisionFactorValue, shiftKeyPrecisionFactor));
    }

    // Fields, in record order. Values before the definitions assign them:
    // the factors 0, the shown-by-default flags true, the rest off, and the
    // editor's usual 40 frames per second.
    double dragPrecisionFactorValue = 0.0;
    int32_t framesPerSecond = 40;
    bool isCurveDragAddsPoints = true;
    bool isEqAutoClick = false;
    bool isMouseWheelOnLists = false;
    bool radialKnobMode = false;
    bool showKnobLabels = true;
    bool showPresetSelector = false;
    bool showVirtualKeyboard = true;
    bool tabletMode = false;
    double mouseWheelPrecisionFactorValue = 0.0;
    double shiftKeyPrecisionFactorValue = 0.0;
};

// The stored user-interface scale: the product's application-data item
// "ui-scale" read as a decimal number ("1.5" or "1,5"), 1.0 when it is
// missing or not a number, kept within 0.5 to 4.
double getGlobalUiScale();

} // namespace dax
