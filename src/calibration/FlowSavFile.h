#pragma once
// Turbine calibration files (*.sav) of the flow bench: a header naming the
// data fields, the data records (one value per line, flow in US gallons per
// minute, frequency in Hz), and a trailer with serial number, viscosity and
// date. Read whole or refused whole: a bad file changes no characteristic.
// Qt-free.
#include <optional>
#include <string>
#include <vector>

struct SavRecord {
    double gallonsPerMinute = 0.0;
    double hertz = 0.0;
    int line = 0; // where the record ends, for messages
};

struct SavFile {
    int fieldCount = 0;
    int flowField = 0;      // position from 1; 0: none named
    int frequencyField = 0; // position from 1; 0: none named
    std::vector<SavRecord> records;
    std::optional<std::string> serialNumber;
    std::optional<std::string> viscosity; // as written (checked to be a number)
    std::optional<std::string> date;      // the first 8 characters
};

// Reads the lines of `text` (CR LF or LF). False with a German message naming
// the line for a file that declares more records than it holds, a count or
// value that is no number, a negative count or a frequency beyond 6553.5 Hz.
bool ParseSavText(const std::string& text, SavFile& out, std::string& error);
bool ReadSavFile(const std::string& path, SavFile& out, std::string& error);

inline constexpr double kLitresPerUsGallon = 3.785411784;
inline constexpr size_t kMaxCharacteristicPoints = 32;
