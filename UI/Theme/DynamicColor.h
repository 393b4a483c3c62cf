#pragma once
// CDynamicColor ("ui:dynamic-color"): one named colour of the editor's theme.
// Its node sits under the palette or under another colour, and turns its
// attributes (tone, tone2, tone3 as six hexadecimal digits, brightness,
// contrast, opacity, hover-brightness, gradient-size, is-hoverable) into the
// ramps of its CDynamicColorData record, which the palette keeps under the
// colour's short name. Nested colours usually bind their attributes to the
// parent's through brace references, so an edit of a colour reaches its
// children.
//
// A colour with is-copy-parent-color is an alias: its names lead to its
// parent colour's ramps and it has no record. editable-features says what the
// palette editor may change: letters b (brightness), c (contrast), e
// (brightness as an on/off switch between editable-brightness-min and -max),
// o (opacity), t (tone), with "+" and "-" switching the letters after them on
// or off ("tco-o": tone and contrast). Only editable colours are listed in
// the editor and kept in the palette data.
//
// A colour computes only while ready: the palette clears that while it
// applies palette data and sets it just before it computes the colour, so
// an apply computes each colour once.
//
// Ownership: the record belongs to the palette; the colour only points at
// it. Threads: the user-interface thread.
#include "Core/Objects/Object.h"

#include <cstdint>

namespace dax {

class CColor;
class CDynamicColorData;
class CDynamicPalette;

// A tone as the definitions write it, six hexadecimal digits without
// prefix, in either case; anything else, or a value above ffffff, is -1.
int32_t parseTone(const CString& text);

class CDynamicColor : public CObject {
public:
    CDynamicColor() = default;
    ~CDynamicColor() override = default;

    ErrorChain* init() override;
    // Leaves the palette's name maps before the colour goes.
    void uninit() override;

    virtual ErrorChain* onColorAttrChanged();
    virtual ErrorChain* onHoverBrightnessChanged();

    static void initClassInfo(CClassInfo& info);

    // Feeds the current attributes to the record and tells the palette when
    // the ramps changed.
    ErrorChain* updateColors();
    // The same without telling the palette: true when the ramps were
    // refilled (false for an alias).
    bool fillRecord();
    // The ramp of the gradient step nearest position 0..1 (of the colour an
    // alias stands for); entry 0 for a position outside the gradient.
    CColor* getGradientColor(double position);
    // The hover ramp, or the gradient ramp when there is none.
    CColor* getHoverColor(double position);
    // The colour whose record an alias stands for (the colour itself when it
    // is not an alias).
    CDynamicColor* resolveAlias();

    bool isEditable() const { return isEditBrightness || isEditContrast || isEditOpacity || isEditTone; }
    bool isHoverable() const { return getAttrBool("is-hoverable"); }

    CDynamicColorData* colorData = nullptr;
    CString colorName;
    CString hoverName;
    CString copyDefaultFrom;
    double editableBrightnessMin = 0.0;
    double editableBrightnessMax = 0.0;
    CDynamicPalette* palette = nullptr;
    bool isReady = false;
    bool isCopyParentColor = false;
    bool isEditBrightness = false;
    bool isEditContrast = false;
    bool isBrightnessSwitch = false;
    bool isEditOpacity = false;
    bool isEditTone = false;
    bool isBrightnessOn = false;
    bool isInPaletteData = false;
    double defaultBrightness = 0.0;
    double defaultContrast = 0.0;
    double defaultOpacity = 0.0;
    int32_t defaultTone = -1;
    int32_t defaultTone2 = -1;
    int32_t defaultTone3 = -1;

private:
    ErrorChain* readEditableFeatures();
};

} // namespace dax
