#include "logger/qt/VanDrelCalcTable.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "logger/qt/LoggerGrid.h"
#include "model/CalcTableValue.h"
#include "platform/Cp1252Literal.h"
#include "platform/NumberEntry.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

constexpr int kGridFrame = 1238;
constexpr uint32_t kMaxPairs = 256;
const char* const kStillEditing =
    "Die Kennlinie wird noch bearbeitet. Bitte mit \"OK\" übernehmen oder mit \"Abbrechen\" verwerfen."_cp;

// Faults named in the refusal; the rest are counted.
constexpr int kListedFaults = 10;
// A typed text shown in the refusal is cut to this many characters.
constexpr qsizetype kShownText = 24;

bool IsBlank(CCellGrid& grid, int32_t col, int32_t row)
{
    return LoggerGridText(grid, col, row).trimmed().isEmpty();
}

// "Zeile 2", and the "Index" the row shows when that differs (rows deleted
// before it keep their numbers).
std::string RowLabel(CCellGrid& grid, int32_t row)
{
    const std::string position = std::to_string(row + 1);
    const std::string index = platform::FromQString(LoggerGridText(grid, 0, row).trimmed());
    return "Zeile " + position + (index.empty() || index == position ? "" : " (Index " + index + ")");
}

// Why a value cell cannot be stored (the grids' rule for a typed number:
// "2,5" is refused, not read as 2), or empty with `value` set.
std::string CellFault(CCellGrid& grid, int32_t col, int32_t row, double& value)
{
    const QString text = LoggerGridText(grid, col, row).trimmed();
    if (text.isEmpty())
        return "leer; ein Wertepaar braucht x und y";
    const platform::NumberEntry entry = platform::CheckNumberEntry(platform::FromQString(text), value);
    const QString shown = text.size() > kShownText ? text.left(kShownText) + QChar(0x2026) : text;
    if (entry != platform::NumberEntry::Number)
        return "\"" + platform::FromQString(shown) + "\": " + platform::NumberEntryRefusal(entry);
    // The configuration file and vandrel.cfg keep a point with six decimals,
    // and the logger reads no more; the text is read as a double first. A
    // value either would change (0.0000001, or 20 digits the double rounds)
    // is refused with what would be stored, not stored as another number.
    const std::string change = CalcTableValueChange(platform::FromQString(text), value);
    if (change.empty())
        return {};
    return "\"" + platform::FromQString(shown) + "\": " + change;
}

std::string PairsText(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " Wertepaar" : " Wertepaare");
}

} // namespace

void CVanDrelGridCalcTable::OnInitGrid()
{
    SetUpLoggerGrid(*this, m_font,
                    {{QStringLiteral("Index"), 40},
                     {QStringLiteral("Wert x"), 144, false},
                     {QStringLiteral("Wert y"), 144, false}});
}

void CVanDrelGridCalcTable::OnCellDblClk(int32_t, int32_t, GridRect*, GridPoint*, int)
{
    BeginEdit();
}

void CVanDrelGridCalcTable::OnCellRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    EmptyPopupMenu();
    AddPopupMenuItem(CmdDeleteRows, QStringLiteral("Zeile l\u00f6schen"));
    AddPopupMenuItem(CmdAppendRow, QStringLiteral("Zeile einf\u00fcgen"));
    EnablePopupMenu(1);
}

void CVanDrelGridCalcTable::AppendPairRow(const QString& index, const QString& x, const QString& y)
{
    AppendRow();
    const int32_t row = GetRowCount() - 1;
    SetCellText(0, row, index);
    SetCellText(1, row, x);
    SetCellText(2, row, y);
}

void CVanDrelGridCalcTable::OnPopupMenuCommand(int32_t, int32_t, int, uint32_t itemId)
{
    if (itemId == CmdDeleteRows) {
        // The "Index" texts of the rows left are not renumbered.
        for (int32_t row = GetRowCount() - 1; row >= 0; --row)
            if (IsCellSelected(0, row))
                DeleteRow(row);
        ClearSelection();
        Repaint();
    } else if (itemId == CmdAppendRow) {
        AppendPairRow(QString::number(GetRowCount() + 1));
        Repaint();
    }
}

