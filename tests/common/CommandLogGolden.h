#pragma once
// The commands the simulated instruments of a bench received, against a
// golden log in tests/data/commandlogs: a wrong range, a missing reset or a
// source left on shows as a changed line. A log that differs is kept as
// <name>.actual in the test's own folder for a look. With
// MORVALINK_WRITE_COMMAND_LOGS=1 a missing golden log is written (once, by
// the developer who adds a test; review it before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimCommandJournal.h"
#include "common/TestPaths.h"

inline std::string CommandLogGoldenPath(const std::string& name)
{
    return TestData("/commandlogs/") + name + ".log";
}

inline std::string JoinCommandLog(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // "All switches off" (0..47 in order) is one line.
        size_t n = 0;
        while (n < 48 && i + n < lines.size() && lines[i + n] == "calib " + std::to_string(n) + "=0")
            ++n;
        if (n == 48) {
            text += "calib 0-47=0\n";
            i += 47;
            continue;
        }
        const std::string& line = lines[i];
        // Control bytes (a command without its CR, a garbled frame) stay visible.
        for (unsigned char c : line) {
            if (c < 0x20 || c == 0x7F) {
                static const char* const kHex = "0123456789ABCDEF";
                text += "\\x";
                text += kHex[c >> 4];
                text += kHex[c & 15];
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '\n';
    }
    return text;
}

// Empty when the journal matches the golden log `name`; else the first
// differing line with its number and where the whole log was kept, in
// `actualDir` (or why there is no golden log).
inline std::string CompareCommandLog(const sim::SimCommandJournal& journal, const std::string& name,
                                     const std::string& actualDir)
{
    const std::string actual = JoinCommandLog(journal.Lines());
    const std::string path = CommandLogGoldenPath(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const char* write = std::getenv("MORVALINK_WRITE_COMMAND_LOGS");
        if (write && std::string(write) == "1") {
            std::ofstream(path, std::ios::binary) << actual;
            return std::string();
        }
        return "kein Soll-Protokoll " + path;
    }
    std::stringstream golden;
    golden << in.rdbuf();
    if (golden.str() == actual)
        return std::string();
    const std::string kept = actualDir + "/" + name + ".actual";
    std::ofstream(kept, std::ios::binary) << actual;
    std::istringstream want(golden.str()), got(actual);
    std::string w, g;
    for (int line = 1;; ++line) {
        const bool hasW = static_cast<bool>(std::getline(want, w));
        const bool hasG = static_cast<bool>(std::getline(got, g));
        if (!hasW && !hasG)
            return "Protokolle unterscheiden sich (empfangen: " + kept + ")";
        if (!hasW || !hasG || w != g)
            return "Zeile " + std::to_string(line) + ": erwartet \"" + (hasW ? w : "<Ende>") + "\", empfangen \"" +
                   (hasG ? g : "<Ende>") + "\" (ganz: " + kept + ")";
    }
}

// The golden log's name of the running test: "<Suite>.<Test>" with '/' as '_'.
inline std::string CurrentTestLogName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}
