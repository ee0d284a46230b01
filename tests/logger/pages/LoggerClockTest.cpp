// The logger clock over UDP against a fake logger on 127.0.0.1, in fake time:
// valid and invalid replies, silence, a foreign sender, an overlong datagram,
// and the set request's bytes; the window the waits stand in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "FakeUdpLogger.h"
#include "LoggerPagesSupport.h"
#include "common/RecordingPrompts.h"
#include "logger/LoggerClock.h"
#include "moduledlgs/service/WindowProbe.h"
#include "platform/PromptHooks.h"
#include "platform/UtcClock.h"

namespace {

using platform::FakeUdpLogger;

// Common ground for the tests below: each one calls the logger functions directly, while the fake
// logger answers from the same thread whenever the code under test sleeps on the clock. Nothing
// runs in parallel, so a test has to script its answer before the call that needs it.
class LoggerClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is chosen by the system during Start(), so it can be read only afterwards. A
        // failed Start() ends the set-up here and the test body does not run.
        ASSERT_TRUE(logger.Start());
        target.address = "127.0.0.1";
        target.port = logger.Endpoint().port;
    }
    std::vector<std::string> Texts() const { return loggertest::BoxTexts(prompts); }

    platform::RecordingPrompts prompts;
    FakeUdpLogger logger;
    // The order of these members matters: the clock keeps a reference to the logger, and useClock
    // refers to the clock. Members are destroyed in reverse, so the installed clock goes first and
    // the logger outlives both.
    platform::FakeLoggerClock clock{logger};
    platform::ScopedClock useClock{clock};
    LoggerClockTarget target;
};

// One scripted answer and everything ReadLoggerTime() must make of it: result, output text, boxes
// and elapsed fake time.
struct ReadCase {
    const char* name;
    FakeUdpLogger::Answer answer;
    bool ok;
    const char* timeText;              // after the exchange (starts as "keep")
    std::vector<std::string> messages; // every box, in order
    uint64_t waitedMs;                 // fake time spent
};

class ReadLoggerTimeTest : public LoggerClockTest, public ::testing::WithParamInterface<ReadCase> {};

// The date takes 16 characters and the padding 284, which makes 300. The first 256 bytes still
// begin with a valid date, so the case shows that a cut reply is refused even though its start
// could be read.
const std::string kPadded = "13.12.2026 07:05" + std::string(284, ' ');

// The time text is month, day, hour, minute, year, padded with zeros: "3.1.2027 7:5" becomes 01 03
// 07 05 2027. An answer without delay is queued by the pump before the first sleep advances the
// clock, hence 5 ms; silence and a foreign sender use up the whole 2000 ms. A malformed reply
// gives two boxes, first the raw text and then the complaint.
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
    // A recognisable start value: if it is still there after a refused reply, the output was not
    // touched.
    std::string timeText = "keep";
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(ReadLoggerTime(target, &timeText), c.ok);
    EXPECT_EQ(timeText, c.timeText);
    // Silence names the address and port that were asked.
    std::vector<std::string> expected = c.messages;
    // The table is built before any port is known, so kMsgNoConnection only marks the place there.
    // The full message can be made only now that SetUp() has filled in the target.
    for (std::string& m : expected)
        if (m == kMsgNoConnection)
            m = NoConnectionMessage(target);
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(clock.NowMs() - start, c.waitedMs);
    // Exactly one request is expected. The pump goes on recording datagrams after the script is
    // used up, so a request repeated during the wait would appear as a second entry.
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"D\n"});
}

TEST_F(LoggerClockTest, SetSendsTheTextAndWaitsForTheAnswer)
{
    logger.ScriptReply("ok");
    EXPECT_TRUE(SetLoggerTime(target, "121307052026"));
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"XD121307052026\n"});
    EXPECT_TRUE(Texts().empty());
    // Back at zero, so every wait cursor that was set has been taken away again.
    EXPECT_EQ(prompts.waitCursorDepth, 0);
}

// The answer is empty as well: a datagram of zero bytes still counts as an answer, because the set
// exchange needs a reply but not a certain text.
TEST_F(LoggerClockTest, SetWithAnEmptyTextSendsExactlyXdAndLineFeed)
{
    logger.ScriptReply("");
    EXPECT_TRUE(SetLoggerTime(target, ""));
    EXPECT_EQ(logger.Requests(), std::vector<std::string>{"XD\n"});
}

