#pragma once
// CAudioParamDef ("audio:param"): a parameter declared in the shared
// definitions. Its init turns the attributes into the embedded info, which
// live parameters bind to later; the definition registers itself nowhere.
#include "Audio/AudioParamInfo.h"
#include "Core/Objects/Object.h"

namespace dax {

class CAudioParamDef : public CObject {
public:
    ErrorChain* init() override;

    CAudioParamInfo info;

private:
    ErrorChain* readInfo();
    void parseSwitches();
};

} // namespace dax
