#pragma once
// The definition of a shared parameter among a process definition's
// children: the parameter (relative to the process), the application-data
// item and the store ("local" this product, "group" the vendor's products
// of its category, "global" all of the vendor's products).
#include "Core/Objects/Object.h"

namespace dax {

class CAppData;

class CAudioParamSharedStorage : public CObject {
public:
    ErrorChain* init() override;

    CString paramName;
    CString dataName;
    CAppData* store = nullptr;
};

} // namespace dax
