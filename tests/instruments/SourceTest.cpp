// The calibration-source driver: framed commands, acknowledgements, answers,
// the cached output mode, and a source that refuses, garbles or stays silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstrumentFixtures.h"
#include "instruments/DigistantCalibrator.h"

namespace {

using Commands = std::vector<std::string>;

// Checks the calibration-source driver by the framed commands that a simulated source receives,
// the driver's return codes and the output mode it remembers. Frame builds the wire form of one
// command: 0x02, the text, a line feed and 0x03. The first tests run over a pseudo-terminal, where
// `source` is the driver and `pty.instrument` the simulated device; the later ones run in-process,
// where `driver` is the driver and `source` the device. Both fixtures open the port before each
// test. The remembered mode decides whether a setter sends its set-up commands again, so the order
// of calls within a test matters.
std::string Frame(const std::string& text)
{
    return "\x02" + text + "\n\x03";
}

// The complete set-up for type 1, in the order it must be sent. Only the first entry depends on
// the type.
const Commands kThermoJ = {"CONF:TEMP:TCO J", "CONF:TEMP:SCAL ITS90", "UNIT:TEMP:TCO CEL", "SENS:TCO:REFJ RJ-EXT",
                           "DISP:MENU PT100"};

class SourcePty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(source.Open(6), 0); }
    // Members are destroyed in reverse order: the driver goes first, then the terminal it is
    // connected to, then the fake clock. Keep this order when adding members.
    PtyFakeTime fakeTime;
    PtyInstrument<sim::SimCalibrationSource> pty{6};
    CDigistantCalibrator source;
};

TEST_F(SourcePty, IdentifiesAndSetsVoltagesWithTheRangeCommandOnce)
{
    EXPECT_EQ(source.Identify(), "SIM,Kalibrierquelle,0,1.0");
    EXPECT_EQ(source.SetVoltage(0.01), 0);
    EXPECT_EQ(source.SetVoltage(2.5), 0);
    EXPECT_EQ(pty.instrument.Commands(), (Commands{"*IDN?", "SOUR:VOLT:RANG:AUTO 1", "SV 0.010000", "SV 2.500000"}));
    // After *IDN? the driver sends 0x04 to ask for the answer and 0x06 to acknowledge it. The
    // setters are complete with their frame alone.
    EXPECT_EQ(pty.instrument.Received(), Frame("*IDN?") + "\x04\x06" + Frame("SOUR:VOLT:RANG:AUTO 1") +
                                             Frame("SV 0.010000") + Frame("SV 2.500000"));
    EXPECT_DOUBLE_EQ(pty.instrument.Voltage(), 2.5);
    EXPECT_EQ(source.OutputMode(), 1);
}

TEST_F(SourcePty, TemperatureAfterVoltageSendsTheWholeThermocoupleSetUp)
{
    ASSERT_EQ(source.SetVoltage(1.0), 0);
    EXPECT_EQ(source.SetTemperature(100.0, 1), 0);
    Commands expected = {"SOUR:VOLT:RANG:AUTO 1", "SV 1.000000"};
    expected.insert(expected.end(), kThermoJ.begin(), kThermoJ.end());
    expected.push_back("ST 100.000000");
    EXPECT_EQ(pty.instrument.Commands(), expected);
    EXPECT_EQ(pty.instrument.ThermocoupleType(), 'J');
}

TEST_F(SourcePty, RefusedCommandFailsTheSetterAndTheModeIsSentAgain)
{
    pty.instrument.EditFaults([](auto& f) { f.nak = true; });
    EXPECT_EQ(source.SendCommand("SV 1.000000"), -2);
    // The range command is refused, so SV is not sent and the mode stays 0. That is why the next
    // SetVoltage starts with the range command again, and why it appears twice in the list below.
    EXPECT_EQ(source.SetVoltage(1.0), -2);
    EXPECT_EQ(source.OutputMode(), 0);
    pty.instrument.EditFaults([](auto& f) { f.nak = false; });
    EXPECT_EQ(source.SetVoltage(1.0), 0);
    EXPECT_EQ(pty.instrument.Commands(),
              (Commands{"SV 1.000000", "SOUR:VOLT:RANG:AUTO 1", "SOUR:VOLT:RANG:AUTO 1", "SV 1.000000"}));
}

TEST_F(SourcePty, AnswerWithoutCarriageReturnIsNotAcknowledged)
{
    pty.instrument.EditFaults([](auto& f) { f.noLineEnd = true; });
    std::string answer = "unchanged";
    ASSERT_EQ(source.SendCommand("*IDN?"), 0);
    EXPECT_EQ(source.ReadReply(answer), -1);
    EXPECT_EQ(answer, "unchanged");
    // Lets the simulated source take in everything written so far; otherwise an acknowledgement
    // could still be under way and the check below would miss it.
    fakeTime.clock.Serve();
    EXPECT_EQ(pty.instrument.Received(), Frame("*IDN?") + "\x04"); // no ACK after the answer
    EXPECT_EQ(source.Identify(), "--");
}

TEST_F(SourcePty, CommandTextsUpTo200CharactersAreSent)
{
    // A command the source takes, 200 characters long.
    const std::string longest = "DISP:MENU " + std::string(190, 'A');
    // "DISP:MENU " has 10 characters, which with 190 more makes exactly 200. One more is refused
    // with -2, as is an empty text, while a null pointer gives -1; none of the three puts a byte
    // on the line.
    EXPECT_EQ(source.SendCommand(longest.c_str()), 0);
    pty.instrument.ClearReceived();
    EXPECT_EQ(source.SendCommand((longest + "A").c_str()), -2);
    EXPECT_EQ(source.SendCommand(""), -2);
    EXPECT_EQ(source.SendCommand(nullptr), -1);
    EXPECT_EQ(pty.instrument.Received(), "");
}