CNewTableDlg::CNewTableDlg(QWidget* parent) : QDialog(parent), m_name(new QLineEdit), m_pairs(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Neue Tabelle "));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Anzahl der Wertepaare")), 1, 0);
    fields->addWidget(m_pairs, 1, 1);
    m_pairs->setText(QStringLiteral("0"));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewTableDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewTableDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void CNewTableDlg::accept()
{
    uint32_t n = 0;
    if (!ReadUnsignedField(m_pairs, 0, kMaxPairs, true, n))
        return;
    name = platform::FromQString(m_name->text());
    pairs = n;
    QDialog::accept();
}

CVanDrelProppageCalcTable::CVanDrelProppageCalcTable(QWidget* parent)
    : CLoggerPage(parent), m_list(new QTreeWidget), m_grid(new CVanDrelGridCalcTable),
      m_new(new QPushButton(QStringLiteral("Neu"))), m_edit(new QPushButton(QStringLiteral("Bearbeiten"))),
      m_delete(new QPushButton(QStringLiteral("L\u00f6schen"))), m_ok(new QPushButton(QStringLiteral("OK"))),
      m_cancel(new QPushButton(QStringLiteral("Abbrechen")))
{
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Tabellenname")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->resizeSection(0, 170);
    m_list->setMinimumWidth(190);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(m_edit);
    listButtons->addWidget(m_delete);
    listButtons->addWidget(m_new);
    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    left->addLayout(listButtons);

    auto* frame = new QFrame;
    frame->setProperty("controlId", kGridFrame);
    frame->setMinimumSize(360, 300);
    auto* box = new QGroupBox(QStringLiteral("Kennlinie"));
    auto* boxButtons = new QHBoxLayout;
    boxButtons->addStretch();
    boxButtons->addWidget(m_ok);
    boxButtons->addWidget(m_cancel);
    auto* right = new QVBoxLayout(box);
    right->addWidget(frame, 1);
    right->addLayout(boxButtons);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(box, 1);
    m_grid->AttachToDialogItem(box, kGridFrame);
    for (QPushButton* b : {m_new, m_edit, m_delete, m_ok, m_cancel})
        b->setAutoDefault(false);
    SetEditing(false);
    connect(m_new, &QPushButton::clicked, this, &CVanDrelProppageCalcTable::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CVanDrelProppageCalcTable::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelProppageCalcTable::OnDelete);
    connect(m_ok, &QPushButton::clicked, this, &CVanDrelProppageCalcTable::OnTableOK);
    connect(m_cancel, &QPushButton::clicked, this, &CVanDrelProppageCalcTable::OnTableCancel);
}

void CVanDrelProppageCalcTable::SetData(std::vector<LogCalcTable>& tables)
{
    m_tables = &tables;
    m_current.reset();
    FillList();
}

void CVanDrelProppageCalcTable::FillList()
{
    m_list->clear();
    if (m_tables == nullptr)
        return;
    for (std::size_t i = 0; i < m_tables->size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list, {platform::ToQString((*m_tables)[i].name)});
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    }
}

QTreeWidgetItem* CVanDrelProppageCalcTable::FirstSelected() const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            return m_list->topLevelItem(i);
    return nullptr;
}

void CVanDrelProppageCalcTable::SetEditing(bool on)
{
    m_editing = on;
    m_new->setEnabled(!on);
    m_edit->setEnabled(!on);
    m_delete->setEnabled(!on);
    m_ok->setEnabled(on);
    m_cancel->setEnabled(on);
}

void CVanDrelProppageCalcTable::ClearGrid()
{
    if (m_grid->IsEditing())
        m_grid->CancelCellEdit();
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
}

void CVanDrelProppageCalcTable::TakeCellEdit()
{
    if (m_grid->IsEditing())
        m_grid->FinishCellEdit(m_grid->GetActiveEdit() ? m_grid->GetActiveEdit()->property("text").toString()
                                                       : QString(),
                               0, 0, m_grid->GetEditColumn(), m_grid->GetEditRow());
}

