/*
 * Builds the grids of the logger's list pages, reads records back from their rows and checks typed
 * numbers. SetUpLoggerGrid appends a column of width 0 to those the caller asks for; SetRowRecord
 * writes a list position into it as decimal text, and RowRecord turns that text back into an
 * index, so the rows need not stand in list order. The grid must be set up before rows are tied to
 * records, because the hidden column is found as the last one. ReadUnsignedField reports bad input
 * itself, so its caller only has to stop on false.
 */
#include "logger/qt/LoggerGrid.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>

#include "logger/qt/AlarmLimitsDlg.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace {

constexpr int16_t kLeft = 1;
constexpr int16_t kCentre = 4;
constexpr int16_t kVCentre = 32;
constexpr int32_t kCheckBox = 2;

} // namespace

void SetUpLoggerGrid(CCellGrid& grid, QFont& font, const std::vector<LoggerGridColumn>& columns)
{
    font = QFont(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    grid.SetDefaultFont(&font);
    grid.EnableMultiSelect(1);
    grid.SetWholeRowSelection(1, 1);
    const int32_t count = static_cast<int32_t>(columns.size());
    // Three columns give four here: 0 to 2 are the caller's, and 3 takes the record position, the
    // column that GetColumnCount() - 1 finds later.
    grid.SetColumnCount(count + 1);
    grid.SetRowCount(0);
    grid.SetRowHeadingWidth(0);
    grid.SetColumnHeadingHeight(20);
    for (int32_t c = 0; c <= count; ++c) {
        CGridCell cell;
        grid.GetColumnDefaults(c, &cell);
        // Past the end a default column stands in: text, read-only, no heading. Its default width
        // is not used, since the hidden column gets 0.
        const LoggerGridColumn def = c < count ? columns[static_cast<std::size_t>(c)] : LoggerGridColumn{};
        if (def.cellType != 0)
            cell.SetCellType(def.cellType);
        if (def.cellType == kCheckBox) {
            cell.SetCellTypeStyle(0x1200);
            cell.SetAlignment(kCentre | kVCentre);
        } else {
            cell.SetAlignment(kLeft);
        }
        cell.SetReadOnly(def.readOnly ? 1 : 0);
        grid.SetColumnDefaults(c, &cell);
        grid.SetCellText(c, -1, def.heading);
        grid.SetColumnWidth(c, c < count ? def.width : 0);
    }
    grid.SetVScrollWidth(16);
    grid.SetHScrollHeight(16);
}

void LayOutListPage(QWidget* page, QWidget* host, int controlId, CCellGrid* grid, QPushButton* add, QPushButton* edit,
                    QPushButton* remove)
{
    host->setProperty("controlId", controlId);
    host->setMinimumSize(600, 300);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(host, 1);
    layout->addLayout(buttons);
    // By now the host carries the id and, through the layout, is a child of the page. The grid is
    // handed only the page and the number, so this comes last.
    grid->AttachToDialogItem(page, controlId);
    remove->setEnabled(false);
}

QString LoggerGridText(CCellGrid& grid, int32_t col, int32_t row)
{
    QString text;
    grid.GetCellText(col, row, &text);
    return text;
}

void SetRowRecord(CCellGrid& grid, int32_t row, std::size_t position)
{
    grid.SetCellText(grid.GetColumnCount() - 1, row, QString::number(position));
}

std::optional<std::size_t> RowRecord(CCellGrid& grid, int32_t row, std::size_t listSize)
{
    if (row < 0 || row >= grid.GetRowCount())
        return std::nullopt;
    bool ok = false;
    const qulonglong at = LoggerGridText(grid, grid.GetColumnCount() - 1, row).toULongLong(&ok);
    // Text that is no number means the row has no record. With listSize 3, "2" gives index 2 and
    // "3" gives none. The index fits the list only as long as no record before it was removed
    // since the row was written.
    if (!ok || at >= listSize)
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

std::optional<std::size_t> CurrentRowRecord(CCellGrid& grid, std::size_t listSize)
{
    return RowRecord(grid, grid.GetCurrentRow(), listSize);
}

DbcSignalList CollectSelectedSignals(const std::array<DbcSignalList, kLoggerBusCount>* busSignals)
{
    DbcSignalList out;
    if (busSignals == nullptr)
        return out;
    for (const DbcSignalList& bus : *busSignals)
        for (const DbcSignal& s : bus)
            if (s.selected)
                out.push_back(s);
    return out;
}

std::string RangeMessage(uint32_t minimum, uint32_t maximum)
{
    std::string text = FieldMessage(61714, std::to_string(minimum));
    if (const std::size_t p = text.find("%2"); p != std::string::npos)
        text.replace(p, 2, std::to_string(maximum));
    return text;
}

bool ReadUnsignedField(QLineEdit* field, uint32_t minimum, uint32_t maximum, bool ranged, uint32_t& out)
{
    const std::string text = platform::FromQString(field->text().trimmed());
    bool digits = !text.empty() && text.size() <= 20;
    for (char ch : text)
        digits = digits && std::isdigit(static_cast<unsigned char>(ch)) != 0;
    // Digits only: a sign, a fraction or trailing letters are no unsigned number,
    // and the 64-bit parse sees a value beyond 32 bits instead of clamping it.
    int64_t value = digits ? platform::ParseLeadingInt64(text) : -1;
    // Any 18 digits fit in 64 bits, 19 may not, so longer texts are refused, even those padded
    // with zeros.
    if (digits && text.size() > 18)
        value = -1;
    std::string message;
    // With the range 1 to 100, "4294967296" exceeds 32 bits and gets 61719, while "500" is a valid
    // number and gets the message with the bounds. `out` keeps its old value in both cases.
    if (value < 0 || value > 0xFFFFFFFFll)
        message = FieldMessage(61719);
    else if (ranged && (value < minimum || value > maximum))
        message = RangeMessage(minimum, maximum);
    if (message.empty()) {
        out = static_cast<uint32_t>(value);
        return true;
    }
    platform::ShowMessage(message, "", platform::MB_OK | platform::MB_ICONWARNING);
    field->setFocus();
    field->selectAll();
    return false;
}
