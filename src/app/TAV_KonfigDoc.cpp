#include "app/TAV_KonfigDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppGlobals.h"
#include "app/ConfigurationAccess.h"
#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "model/ConfigFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Profile.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/LanguageLibrary.h"

CTAV_KonfigDoc* g_pDocument = nullptr;

namespace {

std::string Local8(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A save over a set-up file that is no longer what this window read or
// wrote ("%1": the path). What is true is said, not who did it.
constexpr const char* kChangedOnDisk =
    "Die Datei %1 wurde geändert, seit dieses Fenster sie geöffnet oder zuletzt gespeichert hat (z. B. in einem "
    "zweiten Morvalink-Fenster). Beim Überschreiben gehen diese Änderungen verloren.\n\n"
    "Ja: die Datei überschreiben\nNein: unter einem anderen Namen speichern\nAbbrechen: nicht speichern"_cp;
constexpr const char* kChangedOnDiskOverride =
    "Die Datei %1 wurde geändert, seit dieses Fenster sie geöffnet oder zuletzt gespeichert hat (z. B. in einem "
    "zweiten Morvalink-Fenster). Beim Überschreiben gehen diese Änderungen verloren.\n\n"
    "Ja: die Datei überschreiben\nNein: nicht speichern"_cp;
constexpr const char* kChangedOnDiskBatch =
    "Die Datei %1 wurde nicht gespeichert: sie wurde geändert, seit dieser Lauf sie geöffnet hat."_cp;

QString AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// A message with one path in it. The path is put in once, as text, so a "%"
// in a file name never acts as a format.
void ReportPathError(const char* message, const QString& path)
{
    const QString text = platform::ToQString(message).arg(QDir::toNativeSeparators(path));
    platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                          platform::MB_OK | platform::MB_ICONERROR);
}

// Why `path` cannot be opened for reading, in German: what the guarded
// read found (`why`), said as the user knows it.
std::string OpenFailureReason(const QString& path, platform::GuardedResult read, const std::string& why)
{
    if (path.isEmpty())
        return "kein Dateiname angegeben";
    if (read == platform::GuardedResult::Missing)
        return QFileInfo(path).dir().exists() ? "die Datei existiert nicht" : "der Ordner existiert nicht";
    return why;
}

} // namespace

bool LooksLikeConfiguration(const QByteArray& content)
{
    // Text has no zero bytes (a UTF-16 or binary file has many).
    if (content.isEmpty() || content.contains('\0'))
        return false;
    // At least one "[name]" line (lines end in CR LF, LF or CR): without one,
    // no key can be read.
    bool section = false;
    qsizetype lineStart = 0;
    while (lineStart < content.size() && !section) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < content.size() && content[lineEnd] != '\n' && content[lineEnd] != '\r')
            ++lineEnd;
        qsizetype at = lineStart;
        if (at == 0 && content.startsWith("\xEF\xBB\xBF"))
            at = 3; // UTF-8 byte-order mark
        while (at < lineEnd && (content[at] == ' ' || content[at] == '\t'))
            ++at;
        if (at < lineEnd && content[at] == '[') {
            const qsizetype close = content.indexOf(']', at + 1);
            section = close > at + 1 && close < lineEnd;
        }
        lineStart = lineEnd + 1;
    }
    if (!section)
        return false;
    // Lines from which not one key could be read: no configuration either
    // (saved over, the file would be lost).
    platform::ProfileFile profile;
    profile.Parse(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    return profile.TotalKeyCount() > 0 || profile.UnreadLines() == 0;
}

CTAV_KonfigDoc::CTAV_KonfigDoc(CTAV_KonfigApp& app) : m_app(app)
{
    g_pDocument = this;
}

CTAV_KonfigDoc::~CTAV_KonfigDoc()
{
    if (g_pDocument == this)
        g_pDocument = nullptr;
}

