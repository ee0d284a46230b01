/*
 * Manages a list of named trigger formulas that belongs to the caller. The page fills a read-only
 * grid from the vector, and the dialog replaces or appends an entry in that same vector on OK,
 * after which the grid is rebuilt. A hidden column ties each row to its list position, so every
 * change to the vector has to be followed by RefreshGrid. The signals offered in the dialog are
 * collected again each time it opens.
 */
#include "logger/qt/VanDrelTrigger.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "logger/qt/LoggerGrid.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

constexpr int kTriggerGridPlaceholder = 1283;
// Holds the list position as text: RefreshGrid writes it and CurrentElement reads it back.
constexpr int32_t kIndexColumn = 2;

} // namespace

void CVanDrelGridTrigger::OnInitGrid()
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    EnableMultiSelect(1);
    SetWholeRowSelection(1, 1);
    SetColumnCount(3);
    SetRowCount(0);
    SetRowHeadingWidth(0);
    SetColumnHeadingHeight(20);
    // The defaults are fetched, changed and stored back, so other properties of the column stay as
    // they were.
    for (int32_t c = 0; c < 3; ++c) {
        CGridCell cell;
        GetColumnDefaults(c, &cell);
        cell.SetReadOnly(1);
        cell.SetAlignment(1);
        SetColumnDefaults(c, &cell);
    }
    // Row -1 is the heading line, which exists although the grid has no rows yet.
    SetCellText(0, -1, platform::ToQString(platform::LoadStringResource(61207)));
    SetCellText(1, -1, platform::ToQString(platform::LoadStringResource(61328)));
    SetColumnWidth(0, 165);
    SetColumnWidth(1, 500);
    // Width 0 hides the column from the user, but its cells can still be read.
    SetColumnWidth(kIndexColumn, 0);
    SetVScrollWidth(16);
    SetHScrollHeight(16);
}

int CVanDrelGridTrigger::OnBeginCellEdit(int32_t, int32_t, QWidget**)
{
    return 0; // every cell is read-only
}

// The signals and calculated channels are read only here, to fill the box. The formula vector is
// kept by reference until accept and must outlive the dialog.
CTriggerFormulaDlg::CTriggerFormulaDlg(std::vector<LogCalcChannel>& calcChannels, std::optional<std::size_t> element,
                                       const DbcSignalList& recordedSignals, std::vector<LogTriggerFormula>& formulas,
                                       QWidget* parent)
    : QDialog(parent), m_formulas(formulas), m_element(element), m_name(new QLineEdit), m_formula(new QPlainTextEdit),
      m_signal(new QComboBox)
{
    setWindowTitle(QStringLiteral("Trigger Formel"));
    m_signal->setEditable(true);
    m_signal->setMinimumWidth(220);
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* insert = new QPushButton(QStringLiteral("Einf\u00fcgen"));
    // Otherwise the button could take over as default while it has the focus, and Enter would
    // insert a signal instead of confirming.
    insert->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Name")));
    top->addWidget(m_name, 1);
    auto* box = new QGroupBox(QStringLiteral("Formel"));
    auto* f = new QGridLayout(box);
    f->addWidget(m_formula, 0, 0, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Signal, berechnetes Signal")), 1, 0);
    f->addWidget(m_signal, 1, 1);
    f->addWidget(insert, 1, 2);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTriggerFormulaDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTriggerFormulaDlg::reject);
    connect(insert, &QPushButton::clicked, this, &CTriggerFormulaDlg::OnInsert);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(box, 1);
    layout->addWidget(buttons);

    // A position outside the list is dropped, so that accept appends a formula and never writes
    // past the end.
    if (m_element && *m_element < m_formulas.size()) {
        m_name->setText(platform::ToQString(m_formulas[*m_element].name));
        m_formula->setPlainText(platform::ToQString(m_formulas[*m_element].formula));
    } else {
        m_element.reset();
    }
    // Recorded signals come first, then calculated channels. Names are not compared, so one that
    // occurs on two buses appears twice.
    for (const DbcSignal& s : recordedSignals)
        m_signal->addItem(platform::ToQString(s.signalName));
    for (const LogCalcChannel& c : calcChannels)
        m_signal->addItem(platform::ToQString(c.name));
    // The first name is preselected; with an empty list nothing is, and inserting adds no text
    // until a name is typed.
    m_signal->setCurrentIndex(m_signal->count() > 0 ? 0 : -1);
}

// Appends the name at the end of the formula, wherever the cursor stands, and without a separator:
// "a > " and "b" become "a > b".
void CTriggerFormulaDlg::OnInsert()
{
    m_formula->setPlainText(m_formula->toPlainText() + m_signal->currentText());
    // setPlainText puts the cursor back at the start, so it is moved to the end to keep the
    // inserted name in view.
    m_formula->moveCursor(QTextCursor::End);
    m_formula->ensureCursorVisible();
}

