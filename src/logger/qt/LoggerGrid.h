#pragma once
// What the logger's list pages share: the grid set-up (font, whole-row
// selection, headings), the hidden last column in which each row keeps the
// list position of its record (so "Bearbeiten", "Löschen" and the write-back
// act on exactly that record, whatever its name), the collection of the
// signals chosen for recording, and the unsigned number fields.
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "model/LoggerRecords.h"

class QLineEdit;
class QPushButton;

struct LoggerGridColumn {
    QString heading;
    int32_t width = 95;
    bool readOnly = true;
    int32_t cellType = 0; // 0 text, 1 drop-down list, 2 check box
};

// Sets up `grid` with the columns and one hidden record-position column
// behind them; `font` is the grid's font and must live as long as the grid.
void SetUpLoggerGrid(CCellGrid& grid, QFont& font, const std::vector<LoggerGridColumn>& columns);

// Lays out a list page: `host` (a frame or group box that carries the
// property "controlId" = `controlId`) with the grid over it, and "Neu",
// "Bearbeiten" and "Löschen" below; "Löschen" starts disabled.
void LayOutListPage(QWidget* page, QWidget* host, int controlId, CCellGrid* grid, QPushButton* add, QPushButton* edit,
                    QPushButton* remove);

QString LoggerGridText(CCellGrid& grid, int32_t col, int32_t row);
void SetRowRecord(CCellGrid& grid, int32_t row, std::size_t position);
// The record position kept in `row`; none for no such row or a position at
// or beyond `listSize`.
std::optional<std::size_t> RowRecord(CCellGrid& grid, int32_t row, std::size_t listSize);
std::optional<std::size_t> CurrentRowRecord(CCellGrid& grid, std::size_t listSize);

// Copies of the signals selected for recording, bus by bus in list order.
DbcSignalList CollectSelectedSignals(const std::array<DbcSignalList, kLoggerBusCount>* busSignals);

// An unsigned whole-number field: the whole text one decimal integer within
// [minimum, maximum]. Else the German input-check message (61719 for no
// unsigned number, 61714 with the bounds when `ranged` and it lies outside)
// is shown, the field gets the focus and false comes back.
// 61714 "Geben Sie bitte eine ganze Zahl zwischen %1 und %2 ein." filled in.
std::string RangeMessage(uint32_t minimum, uint32_t maximum);
bool ReadUnsignedField(QLineEdit* field, uint32_t minimum, uint32_t maximum, bool ranged, uint32_t& out);
