#pragma once
// CStyle ("ui:style", "ui.style"): turns the editor's global look switches
// into the values views use. Inputs: three switch colours of the palette
// (FlatPanels, LargerPanelBorder, MeterInnerBorder: on while their
// brightness is above 0; without the colour, flat panels count as on and
// the two borders as off) and the attributes "ui-shadows", "ui-spotlight"
// and "ui-textures" (bound to global shared settings). Outputs: attributes
// of the style itself (frame spreads and borders, meter borders, the hidden
// flags of the global light and of shadows, overlay and texture opacities,
// the panel colour names), which views bind with "{*/ui.style <attribute>}".
// Every recomputation derives all of them from the current inputs and then
// repaints the open windows. A change of any input attribute, of
// "ui-flat-panels" and every "dynamic-palette-updated" recompute.
//
// Ownership: the style holds only references by name. Threads: the
// user-interface thread.
#include "Core/Objects/Target.h"

namespace dax {

class CDynamicColor;
class CDynamicPalette;
class CWindowSharedData;

class CStyle : public CObject {
public:
    CStyle() = default;
    ~CStyle() override = default;

    // Binds the references; computes nothing (the attribute handlers that
    // run after init do).
    ErrorChain* init() override;

    virtual ErrorChain* attrUiFlatPanels();
    virtual ErrorChain* attrUiShadows();
    virtual ErrorChain* attrUiSpotlight();
    virtual ErrorChain* attrUiTextures();
    virtual ErrorChain* onPaletteUpdated();

    static void initClassInfo(CClassInfo& info);

    // Sets every output attribute from the inputs, then repaints. The first
    // attribute that fails ends it (no repaint).
    ErrorChain* updateStyle();

    CTarget<CDynamicColor> flatPanels;
    CTarget<CDynamicColor> largerPanelBorder;
    CTarget<CDynamicColor> meterInnerBorder;
    CTarget<CDynamicPalette> palette;
    CTarget<CWindowSharedData> windowSharedData;

private:
    // updateStyle with the style's location added to its error.
    ErrorChain* recompute();
    ErrorChain* setOutputs(bool flat, bool larger, bool meter, bool shadows, bool spotlight, bool textures);
    void repaintWindows();
};

} // namespace dax
