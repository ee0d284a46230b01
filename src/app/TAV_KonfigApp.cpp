#include "app/TAV_KonfigApp.h"
#include "app/ShellCommands.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QThread>
#include <QTranslator>

#include "app/AppGlobals.h"
#include "app/BatchPrompts.h"
#include "app/CommandLine.h"
#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/PlaceholderView.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/CanBackends.h"
#include "bus/ReceiveThread.h"
#include "platform/Cp1252.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/LanguageLibrary.h"

CTAV_KonfigApp* theApp = nullptr;

void EmptyCommandHandler() {}

AppStartOptions AppStartOptions::FromProcess()
{
    AppStartOptions options;
    options.arguments = QCoreApplication::arguments();
    options.programDir = QCoreApplication::applicationDirPath();
    options.userLanguageId = UserDefaultLanguageId();
    options.systemLanguageId = SystemDefaultLanguageId();
    return options;
}

const CanBackendChoice* ActiveCanFlags::First() const
{
    const CanBackendChoice* first = nullptr;
    for (const CanBackendChoice* choice : active)
        if (!first || choice->precedence < first->precedence)
            first = choice;
    return first;
}

std::string HardwareStatusText(const ActiveCanFlags& flags)
{
    const CanBackendChoice* first = flags.First();
    return first ? first->statusText : AppString(IDS_NO_HARDWARE);
}

ActiveCanFlags ReadActiveCanFlags()
{
    ActiveCanFlags flags;
    for (const CCanBackend* backend : CanBackendTable())
        if (backend->Active())
            flags.active.push_back(&backend->Choice());
    // The active flag, not the wanted ACTIVE_CAN_HARDWARE 2: that stays 2 without any hardware.
    if (g_UseSofting)
        flags.active.push_back(&kSoftingChoice);
    return flags;
}

CTAV_KonfigApp::CTAV_KonfigApp(AppStartOptions options) : m_options(std::move(options))
{
    theApp = this;
}

CTAV_KonfigApp::~CTAV_KonfigApp()
{
    if (m_idleConnection)
        disconnect(m_idleConnection);
    // The frame refers to the document; it goes first.
    m_frame.reset();
    m_doc.reset();
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
    m_batchPrompts.reset();
    if (theApp == this)
        theApp = nullptr;
}

bool CTAV_KonfigApp::InitInstance()
{
    // A batch run must never wait for a click, from its first message on.
    if (ParseBatchSwitches(m_options.arguments).quit)
        m_batchPrompts = std::make_unique<CBatchPrompts>(m_options.batchOutput);
    // Said to the user, not only on the error stream a desktop never shows.
    if (!m_options.startWarning.empty())
        platform::ShowMessage(platform::Utf8ToCp1252(m_options.startWarning), AppString(61249),
                              platform::MB_OK | platform::MB_ICONWARNING);

    // Registry key and the user preference.
    LoadSettings();
    m_recentFiles.Read();

    // Language: English (id 9) when its library lies beside the program, else
    // the user's language, else the system's; German is built in.
    if (!LoadLanguageResources(9) && !LoadLanguageResources(m_options.userLanguageId))
        LoadLanguageResources(m_options.systemLanguageId);
    InstallQtTranslations();
    // Qt's own file dialogs speak the translation installed above; a desktop's
    // native one would follow its own locale and mix languages.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    g_strStartFile = QFile::encodeName(m_recentFiles.First()).toStdString();

    // Single document: document, frame and view.
    m_doc = std::make_unique<CTAV_KonfigDoc>(*this);
    m_frame = std::make_unique<CMainFrame>(*this, *m_doc);
    RegisterShellCommands();

    // The framework's parse: the first argument after the program that is no
    // switch. Nothing opens it; a file is opened only through "-i".
    g_strCmdLineFileName.clear();
    for (qsizetype i = 1; i < m_options.arguments.size(); ++i) {
        const QString& arg = m_options.arguments[i];
        if (!arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1Char('/'))) {
            g_strCmdLineFileName = QFile::encodeName(arg).toStdString();
            break;
        }
    }

    IKonfigView* view = m_options.createView ? m_options.createView(*this) : nullptr;
    if (!view)
        view = new CPlaceholderView(*this);
    SetView(view);

    // The window shows before the start file opens: checking its modules on
    // the bus can take seconds, under a progress window of its own.
    if (m_options.showWindow) {
        m_frame->ShowFitted();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    // The forced File New of start-up.
    if (!m_doc->NewDocument())
        return false;

    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        m_idleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    return true;
}

int CTAV_KonfigApp::ExitInstance()
{
    SaveSettings();
    if (m_batchPrompts && m_batchPrompts->MessageCount() > 0)
        return kBatchFailedExitCode;
    return m_nEndedWithoutSaving ? 2 : m_frameworkExitCode;
}

void CTAV_KonfigApp::OnIdle()
{
    if (!m_frame)
        return;
    const QString text = platform::ToQString(HardwareStatusText(ReadActiveCanFlags()));
    // Rewritten on every pass, so other texts last only until the next one;
    // an unchanged text is left alone so that idle passes cause no repaint.
    if (m_frame->StatusText() != text)
        m_frame->SetStatusText(text);
}

bool CTAV_KonfigApp::LoadLanguageResources(uint16_t langId)
{
    if (langId == CLanguageLibrary::kGermanGermany)
        return true;
    if (langId == 0)
        return false;
    return LanguageResources().Load(m_options.programDir, langId);
}

void CTAV_KonfigApp::InstallQtTranslations()
{
    if (LanguageResources().IsLoaded() || m_qtTranslator)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    m_qtTranslator = std::move(translator);
    QCoreApplication::installTranslator(m_qtTranslator.get());
}

void CTAV_KonfigApp::LoadSettings()
{
    auto settings = OpenAppSettings();
    g_bForceSiUnits = settings->value(QStringLiteral("Settings/FORCE_USE_SI_UNIT"), 0).toInt() != 0;
    // The live-value decoder keeps its own copy (it runs on the receive thread).
    g_RxForceSiUnits.store(g_bForceSiUnits);
}

void CTAV_KonfigApp::SaveSettings()
{
    auto settings = OpenAppSettings();
    settings->setValue(QStringLiteral("Settings/FORCE_USE_SI_UNIT"), g_bForceSiUnits ? 1 : 0);
}

void CTAV_KonfigApp::OnAppAbout()
{
    AppDialogs().ShowAbout(m_frame.get());
}

bool CTAV_KonfigApp::OpenDocumentFile(const QString& path)
{
    return m_doc && m_doc->OpenDocumentFile(path);
}

void CTAV_KonfigApp::SetView(IKonfigView* view)
{
    if (m_frame)
        m_frame->SetView(view);
    if (m_doc)
        m_doc->SetView(view);
}

void CTAV_KonfigApp::PostQuit(int code)
{
    m_quitPosted = true;
    m_frameworkExitCode = code;
    // Only a running event loop is ended; before the loop starts, main() sees
    // QuitPosted() and never starts it (an exit() without a loop would end the
    // next modal loop at once instead).
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

bool CTAV_KonfigApp::ConsumeStartFlag()
{
    const bool set = m_startFlag;
    m_startFlag = false;
    return set;
}