TEST_F(LoggerClockTest, SetWithoutAnswerReportsAtTheDeadline)
{
    // The same "ok" from the logger's own port would be a success. Only the sender differs, so
    // this fails if the source of a datagram is not compared with the target.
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
    // The longest text allowed: "XD", 253 characters and the line feed make a request of exactly
    // 256 bytes. One character more must be refused before anything goes out.
    EXPECT_TRUE(SetLoggerTime(target, std::string(kMaxLoggerTimeText, '1')));
    ASSERT_EQ(logger.Requests().size(), 1u);
    EXPECT_EQ(logger.Requests()[0].size(), 256u);
    EXPECT_FALSE(SetLoggerTime(target, std::string(kMaxLoggerTimeText + 1, '1')));
    // A refused call may return without sleeping on the clock, and then nobody would have looked
    // at the socket. This pump picks up a datagram sent by mistake; with the script used up it
    // does not wait in real time.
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
    // No answer was scripted and the call may not have slept, so the socket is looked at once by
    // hand before the list of requests is taken as proof.
    logger.Pump();
    EXPECT_TRUE(logger.Requests().empty());
}

// The window of the wait for the logger, and how many boxes stood when it closed.
class ClockWindow : public moduledlgs_test::WindowProbe {
public:
    // The prompts are kept by reference and must outlive the window. In the test below they are a
    // fixture member and the window is a local.
    explicit ClockWindow(const platform::RecordingPrompts& prompts) : m_prompts(prompts) {}
    bool BeginWaitingWork(const std::string& title, const std::string& text) override
    {
        texts.push_back(text);
        return WindowProbe::BeginWaitingWork(title, text);
    }
    void EndProgress() override
    {
        // Counted before the base class closes the window. A box raised while it still stood is
        // therefore included, and one raised after the close is not.
        boxesAtClose = m_prompts.Boxes().size();
        WindowProbe::EndProgress();
    }

    std::vector<std::string> texts;
    size_t boxesAtClose = 0;

private:
    const platform::RecordingPrompts& m_prompts;
};

enum class Exchange { Read, Set };
// AnswersLate replies within the bound and Silent never does. The other two press "Abbrechen" on a
// silent logger, once well before the bound and once just as it runs out.
enum class Logger { AnswersLate, Silent, AbbrechenPressed, AbbrechenAtTheBound };

