// The bundle's state as a host drives it: how a state on a host stream is
// read.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace bundletest;

namespace {

// The process's address space in bytes (the first field of statm, pages).
size_t addressSpace()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long pages = 0;
    const int got = std::fscanf(f, "%lu", &pages);
    std::fclose(f);
    return got == 1 ? size_t(pages) * size_t(getpagesize()) : 0;
}

// A host stream that notes, at every read, how far the address space has
// grown since it was made.
class WatchedStream : public vsthost::HostStream {
public:
    WatchedStream() : m_base(addressSpace()) { }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const size_t now = addressSpace();
        if (now > m_base && now - m_base > growth)
            growth = now - m_base;
        return HostStream::read(buffer, numBytes, numBytesRead);
    }
    size_t growth = 0;

private:
    size_t m_base;
};

} // namespace

TEST(VSTHostState, StateOnAHostStreamTakesMemoryAsItsDataArrives)
{
    // A record head that promises 64 MiB of content, and nothing after it:
    // what the instance holds while it reads must follow the bytes that come.
    Plugin p;
    ASSERT_TRUE(p.ok());
    const std::vector<uint8_t> kept = saveState(p);
    for (uint32_t promised : {64u << 20, 48u << 20, 20000u}) {
        std::vector<uint8_t> head = {'a', 'p', 'r', 's'};
        const uint8_t* sz = reinterpret_cast<const uint8_t*>(&promised);
        head.insert(head.end(), sz, sz + 4);
        const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), sz, 4));
        const uint8_t* ck = reinterpret_cast<const uint8_t*>(&check);
        head.insert(head.end(), ck, ck + 4);
        // Then a few bytes of a zlib stream that stops.
        for (const std::vector<uint8_t>& tail : {std::vector<uint8_t> {}, std::vector<uint8_t> {0x78, 0x9c, 0x63}}) {
            WatchedStream s;
            s.bytes = head;
            s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
            EXPECT_EQ(p.component->setState(&s), kResultFalse) << promised;
            EXPECT_LT(s.growth, size_t(8) << 20) << promised << " bytes promised, " << tail.size() << " sent";
            EXPECT_EQ(saveState(p), kept);
        }
    }
}
