/*
 * Plays the instrument end of a framed serial dialogue with a calibration source. OnBytes
 * assembles frames from incoming bytes and passes each finished text to Command, which records it,
 * applies the fault knobs and lets Execute check it and change the output state. The reply is ACK
 * or NAK; a query's answer waits in m_pendingAnswer until the program asks for it with EOT.
 * TerminalMicrovolts turns the resulting state into what a connected input would see.
 */
#include "SimCalibrationSource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "SimCommandJournal.h"
#include "calibration/SensorTables.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace sim {

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// The number after a command word, the whole rest of the text.
bool ParseValue(const std::string& text, double& value)
{
    // The used > 0 test rejects an empty text, where used and size would both be 0. "5V" fails
    // because one of two characters is used. Infinity and NaN are refused here, since a NaN would
    // pass the range comparisons in Execute.
    size_t used = 0;
    value = platform::ParseLeadingDouble(text, &used);
    return used > 0 && used == text.size() && std::isfinite(value);
}

struct ThermocoupleSpan {
    char type;
    double low, high; // degrees Celsius the source simulates
};
// Both limits belong to the span: type R takes -50 and 1768. This table also decides which type
// letters CONF:TEMP:TCO accepts.
constexpr ThermocoupleSpan kSpans[] = {{'J', -210, 1200}, {'K', -270, 1372}, {'R', -50, 1768},  {'S', -50, 1768},
                                       {'T', -270, 400},  {'E', -270, 1000}, {'N', -270, 1300}, {'B', 250, 1820}};

const ThermocoupleSpan* SpanOf(char type)
{
    for (const ThermocoupleSpan& s : kSpans)
        if (s.type == type)
            return &s;
    return nullptr;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text == w)
            return true;
    return false;
}

} // namespace

SimCalibrationSource::SimCalibrationSource() = default;

void SimCalibrationSource::SetCommandHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(Mutex());
    m_hook = std::move(hook);
}

std::vector<std::string> SimCalibrationSource::Commands() const
{
    std::lock_guard lock(Mutex());
    return m_commands;
}

void SimCalibrationSource::SetJournal(SimCommandJournal* journal)
{
    std::lock_guard lock(Mutex());
    m_journal = journal;
}

std::vector<std::string> SimCalibrationSource::Errors() const
{
    std::lock_guard lock(Mutex());
    return m_errors;
}

int SimCalibrationSource::Mode() const
{
    std::lock_guard lock(Mutex());
    return m_mode;
}

char SimCalibrationSource::ThermocoupleType() const
{
    std::lock_guard lock(Mutex());
    return m_type;
}

double SimCalibrationSource::Voltage() const
{
    std::lock_guard lock(Mutex());
    return m_voltage;
}

double SimCalibrationSource::Temperature() const
{
    std::lock_guard lock(Mutex());
    return m_temperature;
}

// In voltage mode the junction temperature plays no part: 0.05 V gives 50000 µV. Before a mode is
// chosen the result is 0.
double SimCalibrationSource::TerminalMicrovolts(double junctionCelsius) const
{
    std::lock_guard lock(Mutex());
    if (m_mode == 1)
        return m_voltage * 1e6;
    if (m_mode != 2)
        return 0.0;
    // The position in this list plus one is the type number passed to ThermocoupleVoltage, J = 1
    // to S = 4, so the order matters. The other types the source accepts, such as T, give 0 here.
    static constexpr char kTypes[] = {'J', 'K', 'R', 'S'};
    const char* found = std::find(std::begin(kTypes), std::end(kTypes), m_type);
    if (found == std::end(kTypes))
        return 0.0;
    const int type = static_cast<int>(found - kTypes) + 1;
    double hot = 0.0, cold = 0.0;
    ThermocoupleVoltage(type, m_temperature, &hot);
    ThermocoupleVoltage(type, junctionCelsius, &cold);
    // With source and junction at the same temperature both terms are equal and the input sees 0
    // µV.
    return hot - cold;
}

