#pragma once
// Fixtures of the module grid tests: the configuration of
// tests/data/config/modules.vdr with a selected module, the transfer object,
// recorded message boxes, and the German number locale (grids must not follow it).
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ConfigurationAccess.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "modulegrids/ProgramGridTransfer.h"
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "grid/CellGrid.h"
#include "model/Module.h"
#include "modulegrids/TransferTestSupport.h"
#include "modulegrids/TwoPointScaleDlg.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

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
        // The fixture holds module sections only; a global section goes first.
        ASSERT_TRUE(dir.isValid());
        QFile in(TestDataQ("/config/modules.vdr"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString path = dir.filePath(QStringLiteral("modules.vdr"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[TAV_KONF]\r\nCCP_VERSION = 201\r\n\r\n" + in.readAll());
        out.close();
        appconfig::CreateFromFile(path.toStdString());
        ASSERT_NE(g_pConfiguration, nullptr);
        // The first module of the file (the array keeps its own order).
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            if (Module(i)->GetDesignation().find("Quvena8") != std::string::npos)
                first = i;
        }
        ASSERT_GE(first, 0);
        shell.selectedModule = first;
        // The load's own notes (no CAN hardware) are not the test's.
        prompts.Clear();
        transfer = std::make_unique<CProgramGridTransfer>();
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
    // Appends a module with a firmware version and selects it.
    CModule* AddModule(const std::string& designation, uint16_t firmware)
    {
        auto m = transfertest::MakeModule(designation);
        m->Header().SetVersion(firmware);
        CModule* raw = m.get();
        g_pConfiguration->AddModule(std::move(m), false);
        shell.selectedModule = g_pConfiguration->GetModuleCount() - 1;
        return raw;
    }
    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }

    QTemporaryDir dir;
    int first = -1;
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CGridTransfer> transfer;
};

// Cell access of the grid tests: a cell's text and one edit run to its end.
inline QString CellTextOf(CCellGrid* grid, int32_t col, int32_t row)
{
    QString t;
    grid->GetCellText(col, row, &t);
    return t;
}

// The check's verdict of one edit ended with `text`.
inline int EditCell(CCellGrid* grid, int32_t col, int32_t row, const QString& text)
{
    grid->BeginEditAt(col, row, 0);
    return grid->FinishCellEdit(text, 0, 0, col, row);
}

// Script of the two-point scaling dialog: electrical points 1 and 3 stand for
// 10 and 30 (scale 10, offset 0), then OK.
inline void EnterPointsOneThreeTenThirty(QDialog& d)
{
    auto set = [&](int id, const char* text) {
        qobject_cast<QLineEdit*>(FindDialogItem(&d, id))->setText(QString::fromLatin1(text));
    };
    set(CTwoPointScaleDlg::IDC_ELEC_1, "1");
    set(CTwoPointScaleDlg::IDC_ELEC_2, "3");
    set(CTwoPointScaleDlg::IDC_PHYS_1, "10");
    set(CTwoPointScaleDlg::IDC_PHYS_2, "30");
    qobject_cast<QPushButton*>(FindDialogItem(&d, 1))->click();
}
