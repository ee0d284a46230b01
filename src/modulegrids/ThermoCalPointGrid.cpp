/*
 * Lays out the calibration table of the thermo service from one static column table and fills in
 * its starting values. The row count is given by the creator and no module record is read. After
 * OnInitGrid the class handles just the clipboard menu and the length check at the end of an edit.
 */
#include "modulegrids/ThermoCalPointGrid.h"

#include "platform/PromptHooks.h"

CThermoCalPointGrid* g_pThermoCalPointGrid = nullptr;

namespace {

// One entry per column. An empty initial text is written to the cell, whereas nullptr means that
// nothing is written.
struct Column {
    const char* heading; // UTF-8
    int32_t width;
    const char* initial; // nullptr: left empty
};

// Each heading stands over what the service dialog writes into its column,
// in the order of ThermoCalPointGridColumns.
const Column kLayout[CThermoCalPointGrid::kColumns] = {
    {"ON", 30, "1"},
    {"Kanal", 40, nullptr}, // row number
    {"ThRef Lo", 70, "0"},
    {"ThRef Hi", 70, ""},
    {"Güte", 40, "0"},
    {"Status", 40, "0"},
    {"1150°C µV", 70, "0"},
    {"1150°C ADC", 70, "0"},
    {"245°C µV", 70, "0"},
    {"245°C ADC", 70, "0"},
    {"62°C uµV", 70, "0"},
    {"62°C ADC", 70, "0"},
    {"-44°C µV", 70, "0"},
    {"-44°C ADC", 70, "0"},
    {"Delta 100", 70, nullptr},
    {"Delta Avg.", 70, nullptr},
    {"Kommentar", 70, nullptr},
};

// Longest texts of the reference and quality columns.
int32_t MaxLength(int32_t col)
{
    using C = ThermoCalPointGridColumns;
    // The result -1 means that the column has no limit, which OnEndCellEdit tests before it
    // compares lengths.
    switch (col) {
    case C::kColRefLow:
        return 63;
    case C::kColRefHigh:
        return 127;
    case C::kColResidual:
        return 11;
    default:
        return -1;
    }
}

} // namespace

CThermoCalPointGrid::CThermoCalPointGrid(int32_t rows, QWidget* parent)
    : CModuleGrid(-1, parent), m_rows(rows < 0 ? 0 : rows)
{
}

CThermoCalPointGrid::~CThermoCalPointGrid()
{
    // The pointer is cleared only if it still designates this grid, so destroying an old grid does
    // not unhook a newer one.
    if (g_pThermoCalPointGrid == this)
        g_pThermoCalPointGrid = nullptr;
}

int CThermoCalPointGrid::GetColumnKind(int32_t col) const
{
    return col == kColOn ? kOnOff : kOther;
}

void CThermoCalPointGrid::OnInitGrid()
{
    InitCommonLayout(m_rows, kColumns);
    std::vector<GridColumnSpec> specs;
    for (const Column& c : kLayout)
        specs.push_back({.heading = QString::fromUtf8(c.heading), .masked = true, .width = c.width});
    // The check box column starts from the same spec as the text columns and is changed
    // afterwards. This works because specs has the order of kLayout, so column constants index
    // both.
    specs[kColOn].type = GridColumnSpec::kCheckBox;
    specs[kColOn].masked = false;
    ApplyColumnSpecs(*this, specs);
    EmptyPopupMenu();
    AddPopupMenuItem(ID_POPUP_CUT, QStringLiteral("Cut"));
    AddPopupMenuItem(ID_POPUP_COPY, QStringLiteral("Copy"));
    AddPopupMenuItem(ID_POPUP_PASTE, QStringLiteral("Paste"));
    EnablePopupMenu(1);
    for (int32_t row = 0; row < m_rows; ++row) {
        for (int32_t col = 0; col < kColumns; ++col) {
            // Channel numbers start at 1 on screen while rows start at 0.
            if (col == kColChannel)
                SetCellText(col, row, QString::number(row + 1));
            else if (kLayout[col].initial != nullptr)
                SetCellText(col, row, QString::fromUtf8(kLayout[col].initial));
        }
    }
    UpdateColumnWidthArray();
    LayoutParts();
}

int CThermoCalPointGrid::OnEndCellEdit(int32_t col, int32_t, QWidget*, const QString& text, int cancelled)
{
    const int32_t limit = MaxLength(col);
    // A text of exactly the limit is accepted: 63 characters pass in the low reference column, 64
    // are refused. Cancelled edits are not measured.
    if (cancelled || limit < 0 || text.size() <= limit)
        return 1;
    platform::ShowMessage("Maximal " + std::to_string(limit) + " Zeichen", "", platform::MB_OK);
    return 0;
}

void CThermoCalPointGrid::OnPopupMenuCommand(int32_t, int32_t, int, uint32_t itemId)
{
    switch (itemId) {
    case ID_POPUP_CUT:
        // The commands act on the current selection, not on the cell under the menu.
        CutSelection();
        break;
    case ID_POPUP_COPY:
        CopySelection();
        break;
    case ID_POPUP_PASTE:
        PasteFromClipboard();
        break;
    default:
        break;
    }
}

int CThermoCalPointGrid::OnCellTypeEvent(int32_t, int32_t, int32_t, int32_t, intptr_t)
{
    // The check boxes only mark the channels that take part.
    return 1;
}
