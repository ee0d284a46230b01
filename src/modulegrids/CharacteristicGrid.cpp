/*
 * Lays out a three-column grid of curve points, sorts its rows by numeric value and adds or
 * removes rows through a popup menu. OnInitGrid leaves the grid without rows, so the host adds
 * them afterwards. A right press fills the menu, OnPopupMenuCommand acts on the chosen entry, and
 * the rows are renumbered after an insertion or deletion. One hidden masked editor, created in the
 * constructor, serves all cells that need a mask.
 */
#include "modulegrids/CharacteristicGrid.h"

#include <QFontMetrics>
#include <algorithm>

#include "grid/GridEdits.h"
#include "modulegrids/GridColumnSpec.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

CCharacteristicGrid::CCharacteristicGrid(int mode, QWidget* parent) : CCellGrid(parent), m_mode(mode)
{
    m_edit = new CGridMaskedEdit(this);
    m_edit->setProperty("controlId", CModuleGrid::kMaskedEditId);
    m_edit->SetGrid(this);
    m_edit->hide();
}

CCharacteristicGrid::~CCharacteristicGrid()
{
    // The editor is a child widget and outlives this body: the base destructor deletes it later.
    // It has to let go of the grid first.
    m_edit->SetGrid(nullptr);
}

void CCharacteristicGrid::OnInitGrid()
{
    // The font is a member because SetDefaultFont gets its address, which must stay valid beyond
    // this call.
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    EnableMultiSelect(1);
    SetWholeRowSelection(1, 0);
    SetRowCount(0, 1);
    SetColumnCount(kColumns, 1);
    SetRowHeadingWidth(0);
    SetRowHeadingColumns(1);
    SetColumnHeadingHeight(20);
    SetColumnHeadingRows(1);
    const QString flow = m_mode == 1   ? QStringLiteral("Flow_Vol_Rate[l/min]")
                         : m_mode == 2 ? QStringLiteral("Flow_Vol_Rate[m^3/s]")
                                       : QString();
    // The specs go by position, so their order must match the Column enum.
    ApplyColumnSpecs(
        *this,
        {{.heading = QStringLiteral("Nr."), .left = true, .readOnly = true, .width = 30, .number = true, .decimals = 0},
         {.heading = flow, .left = true, .width = 110, .number = true},
         {.heading = QStringLiteral("Flow_Freq[Hz]"), .left = true, .width = 80, .number = true}});
    SetVScrollWidth(16);
    SetHScrollHeight(16);
}

void CCharacteristicGrid::Renumber()
{
    for (int32_t row = 0; row < GetRowCount(); ++row)
        SetCellText(kColNumber, row, QString::number(row + 1));
}

int CCharacteristicGrid::OnCellTypeEvent(int32_t, int32_t, int32_t, int32_t, intptr_t)
{
    return 1;
}

int CCharacteristicGrid::OnQuerySizeRow(int32_t)
{
    return 0;
}

void CCharacteristicGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    // Acts on the press only. The menu is emptied before it is filled, otherwise each right click
    // would add the two entries again.
    if (!down)
        return;
    if (col >= kColNumber && col <= kColFrequency) {
        EmptyPopupMenu();
        AddPopupMenuItem(ID_DELETE_ROW, platform::ToQString("Zeile löschen"_cp));
        AddPopupMenuItem(ID_INSERT_ROW, platform::ToQString("Zeile einfügen"_cp));
    }
    EnablePopupMenu(1);
    Repaint();
}

void CCharacteristicGrid::OnColumnHeadingLButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    // Sorts on release, and only by flow or frequency; a click on the number heading does nothing.
    if (down || (col != kColFlow && col != kColFrequency))
        return;
    SortByColumn(col, 0);
    Repaint();
}

int CCharacteristicGrid::OnCompareCells(const CGridCell* a, const CGridCell* b, int flags)
{
    // Points sort by value, whatever type the cells were written with; empty cells last.
    const CGridCell* x = (flags & 2) ? b : a;
    // Bit 2 of flags swaps the two operands, which reverses the result for the same pair of cells.
    const CGridCell* y = (flags & 2) ? a : b;
    const QString* tx = x != nullptr ? x->GetTextPtr() : nullptr;
    const QString* ty = y != nullptr ? y->GetTextPtr() : nullptr;
    // Inside this branch the pointers are equal only when both texts are missing, which counts as
    // a tie.
    if (tx == nullptr || ty == nullptr)
        return tx == ty ? 0 : (tx == nullptr ? 1 : -1);
    // Comparing numbers puts 9.5 before 10; comparing the texts would put "10" first.
    const double vx = platform::ParseLeadingDouble(platform::FromQString(*tx));
    const double vy = platform::ParseLeadingDouble(platform::FromQString(*ty));
    return vx < vy ? -1 : (vx > vy ? 1 : 0);
}

void CCharacteristicGrid::OnGridKeyDown(uint32_t* key, int)
{
    if (*key == VK_DELETE && ClearCellData(GetCurrentColumn(), GetCurrentRow()) == 0)
        Repaint();
}

void CCharacteristicGrid::OnGridChar(uint32_t* key, int handled)
{
    if (!handled)
        BeginEditWithKey(*key);
}

int CCharacteristicGrid::OnBeginCellEdit(int32_t col, int32_t row, QWidget** edit)
{
    CGridCell cell;
    ReadCellForDisplay(col, row, &cell);
    // The editor is shared, so its mask is set anew at each start. For other cells *edit keeps
    // what the caller passed in.
    if (cell.IsPropertySet(GCP_MASK) || col == kColNumber) {
        m_edit->SetMask(cell.GetMask());
        *edit = m_edit;
    }
    return 1;
}

void CCharacteristicGrid::OnPopupMenuCommand(int32_t, int32_t row, int, uint32_t itemId)
{
    switch (itemId) {
    case ID_DELETE_ROW:
    case ID_INSERT_ROW:
        // The menu also opens outside the rows; there is no row to act on then.
        if (row < 0 || row >= GetRowCount())
            return;
        if (itemId == ID_DELETE_ROW)
            DeleteRow(row);
        else
            InsertRow(row);
        // Inserting or deleting shifts the rows below, so the number column is rewritten from 1.
        Renumber();
        Repaint();
        break;
    case 1002:
        CopySelection();
        break;
    case 1003:
        CutSelection();
        Repaint();
        break;
    case 1004:
        PasteFromClipboard();
        Repaint();
        break;
    default:
        break;
    }
}

GridColor CCharacteristicGrid::OnQueryDefaultBackColor(int)
{
    return GridSysColor(COLOR_BTNFACE);
}
