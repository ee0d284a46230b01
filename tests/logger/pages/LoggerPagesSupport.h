#pragma once
// Shared set-up of the data-logger dialog tests: a logger module, a working
// copy of its settings, recorded prompts and scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/AppTestSupport.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "common/TestPaths.h"
#include "dbc/qt/CheckTreeCtrl.h"
#include "logger/VanDrelConfig.h"
#include "logger/qt/PageSheet.h"
#include "logger/qt/ParentPage.h"
#include "logger/qt/TAV_VanDrel_Can.h"
#include "logger/qt/VanDrelChannel.h"
#include "logger/qt/VanDrelGridTimeRecord.h"
#include "logger/qt/VanDrelModuleDlg.h"
#include "model/Module.h"
#include "platform/Profile.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"

namespace loggertest {

inline const std::string kData = TestData() + "/loggerpages/";

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<CModule> LoggerModule()
{
    platform::ProfileFile p;
    p.Parse("[S]\r\nMODUL_NAME=VanDrel\r\nMODUL_VERSIONSNUMMER=4711\r\n");
    return std::make_unique<CModule>(p, 0);
}

// The tree item with this text below `parent` (depth first), or null.
inline QTreeWidgetItem* Find(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        QTreeWidgetItem* c = parent->child(i);
        if (c->text(0) == text)
            return c;
        if (QTreeWidgetItem* deeper = Find(c, text))
            return deeper;
    }
    return nullptr;
}

// Texts of the boxes shown so far.
inline std::vector<std::string> BoxTexts(const platform::RecordingPrompts& prompts)
{
    return prompts.BoxTexts();
}

class LoggerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppDialogs(&dialogs);
        working.can[0].canCount = 3;
        for (LogCanSettings& c : working.can) {
            c.baud = 500;
            c.busTimeout = 10000;
        }
    }
    void TearDown() override { SetAppDialogs(nullptr); }

    CVanDrelModuleDlg& Dialog()
    {
        if (!dialog)
            dialog = std::make_unique<CVanDrelModuleDlg>(working, kData);
        return *dialog;
    }
    // Loads a .dbc on bus n through "Lade .dbc".
    void LoadDbc(int n, const std::string& name)
    {
        dialogs.openNames.push_back(QString::fromStdString(kData + name));
        Dialog().BusPage(n)->OnLoadDbc();
    }
    std::vector<std::string> Texts() const { return BoxTexts(prompts); }

    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    FakeAppDialogs dialogs;
    LoggerSettings working;
    std::unique_ptr<CVanDrelModuleDlg> dialog;
};

// Runs a fixture's tests once in the C locale and once with German number
// and Qt locales (parameter true): the files written must not change.
template <class Fixture> class InLocale : public Fixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (this->GetParam()) {
            ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
        Fixture::SetUp();
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
        Fixture::TearDown();
    }
};

} // namespace loggertest
