#pragma once
// CAudioParamAllocDef ("audio:param-alloc"): one parameter slot of a process
// definition: slot index takes the values of the parameter param-name.
#include "Core/Objects/Object.h"

namespace dax {

class CAudioParamAllocDef : public CObject {
public:
    ErrorChain* init() override;

    // The attribute's text (empty until init).
    CString paramName;
    int32_t index = 0;
    bool useAllGroups = false;
    bool useAllElements = false;
    bool isSmoothUpdate = false;
};

} // namespace dax
