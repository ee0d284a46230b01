// The simulated module memory keeps only the pages it was written in: bytes
// read the same across page edges and the 4 GiB wrap as written one by one,
// and never-written bytes read 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SimCcpModule.h"

namespace {

std::vector<uint8_t> Pattern(uint32_t count)
{
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(0x11 + i * 7);
    return bytes;
}

TEST(SimMemoryTest, BlocksReadBackAcrossPageEdgesAndTheWrap)
{
    struct Case {
        uint32_t address;
        uint32_t count;
    };
    const Case cases[] = {{0x81B00, 42},     {0x81BF0, 40},    {0x81C00, 76u * 32}, {0xFFFFFFF0u, 40},
                          {0x00FE0000, 255}, {0x000000FFu, 2}, {0x12345678, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sim::SimMemory mem;
        const std::vector<uint8_t> data = Pattern(c.count);
        mem.Write(c.address, data.data(), c.count);
        EXPECT_EQ(mem.Bytes(c.address, c.count), data);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(mem.Read8(c.address + i), data[i]) << i;
        // The bytes around it were never written.
        EXPECT_EQ(mem.Read8(c.address - 1), 0);
        EXPECT_EQ(mem.Read8(c.address + c.count), 0);
        EXPECT_EQ(mem.Generation(), c.count);
    }
}

TEST(SimMemoryTest, WordsAreLittleEndianAndClearForgetsEverything)
{
    sim::SimMemory mem;
    EXPECT_EQ(mem.Read32(0x81B00), 0u);
    mem.Write32(0x81BFE, 0xA1B2C3D4u); // straddles a page edge
    EXPECT_EQ(mem.Read32(0x81BFE), 0xA1B2C3D4u);
    EXPECT_EQ(mem.Read16(0x81C00), 0xA1B2u);
    EXPECT_EQ(mem.Read8(0x81BFE), 0xD4);
    mem.Write8(0x81BFF, 0x55);
    EXPECT_EQ(mem.Read16(0x81BFE), 0x55D4u);
    const uint64_t before = mem.Generation();
    mem.Clear();
    EXPECT_GT(mem.Generation(), before);
    EXPECT_EQ(mem.Read32(0x81BFE), 0u);
    std::vector<uint8_t> out(600, 0xEE);
    mem.Read(0x81A80, out.data(), 600);
    EXPECT_EQ(out, std::vector<uint8_t>(600, 0));
}

} // namespace