QString CTAV_KonfigDoc::FolderOf(const QString& path)
{
    // Files written by the Windows program may carry backslashes.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString CTAV_KonfigDoc::DbcNameFor(const QString& path)
{
    // Only a real ".vdr" extension is replaced; any other name keeps all its characters.
    const QString name = path.mid(FolderOf(path).size());
    if (name.size() > 4 && name.endsWith(QLatin1String(".vdr"), Qt::CaseInsensitive))
        return path.left(path.size() - 4) + QLatin1String(".dbc");
    return path + QLatin1String(".dbc");
}

namespace {

// Whether `relative`, below a folder of the set-up, names a logger's file:
// vandrel/vandrel.cfg, or vandrel/<serial>/vandrel.cfg for a plain-number serial.
bool IsLoggerFileName(std::string_view relative)
{
    constexpr std::string_view lead = "vandrel/";
    constexpr std::string_view tail = "vandrel.cfg";
    if (relative.substr(0, lead.size()) != lead || relative.size() < lead.size() + tail.size() ||
        relative.substr(relative.size() - tail.size()) != tail)
        return false;
    const std::string_view middle = relative.substr(lead.size(), relative.size() - lead.size() - tail.size());
    if (middle.empty())
        return true;
    return middle.size() > 1 && middle.back() == '/' &&
           std::all_of(middle.begin(), middle.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

platform::SaveSetNames CTAV_KonfigDoc::SaveNamesOf(const QString& path)
{
    platform::SaveSetNames names;
    names.files.push_back(Local8(DbcNameFor(path)));
    const QString folder = FolderOf(path);
    names.folders.push_back(folder.isEmpty() ? std::string(".") : Local8(folder));
    // The loggers' own folders, as the configuration on disk names them: a
    // cut-off save that renamed anything renamed this file first.
    platform::ProfileFile profile;
    if (profile.Load(Local8(path))) {
        for (std::size_t i = 0; i < profile.SectionCount(); ++i) {
            std::string special = profile.GetString(i, "VAN_DREL_CONF_SPECIAL_PATH", "");
            std::replace(special.begin(), special.end(), '\\', '/');
            if (!special.empty() && special.front() == '/')
                names.folders.push_back(special);
        }
    }
    names.inFolder = IsLoggerFileName;
    return names;
}

QString CTAV_KonfigDoc::A2lNameFor(const QString& dbcName)
{
    if (dbcName.endsWith(QLatin1String(".dbc")))
        return dbcName.left(dbcName.size() - 4) + QLatin1String(".a2l");
    return dbcName + QLatin1String(".a2l");
}

void CTAV_KonfigDoc::SetPathName(const QString& path, bool addToRecentList)
{
    m_pathName = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (addToRecentList && !m_pathName.isEmpty()) {
        m_app.RecentFiles().Add(m_pathName);
        m_app.RecentFiles().Write();
    }
    if (CMainFrame* frame = m_app.GetMainFrame())
        frame->setWindowTitle(GetTitle() + QLatin1String(" - ") + platform::ToQString(AppString(IDS_APP_TITLE)));
}

QString CTAV_KonfigDoc::GetTitle() const
{
    if (m_pathName.isEmpty())
        return platform::ToQString(apptext::kUntitled);
    return QFileInfo(m_pathName).fileName();
}

void CTAV_KonfigDoc::ClearModuleList()
{
    if (m_view) {
        m_view->CancelCellEdit();
        m_view->ClearRowOrder();
        m_view->SetRowCount(0);
    }
    while (appconfig::ModuleCount() > 0)
        appconfig::RemoveModule(0);
    if (m_view) {
        m_view->SetRowCount(appconfig::ModuleCount());
        m_view->Repaint();
    }
}

bool CTAV_KonfigDoc::OnNewDocument()
{
    SetPathName(QString(), false);
    m_modified = false;
    m_diskStamp.Clear();
    if (appconfig::HasConfiguration())
        ClearModuleList();
    // The automatic New of start-up finds no configuration yet: the view
    // creates it afterwards.
    if (m_app.ConsumeStartFlag())
        return true;
    appconfig::DeleteLegacyAppendDbcKey();
    appconfig::SetDefaults();
    return true;
}

bool CTAV_KonfigDoc::OnOpenDocument(const QString& path)
{
    // A save of this set-up cut off between its renames (a crash, a pulled
    // stick) is finished or undone before the file is read, and the user
    // learns which: a DBC file that does not belong to its configuration
    // would decode the logger's measurements wrongly.
    if (std::string report; !path.isEmpty()) {
        bool keptWrites = false;
        switch (platform::RecoverInterruptedBatch(
            Local8(path), &report, [&path] { return SaveNamesOf(path); }, &keptWrites)) {
        case platform::RecoveryResult::Finished:
            // The set is whole, as its last save meant it: a note, which a
            // batch run writes out without counting it as a fault. Unless a
            // file another program wrote into was kept beside it: the user
            // has to look at that one.
            if (keptWrites)
                platform::ShowMessage(report, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
            else
                platform::ShowNotice(report, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONINFORMATION);
            break;
        case platform::RecoveryResult::Failed:
            // Its files stay as they are until it is ended: no save of this
            // window writes one of them.
            if (const std::string whole = Local8(AbsolutePath(path));
                std::find(m_cutOffSaves.begin(), m_cutOffSaves.end(), whole) == m_cutOffSaves.end())
                m_cutOffSaves.push_back(whole);
            [[fallthrough]];
        case platform::RecoveryResult::Undone:
        case platform::RecoveryResult::Refused:
            platform::ShowMessage(report, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
            break;
        case platform::RecoveryResult::Running:
            // Its files belong together only once that save is done: shown
            // now, a mix could be edited and saved as a whole.
            platform::ShowMessage(report, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
            return false;
        case platform::RecoveryResult::None:
        case platform::RecoveryResult::Foreign: // another set-up's: not this open's business
            break;
        }
    }
    CSetupFileStamp stamp;
    {
        // The set-up may lie in a folder others share: only a regular file
        // of a set-up's size, through links the user trusts, never waited on.
        // The bytes read are stamped: a later save can tell whether the file
        // is still what this window holds.
        std::string bytes;
        std::string why;
        const platform::GuardedResult read =
            path.isEmpty() ? platform::GuardedResult::Missing : stamp.ReadAndTake(AbsolutePath(path), bytes, &why);
        if (read != platform::GuardedResult::Ok) {
            // Path and reason go in at once, so that a "%" in either acts as no format.
            const QString text =
                platform::ToQString(apptext::kOpenFailed)
                    .arg(QDir::toNativeSeparators(path), platform::ToQString(OpenFailureReason(path, read, why)));
            platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                                  platform::MB_OK | platform::MB_ICONERROR);
            return false;
        }
        // Opened as an empty list, such a file would be overwritten by the next save.
        if (!LooksLikeConfiguration(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
            ReportPathError(apptext::kNoConfiguration, path);
            return false;
        }
    }
    appconfig::SetConfigFilePath(Local8(path));
    appconfig::DestroyConfiguration();
    if (m_view)
        m_view->ClearRowOrder();
    appconfig::CreateFromFile(Local8(path));
    // Another user's set-up may name the user's own files elsewhere, whose
    // content the next save takes over: named once.
    if (const std::string note = appconfig::ForeignSetupNote(Local8(path), stamp.Owner()); !note.empty())
        platform::ShowMessage(note, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
    // One progress window over the sessions and the check.
    platform::ProgressJob progress("Konfiguration wird geöffnet"_cp, 0);
    const appconfig::LocatePassScope pass;
    appconfig::ConnectAllXcp();
    if (m_view) {
        m_view->SetRowCount(appconfig::ModuleCount());
        m_view->ClearSelection();
        m_view->Repaint();
        appconfig::CheckAllModules();
        m_view->Refresh();
        // The first row whose module answered on the bus, else row 0.
        int current = 0;
        const int rows = m_view->GetRowCount();
        for (int row = 0; row < rows; ++row) {
            if (appconfig::IsModuleFoundOnBus(m_view->RowToModule(row))) {
                current = row;
                break;
            }
        }
        m_view->MoveToRow(current);
    }
    m_diskStamp = stamp;
    return true;
}

bool CTAV_KonfigDoc::OnSaveDocument(const QString& path)
{
    return SaveTo(path, true);
}

CTAV_KonfigDoc::Overwrite CTAV_KonfigDoc::ConfirmOverwrite(const QString& target)
{
    // Missing, nothing lost; a link the program does not follow, refused by
    // the save itself with its reason.
    if (!m_diskStamp.IsKnown() || m_diskStamp.Path() != AbsolutePath(target) ||
        m_diskStamp.CompareWithDisk() != CSetupFileStamp::Disk::Changed)
        return Overwrite::Write;
    const QString name = QDir::toNativeSeparators(target);
    // Nobody is there to answer in a batch run: the file stays as it is and
    // the run ends as one that had to report something.
    if (m_app.IsBatchRun()) {
        const QString text = platform::ToQString(kChangedOnDiskBatch).arg(name);
        platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                              platform::MB_OK | platform::MB_ICONERROR);
        return Overwrite::Stop;
    }
    // The default answer keeps the other save: Enter overwrites nothing.
    if (InConfigureAndExitMode()) {
        // The caller waits for this very file: no other name to offer.
        const QString text = platform::ToQString(kChangedOnDiskOverride).arg(name);
        const int answer =
            platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                                  platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
        return answer == platform::IDYES ? Overwrite::Write : Overwrite::Stop;
    }
    const QString text = platform::ToQString(kChangedOnDisk).arg(name);
    switch (platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                                  platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3)) {
    case platform::IDYES:
        return Overwrite::Write;
    case platform::IDNO:
        return Overwrite::SaveElsewhere;
    default:
        return Overwrite::Stop;
    }
}

bool CTAV_KonfigDoc::SaveTo(const QString& path, bool askIfChanged)
{
    // In configure-and-exit mode everything, DBC, logger and A2L files
    // included, goes after the override path the configuration is written to.
    const QString target =
        InConfigureAndExitMode() ? QFile::decodeName(QByteArray::fromStdString(g_strOverrideConfigPath)) : path;
    if (target.isEmpty())
        return false;
    if (!appconfig::HasConfiguration()) {
        appconfig::SetConfigFilePath(Local8(target));
        m_modified = false;
        return true;
    }
    // Asked inside the save's commit, while it holds the set's lock: a save
    // of another window or program that came in while this one wrote its
    // files is seen there, and none can come in between the answer and the
    // overwrite.
    Overwrite answer = Overwrite::Write;
    bool keepModified = false;
    if (!WriteConfigurationFiles(target, keepModified, askIfChanged ? &answer : nullptr)) {
        if (answer == Overwrite::SaveElsewhere)
            return SaveWithDialog();
        return false;
    }
    m_modified = keepModified;
    return true;
}

bool CTAV_KonfigDoc::WriteConfigurationFiles(const QString& target, bool& keepModified, Overwrite* answer)
{
    platform::WaitCursor wait;
    // Every file of the save goes to its temporary first and all are put in
    // place together at the end: a save that fails (or is interrupted) leaves
    // the configuration, DBC and logger files of one save, never a mix.
    platform::AtomicFileBatch files;
    files.SetNames([&target] { return SaveNamesOf(target); });
    // From now on the file this window holds is the one written, as its
    // status shows while the lock is still held: stamped without reading it
    // back, and before another save may replace it.
    const QString absolute = AbsolutePath(target);
    CSetupFileStamp written;
    bool stamped = false;
    platform::AtomicFileBatch::FirstFileWatch watch;
    watch.staged = [&written](std::string_view bytes) { written = CSetupFileStamp::OfContent(bytes); };
    if (answer != nullptr)
        watch.beforeSwap = [this, &target, answer] {
            *answer = ConfirmOverwrite(target);
            return *answer == Overwrite::Write;
        };
    timespec before{};
    watch.afterSwap = [&](const struct stat& inPlace) {
        m_diskStamp.TakeWritten(absolute, inPlace, before, written);
        stamped = true;
    };
    files.Watch(std::move(watch));
    // A cut-off save of the set-up this window holds (under its own name or
    // one it came from) keeps its files until it is ended.
    std::vector<platform::AtomicFileBatch::CutOffSave> keepOff;
    std::vector<std::string> candidates = m_cutOffSaves;
    if (!m_pathName.isEmpty() &&
        std::find(candidates.begin(), candidates.end(), Local8(m_pathName)) == candidates.end())
        candidates.push_back(Local8(m_pathName));
    for (const std::string& first : candidates)
        keepOff.push_back(
            {first, [first] { return SaveNamesOf(QFile::decodeName(QByteArray::fromStdString(first))); }});
    files.KeepOffCutOffSaves(std::move(keepOff));
    auto rememberCutOff = [this, &files] {
        if (files.LookedAtCutOffSaves())
            m_cutOffSaves = files.CutOffSavesFound();
    };
    auto reportFailure = [&target, &files](const std::string& reason, bool oldFilesKept = true) {
        // "Abbrechen" in the wait for another program's save: the user's
        // choice, said as such (the reason names the set-up).
        if (files.Cancelled()) {
            platform::ShowMessage(reason, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONINFORMATION);
            return;
        }
        // Path and reason go in at once, so that a "%" in either acts as no format.
        const QString text = platform::ToQString(oldFilesKept ? apptext::kSaveFailed : apptext::kSaveFailedNotAllKept)
                                 .arg(QDir::toNativeSeparators(target), platform::ToQString(reason));
        platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                              platform::MB_OK | platform::MB_ICONERROR);
    };
    // An earlier save of this set cut off midway is ended by the save's
    // first write, before anything else is made: the user learns what it
    // did whatever this save does next.
    auto reportEarlierSave = [&files] {
        // Finished, as at the open, is a note (unless it kept a file another
        // program wrote into); undone, a save was lost.
        if (files.EarlierSave() == platform::RecoveryResult::Finished && !files.EarlierSaveKeptWrites())
            platform::ShowNotice(files.EarlierSaveReport(), AppString(IDS_APP_TITLE),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        else if (files.EarlierSave() != platform::RecoveryResult::None)
            platform::ShowMessage(files.EarlierSaveReport(), AppString(IDS_APP_TITLE),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    };
    // A file the set-up reads is never written over (a logger's bus
    // database named like the set-up): refused before anything is written.
    const QString dbcName = DbcNameFor(target);
    if (const std::string why = appconfig::InputsWrittenOverText(Local8(target), Local8(dbcName)); !why.empty()) {
        reportFailure(why);
        return false;
    }
    const bool configWritten = appconfig::SaveAs(Local8(target));
    reportEarlierSave();
    rememberCutOff();
    if (!configWritten) {
        reportFailure(appconfig::SaveError());
        return false;
    }
    const std::string earlierAtStart = files.EarlierSaveReport();
    // The exports report their own failures; a failure fails the save, and
    // then no file changes.
    const appconfig::ExportResult dbc = appconfig::ExportDbc(Local8(dbcName));
    // Further DBC files taken over from the older registry list are stored by the next save.
    keepModified = dbc == appconfig::ExportResult::WrittenKeepModified;
    bool ok = dbc != appconfig::ExportResult::Failed;
    ok = appconfig::ExportVanDrelConfigs(Local8(target)) && ok;
    if (!ok) {
        // Refused whole for a cut-off save's file or folder: one message.
        if (!files.KeptOffText().empty() && dbc != appconfig::ExportResult::Failed)
            reportFailure(files.KeptOffText());
        return false;
    }
    // Earlier than the status the commit takes: a stamp never looks surer than it is.
    before = CSetupFileStamp::WallClock();
    const bool committed = [&] {
        std::string why;
        if (files.Commit(&why))
            return true;
        // Stopped by the answer to the question, which said what it had to.
        if (answer == nullptr || *answer == Overwrite::Write)
            reportFailure(why, files.OldFilesKept());
        return false;
    }();
    // One cut off while this save wrote its temporaries, ended by the commit.
    if (files.EarlierSaveReport() != earlierAtStart)
        reportEarlierSave();
    if (!committed)
        return false;
    if (!stamped)
        m_diskStamp.Clear();
    appconfig::SetConfigFilePath(Local8(target));
    StartA2lConverter(dbcName);
    return true;
}

void CTAV_KonfigDoc::StartA2lConverter(const QString& dbcName)
{
    const QString programDir = m_app.Options().programDir;
    if (programDir.isEmpty())
        return;
    const QString converter = QDir(programDir).filePath(QStringLiteral("console.exe"));
    if (!QFileInfo(converter).isFile())
        return;
    // Not waited for; its outcome does not matter to the save.
    AppDialogs().StartDetached(converter, {QStringLiteral("-D"), dbcName, QStringLiteral("-A"), A2lNameFor(dbcName)});
}

void CTAV_KonfigDoc::OnCloseDocument() {}

bool CTAV_KonfigDoc::TakeOpenEdit()
{
    return !m_view || m_view->EndCellEdit();
}

bool CTAV_KonfigDoc::SaveModified()
{
    m_app.SetEndedWithoutSaving(1);
    // A name still in its cell counts as typed: the question sees it, and a
    // refused one stops the action that asked.
    if (!TakeOpenEdit()) {
        m_app.SetEndedWithoutSaving(0);
        return false;
    }
    if (!m_modified)
        return true;
    const QString name =
        InConfigureAndExitMode() ? QFile::decodeName(QByteArray::fromStdString(g_strOverrideConfigPath)) : GetTitle();
    QString question = platform::ToQString(AppString(IDS_SAVE_CHANGES));
    const qsizetype at = question.indexOf(QLatin1String("%s"));
    if (at >= 0)
        question.replace(at, 2, name);
    const int answer = platform::ShowMessage(platform::FromQString(question), AppString(IDS_APP_TITLE),
                                             platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    switch (answer) {
    case platform::IDYES: {
        // A document that was never saved gets a name first.
        const bool saved =
            (m_pathName.isEmpty() && !InConfigureAndExitMode()) ? SaveWithDialog() : OnSaveDocument(m_pathName);
        m_app.SetEndedWithoutSaving(0);
        // A failed save cancels the action: the changes must not be lost.
        return saved;
    }
    case platform::IDNO:
        return true;
    default:
        m_app.SetEndedWithoutSaving(0);
        return false;
    }
}

bool CTAV_KonfigDoc::SaveWithDialog()
{
    QString suggested = m_pathName;
    if (suggested.isEmpty())
        suggested = GetTitle() + QLatin1String(".vdr");
    const QString path = AppDialogs().GetSaveFileName(m_app.GetMainFrame(), suggested,
                                                      platform::ToQString(apptext::kFileFilter), QStringLiteral("vdr"));
    if (path.isEmpty())
        return false;
    // A name chosen in the dialog is the user's answer: the dialog asked
    // before replacing a file there.
    if (!SaveTo(path, false))
        return false;
    SetPathName(path);
    return true;
}

bool CTAV_KonfigDoc::OnFileNew()
{
    if (!SaveModified())
        return false;
    return NewDocument();
}

bool CTAV_KonfigDoc::NewDocument()
{
    if (!OnNewDocument())
        return false;
    if (m_view)
        m_view->OnInitialUpdate();
    return true;
}

bool CTAV_KonfigDoc::OnFileOpen()
{
    const QString path = AppDialogs().GetOpenFileName(m_app.GetMainFrame(), platform::ToQString(apptext::kFileFilter));
    if (path.isEmpty())
        return false;
    return OpenDocumentFile(path);
}

bool CTAV_KonfigDoc::OpenDocumentFile(const QString& path)
{
    if (!SaveModified())
        return false;
    if (!OnOpenDocument(path))
        return false;
    SetPathName(path);
    m_modified = false;
    if (m_view)
        m_view->OnInitialUpdate();
    // A file cut off opens with defaults in place of what is missing: the
    // user is told where, and decides whether the result is to be saved.
    const std::vector<std::string>& cut = GetCutModuleSections();
    if (!cut.empty()) {
        constexpr std::size_t kShown = 20;
        std::string lines;
        for (std::size_t i = 0; i < cut.size() && i < kShown; ++i)
            lines += cut[i] + "\n";
        if (cut.size() > kShown)
            lines += "... und " + std::to_string(cut.size() - kShown) + " weitere\n";
        if (!GetCutFileEnding().empty())
            lines += GetCutFileEnding() + "\n";
        const QString text =
            platform::ToQString(apptext::kFileCut).arg(QDir::toNativeSeparators(path), platform::ToQString(lines));
        platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                              platform::MB_OK | platform::MB_ICONWARNING);
        m_modified = true;
    }
    return true;
}

bool CTAV_KonfigDoc::OnFileSave()
{
    // What the open cell shows is saved, as after Enter.
    if (!TakeOpenEdit())
        return false;
    if (m_pathName.isEmpty() && !InConfigureAndExitMode())
        return SaveWithDialog();
    return OnSaveDocument(m_pathName);
}

bool CTAV_KonfigDoc::OnFileSaveAs()
{
    if (!TakeOpenEdit())
        return false;
    return SaveWithDialog();
}
