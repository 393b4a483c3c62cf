#pragma once
// The receiver of host notifications about parameter changes made elsewhere
// than in the host (the plug-in's VST3 adapter implements it).
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CAudioExtParamHostBridge : public CDaxMemAllocator {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    virtual void notifyExtParamChange(int32_t hostIndex, double normValue) = 0;
};

} // namespace dax
