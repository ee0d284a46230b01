#pragma once
// The program's own switches. Every switch is a whole token of the argument
// list, and a switch never serves as another switch's value, so a file name
// that merely contains "-Q" or "-i" neither quits nor opens anything.
#include <QStringList>
#include <optional>
#include <string>

struct StartSwitches {
    // 0 normal, 1 "/Intern", 2 "/Service" or "/CalDRK73", 3 "/CalFlowRate".
    int startMode = 0;
    // "-i FILE" (local 8-bit name); empty when not given.
    std::string startFile;
    // "-override_konf PATH"; empty when not given.
    std::string overridePath;
};

// Reads the switches of start-up; element 0 (the program) is skipped.
StartSwitches ParseStartSwitches(const QStringList& arguments);

// The batch switches run after the start file was opened.
struct BatchSwitches {
    std::optional<QString> serial;  // "-sn" value as given (checked later)
    std::optional<QString> channel; // "-ch" value as given
    bool setFlag = false;           // "-A"
    bool quit = false;              // "-Q"
    // Tokens beginning with "-" that are no switch of this program nor a
    // switch's value ("-bogus"), and "/" words that are no start mode
    // ("/intern"), in their order.
    QStringList unknown;
    // "-i" or "-override_konf" without the file they need.
    QStringList withoutValue;

    // The switches that act on the bus after the start file opened, as given
    // ("-sn", "-ch", "-A"); empty when none.
    QStringList BusSwitches() const;
};

BatchSwitches ParseBatchSwitches(const QStringList& arguments);

// True for the tokens this program treats as switches.
bool IsProgramSwitch(const QString& token);

// A whole decimal number in [minimum, maximum]; nothing for anything else
// ("7x", "", "-1" below a minimum of 0, out of range).
std::optional<int> ParseBoundedNumber(const QString& text, int minimum, int maximum);
