#pragma once
// CColorPicker ("ui:color-picker"): the palette editor. The user picks one
// editable colour of "ui.palette" in a list view and changes it with a hue
// strip, a saturation/value square, a hexadecimal tone text, brightness,
// contrast and opacity sliders or an Enable switch, as far as the colour's
// editable features allow. The picker owns none of these controls: it finds
// them by path (one attribute per reference), loads the chosen colour into
// them, and writes their edits back into the colour's attributes; the colour
// recomputes and the palette stores its data as one undoable change.
//
// Gestures and slider or switch changes only update the picker's own state
// and mark the property pending; the update timer's "tick" applies what is
// pending, at most one write per property and tick. A text typed into the
// tone field goes to the colour at once. While the tick writes the tone,
// isWritingTone keeps the reload that the palette answers with from moving
// the markers the user is placing.
//
// The square and the strip are 256 layout units on the side; positions are
// device pixels at the layout's scale. An edited colour that cannot be found
// (a list item naming a colour that does not exist, or no load yet) is
// checked at every use: "target null" is logged and nothing else happens.
//
// Ownership: the references and their subscriptions belong to the picker;
// the controls, the timer, the list and the colours to the tree. Threads:
// the user-interface thread only.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CButton;
class CColorFill;
class CDynamicColor;
class CPicture;
class CReadOut;
class CTextView;
class CUIParam;
class CValueList;

class CColorPicker : public CView {
public:
    // Side of the square and height of the hue strip, layout units.
    static constexpr double kSide = 256.0;
    // The square's marker corner lies this far up and left of the point.
    static constexpr double kMarkerInset = 15.0;

    CColorPicker() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;

    virtual ErrorChain* onBrightnessUpdate();
    virtual ErrorChain* onColorReadoutChanged();
    virtual ErrorChain* onColorIndexUpdate();
    virtual ErrorChain* onContrastUpdate();
    virtual ErrorChain* onEnabledUpdate();
    virtual ErrorChain* onOpacityUpdate();
    virtual ErrorChain* onPaletteUpdatedFromParam();
    virtual ErrorChain* onUpdateTimer();

    static void initClassInfo(CClassInfo& info);

    // Palette to controls: the list's selected colour into every control.
    ErrorChain* loadSelectedColor();
    // A point in device pixels relative to the square or the strip.
    void setGradPosition(double x, double y);
    void setSpecPosition(double x, double y);
    // Hue, saturation, value and both markers from the readout's tone text.
    void syncFromToneText();
    // Hue, saturation and value into the readout as tone text.
    ErrorChain* commitToneText();
    // The display scale of the layout (1 without an area).
    double displayScale() const;

    // Fields, in record order (references in the order of their attributes).
    CTarget<CUIParam> brightnessParam;
    CTarget<CColorFill> colorFill;
    CTarget<CValueList> colorList;
    CTarget<CTextView> colorListObject;
    CTarget<CReadOut> colorReadout;
    CTarget<CUIParam> contrastParam;
    CTarget<CView> editGroupBrightness;
    CTarget<CView> editGroupContrast;
    CTarget<CView> editGroupEnabled;
    CTarget<CView> editGroupOpacity;
    CTarget<CView> editGroupTone;
    CTarget<CButton> enabledCheckbox;
    CTarget<CPicture> grad;
    CTarget<CPicture> gradSelector;
    double hsvSaturation = 0.0;
    double hsvValue = 0.0;
    bool isWritingTone = false;
    bool isDraggingGrad = false;
    bool isDraggingSpec = false;
    CTarget<CUIParam> opacityParam;
    bool isBrightnessPending = false;
    bool isContrastPending = false;
    bool isEnabledPending = false;
    bool isOpacityPending = false;
    bool isTonePending = false;
    CTarget<CPicture> spec;
    double hueColor[3] = {0.0, 0.0, 0.0};
    CTarget<CPicture> specSelector;
    CTarget<CDynamicColor> editedColor;
    CTarget<CObject> updateTimer;

private:
    ErrorChain* fail(ErrorChain* e);
    // The edited colour, or null after logging "target null".
    CDynamicColor* resolveColor();
    void logTargetNull();
    void placeGradSelector();
    ErrorChain* applyFeatures(const CDynamicColor& color);
};

} // namespace dax
