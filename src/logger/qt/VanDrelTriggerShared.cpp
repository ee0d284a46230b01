/*
 * Gives the trigger pages and their dialogs their common parts: warning boxes, the channels a
 * trigger may watch, reading numbers and selections from a grid, and two layouts. The list grid
 * refuses editing in its cells; a double click goes to a callback installed by the page, and
 * deleting from the popup menu first asks a second callback that can refuse. Ids are kept as cell
 * text, so CellInt links a row to its entry. The three concrete grids at the end differ in their
 * column tables, whose order the column numbers used by the pages must follow.
 */
#include "logger/qt/VanDrelTriggerShared.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "platform/Cp1252Literal.h"
#include "platform/Profile.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace triggerpages {

void Warn(const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK | platform::MB_ICONWARNING);
}

void WarnFillAll()
{
    Warn("Bitte alle Felder ausfüllen"_cp);
}

QStringList TriggerChannels(const LoggerBusSignals* busSignals, const LoggerBusSettings* can)
{
    // Both arguments are indexed from 0 to 3, so a container passed here must hold at least four
    // buses.
    constexpr std::size_t kTriggerBuses = 4;
    QStringList out;
    // Either pointer may be null and then adds nothing. Raw recording on bus indexes 0 and 2 gives
    // "RAWCAN1" and "RAWCAN3".
    if (can != nullptr)
        for (std::size_t n = 0; n < kTriggerBuses; ++n)
            if ((*can)[n].raw == 1)
                out << QStringLiteral("RAWCAN%1").arg(n + 1);
    // Names are not made unique: the same signal name selected on two buses appears twice.
    if (busSignals != nullptr)
        for (std::size_t n = 0; n < kTriggerBuses; ++n)
            for (const DbcSignal& s : (*busSignals)[n])
                if (s.selected)
                    out << platform::ToQString(s.signalName);
    return out;
}

int32_t CellInt(CCellGrid& grid, int32_t col, int32_t row)
{
    return platform::ProfileLeadingInt(platform::FromQString(LoggerGridText(grid, col, row)));
}

std::vector<int32_t> SelectedRows(CCellGrid& grid, bool orCurrent)
{
    std::vector<int32_t> rows;
    // A row counts as selected when its cell in column 0 is. The ascending order matters, because
    // DeleteRows walks the result backwards.
    for (int32_t r = 0; r < grid.GetRowCount(); ++r)
        if (grid.IsCellSelected(0, r))
            rows.push_back(r);
    const int32_t current = grid.GetCurrentRow();
    // In a grid without rows no index passes both bounds, so the result stays empty.
    if (orCurrent && rows.empty() && current >= 0 && current < grid.GetRowCount())
        rows.push_back(current);
    return rows;
}

void LayOutTriggerPage(CLoggerPage* page, const QString& title, int placeholderId, CCellGrid* grid, QPushButton* add,
                       QPushButton* edit, QPushButton* remove)
{
    auto* box = new QGroupBox(title);
    auto* host = new QFrame;
    host->setProperty("controlId", placeholderId);
    host->setMinimumSize(680, 300);
    auto* inBox = new QVBoxLayout(box);
    inBox->addWidget(host, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    inBox->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box, 1);
    // Comes after the layout is complete, because the grid takes over the position of the host
    // that carries this id. The next line still reads the host's size, so the host has to survive
    // this call.
    grid->AttachToDialogItem(page, placeholderId);
    grid->setMinimumSize(host->minimumSize()); // the grid takes the placeholder's place in the layout
}

void LayOutDialog(QDialog* dialog, QGridLayout* fields)
{
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    // QDialog::accept is virtual, so a dialog that overrides it, as CTriggerTermDlg does, can
    // check its input before it closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

} // namespace triggerpages

CTriggerListGrid::CTriggerListGrid(std::vector<LoggerGridColumn> columns, QWidget* parent)
    : CCellGrid(parent), m_columns(std::move(columns))
{
}

void CTriggerListGrid::OnInitGrid()
{
    SetUpLoggerGrid(*this, m_font, m_columns);
}

int CTriggerListGrid::OnBeginCellEdit(int32_t, int32_t, QWidget**)
{
    return 0; // the dialogs change the rows
}

void CTriggerListGrid::OnCellDblClk(int32_t, int32_t, GridRect*, GridPoint*, int)
{
    if (onDoubleClick)
        onDoubleClick();
}

// Sorts on release of the button, so one click sorts once. Rows may then stand in another order
// than the list behind them, which is why entries are found by their id cell and not by row
// number.
void CTriggerListGrid::OnColumnHeadingLButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (down)
        return;
    SortByColumn(col, 1);
    Repaint();
}

void CTriggerListGrid::OnPopupMenuCommand(int32_t, int32_t, int, uint32_t itemId)
{
    switch (itemId) {
    case CmdCopy:
    case CmdCopyToo:
        CopySelection();
        break;
    case CmdCut:
        CutSelection();
        break;
    case CmdPaste:
        PasteFromClipboard();
        break;
    case CmdDeleteRows:
        // Without the current-row fallback of the pages' buttons: only what is selected.
        if (std::vector<int32_t> rows = triggerpages::SelectedRows(*this, false);
            !rows.empty() && (!mayDeleteRows || mayDeleteRows(rows)))
            DeleteRows(rows);
        break;
    default:
        break;
    }
}

void CTriggerListGrid::DeleteRows(const std::vector<int32_t>& rows)
{
    // Goes from the bottom up so that a removal does not shift rows still waiting: with 2 and 5,
    // row 5 goes first and row 2 keeps its number. This needs `rows` in ascending order, as
    // SelectedRows returns them.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        DeleteRow(*it);
    ClearSelection();
    Repaint();
}

CVanDrelGridTriggerEvent::CVanDrelGridTriggerEvent(QWidget* parent)
    : CTriggerListGrid({{QStringLiteral("Kanal"), 180},
                        {QStringLiteral("Typ"), 100},
                        {QStringLiteral("Bedingung"), 100},
                        {QStringLiteral("Wert"), 100},
                        {QStringLiteral("Me\u00dfbereich"), 150},
                        {QStringLiteral("Index"), 46}},
                       parent)
{
}

// The two untitled columns of width 0 carry the event ids that the terms page writes in SetRow and
// reads back in RowTerms.
CVanDrelGridTriggerTerms::CVanDrelGridTriggerTerms(QWidget* parent)
    : CTriggerListGrid({{QStringLiteral("Index"), 46},
                        {QStringLiteral("Name"), 150},
                        {QStringLiteral("Ereignis1"), 190},
                        {QStringLiteral("Typ"), 70},
                        {QStringLiteral("Ereignis2"), 190},
                        {QString(), 0},
                        {QString(), 0}},
                       parent)
{
}

CVanDrelGridTriggerChannel::CVanDrelGridTriggerChannel(QWidget* parent)
    : CTriggerListGrid({{QStringLiteral("Kanal"), 235},
                        {QStringLiteral("Verk\u00fcpfung"), 200},
                        {QStringLiteral("Pre Trigger[ms]"), 110},
                        {QStringLiteral("Post Trigger[ms]"), 120},
                        {QStringLiteral("Term Index"), 0},
                        {QString(), 0}},
                       parent)
{
}
