#pragma once
// Fixtures of the plan import tests: the configuration of
// tests/data/config/modules.vdr (through the module grid fixture, which also
// sets the German number locale), plan files written into a temporary
// folder, and the fixtures of tests/data/planimport.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>

#include "bus/ModuleBus.h"
#include "common/TestPaths.h"
#include "model/GlobalSettings.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "planimport/PlanImport.h"

inline std::string PlanData(const char* name)
{
    return TestData("/planimport/") + name;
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
