// The logger clock over UDP against a fake logger on 127.0.0.1, in fake time:
// valid and invalid replies, silence, a foreign sender, an overlong datagram,
// and the set request's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "FakeUdpLogger.h"
#include "LoggerPagesSupport.h"
#include "common/RecordingPrompts.h"
#include "logger/LoggerClock.h"
#include "platform/PromptHooks.h"
#include "platform/UtcClock.h"

namespace {

using platform::FakeUdpLogger;

class LoggerClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logger.Start());
        target.address = "127.0.0.1";
        target.port = logger.Endpoint().port;
    }
    std::vector<std::string> Texts() const { return loggertest::BoxTexts(prompts); }

    platform::RecordingPrompts prompts;
    FakeUdpLogger logger;
    platform::FakeLoggerClock clock{logger};
    platform::ScopedClock useClock{clock};
    LoggerClockTarget target;
};

struct ReadCase {
    const char* name;
    FakeUdpLogger::Answer answer;
    bool ok;
    const char* timeText;              // after the exchange (starts as "keep")
    std::vector<std::string> messages; // every box, in order
    uint64_t waitedMs;                 // fake time spent
};

class ReadLoggerTimeTest : public LoggerClockTest, public ::testing::WithParamInterface<ReadCase> {};

const std::string kPadded = "13.12.2026 07:05" + std::string(284, ' ');

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadLoggerTimeTest,
    ::testing::Values(
        ReadCase{
            "valid", {FakeUdpLogger::Answer::Reply, "13.12.2026 07:05"}, true, "121307052026", {"13.12.2026 07:05"}, 5},
        ReadCase{"single_digits_and_line_end",
                 {FakeUdpLogger::Answer::Reply, "3.1.2027 7:5\r\n"},
                 true,
                 "010307052027",
                 {"3.1.2027 7:5\r\n"},
                 5},
        ReadCase{"silence", {FakeUdpLogger::Answer::Silent, ""}, false, "keep", {kMsgNoConnection}, 2000},
        ReadCase{"hello", {FakeUdpLogger::Answer::Reply, "hello"}, false, "keep", {"hello", kMsgBadReply}, 5},
        ReadCase{
            "date_only", {FakeUdpLogger::Answer::Reply, "13.12.2026"}, false, "keep", {"13.12.2026", kMsgBadReply}, 5},
        ReadCase{"signed_day",
                 {FakeUdpLogger::Answer::Reply, "-1.12.2026 07:05"},
                 false,
                 "keep",
                 {"-1.12.2026 07:05", kMsgBadReply},
                 5},
        ReadCase{"month_13",
                 {FakeUdpLogger::Answer::Reply, "13.13.2026 07:05"},
                 false,
                 "keep",
                 {"13.13.2026 07:05", kMsgBadReply},
                 5},
        ReadCase{"minute_99",
                 {FakeUdpLogger::Answer::Reply, "13.12.2026 07:99"},
                 false,
                 "keep",
                 {"13.12.2026 07:99", kMsgBadReply},
                 5},
        ReadCase{"foreign_sender",
                 {FakeUdpLogger::Answer::Foreign, "13.12.2026 07:05"},
                 false,
                 "keep",
                 {kMsgNoConnection},
                 2000},
        // Longer than the 256-byte buffer: shown as far as received, then refused.
        ReadCase{"300_bytes",
                 {FakeUdpLogger::Answer::Reply, kPadded},
                 false,
                 "keep",
                 {kPadded.substr(0, 256), kMsgBadReply},
                 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReadLoggerTimeTest, TakesOnlyAWholeValidReplyFromTheLogger)
{
    const ReadCase& c = GetParam();
    logger.Script(c.answer);
    std::string timeText = "keep";
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(ReadLoggerTime(target, &timeText), c.ok);
    EXPECT_EQ(timeText, c.timeText);
    // Silence names the address and port that were asked.
    std::vector<std::string> expected = c.messages;
    for (std::string& m : expected)
        if (m == kMsgNoConnection)
            m = NoConnectionMessage(target);
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(clock.NowMs() - start, c.waitedMs);
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"D\n"});
}

TEST_F(LoggerClockTest, SetSendsTheTextAndWaitsForTheAnswerUnderTheWaitCursor)
{
    logger.ScriptReply("ok");
    EXPECT_TRUE(SetLoggerTime(target, "121307052026"));
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"XD121307052026\n"});
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(prompts.waitCursorDepth, 0);
}

TEST_F(LoggerClockTest, SetWithAnEmptyTextSendsExactlyXdAndLineFeed)
{
    logger.ScriptReply("");
    EXPECT_TRUE(SetLoggerTime(target, ""));
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"XD\n"});
}

TEST_F(LoggerClockTest, SetWithoutAnswerReportsAtTheDeadlineAndRestoresTheCursor)
{
    logger.Script({FakeUdpLogger::Answer::Foreign, "ok"});
    const uint64_t start = clock.NowMs();
    EXPECT_FALSE(SetLoggerTime(target, "121307052026"));
    EXPECT_EQ(clock.NowMs() - start, 5000u);
    EXPECT_EQ(Texts(), std::vector<std::string>{NoConnectionMessage(target)});
    EXPECT_NE(Texts()[0].find("127.0.0.1, UDP-Port " + std::to_string(target.port)), std::string::npos);
    EXPECT_NE(Texts()[0].find("VanDrel/LoggerIP"), std::string::npos);
    EXPECT_EQ(prompts.waitCursorDepth, 0);
}

TEST_F(LoggerClockTest, TimeTextOver253CharactersIsRefusedAndNothingSent)
{
    logger.ScriptReply("");
    EXPECT_TRUE(SetLoggerTime(target, std::string(kMaxLoggerTimeText, '1')));
    ASSERT_EQ(logger.Requests().size(), 1u);
    EXPECT_EQ(logger.Requests()[0].size(), 256u);
    EXPECT_FALSE(SetLoggerTime(target, std::string(kMaxLoggerTimeText + 1, '1')));
    logger.Pump();
    EXPECT_EQ(logger.Requests().size(), 1u);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Geben Sie bitte nicht mehr als 253 Zeichen ein."});
}

TEST_F(LoggerClockTest, UnusableAddressSettingIsNamedAndNothingSent)
{
    target.address = "192.168.0.999";
    std::string timeText = "keep";
    EXPECT_FALSE(ReadLoggerTime(target, &timeText));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("192.168.0.999"), std::string::npos);
    logger.Pump();
    EXPECT_TRUE(logger.Requests().empty());
}

// Local times in Berlin in winter (UTC+1) give the UTC time text.
TEST(PcTimeTextTest, IsUtcNotLocalTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    auto local = [](int y, int mo, int d, int h, int mi) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    };
    platform::FixedUtcSource source(local(2026, 12, 13, 23, 30));
    platform::ScopedUtcSource use(source);
    EXPECT_EQ(PcTimeText(), "121322302026");
    source.Set(local(2027, 1, 1, 0, 30));
    EXPECT_EQ(PcTimeText(), "123123302026");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
