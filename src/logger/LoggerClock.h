#pragma once
// The data logger's clock over UDP: "D\n" asks for the time, the reply reads
// "day.month.year hour:minute"; "XD" + time text + line feed sets it. The time
// text has the form MMDDhhmmYYYY. Every step that fails says so in a message
// box (through the prompt hooks) and ends the exchange; every wait is bounded.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint16_t kLoggerClockPort = 3490;
// The longest time text that fits the 256-byte request with "XD" and the line feed.
inline constexpr std::size_t kMaxLoggerTimeText = 253;

struct LoggerClockTarget {
    std::string address; // dotted IPv4 address of the logger
    uint16_t port = kLoggerClockPort;
    uint32_t readTimeoutMs = 2000;
    uint32_t setTimeoutMs = 5000;
};

// The messages of the exchange, as the logger's users know them.
inline constexpr const char* kMsgInvalidSocket = "Invalid Socket";
inline constexpr const char* kMsgBind = "Bind";
inline constexpr const char* kMsgSendFailed = "Send failed";
inline constexpr const char* kMsgRecvFailed = "Recv faild";
extern const char* const kMsgNoConnection;
// The no-connection message with the address and port that were asked (the
// address is the setting "VanDrel/LoggerIP").
std::string NoConnectionMessage(const LoggerClockTarget& target);
extern const char* const kMsgBadReply;

// A reply "d.m.yyyy h:mm" (fields of up to 2, 2, 4, 2, 2 digits, blanks
// before a field allowed, text after the minute ignored) as time text; false
// when a field is missing, carries a sign or is out of its range (day 1-31,
// month 1-12, hour 0-23, minute 0-59).
bool LoggerTimeFromReply(std::string_view reply, std::string* timeText);

// "Lese Loggerzeit": true and the logger's time in `timeText` when it
// answered with a valid time; `timeText` is left unchanged otherwise. The
// reply is shown in a message box before it is read.
bool ReadLoggerTime(const LoggerClockTarget& target, std::string* timeText);

// "Setze Loggerzeit": sends the time text as typed (Windows-1252 bytes) and
// waits for the logger's acknowledgement, under a window that takes
// "Abbrechen". A text longer than kMaxLoggerTimeText is refused with a
// message and nothing is sent.
bool SetLoggerTime(const LoggerClockTarget& target, const std::string& timeText);

// "Lese PC-Zeit": the PC's current time in UTC as time text.
std::string PcTimeText();
