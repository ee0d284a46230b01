#pragma once
// Fixtures of the plan import tests: the configuration of
// tests/data/config/modules.vdr (through the module grid fixture, which also
// sets the German number locale), plan files written into a temporary
// folder, and the fixtures of tests/data/planimport.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bus/ModuleBus.h"
#include "common/TestPaths.h"
#include "model/GlobalSettings.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "planimport/PlanImport.h"

inline std::string PlanData(const char* name)
{
    return TestData("/planimport/") + name;
}

inline std::string ReadPlanData(const char* name)
{
    QFile f(QString::fromStdString(PlanData(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Column orders of a plan: where the shipped layout's column `p` (from 1) goes.
struct PlanLayout {
    const char* label;
    std::function<int(int)> to;
};
// The shipped layout of basic.mpc (15 columns, the type in column 12), the
// type column first, and every column reversed.
inline std::vector<PlanLayout> PlanLayouts()
{
    return {{"shipped", [](int p) { return p; }},
            {"type first", [](int p) { return p == 12  ? 1
                                              : p < 12 ? p + 1
                                                       : p; }},
            {"reversed", [](int p) { return 16 - p; }}};
}
// A filter file with every "pos=" moved by the layout.
inline std::string MovedFilter(const std::string& mpc, const PlanLayout& layout)
{
    std::string out;
    const std::regex pos("pos=([0-9]+)");
    auto last = mpc.cbegin();
    for (std::sregex_iterator it(mpc.begin(), mpc.end(), pos), end; it != end; ++it) {
        out.append(last, mpc.cbegin() + it->position());
        out += "pos=" + std::to_string(layout.to(std::stoi((*it)[1].str())));
        last = mpc.cbegin() + it->position() + it->length();
    }
    return out.append(last, mpc.cend());
}
// Plan rows (";" separated, CRLF ended, 15 fields) with their fields moved;
// the first line, the header, too.
inline std::string MovedPlan(const std::string& plan, const PlanLayout& layout)
{
    std::string out;
    size_t start = 0;
    while (start < plan.size()) {
        size_t end = plan.find("\r\n", start);
        if (end == std::string::npos)
            end = plan.size();
        std::vector<std::string> fields(15);
        size_t f = start;
        for (int p = 1; p <= 15 && f <= end; ++p) {
            const size_t semi = std::min(plan.find(';', f), end);
            fields[static_cast<size_t>(layout.to(p) - 1)] = plan.substr(f, semi - f);
            f = semi + 1;
        }
        for (size_t i = 0; i < fields.size(); ++i)
            out += (i == 0 ? "" : ";") + fields[i];
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

class PlanFixture : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        // Global settings outlive configurations: every test starts from the program's start values.
        g_GlobalSettings = GlobalSettings{};
        // The bus re-reads TIME_OUT from the program's configuration path, which
        // an earlier application test may have left behind.
        appconfig::SetConfigFilePath(std::string());
        // As in the program, every configuration has its bus (with no hardware here).
        InstallModuleBusFactory();
        ModuleGridFixture::SetUp();
    }
    std::string Write(const char* name, const std::string& bytes)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    int ModuleIndex(const char* designation, int32_t serial) const
    {
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            if (Module(i)->GetDesignation() == designation && Module(i)->GetSerialNumber() == serial)
                return i;
        }
        return -1;
    }
};
