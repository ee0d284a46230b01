// The simulated meter and source are as strict as the instruments: the
// meter's range, digits, integration time and trigger decide a reading, a
// bad command lands in its error queue; the source refuses what its mode
// does not allow. Both log every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimCalibrationSource.h"
#include "SimCommandJournal.h"
#include "SimMultimeter.h"

namespace {

// Sends lines to the meter and collects what it answers (fake time by hand).
class MeterLines {
public:
    std::string Send(const std::string& lines)
    {
        std::string bytes;
        for (char c : lines)
            bytes += c == '|' ? '\r' : c;
        meter.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m_now);
        m_now += 10000;
        return meter.TakeDue(m_now);
    }
    // Function, range, digits and integration time set, trigger immediate.
    void SetUp(const std::string& function, const std::string& range, const std::string& nplc = "1")
    {
        Send("*CLS|INIT:CONT OFF;:ABORT|:SENS:FUNC '" + function + "'|:SENS:" + function + ":NPLC " + nplc +
             "|:SENS:" + function + ":RANG " + range + "|:SENS:" + function + ":DIG 7|:TRIG:SOUR IMM|");
    }
    sim::SimMultimeter meter;

private:
    uint64_t m_now = 1000;
};

struct ReadingCase {
    const char* name;
    const char* function;
    const char* range;
    const char* nplc;
    double value;
    const char* reply;
};

class StrictMeterReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(StrictMeterReading, RangeDigitsAndIntegrationTimeDecideTheReply)
{
    const ReadingCase& c = GetParam();
    MeterLines m;
    m.meter.SetValueSource([&](const std::string&) { return c.value; });
    m.SetUp(c.function, c.range, c.nplc);
    EXPECT_EQ(m.Send("INIT:IMM|:read?|"), std::string(c.reply) + "\r\n");
    EXPECT_EQ(m.meter.Errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictMeterReading,
    ::testing::Values(ReadingCase{"WithinRange", "VOLT:DC", "10", "1", 4.99953, "+4.99953000E+00,+000"},
                      // 120 % of the range still reads; beyond it the meter answers its overflow.
                      ReadingCase{"OverRange", "VOLT:DC", "10", "1", 11.9, "+1.19000000E+01,+000"},
                      ReadingCase{"BeyondRange", "VOLT:DC", "0.1", "1", 0.5, "+9.90000000E+37,+000"},
                      ReadingCase{"NegativeBeyondRange", "VOLT:DC", "1", "1", -2.0, "+9.90000000E+37,+000"},
                      // Far below the range only its resolution is left (100 V range: 100 µV).
                      ReadingCase{"FarBelowRange", "VOLT:DC", "100", "1", 0.00123456, "+1.20000000E-03,+000"},
                      ReadingCase{"RangeRoundsUp", "VOLT:DC", "2", "1", 4.99953, "+4.99953000E+00,+000"},
                      // A short integration time costs digits.
                      ReadingCase{"ShortIntegration", "VOLT:DC", "10", "0.1", 4.99953, "+4.99950000E+00,+000"},
                      ReadingCase{"ShortestIntegration", "VOLT:DC", "10", "0.01", 4.99953, "+5.00000000E+00,+000"},
                      ReadingCase{"FourWire", "FRES", "1000", "1", 138.50556, "+1.38506000E+02,+000"},
                      ReadingCase{"OpenFourWire", "FRES", "100", "1", 500.0, "+9.90000000E+37,+000"}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(StrictMeter, WithoutRangeCommandTheRangeIsAutomatic)
{
    MeterLines m;
    m.meter.SetValueSource([](const std::string&) { return 0.0123456789; });
    m.Send("INIT:CONT OFF|:SENS:FUNC 'VOLT:DC'|");
    EXPECT_EQ(m.Send(":read?|"), "+1.23457000E-02,+000\r\n"); // 0.1 V range, 0.1 µV
    EXPECT_EQ(m.meter.Range(), 0.0);
}

TEST(StrictMeter, TriggerStateDecidesWhetherAReadingComes)
{
    MeterLines m;
    m.meter.SetValueSource([](const std::string&) { return 1.0; });
    // As after power-on: continuous initiation refuses the read.
    m.Send(":SENS:FUNC 'VOLT:DC'|");
    EXPECT_EQ(m.Send(":read?|"), "");
    m.SetUp("VOLT:DC", "10");
    m.Send(":TRIG:SOUR BUS|");
    EXPECT_EQ(m.Send(":read?|"), ""); // waits for a bus trigger
    EXPECT_EQ(m.meter.TriggerSource(), "BUS");
    m.Send(":TRIG:SOUR IMM;:TRIG:COUN 2|");
    EXPECT_EQ(m.Send(":read?|"), "+1.00000000E+00,+000,+1.00000000E+00,+000\r\n");
    EXPECT_EQ(m.meter.Errors(), std::vector<std::string>{"-213,\"Init ignored\" <:read?>"});
}

TEST(StrictMeter, BadCommandsGoIntoTheErrorQueueAndAreAnsweredWithSilence)
{
    MeterLines m;
    m.SetUp("VOLT:DC", "10");
    EXPECT_EQ(m.Send(":SENS:VOLT:DC:RANGE 5000|:SENS:VOLT:DC:NPLC abc|:SENS:FUNC 'WATT'|:SENS:VOLT:DC:NPLC|"
                     ":SYST:BEEP ON|*CLS 1|:TRIG:SOUR NEVER|"),
              "");
    const std::vector<std::string> expected = {
        "-222,\"Data out of range\" <:SENS:VOLT:DC:RANGE 5000>",
        "-104,\"Data type error\" <:SENS:VOLT:DC:NPLC abc>",
        "-224,\"Illegal parameter value\" <:SENS:FUNC 'WATT'>",
        "-109,\"Missing parameter\" <:SENS:VOLT:DC:NPLC>",
        "-113,\"Undefined header\" <:SYST:BEEP ON>",
        "-108,\"Parameter not allowed\" <*CLS 1>",
        "-224,\"Illegal parameter value\" <:TRIG:SOUR NEVER>",
    };
    EXPECT_EQ(m.meter.Errors(), expected);
    // The settings stayed as they were.
    EXPECT_EQ(m.meter.Range(), 10.0);
    EXPECT_EQ(m.meter.Nplc(), 1.0);
    EXPECT_EQ(m.meter.Function(), "VOLT:DC");
    EXPECT_EQ(m.Send(":SYST:ERR?|"), "-222,\"Data out of range\"\r\n");
    m.Send("*CLS|");
    EXPECT_EQ(m.Send(":SYST:ERR?|"), "0,\"No error\"\r\n");
    // Every line is logged as it came.
    EXPECT_EQ(m.meter.Commands().back(), ":SYST:ERR?");
}

TEST(StrictMeter, LongFormsAndTheOptionalSenseNodeAreTheSameCommands)
{
    MeterLines m;
    m.Send("INITIATE:CONTINUOUS OFF|:FUNCTION 'FRESISTANCE'|:FRES:RANGE 1000|:SENSE:CURRENT:DC:AVERAGE:STATE OFF|");
    EXPECT_EQ(m.meter.Function(), "FRES");
    EXPECT_EQ(m.meter.Range(), 1000.0);
    EXPECT_EQ(m.meter.Errors(), std::vector<std::string>{});
}

TEST(StrictMeter, JournalGetsEveryLine)
{
    sim::SimCommandJournal journal;
    MeterLines m;
    m.meter.SetJournal(&journal);
    m.Send("*CLS|:BOGUS|");
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"meter *CLS", "meter :BOGUS"}));
}

