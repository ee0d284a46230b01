// The multimeter driver and its port link: exact command bytes, readings,
// the resistance agreement loop and every way a reading can fail.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "InstrumentFixtures.h"
#include "common/RecordingPrompts.h"
#include "instruments/KeithleyMeter.h"

namespace {

// Drives the meter driver against a simulated multimeter and checks both ends: the bytes the
// instrument received and the value, return code or message box that the caller gets. In the
// fixture tests the local `meter` is the driver and hides the fixture's member, so the simulated
// instrument must be written `this->meter`. Tests configure first, often clear the receive log,
// then measure or release, so that later comparisons hold only the step under test. `prompts`
// collects the message boxes, where a failed step leaves exactly one. The last tests repeat the
// main paths over a pseudo-terminal on COM3.
const std::string kVoltStart = "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'VOLT:DC'\r:SYST:AZER:STAT OFF\r"
                               ":SENS:VOLT:DC:AVER:STAT ON\r:SENS:VOLT:DC:AVER:COUN 50\r:SENS:VOLT:DC:AVER:TCON REP\r";
// Common end of every set-up, whatever the function: a change to the trigger or display commands
// has to be made once here and then applies to the voltage, current and resistance cases alike.
const std::string kTail =
    ":FORM:ELEM READ, CHAN\r:TRIG:COUN 1\r:SAMP:COUN 1\r:TRIG:DEL 0\r:TRIG:SOUR IMM\r:DISP:ENAB ON\r";

// The range is inserted as text, not as a number, because the comparison is byte for byte: "0.1"
// and "10" must appear exactly as the driver spells them.
std::string VoltRange(const std::string& range)
{
    return ":SENS:VOLT:DC:NPLC 1\r:SENS:VOLT:DC:RANG " + range + "\r:SENS:VOLT:DC:DIG 7\r";
}

// One driver set-up and the whole byte stream it must cause. Empty bytes mean that the driver
// sends nothing.
struct SetUpCase {
    CMeterSetup setup;
    std::string bytes;
};

class MeterSetUp : public FakeTimeInstruments, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(MeterSetUp, SendsTheExactBytes)
{
    CKeithleyMeter meter(kMeterCom);
    // Configure also returns true for function 9, which sends no bytes, and Function() still
    // reports 9 afterwards. An unknown function is thus not a failure at this level.
    EXPECT_TRUE(meter.Configure(GetParam().setup));
    EXPECT_EQ(this->meter.Received(), GetParam().bytes);
    EXPECT_EQ(meter.Function(), GetParam().setup.function);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// The third setup number is read differently per function. For voltage it is an index: 0, 1 and 2
// give 0.1, 1 and 10, while 3, 7 and -1 all end at 100, so out-of-range indexes fall to the
// highest range. For current, index 3 gives range 1. For resistance the number itself is sent, so
// 1000 becomes RANG 1000.
INSTANTIATE_TEST_SUITE_P(
    Functions, MeterSetUp,
    ::testing::Values(SetUpCase{{0, 1, 0}, kVoltStart + VoltRange("0.1") + kTail},
                      SetUpCase{{0, 1, 1}, kVoltStart + VoltRange("1") + kTail},
                      SetUpCase{{0, 1, 2}, kVoltStart + VoltRange("10") + kTail},
                      SetUpCase{{0, 1, 3}, kVoltStart + VoltRange("100") + kTail},
                      SetUpCase{{0, 1, 7}, kVoltStart + VoltRange("100") + kTail},
                      SetUpCase{{0, 1, -1}, kVoltStart + VoltRange("100") + kTail},
                      SetUpCase{{1, 1, 3},
                                "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'CURR:DC'\r:SYST:AZER:STAT OFF\r"
                                ":SENS:CURR:DC:AVER:STAT ON\r:SENS:CURR:DC:AVER:COUN 50\r:SENS:CURR:DC:AVER:TCON REP\r"
                                ":SENS:CURR:DC:NPLC 1\r:SENS:CURR:DC:RANG 1\r:SENS:CURR:DC:DIG 7\r" +
                                    kTail},
                      SetUpCase{{2, 1, 1000},
                                "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'FRES'\r:SYST:AZER:STAT OFF\r"
                                ":SENS:FRES:AVER:STAT ON\r:SENS:FRES:AVER:COUN 50\r:SENS:FRES:AVER:TCON REP\r"
                                ":SENS:FRES:NPLC 1\r:SENS:FRES:RANG 1000\r:SENS:FRES:DIG 7\r" +
                                    kTail},
                      SetUpCase{{9, 1, 0}, ""}));

struct ReleaseCase {
    int function;
    std::string bytes;
};

class MeterRelease : public FakeTimeInstruments, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(MeterRelease, SendsTheExactBytes)
{
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({GetParam().function, 1, 1});
    // Drops the set-up bytes, so the comparison below sees only what Release sends.
    this->meter.ClearReceived();
    EXPECT_TRUE(meter.Release());
    EXPECT_EQ(this->meter.Received(), GetParam().bytes);
}

// The texts are pinned as sent: function 1 uses the long form CURRENT here although its set-up
// uses CURR, and function 2 ends without a carriage return. Function 5 sends nothing, yet Release
// still succeeds.
INSTANTIATE_TEST_SUITE_P(Functions, MeterRelease,
                         ::testing::Values(ReleaseCase{0, ":SENS:VOLT:DC:AVER:STAT OFF\r:SYST:LOC\r"},
                                           ReleaseCase{1, ":SENS:CURRENT:DC:AVER:STAT OFF\r:SYST:LOC\r"},
                                           ReleaseCase{2, ":SENS:FRES:AVER:STAT OFF\r:SYST:LOC"}, ReleaseCase{5, ""}));

class Meter : public FakeTimeInstruments {};

TEST_F(Meter, ReleaseWithoutFinalCarriageReturnStillReachesTheMeterAsOneCommand)
{
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({2, 1, 100});
    meter.Release();
    // Has to be an ASSERT: back() on an empty list is undefined, so the test must stop here if
    // nothing arrived.
    ASSERT_FALSE(this->meter.Commands().empty());
    EXPECT_EQ(this->meter.Commands().back(), ":SYST:LOC");
    EXPECT_TRUE(this->meter.Local());
    EXPECT_FALSE(this->meter.AveragingOn());
}

TEST_F(Meter, VoltageReadingTakesTheNumberAtTheStartOfTheReply)
{
    // Any function other than VOLT:DC would read -1, so the value check below also proves that the
    // meter was switched to the right function.
    this->meter.SetValueSource([](const std::string& f) { return f == "VOLT:DC" ? 4.9995 : -1.0; });
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({0, 1, 2});
    this->meter.ClearReceived();
    const uint64_t start = platform::NowMs();
    auto value = meter.Measure();
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, 4.9995);
    EXPECT_EQ(this->meter.Received(), "INIT:IMM\r:read?\r");
    // Reply() keeps the whole line including its line end; only the number before the comma
    // becomes the value.
    EXPECT_EQ(meter.Reply(), "+4.99950000E+00,+000\r\n");
    EXPECT_GE(platform::NowMs() - start, 1000u); // the link waits a second for every reply
    EXPECT_TRUE(prompts.Boxes().empty());
}

// The first query draws 1.0, but its reply takes 1500 ms and the link gives up after about a
// second. The second query draws 2.0 and answers in 300 ms. A result of 1.0 would mean that the
// stale reply was read. The queue holds two values, so the test relies on one query per Measure.
TEST_F(Meter, ALateReplyIsNotTakenAsTheNextReading)
{
    std::deque<double> values{1.0, 2.0};
    this->meter.SetValueSource([&](const std::string&) {
        double v = values.front();
        values.pop_front();
        return v;
    });
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({0, 1, 2});
    this->meter.Faults().replyDelayMs = 1500;
    EXPECT_FALSE(meter.Measure().has_value());
    this->meter.Faults().replyDelayMs = 300;
    platform::SleepMs(1000); // the late reply arrives while the port is closed
    auto value = meter.Measure();
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, 2.0);
}

