/*
 * Holds the properties of one grid cell, each guarded by a bit in m_flags that tells whether its
 * stored value counts. Setters store a value and raise its bit; getters test the bit first and
 * otherwise give a default, a null pointer or the return code 1. Copying follows the same bits,
 * either replacing the target's set of properties or merging into it. Numbers have no field of
 * their own: they are formatted into the cell text and parsed back from it.
 */
#include "grid/GridCell.h"

#include <algorithm>

#include "platform/Numbers.h"

CGridCell::CGridCell()
{
    Reset();
}

CGridCell::~CGridCell() = default;

CGridCell::CGridCell(const CGridCell& other)
{
    other.CopyInfoTo(this);
}

CGridCell& CGridCell::operator=(const CGridCell& other)
{
    if (this != &other) {
        other.CopyInfoTo(this);
    }
    return *this;
}

// Clearing m_flags is what empties the cell, because the getters look at the bits before the
// fields. Colours, alignment and pointers therefore keep their old values here, hidden until their
// bits are raised again.
void CGridCell::Reset()
{
    m_flags = 0;
    m_text.clear();
    m_label.clear();
    // The mask keeps its contents, only unset: SetPropertyFlags(2) shows it again.
    m_reserved = -1;
    // The -1 values are not what callers see: with the bits down, GetCellType and GetCellTypeStyle
    // return 0 and GetJoinInfo returns 1.
    m_cellType = -1;
    m_cellTypeStyle = -1;
    m_joinRowOffset = -1;
    m_joinColOffset = -1;
    m_extra.clear();
    // clear() alone keeps the capacity, so this asks the vector to give the memory back as well.
    m_extra.shrink_to_fit();
}

// Merges: properties set in s overwrite those here, and the rest stay. If this cell has only text
// and s has only a back colour, the result has both. Format, style cell, pen, font and bitmap are
// copied as pointers, so both cells then refer to the same objects, while text and extra data are
// duplicated.
void CGridCell::CopyProperties(const CGridCell& s)
{
    const uint32_t f = s.m_flags;
    m_flags |= f;
    if (f & GCP_FORMAT)
        m_format = s.m_format;
    if (f & GCP_STYLECELL)
        m_styleCell = s.m_styleCell;
    if (f & GCP_TEXT)
        m_text = s.m_text;
    if (f & GCP_MASK)
        m_mask = s.m_mask;
    if (f & GCP_LABEL)
        m_label = s.m_label;
    if (f & GCP_DATATYPE)
        m_dataType = s.m_dataType;
    if (f & GCP_READONLY)
        m_readOnly = s.m_readOnly;
    if (f & GCP_RESERVED)
        m_reserved = s.m_reserved;
    if (f & GCP_DECIMALS)
        m_decimals = s.m_decimals;
    if (f & GCP_CELLTYPE)
        m_cellType = s.m_cellType;
    if (f & GCP_CELLTYPESTYLE)
        m_cellTypeStyle = s.m_cellTypeStyle;
    if (f & GCP_TEXTCOLOR)
        m_textColor = s.m_textColor;
    if (f & GCP_BACKCOLOR)
        m_backColor = s.m_backColor;
    if (f & GCP_HTEXTCOLOR)
        m_hTextColor = s.m_hTextColor;
    if (f & GCP_HBACKCOLOR)
        m_hBackColor = s.m_hBackColor;
    if (f & GCP_BORDERSTYLE)
        m_borderStyle = s.m_borderStyle;
    if (f & GCP_BORDERPEN)
        m_borderPen = s.m_borderPen;
    if (f & GCP_FONT)
        m_font = s.m_font;
    if (f & GCP_BITMAP)
        m_bitmap = s.m_bitmap;
    if (f & GCP_ALIGNMENT)
        m_alignment = s.m_alignment;
    if (f & GCP_EXTRADATA)
        m_extra = s.m_extra;
    // One bit covers all three join fields, so they must be set and copied together.
    if (f & GCP_JOIN) {
        m_joinOrigin = s.m_joinOrigin;
        m_joinRowOffset = s.m_joinRowOffset;
        m_joinColOffset = s.m_joinColOffset;
    }
}

// Replaces rather than merges. Values whose bits are not set in the source stay in the target's
// fields but can no longer be read through the getters.
void CGridCell::CopyInfoTo(CGridCell* dest) const
{
    if (dest == this)
        return;
    // Must come before CopyProperties, which only adds bits; without it the target's own earlier
    // properties would remain set.
    dest->m_flags = m_flags;
    dest->CopyProperties(*this);
}

void CGridCell::CopyInfoFrom(const CGridCell* src)
{
    if (src == this)
        return;
    m_flags = src->m_flags;
    CopyProperties(*src);
}

// Leaves the target's flags in place, so its properties survive wherever this cell has none.
void CGridCell::AddInfoTo(CGridCell* dest) const
{
    if (dest != this)
        dest->CopyProperties(*this);
}