// ---------------------------------------------------------------- source

class SourceFrames {
public:
    // The source's one-byte answer to a framed command.
    char Command(const std::string& text)
    {
        const std::string frame = "\x02" + text + "\n\x03";
        source.Receive(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), m_now);
        m_now += 1000;
        const std::string answer = source.TakeDue(m_now);
        return answer.size() == 1 ? answer[0] : '?';
    }
    sim::SimCalibrationSource source;

private:
    uint64_t m_now = 1000;
};

constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

TEST(StrictSource, RefusesWhatItsModeDoesNotAllowAndRecordsIt)
{
    SourceFrames s;
    EXPECT_EQ(s.Command("ST 100.000000"), NAK); // no thermocouple mode yet
    EXPECT_EQ(s.Command("SOUR:VOLT:RANG:AUTO 1"), ACK);
    EXPECT_EQ(s.Command("SV 1.500000"), ACK);
    EXPECT_EQ(s.Command("SV 25.000000"), NAK); // beyond the output
    EXPECT_EQ(s.Command("SV abc"), NAK);
    EXPECT_EQ(s.Command("CONF:TEMP:TCO Q"), NAK);
    EXPECT_EQ(s.Command("CONF:TEMP:TCO J"), ACK);
    EXPECT_EQ(s.Command("SV 1.000000"), NAK);    // a voltage in thermocouple mode
    EXPECT_EQ(s.Command("ST 1300.000000"), NAK); // beyond type J
    EXPECT_EQ(s.Command("ST 245.000000"), ACK);
    EXPECT_EQ(s.Command("OUTP:STAT ON"), NAK);
    EXPECT_DOUBLE_EQ(s.source.Voltage(), 1.5);
    EXPECT_DOUBLE_EQ(s.source.Temperature(), 245.0);
    EXPECT_EQ(s.source.Errors().size(), 7u);
    EXPECT_EQ(s.source.Errors()[4], "NAK SV 1.000000: Spannung im Thermoelement-Modus");
    EXPECT_EQ(s.source.Commands().size(), 11u);
}

} // namespace