// A scripted run of replies with the value it must yield and the number of queries it must take.
// An empty `expected` means that the measurement fails.
struct ResistanceCase {
    const char* name;
    std::vector<std::string> replies;
    std::optional<double> expected;
    int readings;
};

class MeterResistance : public FakeTimeInstruments, public ::testing::WithParamInterface<ResistanceCase> {};

TEST_P(MeterResistance, TakesReadingsUntilTwoNonZeroOnesAgree)
{
    std::deque<std::string> replies(GetParam().replies.begin(), GetParam().replies.end());
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({2, 1, 1000});
    this->meter.ClearReceived();
    // Each query takes the next scripted reply; the last one repeats.
    this->meter.SetValueSource([&](const std::string&) {
        // The raw text set here is what the meter answers for the current query, so the 0.0
        // returned below never reaches the driver.
        this->meter.Faults().rawReply = replies.front();
        // Keeping the last entry means front() is never called on an empty queue, and lets a
        // single reply serve a run of any length, as in the blank case.
        if (replies.size() > 1)
            replies.pop_front();
        return 0.0;
    });
    auto value = meter.Measure();
    EXPECT_EQ(value.has_value(), GetParam().expected.has_value());
    if (value && GetParam().expected) {
        EXPECT_DOUBLE_EQ(*value, *GetParam().expected);
    }
    EXPECT_EQ(this->meter.Queries(), GetParam().readings);
    // Resistance queries are a bare "read?" each, without the INIT:IMM and the leading colon that
    // a voltage reading sends.
    std::string queries;
    for (int i = 0; i < GetParam().readings; ++i)
        queries += "read?\r";
    EXPECT_EQ(this->meter.Received(), queries);
    // A failed run gives one box in total, not one for each unusable reading.
    EXPECT_EQ(prompts.Boxes().size(), GetParam().expected ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MeterResistance,
    ::testing::Values(
        ResistanceCase{"secondDiffersFromFirst", {"+100.0005\r\n", "+100.0031\r\n", "+100.0040\r\n"}, 100.0040, 3},
        ResistanceCase{"zerosAndGarbageSkipped", {"ERR\r\n", "+100.001\r\n", "+0.0\r\n", "+100.002\r\n"}, 100.002, 4},
        ResistanceCase{"neverAgrees",
                       {"+100.0\r\n", "+101.0\r\n", "+102.0\r\n", "+103.0\r\n", "+104.0\r\n", "+105.0\r\n",
                        "+106.0\r\n", "+107.0\r\n", "+108.0\r\n", "+109.0\r\n", "+110.0\r\n", "+111.0\r\n"},
                       std::nullopt,
                       CKeithleyMeter::kMaxResistanceReadings},
        ResistanceCase{"blankReplies", {"\r\n"}, std::nullopt, CKeithleyMeter::kMaxResistanceReadings}),
    [](const auto& info) { return std::string(info.param.name); });

// One way to spoil a reply, either by raw text or by a fault switch, with the reason the message
// must give.
struct BadReply {
    const char* name;
    std::string raw; // empty: use the knob
    void (*knob)(sim::SimInstrumentFaults&);
    const char* why;
};

class MeterBadReply : public FakeTimeInstruments, public ::testing::WithParamInterface<BadReply> {};

TEST_P(MeterBadReply, IsAFailedReadingWithOneMessage)
{
    this->meter.SetValueSource([](const std::string&) { return 4.5; });
    CKeithleyMeter meter(kMeterCom);
    ASSERT_TRUE(meter.Configure({0, 1, 2}));
    this->meter.Faults().rawReply = GetParam().raw;
    // Cases with raw text carry a null knob, so it must be tested before the call.
    if (GetParam().knob)
        GetParam().knob(this->meter.Faults());
    const uint64_t start = platform::NowMs();
    EXPECT_FALSE(meter.Measure().has_value());
    // Holds for the slow and silent cases too: a meter that never completes its line may not hold
    // the caller for three seconds.
    EXPECT_LT(platform::NowMs() - start, 3000u);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("COM1 (/sim/instrument1): " + std::string(GetParam().why)),
              std::string::npos)
        << prompts.Boxes()[0].text;
}