void CTriggerFormulaDlg::accept()
{
    // The values go in by position, the name first and then the formula. Both are taken as typed.
    LogTriggerFormula f{platform::FromQString(m_name->text()), platform::FromQString(m_formula->toPlainText())};
    if (m_element)
        m_formulas[*m_element] = std::move(f);
    else
        m_formulas.push_back(std::move(f)); // nothing to change: a new formula, as "Neu" makes
    QDialog::accept();
}

CVanDrelTrigger::CVanDrelTrigger(QWidget* parent)
    : CLoggerPage(parent), m_grid(new CVanDrelGridTrigger), m_new(new QPushButton(QStringLiteral("Neu"))),
      m_edit(new QPushButton(QStringLiteral("Bearbeiten"))), m_delete(new QPushButton(QStringLiteral("L\u00f6schen")))
{
    LayOutListPage(this, new QFrame, kTriggerGridPlaceholder, m_grid, m_new, m_edit, m_delete);
    connect(m_new, &QPushButton::clicked, this, &CVanDrelTrigger::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CVanDrelTrigger::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelTrigger::OnDelete);
}

// Only addresses are kept, so all three containers must outlive their use here. A signal selected
// later still shows up, because the bus lists are read anew for each dialog.
void CVanDrelTrigger::SetData(std::vector<LogCalcChannel>& calcChannels, std::vector<LogTriggerFormula>& formulas,
                              std::array<DbcSignalList, kLoggerBusCount>& busSignals)
{
    m_calcChannels = &calcChannels;
    m_formulas = &formulas;
    m_busSignals = &busSignals;
    RefreshGrid();
}

void CVanDrelTrigger::RefreshGrid()
{
    // A selection of the old rows would keep the refilled grid without a current row.
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    // Before SetData there is nothing to list, and the grid stays empty.
    if (m_formulas == nullptr)
        return;
    for (std::size_t i = 0; i < m_formulas->size(); ++i) {
        m_grid->AppendRow();
        const int32_t row = m_grid->GetRowCount() - 1;
        m_grid->SetCellText(0, row, platform::ToQString((*m_formulas)[i].name));
        m_grid->SetCellText(1, row, platform::ToQString((*m_formulas)[i].formula));
        // Positions count from 0, so the row of the third formula holds "2".
        m_grid->SetCellText(kIndexColumn, row, QString::number(i));
    }
    // Only enables the buttons; the empty case is handled in OnDelete.
    if (m_grid->GetRowCount() > 0) {
        m_edit->setEnabled(true);
        m_delete->setEnabled(true);
    }
    m_grid->Repaint();
}

// Finds the formula through the hidden cell, not the row number, and so does not depend on the row
// order. No data, no current row, or a cell without a valid position gives none.
std::optional<std::size_t> CVanDrelTrigger::CurrentElement() const
{
    const int32_t row = m_grid->GetCurrentRow();
    if (m_formulas == nullptr || row < 0 || row >= m_grid->GetRowCount())
        return std::nullopt;
    QString text;
    m_grid->GetCellText(kIndexColumn, row, &text);
    bool ok = false;
    const qulonglong at = text.toULongLong(&ok);
    // An empty or non-numeric cell clears ok. The range check covers a row older than the list:
    // "2" with only two formulas left gives none.
    if (!ok || at >= m_formulas->size())
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

// Rebuilds m_selected from copies of the selected signals, bus by bus, so nothing from an earlier
// dialog remains.
void CVanDrelTrigger::CollectSelectedSignals()
{
    m_selected.clear();
    if (m_busSignals == nullptr)
        return;
    for (const DbcSignalList& bus : *m_busSignals)
        for (const DbcSignal& s : bus)
            if (s.selected)
                m_selected.push_back(s);
}

void CVanDrelTrigger::RunDialog(std::optional<std::size_t> element)
{
    if (m_formulas == nullptr)
        return;
    // Has to come before the dialog is made, since its constructor fills the signal box from
    // m_selected.
    CollectSelectedSignals();
    CTriggerFormulaDlg dialog(*m_calcChannels, element, m_selected, *m_formulas, this);
    if (AppDialogs().Exec(dialog) == QDialog::Accepted)
        RefreshGrid();
}

void CVanDrelTrigger::OnNew()
{
    RunDialog(std::nullopt);
}

// Without a current row the dialog opens empty, and OK then adds a new formula.
void CVanDrelTrigger::OnEdit()
{
    RunDialog(CurrentElement());
}

void CVanDrelTrigger::OnDelete()
{
    const std::optional<std::size_t> at = CurrentElement();
    if (!at)
        return;
    // Later formulas move up by one: after erasing position 0, the one at 1 is at 0 while its row
    // still says "1".
    m_formulas->erase(m_formulas->begin() + static_cast<std::ptrdiff_t>(*at));
    // The rows after it keep their positions only through a refill.
    RefreshGrid();
    // With the last formula gone there is nothing to edit or delete; RefreshGrid enables both
    // buttons again once a row exists.
    if (m_grid->GetRowCount() < 1) {
        m_edit->setEnabled(false);
        m_delete->setEnabled(false);
    }
}
