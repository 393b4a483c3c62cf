#pragma once
// CDynamicPalette: the palette that views take their colours from, a table
// of named colours with a default colour for names it lacks. Views ask for
// a colour by its full name ("ButtonText_Active") through their colour
// tables; the theme machinery that derives the colours from one another
// fills the table.
//
// Ownership: the palette owns its colours; colour tables point at them.
// Threads: the user-interface thread fills it; drawing reads it.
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
    // The colour of that name; a missing name logs "Color not found" and
    // gives the default colour. phase (0..1) picks the position in a
    // colour's range; colours of this table have one position.
    CColor* findColor(const CString& name, double phase);

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    CStringKeyMap<CColor*> colors; // owned
    CColor defaultColor;
};

} // namespace dax