void CGridCell::AddInfoFrom(const CGridCell* src)
{
    if (src != this)
        CopyProperties(*src);
}

int CGridCell::SetText(const QString& text)
{
    // Setting text also resets the data type to 1, so a caller wanting another type must call
    // SetDataType afterwards.
    m_text = text;
    m_dataType = 1;
    m_flags |= GCP_TEXT | GCP_DATATYPE;
    return 0;
}

int CGridCell::GetText(QString* text) const
{
    // On failure the output is left untouched. A text that was set to an empty string still counts
    // as success.
    if (!(m_flags & GCP_TEXT))
        return 1;
    *text = m_text;
    return 0;
}

const QString* CGridCell::GetTextPtr() const
{
    return (m_flags & GCP_TEXT) ? &m_text : nullptr;
}

int CGridCell::GetTextLength() const
{
    // Counts UTF-16 units, not visible characters. Unset and empty text both give 0.
    return (m_flags & GCP_TEXT) ? static_cast<int>(m_text.size()) : 0;
}

int CGridCell::SetMask(const QString& mask)
{
    m_mask = mask;
    m_flags |= GCP_MASK;
    return 0;
}

const QString* CGridCell::GetMask() const
{
    return (m_flags & GCP_MASK) ? &m_mask : nullptr;
}

int CGridCell::SetLabel(const QString& label)
{
    m_label = label;
    m_flags |= GCP_LABEL;
    return 0;
}

int CGridCell::GetLabel(QString* label) const
{
    if (!(m_flags & GCP_LABEL))
        return 1;
    *label = m_label;
    return 0;
}

const QString* CGridCell::GetLabelPtr() const
{
    return (m_flags & GCP_LABEL) ? &m_label : nullptr;
}

int CGridCell::SetNumber(double value)
{
    std::string s;
    if (m_flags & GCP_DECIMALS) {
        // Bounded so that a wild decimals count cannot make a huge text.
        const int decimals = std::clamp(m_decimals, 0, 64);
        // The star takes the precision from the decimals argument, which must be an int.
        s = platform::FormatC("%1.*f", decimals, value);
    } else {
        s = platform::FormatC("%f", value);
    }
    m_text = QString::fromStdString(s);
    m_dataType = 2;
    m_flags |= GCP_TEXT | GCP_DATATYPE;
    return 0;
}

int CGridCell::GetInteger(int32_t* value) const
{
    if (!(m_flags & GCP_TEXT))
        return 1;
    *value = platform::ParseLeadingInt32(m_text.toStdString());
    return 0;
}

double CGridCell::GetNumber() const
{
    // Unset text gives 0.0, so the caller cannot tell it from a stored zero; GetInteger reports
    // that case through its return code.
    if (!(m_flags & GCP_TEXT))
        return 0.0;
    return platform::ParseLeadingDouble(m_text.toStdString());
}

// Affects later SetNumber calls only; text already formatted is not redone. The count is stored as
// given and bounded when used, so 100 stays 100 here but formats with 64 places.
int CGridCell::SetNumberDecimals(int32_t decimals)
{
    m_decimals = decimals;
    m_flags |= GCP_DECIMALS;
    return 0;
}

int CGridCell::SetDataType(int16_t type)
{
    m_dataType = type;
    m_flags |= GCP_DATATYPE;
    return 0;
}

int16_t CGridCell::GetDataType() const
{
    // The fallback 1 is the same type that SetText assigns.
    return (m_flags & GCP_DATATYPE) ? m_dataType : 1;
}

int CGridCell::SetTextColor(GridColor color)
{
    m_textColor = color;
    m_flags |= GCP_TEXTCOLOR;
    return 0;
}

GridColor CGridCell::GetTextColor() const
{
    // The system colour is asked for on each call and not stored, so an unset colour stays unset
    // and is not passed on by copying.
    return (m_flags & GCP_TEXTCOLOR) ? m_textColor : GridSysColor(COLOR_WINDOWTEXT);
}

int CGridCell::SetBackColor(GridColor color)
{
    m_backColor = color;
    m_flags |= GCP_BACKCOLOR;
    return 0;
}

GridColor CGridCell::GetBackColor() const
{
    return (m_flags & GCP_BACKCOLOR) ? m_backColor : GridSysColor(COLOR_WINDOW);
}

int CGridCell::SetHighlightTextColor(GridColor color)
{
    m_hTextColor = color;
    m_flags |= GCP_HTEXTCOLOR;
    return 0;
}

GridColor CGridCell::GetHighlightTextColor() const
{
    return (m_flags & GCP_HTEXTCOLOR) ? m_hTextColor : GridSysColor(COLOR_HIGHLIGHTTEXT);
}

int CGridCell::SetHighlightBackColor(GridColor color)
{
    m_hBackColor = color;
    m_flags |= GCP_HBACKCOLOR;
    return 0;
}

