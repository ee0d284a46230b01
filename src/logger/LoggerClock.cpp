#include "logger/LoggerClock.h"

#include <algorithm>

#include "platform/BusWork.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/UdpSocket.h"
#include "platform/UtcClock.h"
#include "platform/WaitLook.h"

const char* const kMsgNoConnection =
    "Fehler: Keine Verbindung zum VanDrel, bitte überprüfen Sie Ihre Netzwerkkonfiguration.\r\n"
    "Die IP-Adressen von PC und VanDrel müssen im gleichen Subnetz liegen.\r\n"
    "Beim Anschluß ohne Hub oder Switch muß ein Crosslinkkabel verwendet werden."_cp;
const char* const kMsgBadReply = "Die Antwort des VanDrel enthält keine gültige Zeit (erwartet: TT.MM.JJJJ hh:mm).\r\n"
                                 "Die Zeit wurde nicht übernommen."_cp;

std::string NoConnectionMessage(const LoggerClockTarget& target)
{
    return std::string(kMsgNoConnection) + "\r\nGefragt wurde " + target.address + ", UDP-Port " +
           platform::FormatC("%u", static_cast<unsigned>(target.port)) +
           " (Adresse aus der Einstellung \"VanDrel/LoggerIP\").";
}

namespace {

constexpr std::size_t kMaxDatagram = 256;

void Say(const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK | platform::MB_ICONWARNING);
}

// One unsigned field of up to `width` digits, blanks before it skipped.
bool Field(std::string_view text, std::size_t& pos, int width, unsigned* value)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
        ++pos;
    unsigned v = 0;
    int digits = 0;
    while (pos < text.size() && digits < width && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + static_cast<unsigned>(text[pos++] - '0');
        ++digits;
    }
    *value = v;
    return digits > 0;
}

bool Literal(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

std::string TimeText(unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned year)
{
    return platform::FormatC("%02u%02u%02u%02u%04u", month, day, hour, minute, year);
}

enum class Wait { Answer, Silent, Failed, GivenUp };

// Waits for a datagram from the logger itself until the deadline; datagrams
// from any other sender are dropped, until the user ends the wait
// ("Abbrechen" of the window it stands in).
Wait AwaitAnswer(platform::UdpSocket& socket, const LoggerClockTarget& target, const platform::UdpEndpoint& logger,
                 uint32_t timeoutMs, platform::UdpDatagram* answer)
{
    // Looked at in short slices, so that "Abbrechen" ends the wait soon.
    constexpr uint64_t kSliceMs = 100;
    platform::ScopedWaitFor wait("VanDrel " + target.address + " antwortet", timeoutMs);
    const uint64_t deadline = platform::NowMs() + timeoutMs;
    for (;;) {
        switch (socket.ReceiveUntil(std::min(deadline, platform::NowMs() + kSliceMs), kMaxDatagram, answer)) {
        case platform::UdpSocket::Receive::TimedOut:
            if (platform::NowMs() < deadline && !wait.Over())
                break;
            // A press in the last slice before the bound is a give-up too.
            return wait.GivenUp() || platform::WorkGivenUp() ? Wait::GivenUp : Wait::Silent;
        case platform::UdpSocket::Receive::Failed:
            return Wait::Failed;
        case platform::UdpSocket::Receive::Datagram:
            if (answer->from == logger)
                return Wait::Answer;
            break;
        }
    }
}

// The wait for the logger's answer under a window that takes "Abbrechen"
// (the logger may take seconds); what went wrong is said once the window is
// gone, nothing after "Abbrechen". True when the logger answered.
bool Answered(const char* title, const char* text, platform::UdpSocket& socket, const LoggerClockTarget& target,
              const platform::UdpEndpoint& logger, uint32_t timeoutMs, platform::UdpDatagram* answer)
{
    Wait result;
    {
        const platform::ScopedBusWork work(title, text, platform::BusWorkPress::EndsWaits);
        result = AwaitAnswer(socket, target, logger, timeoutMs, answer);
    }
    if (result == Wait::Silent)
        Say(NoConnectionMessage(target));
    else if (result == Wait::Failed)
        Say(kMsgRecvFailed);
    return result == Wait::Answer;
}

// Opens a socket on any local port and sends the request to the logger;
// the message of the first failed step otherwise.
bool SendRequest(const LoggerClockTarget& target, const std::string& request, platform::UdpSocket& socket,
                 platform::UdpEndpoint* logger)
{
    uint32_t address = 0;
    if (!platform::ParseIpv4(target.address, &address)) {
        Say("Die IP-Adresse des VanDrel \"" + target.address +
            "\" ist keine gültige IPv4-Adresse. Bitte prüfen Sie die Einstellung."_cp);
        return false;
    }
    *logger = {address, target.port};
    if (!socket.Open()) {
        Say(kMsgInvalidSocket);
        return false;
    }
    if (!socket.Bind()) {
        Say(kMsgBind);
        return false;
    }
    if (!socket.SendTo(*logger, request)) {
        Say(kMsgSendFailed);
        return false;
    }
    return true;
}

} // namespace

bool LoggerTimeFromReply(std::string_view reply, std::string* timeText)
{
    std::size_t pos = 0;
    unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0;
    if (!Field(reply, pos, 2, &day) || !Literal(reply, pos, '.') || !Field(reply, pos, 2, &month) ||
        !Literal(reply, pos, '.') || !Field(reply, pos, 4, &year))
        return false;
    // The blank between date and time may be several blanks or none, as in the scanf pattern.
    if (!Field(reply, pos, 2, &hour) || !Literal(reply, pos, ':') || !Field(reply, pos, 2, &minute))
        return false;
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59)
        return false;
    if (timeText != nullptr)
        *timeText = TimeText(month, day, hour, minute, year);
    return true;
}

bool ReadLoggerTime(const LoggerClockTarget& target, std::string* timeText)
{
    platform::UdpSocket socket;
    platform::UdpEndpoint logger;
    platform::UdpDatagram answer;
    if (!SendRequest(target, "D\n", socket, &logger))
        return false;
    if (!Answered("Zeit lesen", "Die Zeit des VanDrel wird gelesen", socket, target, logger, target.readTimeoutMs,
                  &answer))
        return false;
    platform::ShowMessage(answer.data, "", platform::MB_OK);
    std::string text;
    // A reply cut at the buffer's end is not a whole answer.
    if (answer.truncated || !LoggerTimeFromReply(answer.data, &text)) {
        Say(kMsgBadReply);
        return false;
    }
    *timeText = text;
    return true;
}

bool SetLoggerTime(const LoggerClockTarget& target, const std::string& timeText)
{
    if (timeText.size() > kMaxLoggerTimeText) {
        std::string text = platform::LoadStringResource(61716);
        if (const std::size_t p = text.find("%1"); p != std::string::npos)
            text.replace(p, 2, std::to_string(kMaxLoggerTimeText));
        Say(text);
        return false;
    }
    platform::UdpSocket socket;
    platform::UdpEndpoint logger;
    if (!SendRequest(target, "XD" + timeText + "\n", socket, &logger))
        return false;
    platform::UdpDatagram answer;
    return Answered("Zeit setzen", "Die Zeit des VanDrel wird gesetzt", socket, target, logger, target.setTimeoutMs,
                    &answer);
}

std::string PcTimeText()
{
    const platform::UtcDateTime t = platform::ToUtcDateTime(platform::NowUtcSeconds());
    return TimeText(static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                    static_cast<unsigned>(t.minute), static_cast<unsigned>(t.year));
}
