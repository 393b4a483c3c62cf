#pragma once
// CAudioParamRemapDef ("audio:param-remap"): parameter names as a process's
// modules ask for them (orig) standing for other parameters (new).
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

namespace dax {

struct ParamRemapPair : public CDaxMemAllocator {
    CString origName;
    CString newName;
};

// An owned list of pairs (8 inline pointer slots).
class ParamRemapList {
public:
    ParamRemapList() = default;
    ParamRemapList(const ParamRemapList&) = delete;
    ParamRemapList& operator=(const ParamRemapList&) = delete;
    ~ParamRemapList() { clear(); }

    // A new pair with both texts empty.
    ParamRemapPair& append();
    void clear();
    int32_t count() const { return pairs.count; }
    ParamRemapPair& operator[](int32_t i) { return *pairs[i]; }
    const ParamRemapPair& operator[](int32_t i) const { return *pairs[i]; }

    CInlineArray<ParamRemapPair*> pairs;
};

class CAudioParamRemapDef : public CObject {
public:
    // The pairs are read once the children (the "content" objects) exist.
    ErrorChain* initChilds() override;

    ParamRemapList remaps;

private:
    ErrorChain* readRemaps();
};

} // namespace dax
