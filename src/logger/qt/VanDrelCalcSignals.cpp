/*
 * Shows the calculated channels as grid rows and lets a formula dialog create or change them.
 * SetData keeps pointers to the caller's lists and fills the grid; it must come first, as the
 * button handlers do nothing while the channel list is null. Each row is tied to its record's
 * position in the list, so any change to the order or length of the list needs a refill or an
 * appended row. Time group and display are edited in the grid and flow back through
 * StoreGridChoices, which has to run before anything rebuilds the rows.
 */
#include "logger/qt/VanDrelCalcSignals.h"

#include <QGroupBox>
#include <QPushButton>

#include "logger/qt/CalcFormulaDlg.h"
#include "logger/qt/LoggerGrid.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

constexpr int kGridBox = 0xFFFF;
constexpr int32_t kDropList = 1;
constexpr int32_t kCalcCheckBox = 2;

QString Str(uint32_t id)
{
    return platform::ToQString(platform::LoadStringResource(id));
}

// The limit as text, or "Aus" when its alarm is off, so a stored limit that is switched off is not
// shown.
QString AlarmText(bool on, double value)
{
    return on ? platform::ToQString(platform::FormatDoubleF(value)) : QStringLiteral("Aus");
}

} // namespace

// The entries follow the order of the enum Column, since cells are addressed by those numbers; a
// column moved in one place must move in the other. "Speichern" has width 0, and AppendRow writes
// no text into it.
void CVanDrelGridCalcSignals::OnInitGrid()
{
    // "Alarm Min" and "Alarm Max" need a little more room in this font than
    // 50 pixels to show their headings whole.
    SetUpLoggerGrid(*this, m_font,
                    {{Str(61207), 105},
                     {Str(61328), 240},
                     {Str(61213), 50},
                     {QStringLiteral("Update"), 50},
                     {Str(61363), 90, true, kDropList},
                     {QStringLiteral("Speichern"), 0, true, kCalcCheckBox},
                     {QStringLiteral("Display"), 56, false, kCalcCheckBox},
                     {QStringLiteral("Alarm Min"), 72},
                     {QStringLiteral("Alarm Max"), 72}});
}

void CVanDrelGridCalcSignals::OnCellDblClk(int32_t, int32_t, GridRect*, GridPoint*, int)
{
    BeginEdit();
}

CVanDrelProppageCalcSignals::CVanDrelProppageCalcSignals(QWidget* parent)
    : CLoggerPage(parent), m_grid(new CVanDrelGridCalcSignals), m_new(new QPushButton(QStringLiteral("Neu"))),
      m_edit(new QPushButton(QStringLiteral("Bearbeiten"))), m_delete(new QPushButton(QStringLiteral("L\u00f6schen")))
{
    LayOutListPage(this, new QGroupBox(QStringLiteral("Berrechnete Signale")), kGridBox, m_grid, m_new, m_edit,
                   m_delete);
    connect(m_new, &QPushButton::clicked, this, &CVanDrelProppageCalcSignals::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CVanDrelProppageCalcSignals::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelProppageCalcSignals::OnDelete);
}

// The lists are held by pointer, not copied, so they must outlive their use by the page. The
// choices for the time group are not set here but in OnSetActive.
void CVanDrelProppageCalcSignals::SetData(std::vector<LogCalcChannel>& channels, std::vector<LogCalcTable>& tables,
                                          std::vector<LogTimeGroup>& timeGroups,
                                          std::array<DbcSignalList, kLoggerBusCount>& busSignals)
{
    m_channels = &channels;
    m_tables = &tables;
    m_timeGroups = &timeGroups;
    m_busSignals = &busSignals;
    FillGrid();
}

void CVanDrelProppageCalcSignals::AppendRow(std::size_t record)
{
    const LogCalcChannel& c = (*m_channels)[record];
    m_grid->CCellGrid::AppendRow();
    const int32_t row = m_grid->GetRowCount() - 1;
    using G = CVanDrelGridCalcSignals;
    m_grid->SetCellText(G::ColName, row, platform::ToQString(c.name));
    m_grid->SetCellText(G::ColFormula, row, platform::ToQString(c.formula));
    m_grid->SetCellText(G::ColUnit, row, platform::ToQString(c.unit));
    // Rounded for display only: 12.34 shows as "12.3", and the record keeps its value because this
    // column is never read back.
    m_grid->SetCellText(G::ColUpdate, row, platform::ToQString(platform::FormatC("%.1f", c.updateRate)));
    m_grid->SetCellText(G::ColTimeGroup, row, platform::ToQString(c.timeGroup));
    m_grid->SetCellText(G::ColDisplay, row, QString::number(c.display));
    // Bit 0x01 of alarmOn switches the minimum and bit 0x10 the maximum: 0x10 alone gives "Aus"
    // here and the number in the next column.
    m_grid->SetCellText(G::ColAlarmMin, row, AlarmText((c.alarmOn & 0x01) != 0, c.minimum));
    m_grid->SetCellText(G::ColAlarmMax, row, AlarmText((c.alarmOn & 0x10) != 0, c.maximum));
    SetRowRecord(*m_grid, row, record);
}

