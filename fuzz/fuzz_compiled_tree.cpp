// Compiled definition trees: loaded in place as an embedded resource with
// every registered class available, every run-time template the load made
// instantiated, and the tree torn down again.
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "fuzz/FuzzRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    daxfuzz::ensureRegistry();
    // Length-prefixed as the resource table lays resources out, in a block
    // of exactly that size.
    std::vector<uint8_t> block(4 + size);
    const uint32_t n = uint32_t(size);
    std::memcpy(block.data(), &n, 4);
    if (size)
        std::memcpy(block.data() + 4, data, size);
    const dax::ResourceTableEntry table[2] = {{block.data(), "fuzz-tree.bin"}, {nullptr, nullptr}};
    dax::registerResources(table);
    auto* root = new dax::CObject();
    root->setupAsTreeRoot(nullptr);
    if (dax::ErrorChain* e = root->loadXMLData("fuzz-tree.bin", false))
        dax::freeErrorChain(e);
    std::vector<dax::CString> names;
    for (dax::TemplateMap::Node* h = root->templates.first(); h; h = dax::TemplateMap::next(h))
        names.push_back(h->key);
    for (const dax::CString& name : names) {
        dax::CObject* made = nullptr;
        if (dax::ErrorChain* e = root->createChild(made, name, "made", true, nullptr, nullptr))
            dax::freeErrorChain(e);
    }
    root->destroy();
    return 0;
}