// The frame state lives in members, so a frame may arrive split over several calls. Inside a frame
// every byte except ETX is text, even EOT or ACK; outside one, only STX, EOT and ACK have an
// effect.
void SimCalibrationSource::OnBytes(const uint8_t* data, size_t count, uint64_t nowMs)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (m_inFrame) {
            if (c == ETX) {
                m_inFrame = false;
                std::string text = m_frame;
                // Drops the one line feed that ends the text before ETX; a frame without it is
                // taken too.
                if (!text.empty() && text.back() == '\n')
                    text.pop_back();
                Command(text, nowMs);
            } else {
                m_frame.push_back(c);
            }
        } else if (c == STX) {
            m_inFrame = true;
            m_frame.clear();
        } else if (c == EOT) {
            // The program fetches the answer of the last query.
            if (!m_pendingAnswer.empty() || !m_faults.rawReply.empty()) {
                QueueAnswer(std::string(1, STX), m_pendingAnswer, "\r\n", std::string(1, ETX),
                            nowMs + m_faults.replyDelayMs);
                // Remembers that an answer went out, so that the program's next ACK is met with
                // EOT. An ACK at any other time is ignored.
                m_answerSent = !m_faults.silent;
            }
            // An answer is handed out once: a second EOT without a new query finds nothing, unless
            // a raw reply is set as a fault.
            m_pendingAnswer.clear();
        } else if (c == ACK && m_answerSent) {
            m_answerSent = false;
            Queue(std::string(1, EOT), nowMs + kAckDelayMs);
        }
    }
}

// The text is recorded before the faults are looked at, so Commands() also shows what a silent or
// refusing source received. Neither fault executes the command, and a NAK forced by the knob adds
// no entry to Errors().
void SimCalibrationSource::Command(const std::string& text, uint64_t nowMs)
{
    m_commands.push_back(text);
    if (m_journal)
        m_journal->Add("source", text);
    if (m_faults.silent)
        return;
    if (m_faults.nak) {
        Queue(std::string(1, NAK), nowMs + kAckDelayMs);
        return;
    }
    const std::string why = Execute(text);
    if (!why.empty()) {
        m_errors.push_back("NAK " + text + ": " + why);
        Queue(std::string(1, NAK), nowMs + kAckDelayMs);
        return;
    }
    // The hook runs after Execute, so it sees the new output state, and it is not called for
    // refused commands.
    if (m_hook)
        m_hook(text);
    Queue(std::string(1, ACK), nowMs + kAckDelayMs);
}

std::string SimCalibrationSource::Execute(const std::string& text)
{
    // Splits at the first blank: "SV 0.05" gives the word "SV" and the argument "0.05". Without a
    // blank the argument is empty.
    const size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    double value = 0.0;
    if (word == "*IDN?") {
        if (!argument.empty())
            return "Parameter nicht erlaubt";
        m_pendingAnswer = m_identification;
    } else if (word == "SOUR:VOLT:RANG:AUTO") {
        // Any of the four accepted arguments selects voltage mode; the range setting itself is not
        // kept. The last set voltage stays in force.
        if (!OneOf(argument, {"0", "1", "ON", "OFF"}))
            return "Parameter ungültig"_cp;
        m_mode = 1;
    } else if (word == "CONF:TEMP:TCO") {
        if (argument.size() != 1 || SpanOf(argument[0]) == nullptr)
            return "unbekannter Thermoelementtyp";
        m_mode = 2;
        m_type = argument[0];
    } else if (word == "CONF:TEMP:SCAL") {
        if (!OneOf(argument, {"ITS90", "IPTS68"}))
            return "Parameter ungültig"_cp;
    } else if (word == "UNIT:TEMP:TCO") {
        if (!OneOf(argument, {"CEL", "FAR", "K"}))
            return "Parameter ungültig"_cp;
    } else if (word == "SENS:TCO:REFJ") {
        if (!OneOf(argument, {"RJ-EXT", "RJ-INT", "RJ-0"}))
            return "Parameter ungültig"_cp;
    } else if (word == "DISP:MENU") {
        if (argument.empty())
            return "Parameter fehlt";
    } else if (word == "SV") {
        // Allowed before any mode is chosen: the value is stored, but reaches the terminals only
        // in mode 1.
        if (m_mode == 2)
            return "Spannung im Thermoelement-Modus";
        if (!ParseValue(argument, value))
            return "keine Zahl";
        if (std::fabs(value) > kMaxVolts)
            return "außerhalb des Bereichs"_cp;
        m_voltage = value;
    } else if (word == "ST") {
        if (m_mode != 2)
            return "Temperatur außerhalb des Thermoelement-Modus"_cp;
        if (!ParseValue(argument, value))
            return "keine Zahl";
        // The span is found for certain, because mode 2 is entered only together with a type that
        // SpanOf knows.
        const ThermocoupleSpan* span = SpanOf(m_type);
        if (value < span->low || value > span->high)
            return "außerhalb des Bereichs des Typs"_cp;
        m_temperature = value;
    } else {
        return "unbekannter Befehl";
    }
    return std::string();
}

} // namespace sim