// The hundred-character case is 98 digits plus CR and LF, one over the limit of 99. A slow reply
// is reported like one without a line end, since part of it arrives but not its end; only complete
// silence counts as no answer. \xE4 is a single Latin-1 byte, so the expected text must not be
// turned into UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Replies, MeterBadReply,
    ::testing::Values(
        BadReply{"hex", "0x10\r\n", nullptr, "Antwort ist keine Zahl"},
        BadReply{"nan", "nan\r\n", nullptr, "Antwort ist keine Zahl"},
        BadReply{"inf", "inf\r\n", nullptr, "Antwort ist keine Zahl"},
        BadReply{"trailingGarbage", "+1.5V\r\n", nullptr, "Antwort ist keine Zahl"},
        BadReply{"garbled", "", [](sim::SimInstrumentFaults& f) { f.garbled = true; }, "Antwort ist keine Zahl"},
        BadReply{"hundredCharacters", std::string(98, '1') + "\r\n", nullptr, "Antwort l\xE4nger als 99 Zeichen"},
        BadReply{"overlong", "", [](sim::SimInstrumentFaults& f) { f.overlong = true; },
                 "Antwort l\xE4nger als 99 Zeichen"},
        BadReply{"noLineEnd", "", [](sim::SimInstrumentFaults& f) { f.noLineEnd = true; }, "Antwort ohne Zeilenende"},
        BadReply{"slow", "", [](sim::SimInstrumentFaults& f) { f.slow = true; }, "Antwort ohne Zeilenende"},
        BadReply{"silent", "", [](sim::SimInstrumentFaults& f) { f.silent = true; }, "keine Antwort"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Meter, NinetyNineCharactersAreStillAReply)
{
    CKeithleyMeter meter(kMeterCom);
    meter.Configure({0, 1, 2});
    // 5 characters of number, 92 spaces and the two of the line end make 99, the longest reply
    // accepted. The line end counts towards the limit.
    this->meter.Faults().rawReply = "+1.25" + std::string(92, ' ') + "\r\n";
    auto value = meter.Measure();
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, 1.25);
    EXPECT_EQ(meter.Reply().size(), 99u);
}

