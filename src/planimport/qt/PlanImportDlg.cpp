/*
 * Lets the user choose a plan and a filter file, shows the imported rows in an editable grid and
 * hands them to ApplyPlanRows. OnPreview runs a short-lived importer and keeps what later steps
 * need: the rows in the grid, the box numbers, the user variant and the two paths the rows came
 * from. OnApply compares those paths with the fields, so applying rows needs a preview of the
 * files chosen now. Changes in the grid refresh the notes below it through UpdateNotes, at most
 * once per turn of the event loop.
 */
#include "planimport/qt/PlanImportDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "planimport/PlanApply.h"
#include "planimport/PlanImport.h"
#include "planimport/qt/PlanImportGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppSettings.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"
#include "widgets/ResizableDlg.h"

namespace {

constexpr const char* kGroup = "MeasurePlan";
constexpr const char* kNoPlanChosen =
    "Es ist kein Messstellenplan gewählt: bitte unter \"Messstellenplan\" eine Datei wählen."_cp;
constexpr const char* kNoFilterChosen = "Es ist keine Filterdatei gewählt: bitte unter \"Konfiguration und "
                                        "Typbeschreibung\" eine Datei (*.mpc) wählen."_cp;
constexpr const char* kNotPreviewed =
    "Die Tabelle zeigt nicht den gewählten Messstellenplan mit der gewählten Filterdatei: bitte zuerst "
    "\"Vorschau\" drücken. Es wurde nichts übernommen."_cp;
constexpr const char* kPlanKey = "PlanPath";
constexpr const char* kConfigKey = "ConfigPath";

QPushButton* MakeButton(const QString& text, QWidget* parent, int id)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("controlId", id);
    // Enter belongs to the grid's cell editor; no button answers it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setProperty("controlId", id);
    edit->setMinimumWidth(320);
    return edit;
}

// The importer takes plain byte strings; encodeName gives the bytes in the platform's file name
// encoding, so paths with umlauts can be opened.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

CPlanImportDlg::CPlanImportDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import von Messstellenplan"));
    setProperty("controlId", IDD_PLAN_IMPORT);
    setSizeGripEnabled(true);

    auto* planBox = new QGroupBox(QStringLiteral("Messstellenplan"), this);
    m_planPath = MakeEdit(planBox, IDC_PLAN_PATH);
    auto* browsePlan = MakeButton(QStringLiteral("..."), planBox, IDC_BROWSE_PLAN);
    auto* planRow = new QHBoxLayout(planBox);
    planRow->addWidget(m_planPath, 1);
    planRow->addWidget(browsePlan);

    auto* configBox = new QGroupBox(QStringLiteral("Konfiguration und Typbeschreibung"), this);
    m_configPath = MakeEdit(configBox, IDC_CONFIG_PATH);
    auto* browseConfig = MakeButton(QStringLiteral("..."), configBox, IDC_BROWSE_CONFIG);
    auto* configRow = new QHBoxLayout(configBox);
    configRow->addWidget(m_configPath, 1);
    configRow->addWidget(browseConfig);

    // The browse buttons are just wide enough for their dots, which leaves the row's width to the
    // path field.
    for (QPushButton* b : {browsePlan, browseConfig})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    auto* preview = MakeButton(QStringLiteral("Vorschau"), this, IDC_PREVIEW);
    m_kOption = new QCheckBox(QStringLiteral("Kanalname beginnend mit \"K\""), this);
    m_kOption->setProperty("controlId", IDC_K_OPTION);
    m_kOption->setChecked(true);
    auto* autoNumber = MakeButton(QStringLiteral("Automatische Nummerierung"), this, IDC_AUTO_NUMBER);

    auto* paths = new QHBoxLayout;
    paths->addWidget(planBox, 1);
    paths->addWidget(configBox, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(preview);
    actions->addSpacing(12);
    actions->addWidget(m_kOption);
    actions->addStretch(1);
    actions->addWidget(autoNumber);

    auto* dataBox = new QGroupBox(QStringLiteral("Importierte Daten"), this);
    // This empty widget only marks the grid's place and minimum size in the layout; the grid is
    // attached to it further down by the id IDC_GRID.
    auto* placeholder = new QWidget(dataBox);
    placeholder->setProperty("controlId", IDC_GRID);
    placeholder->setMinimumSize(600, 200);
    auto* dataLayout = new QVBoxLayout(dataBox);
    dataLayout->addWidget(placeholder, 1);
    m_notes = new QLabel(dataBox);
    m_notes->setObjectName(QStringLiteral("applyNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    // The label stays hidden while there are no notes, so it takes no height from the grid.
    m_notes->hide();
    dataLayout->addWidget(m_notes);

    auto* apply = MakeButton(QStringLiteral("Einstellungen \u00FCbernehmen"), this, IDC_APPLY);
    auto* cancel = MakeButton(QStringLiteral("Abbrechen"), this, IDC_CANCEL);
    auto* help = MakeButton(QStringLiteral("Hilfe"), this, IDC_HELP);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(paths);
    layout->addLayout(actions);
    layout->addWidget(dataBox, 1);
    layout->addLayout(buttons);
    resize(1170, 470);

    {
        std::unique_ptr<QSettings> settings = OpenAppSettings();
        settings->beginGroup(QLatin1String(kGroup));
        // The field's own text is the default value, so a path that was never stored leaves the
        // field as it is.
        m_planPath->setText(settings->value(QLatin1String(kPlanKey), m_planPath->text()).toString());
        m_configPath->setText(settings->value(QLatin1String(kConfigKey), m_configPath->text()).toString());
    }
    // The file name at the end of a long path stays visible.
    for (QLineEdit* e : {m_planPath, m_configPath})
        e->setCursorPosition(static_cast<int>(e->text().size()));

    // The grid is created only after the placeholder is in the layout, because attaching needs the
    // item with the id IDC_GRID.
    m_grid = new CPlanImportGrid(this);
    g_pPlanImportGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_GRID);
    // Edits come cell by cell: the notes follow once the edits of one turn are in.
    m_grid->SetRowsChangedListener([this] {
        // The first change sets m_notesDue and queues one call; further changes before it runs
        // return here. Pasting 50 cells in one turn therefore computes the notes once, not 50
        // times.
        if (m_notesDue)
            return;
        m_notesDue = true;
        // Passing `this` as the timer's context drops the queued call if the dialog is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { UpdateNotes(); });
    });

    connect(browsePlan, &QPushButton::clicked, this, &CPlanImportDlg::OnBrowsePlan);
    connect(browseConfig, &QPushButton::clicked, this, &CPlanImportDlg::OnBrowseConfig);
    connect(preview, &QPushButton::clicked, this, &CPlanImportDlg::OnPreview);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(autoNumber, &QPushButton::clicked, this, &CPlanImportDlg::OnAutoNumbering);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, this, HelpChapter::kPlanImport);
}

