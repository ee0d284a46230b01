#pragma once
// A generated configuration file of `modules` first-family modules with 32
// channels each, for the load and save benchmarks.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/Configuration.h"
#include "platform/Cp1252Literal.h"

inline std::string GenerateConfigurationText(int modules)
{
    std::string t = "[TAV_KONF]\r\nCCP_VERSION = 201\r\nTIME_OUT = 10\r\n";
    char line[160];
    for (int m = 0; m < modules; ++m) {
        std::snprintf(line, sizeof line, "\r\n\r\n[MODUL_%d_ZEB_Dobrix32]\r\nMODUL_NAME = Dobrix32\r\n", 1000 + m);
        t += line;
        std::snprintf(line, sizeof line, "MODUL_NAME_USER = Rack %d\r\nMODUL_VERSIONSNUMMER = %d\r\n", m, 1000 + m);
        t += line;
        t += "PRODUCT_NUMBER = 0\r\nMEASCALIBPROTOCOLTYPE = 1\r\nTRANSPORTLAYERTYPE = 1\r\nVERSION = 1203\r\n"
             "READ = 0\r\nWRITE = 0\r\nBAUDRATE = 3\r\nBYTEORDER = 1\r\nSENDMOD = 1\r\nDUMMY_BYTE_SAVE = 0\r\n"
             "MODULE_CAN_BAUDRATE = 500000\r\n";
        for (int n = 1; n <= 32; ++n) {
            std::snprintf(line, sizeof line,
                          "KANALNAME_%d = Temperatur %d.%d\r\nCOMMENT_%d = \r\nOUT_%d = 1\r\nIDENTIFIER_%d = %d\r\n", n,
                          m, n, n, n, n, 0x100 + m * 8 + n / 4);
            t += line;
            std::snprintf(
                line, sizeof line,
                "BITOFFSET_%d = %d\r\nRANGE_%d = 1\r\nSAMPL_%d = 1\r\nTCK_TYPE_%d = 1\r\nSENSPOWER_%d = 1\r\n", n,
                (n % 4) * 16, n, n, n, n);
            t += line;
            std::snprintf(
                line, sizeof line,
                "KANAL_DUMMY_AUX_%d = 0\r\nEINHEIT_%d = °C\r\nOFFSET_%d = -273.15\r\nSKALIERUNG_%d = 0.1\r\n"_cp, n, n,
                n, n);
            t += line;
            std::snprintf(line, sizeof line, "AUTO_ZERO_MANUEL_%d = 1\r\nBETW_MEAS_POINT_AVERAGING_%d = 0\r\n", n, n);
            t += line;
        }
    }
    return t;
}

inline std::string WriteGeneratedConfiguration(int modules)
{
    const auto path = std::filesystem::temp_directory_path() / ("morvalink_bench_" + std::to_string(modules) + ".vdr");
    std::ofstream(path, std::ios::binary) << GenerateConfigurationText(modules);
    return path.string();
}

// A configuration of `modules` modules of mixed kinds (first-family 32-, 16-
// and 8-channel modules and second-family 8-channel modules, in turn) whose
// channels carry distinct valid identifiers (29-bit, four channels to a frame).
// Header and channel table lie where the simulated modules keep them. With
// `absentXcp`, that many further second-family modules come in between (one
// after every fourth module, the rest at the end) whose serial numbers no
// module of `modules` has: absent from a bus simulated from the file without
// them.
inline std::string GenerateMixedConfigurationText(int modules, int absentXcp = 0)
{
    struct Kind {
        const char* designation;
        int channels;
        int protocol; // 1 CCP, 2 XCP
        const char* unit;
    };
    static const Kind kKinds[] = {
        {"Dobrix32", 32, 1, "°C"_cp}, {"Quvena16", 16, 1, "V"}, {"Dobrix8", 8, 1, "°C"_cp}, {"VOSK-AI8", 8, 2, "mV"}};
    std::string t =
        "[TAV_KONF]\r\nCCP_VERSION = 201\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\nTIME_OUT = 10\r\n";
    char line[200];
    std::vector<int> order; // index into the modules, or -1 - n for absent module n
    for (int m = 0, a = 0; m < modules || a < absentXcp; ++m) {
        if (m < modules)
            order.push_back(m);
        if (a < absentXcp && (m % 4 == 3 || m >= modules))
            order.push_back(-1 - a++);
    }
    for (size_t position = 0; position < order.size(); ++position) {
        // Names and identifiers by module, so that a module reads the same with or without absent ones.
        const bool absent = order[position] < 0;
        const int m = absent ? modules - 1 - order[position] : order[position];
        const Kind& k = absent ? kKinds[3] : kKinds[m % 4];
        const int serial = absent ? 60000 + m : 1000 + m;
        std::snprintf(line, sizeof line, "\r\n[MODUL_%d_%s]\r\nMODUL_NAME = %s\r\nMODUL_NAME_USER = Rack_%d\r\n",
                      serial, k.designation, k.designation, m);
        t += line;
        std::snprintf(line, sizeof line,
                      "MODUL_VERSIONSNUMMER = %d\r\nPRODUCT_NUMBER = %d\r\nMEASCALIBPROTOCOLTYPE = %d\r\n"
                      "TRANSPORTLAYERTYPE = 1\r\nVERSION = 3\r\nBYTEORDER = 1\r\nMODULE_CAN_BAUDRATE = 500000\r\n",
                      serial, k.protocol == 2 ? serial : 0, k.protocol);
        t += line;
        for (int n = 1; n <= k.channels; ++n) {
            const int id = 0x10000 + m * 8 + (n - 1) / 4;
            std::snprintf(
                line, sizeof line,
                "KANALNAME_%d = Messstelle_%d_%d\r\nOUT_%d = 1\r\nIDENTIFIER_%d = %d\r\nBITOFFSET_%d = %d\r\n", n, m, n,
                n, n, id, n, ((n - 1) % 4) * 16);
            t += line;
            std::snprintf(line, sizeof line,
                          "RANGE_%d = 17\r\nEINHEIT_%d = %s\r\nOFFSET_%d = 0\r\nSKALIERUNG_%d = 0.01\r\n", n, n, k.unit,
                          n, n);
            t += line;
        }
    }
    return t;
}

// The mixed configuration written as the program saves it: the generated
// text loaded and saved again, so that every key the program writes is there.
inline std::string WriteMixedConfiguration(int modules, int absentXcp = 0)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("morvalink_bench_mixed_" + std::to_string(modules) + "_" + std::to_string(absentXcp) + ".vdr");
    std::ofstream(path, std::ios::binary) << GenerateMixedConfigurationText(modules, absentXcp);
    CConfiguration(path.string()).SaveAs(path.string());
    return path.string();
}