TEST_F(Meter, UnopenablePortFailsEveryStepWithOneMessageEach)
{
    this->meter.Faults().unopenable = true;
    CKeithleyMeter meter(kMeterCom);
    EXPECT_FALSE(meter.Configure({0, 1, 2}));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Cannot open Communication Port.Please\nquit the application & re-start your "
                                       "PC.\nCOM1 (/sim/instrument1): Permission denied");
    EXPECT_EQ(prompts.Boxes()[0].caption, "Error");
    // Each step tries the port anew and reports for itself, so three failed steps leave three
    // boxes.
    EXPECT_FALSE(meter.Measure().has_value());
    EXPECT_FALSE(meter.Release());
    EXPECT_EQ(prompts.Boxes().size(), 3u);
    EXPECT_EQ(this->meter.Received(), "");
}

TEST_F(Meter, MissingDeviceIsNamedInTheMessage)
{
    platform::SetComDeviceOverride(4, "/nonexistent/ttyS3");
    CKeithleyMeter meter(4);
    // No Configure comes first: Measure opens the port itself and reports the failure.
    EXPECT_FALSE(meter.Measure().has_value());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("COM4 (/nonexistent/ttyS3): No such file or directory"), std::string::npos);
}

// The end of the text also serves as a separator, so "100.0040" is accepted. Leading blanks are
// skipped. Hexadecimal, nan and inf are refused although strtod would take them, and 1e999 is
// refused because it overflows a double.
TEST(MeterReading, ParsesOnlyADecimalNumberFollowedByASeparator)
{
    struct Case {
        const char* reply;
        std::optional<double> value;
    } cases[] = {
        {"  +4.99950000E+00,+000\r\n", 4.9995},
        {"-1.5E-03\r\n", -0.0015},
        {"100.0040", 100.004},
        {"0x10\r\n", std::nullopt},
        {"nan\r\n", std::nullopt},
        {"inf\r\n", std::nullopt},
        {"ERR\r\n", std::nullopt},
        {"", std::nullopt},
        {"1e999\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = CKeithleyMeter::ParseReading(c.reply);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.reply;
        if (v && c.value) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << c.reply;
        }
    }
}

TEST(MeterPty, MeasuresOverAPseudoTerminal)
{
    platform::RecordingPrompts prompts;
    PtyFakeTime fakeTime;
    PtyInstrument<sim::SimMultimeter> pty(3);
    pty.instrument.SetValueSource([](const std::string& f) { return f == "CURR:DC" ? 0.0125 : 0.0; });
    CKeithleyMeter meter(3);
    ASSERT_TRUE(meter.Configure({1, 1, 0}));
    auto value = meter.Measure();
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, 0.0125);
    EXPECT_TRUE(meter.Release());
    // Let the instrument take the last command at its pause.
    for (int i = 0; i < 100 && pty.instrument.Commands().back() != ":SYST:LOC"; ++i)
        platform::SleepMs(10);
    // The wait above is bounded at 100 steps of 10 ms, so a lost command shows up as a failure
    // here and not as a hang.
    EXPECT_EQ(pty.instrument.Commands().back(), ":SYST:LOC");
    EXPECT_EQ(pty.instrument.Function(), "CURR:DC");
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST(MeterPty, GarbledAndSilentMetersFailWithoutHanging)
{
    platform::RecordingPrompts prompts;
    PtyFakeTime fakeTime;
    PtyInstrument<sim::SimMultimeter> pty(3);
    CKeithleyMeter meter(3);
    ASSERT_TRUE(meter.Configure({0, 1, 1}));
    pty.instrument.EditFaults([](auto& f) { f.garbled = true; });
    EXPECT_FALSE(meter.Measure().has_value());
    // The garbling is taken back first, so that the second failure comes from silence alone.
    pty.instrument.EditFaults([](auto& f) { f.garbled = false; });
    pty.instrument.EditFaults([](auto& f) { f.silent = true; });
    EXPECT_FALSE(meter.Measure().has_value());
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_NE(prompts.Boxes()[0].text.find("keine Zahl"), std::string::npos);
    EXPECT_NE(prompts.Boxes()[1].text.find("keine Antwort"), std::string::npos);
}

} // namespace