struct WaitCase {
    const char* name;
    Exchange exchange;
    Logger logger;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct instead of the case name.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoggerClockWaitTest : public LoggerClockTest, public ::testing::WithParamInterface<WaitCase> {};

INSTANTIATE_TEST_SUITE_P(Waits, LoggerClockWaitTest,
                         ::testing::Values(WaitCase{"read_answers", Exchange::Read, Logger::AnswersLate},
                                           WaitCase{"read_silent", Exchange::Read, Logger::Silent},
                                           WaitCase{"read_abbrechen", Exchange::Read, Logger::AbbrechenPressed},
                                           WaitCase{"set_answers", Exchange::Set, Logger::AnswersLate},
                                           WaitCase{"set_silent", Exchange::Set, Logger::Silent},
                                           WaitCase{"set_abbrechen", Exchange::Set, Logger::AbbrechenPressed},
                                           WaitCase{"read_abbrechen_at_the_bound", Exchange::Read,
                                                    Logger::AbbrechenAtTheBound}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LoggerClockWaitTest, WaitsInAWindowThatNamesTheLoggerAndSaysTheFailureAfterIt)
{
    const WaitCase& c = GetParam();
    const bool read = c.exchange == Exchange::Read;
    // Bounds other than the defaults: the window names the ones asked for.
    target.readTimeoutMs = 3000;
    // Both bounds differ from the 2000 ms and 5000 ms that the tests above run into, and from each
    // other, so a wait that used a default or the wrong one of the two would show.
    target.setTimeoutMs = 7000;
    const uint32_t bound = read ? target.readTimeoutMs : target.setTimeoutMs;
    constexpr uint32_t kAnswerAfterMs = 1500;
    // The late answer is held by the fake logger and sent at the first pump 1500 ms or more after
    // the request was taken. Silence is scripted too, not left out: while an entry is unused, the
    // pump waits for the request to arrive, so it is recorded reliably.
    if (c.logger == Logger::AnswersLate)
        logger.Script({FakeUdpLogger::Answer::Reply, read ? "13.12.2026 07:05" : "ok", kAnswerAfterMs});
    else
        logger.Script({FakeUdpLogger::Answer::Silent, ""});
    ClockWindow window(prompts);
    if (c.logger == Logger::AbbrechenPressed)
        window.pressAfterS = 1;
    // In the wait's last slice, as its bound runs out.
    if (c.logger == Logger::AbbrechenAtTheBound)
        window.pressAfterS = bound / 1000;

    std::string timeText = "keep";
    const uint64_t start = clock.NowMs();
    const bool ok = read ? ReadLoggerTime(target, &timeText) : SetLoggerTime(target, "121307052026");
    const uint64_t waited = clock.NowMs() - start;

    EXPECT_EQ(logger.Requests(), std::vector<std::string>{read ? "D\n" : "XD121307052026\n"});
    ASSERT_EQ(window.titles, std::vector<std::string>{read ? "Zeit lesen" : "Zeit setzen"});
    EXPECT_EQ(window.texts, std::vector<std::string>{read ? "Die Zeit des VanDrel wird gelesen"
                                                          : "Die Zeit des VanDrel wird gesetzt"});
    EXPECT_EQ(window.named, "Warten: VanDrel 127.0.0.1 antwortet");
    // Only the end is compared, for a read " s von höchstens 3 s". The literal is split after \xF6
    // because a hex escape takes in every hex digit that follows, and the "c" of "chstens" is one.
    EXPECT_TRUE(window.waitText.ends_with(" s von h\xF6"
                                          "chstens " +
                                          std::to_string(bound / 1000) + " s"))
        << window.waitText;
    EXPECT_EQ(window.openedAtMs, start) << "the window stood only after waiting";
    EXPECT_LE(window.longestSilenceMs, 150u) << "the window went unanswered";
    // The stretch between the last look and the close is checked on its own, so that a wait which
    // stops serving the window shortly before it ends is noticed too.
    EXPECT_LE(window.endedAtMs - window.lastLookMs, 150u) << "the window went unanswered at the end";
    EXPECT_EQ(window.open, 0);
    EXPECT_EQ(window.boxesAtClose, 0u) << "a box stood over the window";

    std::vector<std::string> boxes;
    for (const auto& b : prompts.Boxes())
        boxes.push_back(b.text);
    switch (c.logger) {
    case Logger::AnswersLate:
        EXPECT_TRUE(ok);
        EXPECT_GE(waited, kAnswerAfterMs);
        // The reply is noticed only at the next look after it was sent, so some delay is allowed,
        // but less than 100 ms.
        EXPECT_LT(waited, kAnswerAfterMs + 100);
        // The reply is shown as it came, the time taken from it.
        EXPECT_EQ(boxes, read ? std::vector<std::string>{"13.12.2026 07:05"} : std::vector<std::string>{});
        EXPECT_EQ(timeText, read ? "121307052026" : "keep");
        break;
    case Logger::Silent:
        EXPECT_FALSE(ok);
        EXPECT_EQ(waited, bound);
        EXPECT_EQ(window.endedAtMs - window.openedAtMs, bound);
        EXPECT_EQ(boxes, std::vector<std::string>{NoConnectionMessage(target)});
        EXPECT_EQ(timeText, "keep");
        break;
    case Logger::AbbrechenPressed:
        EXPECT_FALSE(ok);
        // If the press never happened, pressedAtMs would mean nothing, so the checks after it must
        // not run.
        ASSERT_TRUE(window.pressed);
        EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
        EXPECT_LT(waited, bound);
        EXPECT_TRUE(boxes.empty()) << "a word after \"Abbrechen\"";
        EXPECT_EQ(timeText, "keep");
        break;
    // Press and deadline fall together here, so the elapsed time is left unchecked. What counts is
    // that the press wins: no message about a missing connection may follow it.
    case Logger::AbbrechenAtTheBound:
        EXPECT_FALSE(ok);
        ASSERT_TRUE(window.pressed);
        EXPECT_TRUE(boxes.empty()) << "a word after \"Abbrechen\"";
        break;
    }
}

// Local times in Berlin in winter (UTC+1) give the UTC time text.
TEST(PcTimeTextTest, IsUtcNotLocalTime)
{
    const char* old = std::getenv("TZ");
    // The value is copied because setenv() may invalidate the pointer from getenv(). From here on
    // `old` only tells whether TZ was set at all, which an empty string could not.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Turns a local calendar time into seconds since the epoch. std::tm counts years from 1900 and
    // months from 0, and tm_isdst of -1 leaves it to mktime() to find out whether summer time
    // applies.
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
    // 23:30 in Berlin is 22:30 UTC on the same day, so only the hour differs from the local time.
    EXPECT_EQ(PcTimeText(), "121322302026");
    // Half an hour into the new year in Berlin it is still 23:30 on 31 December 2026 in UTC, so
    // day, month and year must all step back together with the hour.
    source.Set(local(2027, 1, 1, 0, 30));
    EXPECT_EQ(PcTimeText(), "123123302026");
    // The time zone belongs to the whole process. It is put back, or removed if there was none, so
    // that later tests see the zone they started with.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
