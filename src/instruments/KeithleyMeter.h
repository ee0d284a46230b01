#pragma once
// The laboratory multimeter on a serial port: SCPI text commands through the
// port link, which opens and closes the port for every command and reply.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ComPort.h"

// Argument of CKeithleyMeter::Configure.
struct CMeterSetup {
    int32_t function = 0; // 0 direct voltage, 1 direct current, 2 four-wire resistance
    int32_t reserved = 1; // not used by Configure
    int32_t range = 0;    // voltage: range code 0..2 (else 100 V); resistance: ohms
};

// Test seam: sees every set-up before Configure sends it and may change it
// (a test shows that a wrong range shows in the meter's command log); the
// program never installs one. Null: none.
using MeterSetupHook = std::function<void(CMeterSetup&)>;
void SetMeterSetupHook(MeterSetupHook hook);

class CKeithleyMeter {
public:
    // A resistance measurement gives up after this many readings without two
    // agreeing non-zero ones.
    static constexpr int kMaxResistanceReadings = 10;
    static constexpr double kResistanceAgreement = 0.002;

    explicit CKeithleyMeter(int32_t comPort) : m_port(comPort) {}
    // A meter set up and not released goes back to local control, however
    // the step that took it ended (a cancel or a failed reading included).
    ~CKeithleyMeter();
    CKeithleyMeter(const CKeithleyMeter&) = delete;
    CKeithleyMeter& operator=(const CKeithleyMeter&) = delete;

    // Sends the set-up of the function and stores it. False when a command
    // could not be sent (the port link has shown one message); the rest of the
    // set-up is then not sent.
    bool Configure(CMeterSetup setup);
    // One reading in volts, amperes or ohms. Empty when the meter gave none:
    // the port failed, no reply, a reply without line end, longer than 99
    // characters or no number, or (resistance) no two agreeing readings. One
    // message has then been shown; callers stop without another.
    std::optional<double> Measure();
    // The meter's identification ("*IDN?"); empty when it did not answer. It
    // shows nothing of its own beyond what the port link shows.
    std::string Identify();
    // Averaging off and local control. False when the command could not be sent.
    bool Release();

    const std::string& Reply() const { return m_reply; }
    int32_t Function() const { return m_function; }
    int32_t ComPort() const { return m_port; }

    // The number at the start of a reply ("  +4.99950000E+00,+000\r\n" ->
    // 4.9995): a decimal number followed by the end, a comma, a blank or a
    // line end. Hexadecimal, "nan", "inf" and garbage give nothing.
    static std::optional<double> ParseReading(std::string_view reply);

private:
    bool Send(const std::string& text);
    // 1 a reading; 0 the port failed (message shown); -1 no usable reply (`why` says why).
    int ReadOnce(double& value, std::string& why);
    void ReportFailure(const std::string& why);

    int32_t m_function = -1;
    // Set up by Configure and not yet released (a port that could not be
    // opened is not asked again).
    bool m_held = false;
    std::string m_reply;
    CComPort m_link;
    int32_t m_port;
};
