#pragma once
// CColorSwatch ("ui:color-swatch"): palette colour names by small integer
// index, so that a control can colour its i-th item (a group, a trace, an
// export slot) with colour i. Built once from the children that have
// "is-color" true ("index", "color"; a later child replaces an earlier one
// of the same index).
//
// Ownership: the map belongs to the swatch. Threads: the user-interface
// thread only.
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

namespace dax {

class CColorSwatch : public CObject {
public:
    CColorSwatch() = default;
    ~CColorSwatch() override = default;

    ErrorChain* initChilds() override;

    // The colour name of an index, empty when there is none.
    CString getColorName(int32_t index) const;

    CIntStringMap colorNames;
};

} // namespace dax
