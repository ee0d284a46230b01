#pragma once
// A big set-up for tests and benchmarks: the global section of the demo
// set-up (tests/data/moduledlgs/demo.vdr) and `loggers` copies of its data
// logger, serials 70000 on, each saved with a vandrel folder of its own.
#include <cstddef>
#include <string>

inline std::string SetupWithLoggers(const std::string& demo, int loggers)
{
    const std::size_t cut = demo.find("\r\n[MODUL_");
    const std::size_t logger = demo.find("[MODUL_70_ZEB_VanDrel]");
    std::size_t end = demo.find("\r\n[", logger + 1);
    if (end == std::string::npos)
        end = demo.size();
    std::string text = demo.substr(0, cut) + "\r\n";
    const std::string section = demo.substr(logger, end - logger);
    for (int l = 0; l < loggers; ++l) {
        std::string s = section;
        const std::string serial = std::to_string(70000 + l);
        s.replace(s.find("MODUL_70_"), 9, "MODUL_" + serial + "_");
        const std::size_t v = s.find("MODUL_VERSIONSNUMMER = 70");
        s.replace(v, 25, "MODUL_VERSIONSNUMMER = " + serial);
        text += "\r\n" + s;
    }
    return text;
}
