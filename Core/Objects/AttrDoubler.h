#pragma once
// CAttrDoubler (tag "core:attr-doubler") copies its own "value" into the
// attribute "attr" of every object named in "target", each time "value" is
// assigned. The targets are kept by path and found again on every write, so
// a target destroyed in the meantime is skipped instead of written to.
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

namespace dax {

class CAttrDoubler : public CObject {
public:
    ErrorChain* init() override;
    // Writes the current "value" to every target that still exists.
    virtual ErrorChain* onValue();

    static void initClassInfo(CClassInfo& info);

    // The target paths, in the order of "target", each found at init.
    CStringList targets;
    // The text form of "attr"; refreshed at init.
    const CString* attrName = nullptr;
};

} // namespace dax