bool CVanDrelProppageCalcTable::CheckNoTableOpen()
{
    if (!m_editing)
        return true;
    platform::ShowMessage(kStillEditing, "", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

void CVanDrelProppageCalcTable::OnNew()
{
    if (m_tables == nullptr)
        return;
    CNewTableDlg dialog(this);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    TakeCellEdit();
    SetEditing(true);
    m_current.reset();
    m_newName = dialog.name;
    // Rows added with "Zeile einfügen" before stay and belong to the table:
    // the new rows go behind them.
    for (uint32_t i = 0; i < dialog.pairs; ++i)
        m_grid->AppendPairRow(QString::number(m_grid->GetRowCount() + 1));
    m_grid->Repaint();
}

void CVanDrelProppageCalcTable::OnEdit()
{
    if (m_tables == nullptr)
        return;
    TakeCellEdit();
    SetEditing(true);
    m_current.reset();
    // Only the table behind the chosen item; without one, "OK" makes a new
    // table under the name last given to "Neu". As with "Neu", rows added
    // before stay and the table's pairs go behind them: written from the top
    // they overwrote what the user typed there and left an empty row at the
    // end that "OK" stored as a point.
    const QTreeWidgetItem* item = FirstSelected();
    if (item != nullptr) {
        const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
        if (at < m_tables->size()) {
            for (const auto& [x, y] : (*m_tables)[at].points)
                m_grid->AppendPairRow(QString::number(m_grid->GetRowCount() + 1),
                                      platform::ToQString(platform::FormatDoubleF(x)),
                                      platform::ToQString(platform::FormatDoubleF(y)));
            m_current = at;
        }
    }
    m_grid->Repaint();
}

void CVanDrelProppageCalcTable::OnTableOK()
{
    if (m_tables == nullptr || !m_editing)
        return;
    TakeCellEdit();
    // Only the points the user typed: a row with one value, or a value that
    // is no number, is refused (read as 0 it would bend the curve through a
    // point nobody entered), and the table stays open to mend it. A row with
    // neither value is no point.
    std::vector<std::pair<double, double>> points;
    points.reserve(static_cast<std::size_t>(m_grid->GetRowCount()));
    std::string faults;
    int faultCount = 0;
    int32_t firstCol = -1, firstRow = -1;
    std::size_t emptyRows = 0;
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        if (IsBlank(*m_grid, 1, row) && IsBlank(*m_grid, 2, row)) {
            ++emptyRows;
            continue;
        }
        double value[2] = {0.0, 0.0};
        bool whole = true;
        for (int32_t col = 1; col <= 2; ++col) {
            const std::string fault = CellFault(*m_grid, col, row, value[col - 1]);
            if (fault.empty())
                continue;
            whole = false;
            if (++faultCount == 1) {
                firstCol = col;
                firstRow = row;
            }
            if (faultCount <= kListedFaults)
                faults += RowLabel(*m_grid, row) + (col == 1 ? ", Wert x: " : ", Wert y: ") + fault + "\n";
        }
        if (whole)
            points.emplace_back(value[0], value[1]);
    }
    if (faultCount > 0) {
        if (faultCount > kListedFaults)
            faults += "... und " + std::to_string(faultCount - kListedFaults) + " weitere\n";
        platform::ShowMessage("Die Kennlinie wird nicht übernommen:\n"_cp + faults, "",
                              platform::MB_OK | platform::MB_ICONWARNING);
        m_grid->MoveToCell(firstCol, firstRow);
        return;
    }
    const std::size_t stored = points.size();
    std::string name;
    if (m_current) {
        name = (*m_tables)[*m_current].name;
        (*m_tables)[*m_current].points = std::move(points);
    } else {
        name = m_newName;
        m_tables->push_back(LogCalcTable{m_newName, std::move(points)});
        auto* item = new QTreeWidgetItem(m_list, {platform::ToQString(m_newName)});
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(m_tables->size() - 1));
    }
    OnTableCancel();
    // The table has fewer points than the grid had rows: said, not left to find.
    if (emptyRows > 0)
        platform::ShowMessage(
            "Die Kennlinie \"" + name + "\" hat " + PairsText(stored) + ": " +
                (emptyRows == 1 ? "1 leere Zeile wurde" : std::to_string(emptyRows) + " leere Zeilen wurden") +
                " nicht übernommen."_cp,
            "", platform::MB_OK | platform::MB_ICONINFORMATION);
}

void CVanDrelProppageCalcTable::OnTableCancel()
{
    ClearGrid();
    m_current.reset();
    SetEditing(false);
    m_grid->Repaint();
}

void CVanDrelProppageCalcTable::OnDelete()
{
    const QTreeWidgetItem* item = FirstSelected();
    if (m_tables == nullptr || m_editing || item == nullptr)
        return;
    const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
    if (at >= m_tables->size())
        return;
    m_tables->erase(m_tables->begin() + static_cast<std::ptrdiff_t>(at));
    FillList(); // the items after it keep their positions only through a refill
}
