#pragma once
// The content record of an object read from a content node: a run-time
// template holder keeps here the tag of the template's root element (its
// content name). The compiled body and its string table join this record
// with the loader of compiled definition trees.
#include "Core/PoolAllocator.h"
#include "Core/String.h"

namespace dax {

class CObjectContent : public CDaxMemAllocator {
public:
    CString name;
};

} // namespace dax
