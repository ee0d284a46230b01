/*
 * Takes a meter through set-up, readings and release, choosing the commands by the function code
 * that Configure stores. Set-up, reading and release commands all leave through Send, which drops
 * the held mark on failure, so the destructor then stays quiet. Replies to a measurement pass
 * through ReadOnce, which separates a port failure, already shown by the link, from an unusable
 * reply, whose reason is left to Measure.
 */
#include "instruments/KeithleyMeter.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/WaitLook.h"

namespace {

// Indexed by the function code, as are kAveraging and kRelease, so the three tables must keep the
// same order.
const char* const kSetUpStart[] = {
    "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'VOLT:DC'\r:SYST:AZER:STAT OFF\r",
    "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'CURR:DC'\r:SYST:AZER:STAT OFF\r",
    "*CLS\rINIT:CONT OFF;:ABORT\r:SENS:FUNC 'FRES'\r:SYST:AZER:STAT OFF\r",
};
const char* const kAveraging[] = {
    ":SENS:VOLT:DC:AVER:STAT ON\r:SENS:VOLT:DC:AVER:COUN 50\r:SENS:VOLT:DC:AVER:TCON REP\r",
    ":SENS:CURR:DC:AVER:STAT ON\r:SENS:CURR:DC:AVER:COUN 50\r:SENS:CURR:DC:AVER:TCON REP\r",
    ":SENS:FRES:AVER:STAT ON\r:SENS:FRES:AVER:COUN 50\r:SENS:FRES:AVER:TCON REP\r",
};
const char* const kVoltRanges[] = {
    ":SENS:VOLT:DC:NPLC 1\r:SENS:VOLT:DC:RANG 0.1\r:SENS:VOLT:DC:DIG 7\r",
    ":SENS:VOLT:DC:NPLC 1\r:SENS:VOLT:DC:RANG 1\r:SENS:VOLT:DC:DIG 7\r",
    ":SENS:VOLT:DC:NPLC 1\r:SENS:VOLT:DC:RANG 10\r:SENS:VOLT:DC:DIG 7\r",
    ":SENS:VOLT:DC:NPLC 1\r:SENS:VOLT:DC:RANG 100\r:SENS:VOLT:DC:DIG 7\r",
};
const char* const kFormat = ":FORM:ELEM READ, CHAN\r:TRIG:COUN 1\r:SAMP:COUN 1\r";
const char* const kTrigger = ":TRIG:DEL 0\r:TRIG:SOUR IMM\r:DISP:ENAB ON\r";
const char* const kRelease[] = {
    ":SENS:VOLT:DC:AVER:STAT OFF\r:SYST:LOC\r",
    ":SENS:CURRENT:DC:AVER:STAT OFF\r:SYST:LOC\r",
    ":SENS:FRES:AVER:STAT OFF\r:SYST:LOC",
};

MeterSetupHook& SetupHook()
{
    static MeterSetupHook hook;
    return hook;
}

// Guards the table indexes. The initial m_function of -1 fails it, so a Release before any set-up
// sends nothing.
bool KnownFunction(int32_t f)
{
    return f >= 0 && f <= 2;
}

} // namespace

std::optional<double> CKeithleyMeter::ParseReading(std::string_view reply)
{
    size_t used = 0;
    double value = platform::ParseLeadingDouble(reply, &used);
    if (used == 0 || !std::isfinite(value))
        return std::nullopt;
    // A number beyond the double range parses as 0: only a zero mantissa is 0.
    if (value == 0.0) {
        // "1E999" parsed as 0 has the mantissa "1" and is refused, while "0.000E+05" is a true
        // zero. Without an exponent the whole number is searched.
        const std::string_view number = reply.substr(0, used);
        const size_t exponent = number.find_first_of("eE");
        if (number.substr(0, exponent).find_first_of("123456789") != std::string_view::npos)
            return std::nullopt;
    }
    // "4.9995,+000" passes because a comma follows the number; "4.9995V" is refused rather than
    // cut short.
    if (used < reply.size()) {
        char next = reply[used];
        if (next != ',' && next != ' ' && next != '\t' && next != '\r' && next != '\n')
            return std::nullopt;
    }
    return value;
}

CKeithleyMeter::~CKeithleyMeter()
{
    if (m_held)
        Release();
}

bool CKeithleyMeter::Send(const std::string& text)
{
    const bool sent = m_link.SendString(text, static_cast<unsigned>(m_port)) == 1;
    if (!sent)
        m_held = false;
    return sent;
}

void SetMeterSetupHook(MeterSetupHook hook)
{
    SetupHook() = std::move(hook);
}

