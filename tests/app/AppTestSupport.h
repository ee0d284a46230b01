#pragma once
// Shared fixture of the application-shell tests: settings in a temporary
// folder, recorded prompts, scripted file dialogs and a recorded program
// starter, and an application object started headless.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "app/AppDialogs.h"
#include "app/AppGlobals.h"
#include "app/LanguageLibrary.h"
#include "app/TAV_KonfigApp.h"
#include "platform/PromptHooks.h"

class FakeAppDialogs : public IAppDialogs {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    QString GetOpenFileName(QWidget*, const QString&) override { return Next(openNames); }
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
        return true;
    }
    bool OpenDocument(const QString& path, const QString& dest) override
    {
        opened.push_back(path + QLatin1Char('#') + dest);
        return true;
    }

    std::deque<QString> openNames;
    std::deque<QString> saveNames;
    QString lastSuggested;
    QString lastSuffix;
    int saveDialogs = 0;
    int aboutBoxes = 0;
    bool appendDbcAnswer = false;
    std::vector<std::string> appendDbcResult;
    std::vector<Start> starts;
    QStringList opened;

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
        LanguageResources().Clear();
        g_strStartFile.clear();
        g_strOverrideConfigPath.clear();
        g_strCmdLineFileName.clear();
        g_bForceSiUnits = false;
    }

    void TearDown() override
    {
        app.reset();
        SetAppDialogs(nullptr);
        LanguageResources().Clear();
        g_strOverrideConfigPath.clear();
    }

    QString Path(const char* relative) const { return QDir(m_tmp.path()).filePath(QString::fromUtf8(relative)); }
    QString Path(const QString& relative) const { return QDir(m_tmp.path()).filePath(relative); }

    AppStartOptions Options() const
    {
        AppStartOptions options;
        options.arguments = {QStringLiteral("morvalink")};
        options.programDir = Path("bin");
        options.showWindow = false;
        return options;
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
    platform::RecordingPrompts prompts;
    FakeAppDialogs dialogs;
    std::unique_ptr<CTAV_KonfigApp> app;
};