TEST_F(SourcePty, SilentSourceIdentifiesAsDashes)
{
    pty.instrument.EditFaults([](auto& f) { f.silent = true; });
    // Each command waits the port's whole read time-out for its acknowledgement.
    const uint64_t start = platform::NowMs();
    EXPECT_EQ(source.Identify(), "--");
    EXPECT_EQ(platform::NowMs() - start, 2000u);
    EXPECT_EQ(source.SetVoltage(1.0), -2);
    // Identify has used 2000 ms. SetVoltage adds 2000 ms of waiting for its first command and a
    // pause of 500 ms, then gives up without trying the second: 4500 ms in all.
    EXPECT_EQ(platform::NowMs() - start, 2000u + 2000u + 500u);
}

TEST(SourceOpen, MissingPortAndSecondOpenLeaveTheSourceClosed)
{
    platform::SetComDeviceOverride(8, "/nonexistent/morvalink-source");
    CDigistantCalibrator source;
    EXPECT_EQ(source.Open(8), -1);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.Port().LastError(), "No such file or directory");
    EXPECT_EQ(source.SendCommand("*IDN?"), -1);
    platform::SetComDeviceOverride(8, "");

    PtyFakeTime fakeTime;
    PtyInstrument<sim::SimCalibrationSource> pty(6);
    ASSERT_EQ(source.Open(6), 0);
    // Opening a source that is already open fails and also closes it, so the caller has to open it
    // again. Close on the closed source still returns 0.
    EXPECT_EQ(source.Open(6), -1);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.Close(), 0);
}

class SourceFakeTime : public FakeTimeInstruments {
protected:
    void SetUp() override
    {
        // This override replaces the base fixture's SetUp, so it has to be called explicitly, and
        // before the driver opens its port.
        FakeTimeInstruments::SetUp();
        ASSERT_EQ(driver.Open(kSourceCom), 0);
    }
    CDigistantCalibrator driver;
};

TEST_F(SourceFakeTime, AnotherThermocoupleTypeSendsTheSetUpAgain)
{
    ASSERT_EQ(driver.SetTemperature(100.0, 1), 0);
    // Same mode and same type: only the ST command goes out. The change to type 2 below repeats
    // all five set-up commands.
    ASSERT_EQ(driver.SetTemperature(200.0, 1), 0);
    ASSERT_EQ(driver.SetTemperature(300.0, 2), 0);
    Commands expected = kThermoJ;
    expected.push_back("ST 100.000000");
    expected.push_back("ST 200.000000");
    Commands k = kThermoJ;
    k[0] = "CONF:TEMP:TCO K";
    expected.insert(expected.end(), k.begin(), k.end());
    expected.push_back("ST 300.000000");
    EXPECT_EQ(source.Commands(), expected);
    EXPECT_EQ(source.ThermocoupleType(), 'K');
    EXPECT_EQ(driver.ThermocoupleType(), 2);
}

TEST_F(SourceFakeTime, UnknownThermocoupleTypeIsRefusedUnsent)
{
    ASSERT_EQ(driver.SetVoltage(1.0), 0);
    // 0x205 is refused because its low byte is 5, just like plain 5. A refused type leaves the
    // voltage mode in force.
    for (int type : {0, 5, 0x205}) {
        EXPECT_EQ(driver.SetThermocoupleMode(type), -2) << type;
        EXPECT_EQ(driver.SetTemperature(50.0, type), -2) << type;
    }
    EXPECT_EQ(source.Commands(), (Commands{"SOUR:VOLT:RANG:AUTO 1", "SV 1.000000"}));
    EXPECT_EQ(driver.OutputMode(), 1);
    // Only the low byte counts: 0x102 is type K.
    EXPECT_EQ(driver.SetThermocoupleMode(0x102), 0);
    EXPECT_EQ(source.ThermocoupleType(), 'K');
}

TEST_F(SourceFakeTime, EveryCommandIsFollowedByHalfASecond)
{
    const uint64_t start = platform::NowMs();
    ASSERT_EQ(driver.SetVoltage(1.0), 0);
    const uint64_t took = platform::NowMs() - start;
    // SetVoltage sends two commands in a fresh session, range and value, so the pauses alone take
    // 2 x 500 ms. The upper bound leaves 200 ms for the exchange itself.
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 1200u);
}

TEST_F(SourceFakeTime, SilenceEndsWithinTheReadBound)
{
    source.Faults().silent = true;
    const uint64_t start = platform::NowMs();
    EXPECT_EQ(driver.Identify(), "--");
    EXPECT_LE(platform::NowMs() - start, 2000u);
}

TEST_F(SourceFakeTime, AnswerThatNeverEndsIsBoundedByTheReplyTimeOut)
{
    // The source acknowledges but its answer stays silent.
    source.Faults().replyDelayMs = 1000000;
    // The time-out is given in seconds: 5 means that Identify may not give up before 5000 ms. The
    // upper bound comes to 8500 ms, far below the 1000000 ms the answer would take.
    driver.SetReplyTimeout(5);
    const uint64_t start = platform::NowMs();
    EXPECT_EQ(driver.Identify(), "--");
    const uint64_t took = platform::NowMs() - start;
    EXPECT_GE(took, 5000u);
    EXPECT_LE(took, 500u + 6000u + 2000u);
}

} // namespace
