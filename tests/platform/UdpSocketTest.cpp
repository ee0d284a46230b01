// Dotted IPv4 addresses as the logger setting holds them.
#include <gtest/gtest.h>

#include "platform/UdpSocket.h"

namespace {

TEST(UdpSocketTest, ParsesOnlyFourDecimalPartsUpTo255)
{
    // The first part lands in the top byte, and leading zeros stay decimal: 010 gives 0x0A, not
    // octal 8.
    const std::pair<const char*, uint32_t> good[] = {
        {"127.0.0.1", 0x7F000001}, {"0.0.0.0", 0}, {"255.255.255.255", 0xFFFFFFFF}, {"192.168.001.010", 0xC0A8010A}};
    for (const auto& [text, value] : good) {
        uint32_t a = 1;
        EXPECT_TRUE(platform::ParseIpv4(text, &a)) << text;
        EXPECT_EQ(a, value) << text;
    }
    // 0004 is refused for its four digits, though its value would fit.
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.999", "1..3.4", "1.2.3.4 ", " 1.2.3.4",
                             "-1.2.3.4", "1.2.3.0004", "a.b.c.d", "1.2.3.4x"})
        EXPECT_FALSE(platform::ParseIpv4(text, nullptr)) << text;
    EXPECT_EQ(platform::FormatIpv4(0xC0A8010A), "192.168.1.10");
}

} // namespace