bool CKeithleyMeter::Configure(CMeterSetup setup)
{
    // The hook runs before the function code is checked and works on Configure's own copy, so it
    // may change any field without touching the caller's set-up.
    if (SetupHook())
        SetupHook()(setup);
    bool sent = true;
    if (KnownFunction(setup.function)) {
        const int f = setup.function;
        // Must come before the first Send, which clears the mark on failure; set afterwards, it
        // would hide that failure.
        m_held = true;
        std::string range;
        if (f == 0)
            range = kVoltRanges[setup.range >= 0 && setup.range <= 2 ? setup.range : 3];
        else if (f == 1)
            range = ":SENS:CURR:DC:NPLC 1\r:SENS:CURR:DC:RANG 1\r:SENS:CURR:DC:DIG 7\r";
        else
            range = platform::FormatC(":SENS:FRES:NPLC 1\r:SENS:FRES:RANG %u\r:SENS:FRES:DIG 7\r",
                                      static_cast<uint32_t>(setup.range));
        for (const std::string& text : {std::string(kSetUpStart[f]), std::string(kAveraging[f]), range,
                                        std::string(kFormat), std::string(kTrigger)}) {
            // Standing between the texts, this lets a run leave only after whole blocks of
            // commands.
            platform::CommandPoint();
            if (!Send(text)) {
                sent = false;
                break;
            }
        }
    }
    // Stored even after a failed command or for an unknown code. Only 2 makes Measure compare
    // readings, and Release ignores unknown codes.
    m_function = setup.function;
    return sent;
}

// Writes `value` only when it returns 1, and leaves `why` alone on 0. The raw text stays in
// m_reply for Reply().
int CKeithleyMeter::ReadOnce(double& value, std::string& why)
{
    int r = m_link.ReceiveString(m_reply, static_cast<unsigned>(m_port));
    if (r == 0)
        return 0;
    if (r < 0) {
        why = m_link.LastError();
        return -1;
    }
    auto reading = ParseReading(m_reply);
    if (!reading) {
        why = platform::DescribePort(m_link.Port()) + ": Antwort ist keine Zahl";
        return -1;
    }
    value = *reading;
    return 1;
}

void CKeithleyMeter::ReportFailure(const std::string& why)
{
    platform::ShowMessage("Keine gültige Messung vom Multimeter.\n"_cp + why, "Fehler",
                          platform::MB_OK | platform::MB_ICONERROR);
}

std::optional<double> CKeithleyMeter::Measure()
{
    std::string why;
    double value = 0.0;
    if (m_function != 2) {
        platform::CommandPoint();
        if (!Send("INIT:IMM\r:read?\r"))
            return std::nullopt;
        int r = ReadOnce(value, why);
        if (r == 0)
            return std::nullopt;
        if (r < 0) {
            ReportFailure(why);
            return std::nullopt;
        }
        return value;
    }
    // Four-wire resistance: the first non-zero reading only starts the
    // comparison; a garbled or zero reading is skipped.
    std::optional<double> last;
    for (int i = 0; i < kMaxResistanceReadings; ++i) {
        platform::CommandPoint();
        if (!Send("read?\r"))
            return std::nullopt;
        platform::SleepMs(1);
        int r = ReadOnce(value, why);
        if (r == 0)
            return std::nullopt;
        // A skipped reading uses up one of the attempts but leaves `last` in place, so the next
        // good reading is compared with the one before the gap.
        if (r < 0 || value == 0.0)
            continue;
        // With readings 0, 100.010, 100.020 and 100.021, the zero is skipped, 0.010 apart is too
        // far, and 0.001 apart returns 100.021.
        if (last && std::fabs(value - *last) <= kResistanceAgreement)
            return value;
        last = value;
    }
    // The reason of the last garbled reply is kept only if no non-zero reading ever came;
    // otherwise the lack of agreement is reported. The literal is split after \xFC because the
    // following "be" would be read as further hex digits.
    if (why.empty() || last)
        why = platform::DescribePort(m_link.Port()) + platform::FormatC(": keine zwei \xFC"
                                                                        "bereinstimmenden "
                                                                        "Widerstandswerte in %d Messungen",
                                                                        kMaxResistanceReadings);
    ReportFailure(why);
    return std::nullopt;
}

// Reads into a local string, so Reply() still gives the last measurement's text.
std::string CKeithleyMeter::Identify()
{
    if (!Send("*IDN?\r"))
        return {};
    std::string reply;
    if (m_link.ReceiveString(reply, static_cast<unsigned>(m_port)) != 1)
        return {};
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    return reply;
}

// Clears the mark first, so the destructor does not release a second time. It has no command
// point, so a cancel cannot hold up the return to local control.
bool CKeithleyMeter::Release()
{
    m_held = false;
    if (!KnownFunction(m_function))
        return true;
    return Send(kRelease[m_function]);
}