CPlanImportDlg::~CPlanImportDlg()
{
    // The global is cleared only while it still points to this dialog's grid, so a grid registered
    // by someone else since then stays reachable. The grid is a child of the dialog and is deleted
    // after this body has run.
    if (g_pPlanImportGrid == m_grid)
        g_pPlanImportGrid = nullptr;
}

// The settings object lives only for this call, and its destructor writes the value out. The
// browse handlers call this, so the path chosen last is offered when the dialog next opens.
void CPlanImportDlg::StorePath(const char* key, const QString& path)
{
    std::unique_ptr<QSettings> settings = OpenAppSettings();
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QLatin1String(key), path);
}

void CPlanImportDlg::OnBrowsePlan()
{
    const QString path = AppDialogs().GetOpenFileName(
        this, QStringLiteral("Messstellenplan (*.cdp);;(*.txt);;(*.csv);;Alle Dateien (*)"));
    // An empty path means the file dialog was cancelled; the field and the stored path then stay
    // unchanged.
    if (path.isEmpty())
        return;
    m_planPath->setText(path);
    m_planPath->setCursorPosition(static_cast<int>(path.size()));
    StorePath(kPlanKey, path);
}

void CPlanImportDlg::OnBrowseConfig()
{
    const QString path =
        AppDialogs().GetOpenFileName(this, QStringLiteral("Messstellenplankonfig (*.mpc);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    m_configPath->setText(path);
    m_configPath->setCursorPosition(static_cast<int>(path.size()));
    StorePath(kConfigKey, path);
}

void CPlanImportDlg::OnPreview()
{
    // An empty field is said as such; reading an empty path would report two
    // files that cannot be read, the first of them the wrong one.
    std::string missing;
    if (m_planPath->text().trimmed().isEmpty())
        missing = kNoPlanChosen;
    // When both fields are empty the two texts are joined by a line feed, so the user gets one
    // message instead of two in a row.
    if (m_configPath->text().trimmed().isEmpty())
        missing += (missing.empty() ? "" : "\n") + std::string(kNoFilterChosen);
    if (!missing.empty()) {
        platform::ShowMessage(missing, "", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    CPlanImport import;
    import.SetChannelNamesWithK(m_kOption->isChecked());
    bool read = false;
    {
        // The inner block ends the wait cursor as soon as the import returns, before the grid is
        // filled.
        platform::WaitCursor wait;
        read = import.Run(LocalPath(m_planPath->text()), LocalPath(m_configPath->text()));
    }
    m_readDirectly = import.WasReadDirectly();
    // Converted plans carry their own channel names.
    m_kOption->setEnabled(m_readDirectly);
    m_kOption->setChecked(m_readDirectly);
    // The importer is gone when this method returns, so these are copied now: OnApply passes the
    // box numbers on, and OnAutoNumbering uses the variant to choose blocks of ten.
    m_boxNumbers = import.GetBoxNumbers();
    m_firstUserVariant = import.IsFirstUserVariant();
    // A plan that could not be read leaves the rows of the last preview.
    if (!read)
        return;
    m_grid->SetImportHeadings(import.IsIdentifierHex(), import.GetUserIdText());
    m_grid->SetRows(import.GetRows());
    // The notes are computed from the grid's rows, so this must follow SetRows.
    UpdateNotes();
    // The paths are recorded only here, after a successful read. OnApply relies on them to tell
    // which files the rows in the grid belong to.
    m_rowsPlan = m_planPath->text();
    m_rowsConfig = m_configPath->text();
    // WidenToColumns adds up the column widths, so the columns must be fitted first.
    m_grid->FitColumns();
    WidenToColumns();
}

QString CPlanImportDlg::ApplyNotes() const
{
    return m_notes->text();
}

void CPlanImportDlg::UpdateNotes()
{
    // Clearing the flag first lets the next change queue a new call. Direct calls from the preview
    // or the numbering are harmless while one is queued: the notes are just computed again from
    // the current rows.
    m_notesDue = false;
    std::string text;
    for (const std::string& note : PlanApplyNotes(m_grid->ReadRows()))
        text += (text.empty() ? "" : "\n") + note;
    m_notes->setText(platform::ToQString(text));
    m_notes->setVisible(!text.empty());
}

void CPlanImportDlg::WidenToColumns()
{
    // The plan's columns may need more than the dialog opened with: it widens
    // within the screen so that the last column is not behind the scroll bar.
    int needed = m_grid->GetRowHeadingWidth() + m_grid->GetVScrollWidth() + 4;
    for (int32_t c = 0; c < m_grid->GetColumnCount(); ++c)
        needed += m_grid->GetColumnWidth(c);
    // The growth is what the columns lack, limited by what the screen has left. If the grid lacks
    // 200 pixels and the dialog is 1170 wide with room for 1280, it grows by 110. A negative
    // result means nothing is lacking or no room is left, and the dialog is never narrowed.
    const int missing = std::min(needed - m_grid->width(), ScreenRoomFor(this).width() - width());
    if (missing > 0)
        resize(width() + missing, height());
}

// Returns 0 and closes the dialog when the rows were applied. On -1 it stays open with its rows,
// so the user can correct them and try again.
int CPlanImportDlg::OnApply()
{
    // An open cell editor is closed before the rows are read, so they are not taken in the middle
    // of an edit.
    if (m_grid->IsEditing())
        m_grid->CancelCellEdit();
    PlanApplyOptions options;
    options.identifierHex = m_grid->IsIdentifierHex();
    // Only a pointer is passed; the member outlives the call that uses it.
    options.boxNumbers = &m_boxNumbers;
    // Both checks are borrowed from the module grid, so an imported identifier or name is held to
    // the same rules as one typed there.
    options.checkIdentifier = [](const std::string& text, bool hex, int64_t* value) {
        return CModuleGrid::CheckIdentifierText(text, hex, value);
    };
    options.checkName = [](const std::string& name) {
        // VerifyChannelName writes its message here; the text stays empty when it has nothing to
        // report.
        std::string error;
        CModuleGrid::VerifyChannelName(name, &error);
        return error;
    };
    const std::vector<PlanRow> rows = m_grid->ReadRows();
    // The rows are those of the last preview: a plan or filter file chosen
    // since then is read by "Vorschau" first, never applied with the old rows.
    if (!rows.empty() && (m_planPath->text() != m_rowsPlan || m_configPath->text() != m_rowsConfig)) {
        platform::ShowMessage(kNotPreviewed, "", platform::MB_OK | platform::MB_ICONWARNING);
        return -1;
    }
    if (ApplyPlanRows(rows, options) != 0)
        return -1;
    accept();
    return 0;
}

void CPlanImportDlg::OnAutoNumbering()
{
    std::vector<PlanRow> rows = m_grid->ReadRows();
    // Numbering starts at the grid's current row and leaves the rows above alone; a negative row
    // counts as 0. It works on a copy of the rows, from which only the two module columns go back,
    // so the other cells are not rewritten.
    AutoNumberRows(rows, m_grid->GetCurrentRow(), m_firstUserVariant);
    m_grid->WriteModuleColumns(rows);
    m_grid->RepaintColumn(kPlanModule);
    m_grid->RepaintColumn(kPlanNumber);
    UpdateNotes();
}

void CPlanImportDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The columns follow every change of the dialog's size, including the one WidenToColumns
    // makes. The test covers a resize that arrives while no grid exists yet.
    if (m_grid != nullptr)
        m_grid->FitColumns();
}
