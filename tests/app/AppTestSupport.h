#pragma once
// Shared fixture of the application-shell tests: settings in a temporary
// folder, recorded prompts, scripted file dialogs and a recorded program
// starter, and an application object started headless.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

#include "app/AppGlobals.h"
#include "app/AppHooks.h"
#include "app/ConfigurationAccess.h"
#include "app/KonfigView.h"
#include "app/TAV_KonfigApp.h"
#include "bus/ReceiveThread.h"
#include "common/RecordingPrompts.h"
#include "common/TestWorld.h"
#include "model/GlobalSettings.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/LanguageLibrary.h"

// The help window's "Handbuch als PDF öffnen" button; nullptr when it has none.
inline QAbstractButton* PdfButton(QWidget* help)
{
    QAbstractButton* pdf = nullptr;
    for (QAbstractButton* b : help->findChildren<QAbstractButton*>())
        if (b->text().contains(QStringLiteral("PDF")))
            pdf = b;
    return pdf;
}

class FakeAppDialogs : public IAppDialogs {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    QString GetOpenFileName(QWidget*, const QString&) override { return Next(openNames); }
    // The next list of `openNameLists`; without one, the next single name.
    QStringList GetOpenFileNames(QWidget*, const QString& filter) override
    {
        lastOpenFilter = filter;
        if (openNameLists.empty()) {
            const QString one = Next(openNames);
            return one.isEmpty() ? QStringList() : QStringList{one};
        }
        QStringList names = openNameLists.front();
        openNameLists.pop_front();
        return names;
    }
    QString GetSaveFileName(QWidget*, const QString& suggested, const QString&, const QString& suffix) override
    {
        lastSuggested = suggested;
        lastSuffix = suffix;
        ++saveDialogs;
        return Next(saveNames);
    }
    void ShowAbout(QWidget*) override { ++aboutBoxes; }
    bool EditAppendDbcList(QWidget*, std::vector<std::string>& files) override
    {
        if (!appendDbcAnswer)
            return false;
        files = appendDbcResult;
        return true;
    }
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        starts.push_back({program, arguments});
        return startSucceeds;
    }
    bool OpenDocument(const QString& path, const QString& dest, std::function<void()>) override
    {
        opened.push_back(path + QLatin1Char('#') + dest);
        return true;
    }
    // Shows the dialog and runs the next script on it, which drives it as a
    // user would (FindDialogItem, click ...). A dialog the script left open is
    // cancelled; without a script every dialog is cancelled at once.
    int Exec(QDialog& dialog) override
    {
        execTitles << dialog.windowTitle();
        if (execScripts.empty())
            return QDialog::Rejected;
        auto script = std::move(execScripts.front());
        execScripts.pop_front();
        dialog.show();
        script(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    std::deque<QString> openNames;
    std::deque<QStringList> openNameLists;
    QString lastOpenFilter;
    std::deque<QString> saveNames;
    QString lastSuggested;
    QString lastSuffix;
    int saveDialogs = 0;
    int aboutBoxes = 0;
    bool appendDbcAnswer = false;
    std::vector<std::string> appendDbcResult;
    std::vector<Start> starts;
    bool startSucceeds = true; // false: as if the program were not installed
    QStringList opened;
    std::deque<std::function<void(QDialog&)>> execScripts;
    QStringList execTitles; // window titles of every dialog run, in order

private:
    static QString Next(std::deque<QString>& names)
    {
        if (names.empty())
            return {};
        QString name = names.front();
        names.pop_front();
        return name;
    }
};

// A module list without widgets: rows map to modules one to one (or through
// `order`), marks and the current row are fields.
class FakeView : public IKonfigView {
public:
    QWidget* Widget() override { return nullptr; }
    void OnInitialUpdate() override { ++initialUpdates; }
    void UpdateCommandButtons() override { ++buttonUpdates; }
    void CancelCellEdit() override { ++cancelledEdits; }
    void ClearRowOrder() override { order.clear(); }
    void SyncRowCount() override {}
    void SetRowCount(int r) override { rows = r; }
    int GetRowCount() override { return rows; }
    void ClearSelection() override { marked.clear(); }
    void Repaint() override { ++repaints; }
    void Refresh() override {}
    int RowToModule(int row) override
    {
        return row >= 0 && row < static_cast<int>(order.size()) ? order[static_cast<size_t>(row)] : row;
    }
    void MoveToRow(int row) override { current = row; }
    bool IsRowMarked(int row) override { return std::find(marked.begin(), marked.end(), row) != marked.end(); }
    int GetSelectedModule() override { return current < 0 ? current : RowToModule(current); }

    int rows = 0;
    int current = -1;
    std::vector<int> order;
    std::vector<int> marked;
    int initialUpdates = 0;
    int buttonUpdates = 0;
    int cancelledEdits = 0;
    int repaints = 0;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        QDir(m_tmp.path()).mkpath(QStringLiteral("settings"));
        QDir(m_tmp.path()).mkpath(QStringLiteral("bin"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Path("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path("settings"));
        SetAppDialogs(&dialogs);
        hooks = InstallAppHooks(AppFront::Caller);
        LanguageResources().Clear();
        g_strStartFile.clear();
        g_strOverrideConfigPath.clear();
        g_strCmdLineFileName.clear();
        g_bForceSiUnits = false;
        g_RxForceSiUnits = false;
        // Global settings outlive configuration objects: start each test from the program's start values.
        g_GlobalSettings = GlobalSettings{};
    }

    void TearDown() override
    {
        app.reset();
        hooks.reset();
        appconfig::DestroyConfiguration();
        SetAppDialogs(nullptr);
        LanguageResources().Clear();
        g_strOverrideConfigPath.clear();
        if (m_batchOut)
            std::fclose(m_batchOut);
        m_batchOut = nullptr;
    }

    QString Path(const char* relative) const { return QDir(m_tmp.path()).filePath(QString::fromUtf8(relative)); }
    QString Path(const QString& relative) const { return QDir(m_tmp.path()).filePath(relative); }

    AppStartOptions Options() const
    {
        AppStartOptions options;
        options.arguments = {QStringLiteral("morvalink")};
        options.programDir = Path("bin");
        options.showWindow = false;
        options.batchOutput = m_batchOut;
        return options;
    }

    // What a batch run ("-Q") wrote instead of showing message boxes.
    QString BatchOutput() const
    {
        std::fflush(m_batchOut);
        std::rewind(m_batchOut);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_batchOut)) > 0)
            bytes.append(buffer, static_cast<qsizetype>(n));
        std::fseek(m_batchOut, 0, SEEK_END);
        return QString::fromLocal8Bit(bytes);
    }

    // Starts the application object as main() does, without the event loop.
    CTAV_KonfigApp& Start(AppStartOptions options)
    {
        app = std::make_unique<CTAV_KonfigApp>(std::move(options));
        EXPECT_TRUE(app->InitInstance());
        return *app;
    }
    CTAV_KonfigApp& Start() { return Start(Options()); }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_tmp;
    std::FILE* m_batchOut = std::tmpfile();
    platform::RecordingPrompts prompts;
    FakeAppDialogs dialogs;
    std::unique_ptr<CAppHooks> hooks;
    std::unique_ptr<CTAV_KonfigApp> app;
};