void CVanDrelProppageCalcSignals::FillGrid()
{
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    if (m_channels == nullptr)
        return;
    for (std::size_t i = 0; i < m_channels->size(); ++i)
        AppendRow(i);
    // The buttons are only ever enabled here; OnDelete disables them once the last row is gone.
    if (m_grid->GetRowCount() > 0) {
        m_edit->setEnabled(true);
        m_delete->setEnabled(true);
    }
    m_grid->Repaint();
}

void CVanDrelProppageCalcSignals::OnSetActive()
{
    // Groups added on "Zeitschrieb" are offered from now on; the empty last
    // choice clears the cell.
    QString choices;
    if (m_timeGroups != nullptr)
        for (const LogTimeGroup& g : *m_timeGroups)
            choices += platform::ToQString(g.name) + QLatin1Char('\n');
    // Each choice ends with a newline, so groups "A" and "B" give "A\nB\n\n", whose last entry is
    // empty.
    choices += QLatin1Char('\n');
    CGridCell cell;
    m_grid->GetColumnDefaults(CVanDrelGridCalcSignals::ColTimeGroup, &cell);
    cell.SetLabel(choices);
    m_grid->SetColumnDefaults(CVanDrelGridCalcSignals::ColTimeGroup, &cell);
}

void CVanDrelProppageCalcSignals::StoreGridChoices()
{
    if (m_channels == nullptr)
        return;
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        const std::optional<std::size_t> at = RowRecord(*m_grid, row, m_channels->size());
        // A row without a valid record position is skipped, leaving the records untouched.
        if (!at)
            continue;
        LogCalcChannel& c = (*m_channels)[*at];
        c.timeGroup = platform::FromQString(LoggerGridText(*m_grid, CVanDrelGridCalcSignals::ColTimeGroup, row));
        c.display = static_cast<uint8_t>(platform::ParseLeadingInt32(
            platform::FromQString(LoggerGridText(*m_grid, CVanDrelGridCalcSignals::ColDisplay, row))));
    }
}

bool CVanDrelProppageCalcSignals::OnKillActive()
{
    StoreGridChoices();
    return true;
}

// With a record the dialog is prefilled from it; with nullopt it starts a new channel. The dialog
// works on the channel list itself, so after acceptance only the grid has to catch up.
void CVanDrelProppageCalcSignals::RunDialog(std::optional<std::size_t> record)
{
    std::vector<std::string> names;
    for (const DbcSignal& s : CollectSelectedSignals(m_busSignals))
        names.push_back(s.signalName);
    CCalcFormulaDlg dialog(*m_channels, *m_tables, record, *m_timeGroups, std::move(names), this);
    if (record) {
        const LogCalcChannel& c = (*m_channels)[*record];
        dialog.name = c.name;
        dialog.operand1 = c.operand1;
        dialog.op = c.op;
        dialog.operand2 = c.operand2;
        dialog.formula = c.formula;
        dialog.timeGroup = c.timeGroup;
        dialog.unit = c.unit;
        dialog.updateRate = c.updateRate;
        dialog.alarmMinimum = c.minimum;
        dialog.alarmMaximum = c.maximum;
        dialog.display = c.display != 0;
        dialog.minimumOn = (c.alarmOn & 0x01) != 0;
        dialog.maximumOn = (c.alarmOn & 0x10) != 0;
    }
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    if (record) {
        FillGrid();
    } else {
        // Relies on the accepted dialog having put the new channel at the end of the list. Rows
        // already there keep their positions and any choices not yet stored, so no refill is
        // needed.
        AppendRow(m_channels->size() - 1);
        m_grid->Repaint();
        m_edit->setEnabled(true);
        m_delete->setEnabled(true);
    }
}

void CVanDrelProppageCalcSignals::OnNew()
{
    if (m_channels != nullptr)
        RunDialog(std::nullopt);
}

void CVanDrelProppageCalcSignals::OnEdit()
{
    if (m_channels == nullptr)
        return;
    // The refill after the dialog would drop choices made in the grid since
    // the page was shown: store them first.
    StoreGridChoices();
    // Without a current row's record this passes nullopt, and the dialog opens as for a new
    // channel.
    RunDialog(CurrentRowRecord(*m_grid, m_channels->size()));
}

void CVanDrelProppageCalcSignals::OnDelete()
{
    const std::optional<std::size_t> at = m_channels ? CurrentRowRecord(*m_grid, m_channels->size()) : std::nullopt;
    if (!at)
        return;
    // Must precede the erase: the rows still hold the old positions. With record 1 of three erased
    // first, the row holding 2 would no longer match its record, which has moved to 1.
    StoreGridChoices();
    m_channels->erase(m_channels->begin() + static_cast<std::ptrdiff_t>(*at));
    FillGrid(); // the rows after it keep their positions only through a refill
    if (m_grid->GetRowCount() < 1) {
        m_edit->setEnabled(false);
        m_delete->setEnabled(false);
    }
}
