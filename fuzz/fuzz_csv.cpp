// CSV tables as a user loads them (spectrum curves and other tables): read
// from a file, then sorted by the numbers of a column and written back.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "Other/CSVTable.h"

#include <cstdint>

namespace {

// Takes and drops everything written.
class CNullOutput : public dax::COutputStream {
public:
    dax::ErrorChain* write(const void*, int32_t) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    daxfuzz::MemoryFile file(in.data, in.size);
    if (!file.ok())
        return 0;
    dax::CCSVTable table;
    if (dax::ErrorChain* e = table.readFile(file.path()))
        dax::freeErrorChain(e);
    table.sortByColumn(in.selector % 8, (in.selector & 0x80) != 0);
    dax::CCSVTable copy(table);
    CNullOutput sink;
    copy.write(sink);
    return 0;
}
