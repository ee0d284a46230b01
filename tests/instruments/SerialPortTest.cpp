// The kept-open serial port and the COM names, against pseudo-terminals and
// in-process instruments in fake time; one case on the real clock with the
// threaded pseudo-terminal host that a hand run of the program uses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "InstrumentFixtures.h"
#include "platform/SerialPort.h"

namespace {

// Answers every byte block it receives with a fixed text after a delay.
class Responder : public sim::SimSerialInstrument {
public:
    std::string answer = "OK\x03";
    uint32_t delayMs = 20;

protected:
    void OnBytes(const uint8_t*, size_t, uint64_t nowMs) override { Queue(answer, nowMs + delayMs); }
};

int OpenSourceStyle(CSerialPort& port, const std::string& name)
{
    return port.Open(name.c_str(), 1024, 1024, 9600, 8, 0, 0, 1000, 1000, 1000, 100, 100);
}

TEST(ComNames, ResolveToDevicePaths)
{
    platform::ClearComDeviceOverrides();
    platform::SetComDevicePrefix("/dev/ttyS");
    struct Case {
        const char* name;
        int com;
        const char* device;
    } cases[] = {
        {"COM1:", 1, "/dev/ttyS0"},
        {"COM12", 12, "/dev/ttyS11"},
        {"//./com3", 3, "/dev/ttyS2"},
        {"/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
        {"COM0", 0, ""},
        {"COM", 0, ""},
        {"LPT1", 0, ""},
    };
    for (const auto& c : cases) {
        auto port = platform::ResolveSerialPortName(c.name);
        EXPECT_EQ(port.comNumber, c.com) << c.name;
        EXPECT_EQ(port.device, c.device) << c.name;
    }
    platform::SetComDevicePrefix("/dev/ttyUSB");
    EXPECT_EQ(platform::ComDevicePath(1), "/dev/ttyUSB0");
    platform::SetComDeviceOverride(1, "/tmp/geraet");
    EXPECT_EQ(platform::ComDevicePath(1), "/tmp/geraet");
    EXPECT_EQ(platform::DescribePort(platform::ResolveSerialPortName("COM1:")), "COM1 (/tmp/geraet)");
    platform::ClearComDeviceOverrides();
    platform::SetComDevicePrefix("");
    EXPECT_EQ(platform::ComDevicePath(2), "/dev/ttyS1");
}

// Real time: the answer wakes the read at once, the bound is never reached.
TEST(SerialPortPty, SecondOpenIsRefusedAndTheFirstStaysUsable)
{
    PtyInstrument<Responder> pty(7);
    CSerialPort port;
    ASSERT_EQ(OpenSourceStyle(port, "COM7:"), 0);
    EXPECT_EQ(OpenSourceStyle(port, "COM7:"), -99);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Write("A", 1), 1);
    uint8_t buffer[16];
    int got = 0;
    EXPECT_EQ(port.ReadUntil(buffer, sizeof buffer, &got, 0x03, 2), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "OK\x03"); // end character stored and counted
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortPty, OneOpenerAtATime)
{
    PtyFakeTime fakeTime;
    PtyInstrument<Responder> pty(7);
    CSerialPort first, second;
    ASSERT_EQ(OpenSourceStyle(first, "COM7:"), 0);
    EXPECT_EQ(OpenSourceStyle(second, "COM7:"), -2);
    EXPECT_EQ(second.LastError(), "Device or resource busy");
    first.Close();
    second.Close();
    EXPECT_EQ(OpenSourceStyle(second, "COM7:"), 0);
}

TEST(SerialPortPty, WriteDiscardsInputNotYetRead)
{
    PtyFakeTime fakeTime;
    PtyInstrument<Responder> pty(7);
    pty.instrument.answer = "first";
    CSerialPort port;
    ASSERT_EQ(OpenSourceStyle(port, "COM7:"), 0);
    ASSERT_EQ(port.Write("x", 1), 1);
    uint8_t buffer[16];
    int got = 0;
    // Wait for the whole answer, leave it unread, then write again.
    ASSERT_EQ(port.Read(buffer, 1, &got), 0);
    ASSERT_EQ(got, 1);
    platform::SleepMs(100);
    pty.instrument.answer = "second";
    ASSERT_EQ(port.Write("y", 1), 1);
    EXPECT_EQ(port.ReadUntil(buffer, 6, &got, 0, 2), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "second");
    port.Close();
}

TEST(SerialPortPty, OpenFailuresNameTheStep)
{
    CSerialPort port;
    EXPECT_EQ(OpenSourceStyle(port, ""), -1);
    EXPECT_EQ(port.Open(nullptr, 1, 1, 9600, 8, 0, 0, 0, 0, 0, 0, 0), -1);
    platform::SetComDeviceOverride(9, "/nonexistent/morvalink-port");
    EXPECT_EQ(OpenSourceStyle(port, "COM9:"), -2);
    EXPECT_EQ(port.LastError(), "No such file or directory");
    EXPECT_EQ(port.Close(), 0);

    // A plain file opens but takes no line settings: the handle stays until Close.
    char path[] = "/tmp/morvalink_notatty_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    platform::SetComDeviceOverride(9, path);
    EXPECT_EQ(OpenSourceStyle(port, "COM9:"), -4);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write("x", 1), -3); // the handle is still held; a plain file cannot be purged
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.Write("x", 1), -2);

    PtyInstrument<Responder> pty(7);
    EXPECT_EQ(port.Open("COM7:", 1024, 1024, 12345, 8, 0, 0, 0, 0, 0, 0, 0), -4); // no such rate
    port.Close();
    platform::SetComDeviceOverride(9, "");
    unlink(path);
}

class SerialPortFakeTime : public FakeTimeInstruments {};

TEST_F(SerialPortFakeTime, ReadUntilEndsAfterItsTimeOutPlusOneReadAtMost)
{
    Responder silent;
    silent.Faults().silent = true;
    ports.AttachCom(5, silent);
    CSerialPort port;
    ASSERT_EQ(OpenSourceStyle(port, "COM5:"), 0);
    uint8_t buffer[16];
    int got = -1;
    const uint64_t start = platform::NowMs();
    EXPECT_EQ(port.ReadUntil(buffer, sizeof buffer, &got, 0x03, 3), -5);
    const uint64_t took = platform::NowMs() - start;
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 4000u + 2000u); // plus at most one read of 2 s (interval 1 s + constant 1 s)
    EXPECT_EQ(got, 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(SerialPortFakeTime, ReadUntilWithoutEndCharacterStopsAtTheMaximum)
{
    Responder r;
    r.answer = "ABCDEFGH\x03XYZ";
    ports.AttachCom(5, r);
    CSerialPort port;
    ASSERT_EQ(OpenSourceStyle(port, "COM5:"), 0);
    ASSERT_EQ(port.Write("?", 1), 1);
    uint8_t buffer[16];
    int got = 0;
    EXPECT_EQ(port.ReadUntil(buffer, 10, &got, 0, 20), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ABCDEFGH\x03X");
    // A byte with no room at all.
    EXPECT_EQ(port.ReadUntil(buffer, 0, &got, 0, 20), -4);
    // Read takes what comes before the time-outs end it.
    EXPECT_EQ(port.Read(buffer, 5, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(port.ReadUntil(nullptr, 10, &got, 0, 1), -1);
}

} // namespace
