#pragma once
// The calibration source on a serial port: framed commands (STX text LF ETX)
// acknowledged with ACK, answers fetched with EOT. It shows nothing: every
// operation reports by its result (0 done).
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

class CDigistantCalibrator {
public:
    static constexpr int kMaxCommand = 200;

    CDigistantCalibrator() = default;
    // A local source closes its port when it goes.
    ~CDigistantCalibrator() { Close(); }
    CDigistantCalibrator(const CDigistantCalibrator&) = delete;
    CDigistantCalibrator& operator=(const CDigistantCalibrator&) = delete;

    // 0 done; -1 the port could not be opened (it is left closed; also when it was open).
    int Open(int comPort);
    int Close();
    // 0 acknowledged; -1 no text or writing failed; -2 empty or too long
    // (nothing sent), or no acknowledgement.
    int SendCommand(const char* text);
    // 0 an answer came; -1 writing failed or the answer holds no CR.
    int ReadReply(std::string& answer);
    // The setters return the first failed SendCommand result (0 when all were
    // acknowledged). A failed set-up leaves the mode unset, so the next setter
    // sends it again.
    int SetVoltageMode();
    // Type 1 J, 2 K, 3 R, 4 S (low byte); another type is refused with -2, unsent.
    int SetThermocoupleMode(int type);
    int SetVoltage(double volts);
    // Sends the thermocouple set-up first when the mode or the type changes.
    int SetTemperature(double celsius, int type);
    // The identification, or "--" when the source did not answer.
    std::string Identify();
    void Wait(double seconds);

    // Seconds allowed for each part of an answer (20 by default).
    void SetReplyTimeout(int seconds) { m_replyTimeout = seconds; }
    int OutputMode() const { return m_outputMode; }
    int ThermocoupleType() const { return m_thermocoupleType; }
    bool IsOpen() const { return m_open != 0; }
    int ComPort() const { return m_comPort; }
    const std::string& Identification() const { return m_identification; }
    const std::string& CommandText() const { return m_command; }
    // The port and the system's reason of its last failure, for messages.
    const CSerialPort& Port() const { return m_serial; }

private:
    int SendAndPause(const std::string& text);

    std::string m_identification;
    std::string m_command;
    CSerialPort m_serial;
    int m_comPort = 1;
    int m_baud = 9600;
    int m_timeoutFactor = 1;
    int m_replyTimeout = 20;
    int m_open = 0;
    int m_outputMode = 0;
    int m_thermocoupleType = 0;
};

// The source of the thermocouple adjustment.
extern CDigistantCalibrator g_DigistantCalibrator;
