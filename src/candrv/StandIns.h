#pragma once
// What the driver-library stand-ins report, set from outside: the environment
// variable MORVALINK_CAN (program runs) or SetStandInSetup (tests).
//
//   MORVALINK_CAN=<drivers>[:sim=FILE][:canlib=DIR]
//   drivers: none | all | any of vector, vectorxl, peak, kvaser joined by '+' or ','
//            (and the words of stand-ins a test registers: RegisterStandIn)
//   e.g. MORVALINK_CAN=vectorxl:sim=tests/data/demo.vdr
//
// Without the variable no driver reports hardware. A malformed value also
// gives no hardware, and its message is kept in StandInSetup::error.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace candrv {

// One stand-in library's view of its hardware.
struct DriverSetup {
    bool present = false;         // the library exists and its driver opens
    bool channelAvailable = true; // its channel (Vector channel mask, Kvaser channel) exists
    int busChannel = 0;           // virtual bus channel its ports attach to
};

struct StandInSetup {
    DriverSetup vectorCan;
    DriverSetup vectorXl;
    DriverSetup peak;
    DriverSetup kvaser;
    int kvaserChannels = 1;         // CANlib channels on the host (index 0 .. n-1)
    bool xlNoInitAccess = false;    // xlOpenPort hands back a smaller permission mask
    int peakExistingNet = 0;        // net number (1-32) already registered as "KorVin", 0 = none
    std::string missingCanlibEntry; // the CANlib stand-in lacks this entry point
    bool canlibCloseFails = false;  // freeing the CANlib stand-in fails
    std::string canlibDir;          // folder of libmorvalink_canlib.so; empty = the program's folder
    std::string simFile;            // configuration file whose modules are simulated on the bus
    std::string error;              // message for a malformed MORVALINK_CAN, empty when fine
    // The stand-ins a test registers, by their word in MORVALINK_CAN.
    std::map<std::string, DriverSetup, std::less<>> further;

    // The setup of the stand-in that `word` names in MORVALINK_CAN ("vector",
    // "vectorxl", "peak", "kvaser" or a registered word); null for another word.
    DriverSetup* Driver(std::string_view word);
    const DriverSetup* Driver(std::string_view word) const;
};

// Adds a driver word to MORVALINK_CAN, whose setup is StandInSetup::further[word]:
// the stand-in of a back-end a test adds (at namespace scope, before the
// variable is first read). False when refused: a word taken, empty, or
// holding a separator of the variable (':', '+', ',', '=').
bool RegisterStandIn(const std::string& word);

// Parses a MORVALINK_CAN value (null or empty: no hardware).
StandInSetup ParseCanEnvironment(const char* value);

// The setup in use; read from MORVALINK_CAN on first use.
const StandInSetup& CurrentSetup();
// Replaces the setup (tests) and resets every stand-in's state and recorder.
void SetStandInSetup(const StandInSetup& setup);
// Back to the environment's setup, stand-in states and recorders cleared.
void ResetStandIns();

// Call recorder and failure script of one stand-in library.
class CallScript {
public:
    // Records a call ("name(args)") and returns the scripted status for it,
    // 0 when the call is to proceed normally.
    int32_t Enter(const std::string& name, const std::string& args = std::string());

    // Every call of `name` fails with `status` ...
    void Fail(const std::string& name, int32_t status);
    // ... or only its nth call (1-based, counted from now).
    void FailNth(const std::string& name, int32_t status, int nth);

    std::vector<std::string> Calls() const; // "name(args)" in call order
    int Count(const std::string& name) const;
    // Index of the first recorded call of `name` at or after `from`, -1 when none.
    int IndexOf(const std::string& name, int from = 0) const;
    void Clear();

private:
    struct Rule {
        int32_t status;
        int nth; // 0 = every call
        int seen;
    };
    mutable std::mutex m_mutex;
    std::deque<std::string> m_calls; // the latest calls (bounded)
    std::map<std::string, Rule> m_rules;
};

// Recorders of the four stand-ins (Kvaser: the host side behind the shared library).
CallScript& VectorCanScript();
CallScript& VectorXlScript();
CallScript& PeakScript();
CallScript& KvaserScript();

} // namespace candrv
