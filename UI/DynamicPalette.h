#pragma once
// CDynamicPalette: the palette that views take their colours from, a table
// of named colours with a default colour for names it lacks. Views ask for
// a colour by its full name ("ButtonText_Active") through their colour
// tables; the theme machinery that derives the colours from one another
// fills the table. A colour may have several positions (an animated
// gradient): the phase 0..1 of a lookup picks one. Whoever changes colours
// calls colorsChanged, which tells the views ("dynamic-palette-updated").
//
// Ownership: the palette owns its colours; colour tables point at them.
// Threads: the user-interface thread fills it; drawing reads it.
#include "Core/InlineArray.h"
#include "Core/Object.h"
#include "Core/StringList.h"
#include "Other/Color.h"

namespace dax {

class CDynamicPalette : public CObject {
public:
    CDynamicPalette() = default;
    ~CDynamicPalette() override;

    // The colour of that name, made (a default ramp) when absent.
    CColor& defineColor(const CString& name);
    // Further positions of a colour (position 0 is defineColor's), made
    // when absent: a colour with positions 0..n-1 answers phase p with
    // position round(p x (n - 1)).
    CColor& defineColorPosition(const CString& name, int32_t position);
    // The colour of that name; a missing name logs "Color not found" and
    // gives the default colour.
    CColor* findColor(const CString& name, double phase);
    // Raises "dynamic-palette-updated" to the listeners (the root views).
    ErrorChain* colorsChanged();

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CStringKeyMap<CColor*> colors; // owned; position 0
    CStringKeyMap<CInlineArray<CColor*>> positions; // owned; positions 1 and up at index - 1
    CColor defaultColor;
};

} // namespace dax
