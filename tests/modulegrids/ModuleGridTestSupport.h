#pragma once
// Fixtures of the module grid tests: the configuration of
// tests/data/config/modules.vdr with a selected module, the transfer object,
// recorded message boxes, and the German number locale (grids must not follow it).
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ConfigurationAccess.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ShellServices.h"
#include "platform/PromptHooks.h"

class ModuleGridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* loc = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        ASSERT_NE(loc, nullptr) << "locale de_DE.UTF-8 missing (tools/install-deps.sh generates it)";
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        appconfig::CreateFromFile(MORVALINK_TEST_DATA "/config/modules.vdr");
        ASSERT_NE(g_pConfiguration, nullptr);
        shell.selectedModule = 0;
        transfer = std::make_unique<CGridTransfer>();
        g_pGridTransfer = transfer.get();
    }
    void TearDown() override
    {
        g_pGridTransfer = nullptr;
        appconfig::DestroyConfiguration();
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
    }

    CModule* Module(int index) const { return g_pConfiguration->GetModule(index); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : prompts.Boxes())
            texts.push_back(b.text);
        return texts;
    }

    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CGridTransfer> transfer;
};
