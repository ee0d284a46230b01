#pragma once
// What the trigger pages and their dialogs share (internal to them).
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>

#include "logger/qt/VanDrelTriggerPages.h"

class QGridLayout;

namespace triggerpages {

// Warning box with an OK button (Windows-1252 text).
void Warn(const std::string& text);
// "Bitte alle Felder ausfüllen"
void WarnFillAll();

// The channels an event or channel trigger may watch: "RAWCAN1" to
// "RAWCAN4" for each of the first four buses that records raw traffic, then
// the busSignals chosen for recording on those buses, in list order.
QStringList TriggerChannels(const LoggerBusSignals* busSignals, const LoggerBusSettings* can);

// A decimal integer cell ("000010" is 10; never octal), wrapping in 32 bits
// as the stored keys do ("4294967295" is -1).
int32_t CellInt(CCellGrid& grid, int32_t col, int32_t row);

// Rows whose cells are selected, from the top; with `orCurrent` the current
// row when none is.
std::vector<int32_t> SelectedRows(CCellGrid& grid, bool orCurrent = true);

// Drops the entries of `rows` (found by the id in `idColumn`, `matches(entry,
// id)`) from `list`, then the rows from the grid.
template <class Entry, class Match>
void DeleteRowsAndEntries(CTriggerListGrid& grid, int32_t idColumn, const std::vector<int32_t>& rows,
                          std::vector<Entry>& list, Match matches)
{
    for (int32_t row : rows) {
        const int32_t id = CellInt(grid, idColumn, row);
        const auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return matches(e, id); });
        if (it != list.end())
            list.erase(it);
    }
    grid.DeleteRows(rows);
}

// Lays out a list page: group box with the grid and the three buttons.
void LayOutTriggerPage(CLoggerPage* page, const QString& title, int placeholderId, CCellGrid* grid, QPushButton* add,
                       QPushButton* edit, QPushButton* remove);

// Puts `fields` over "OK" and "Abbrechen" into `dialog`.
void LayOutDialog(QDialog* dialog, QGridLayout* fields);

} // namespace triggerpages