GridColor CGridCell::GetHighlightBackColor() const
{
    return (m_flags & GCP_HBACKCOLOR) ? m_hBackColor : GridSysColor(COLOR_HIGHLIGHT);
}

int CGridCell::SetAlignment(int16_t alignment)
{
    m_alignment = alignment;
    m_flags |= GCP_ALIGNMENT;
    return 0;
}

int16_t CGridCell::GetAlignment() const
{
    return (m_flags & GCP_ALIGNMENT) ? m_alignment : 0;
}

int CGridCell::SetBorderStyle(int16_t style)
{
    m_borderStyle = style;
    m_flags |= GCP_BORDERSTYLE;
    return 0;
}

int16_t CGridCell::GetBorderStyle() const
{
    return (m_flags & GCP_BORDERSTYLE) ? m_borderStyle : 0;
}

// Keeps only the pointer, so the pen must outlive its use by this cell and by cells copied from
// it. Passing null still raises the bit, and a merge then overwrites the target's pen with null.
int CGridCell::SetBorderPen(const QPen* pen)
{
    m_borderPen = pen;
    m_flags |= GCP_BORDERPEN;
    return 0;
}

const QPen* CGridCell::GetBorderPen() const
{
    return (m_flags & GCP_BORDERPEN) ? m_borderPen : nullptr;
}

int CGridCell::SetFont(const QFont* font)
{
    m_font = font;
    m_flags |= GCP_FONT;
    return 0;
}

const QFont* CGridCell::GetFont() const
{
    return (m_flags & GCP_FONT) ? m_font : nullptr;
}

int CGridCell::SetBitmap(const QPixmap* bitmap)
{
    m_bitmap = bitmap;
    m_flags |= GCP_BITMAP;
    return 0;
}

const QPixmap* CGridCell::GetBitmap() const
{
    return (m_flags & GCP_BITMAP) ? m_bitmap : nullptr;
}

int CGridCell::SetReadOnly(int readOnly)
{
    m_readOnly = readOnly ? 1 : 0;
    m_flags |= GCP_READONLY;
    return 0;
}

int CGridCell::GetReadOnly() const
{
    return (m_flags & GCP_READONLY) ? m_readOnly : 0;
}

int CGridCell::SetCellType(int32_t id)
{
    m_cellType = id;
    m_flags |= GCP_CELLTYPE;
    return 0;
}

int32_t CGridCell::GetCellType() const
{
    return (m_flags & GCP_CELLTYPE) ? m_cellType : 0;
}

int CGridCell::SetCellTypeStyle(int32_t style)
{
    m_cellTypeStyle = style;
    m_flags |= GCP_CELLTYPESTYLE;
    return 0;
}

int32_t CGridCell::GetCellTypeStyle() const
{
    return (m_flags & GCP_CELLTYPESTYLE) ? m_cellTypeStyle : 0;
}

// The column offset comes before the row offset, here and in GetJoinInfo; both are int32_t, so the
// compiler will not catch a swap.
int CGridCell::SetJoinInfo(int isOrigin, int32_t colOffset, int32_t rowOffset)
{
    m_joinOrigin = isOrigin ? 1 : 0;
    m_joinColOffset = colOffset;
    m_joinRowOffset = rowOffset;
    m_flags |= GCP_JOIN;
    return 0;
}

int CGridCell::GetJoinInfo(int* isOrigin, int32_t* colOffset, int32_t* rowOffset) const
{
    if (!(m_flags & GCP_JOIN))
        return 1;
    *isOrigin = m_joinOrigin;
    *colOffset = m_joinColOffset;
    *rowOffset = m_joinRowOffset;
    return 0;
}

int CGridCell::SetExtraData(const void* data, int32_t length)
{
    m_extra.clear();
    // Null data or a length of zero or less stores an empty block. The bit is raised anyway, so
    // GetExtraData then returns a pointer to an empty vector, not null.
    if (data != nullptr && length > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_extra.assign(p, p + length);
    }
    m_flags |= GCP_EXTRADATA;
    return 0;
}

const std::vector<uint8_t>* CGridCell::GetExtraData() const
{
    // Points at the live member, so a later SetExtraData, Reset or copy into this cell changes
    // what the caller sees.
    return (m_flags & GCP_EXTRADATA) ? &m_extra : nullptr;
}

int CGridCell::SetStyleCell(CGridCell* style)
{
    // Stored as a link only: no getter here falls back to the style cell for properties missing in
    // this one.
    m_styleCell = style;
    m_flags |= GCP_STYLECELL;
    return 0;
}

CGridCell* CGridCell::GetStyleCell() const
{
    return (m_flags & GCP_STYLECELL) ? m_styleCell : nullptr;
}

int CGridCell::SetFormatObject(CGridCellFormat* format)
{
    m_format = format;
    m_flags |= GCP_FORMAT;
    return 0;
}

CGridCellFormat* CGridCell::GetFormatObject() const
{
    return (m_flags & GCP_FORMAT) ? m_format : nullptr;
}
