#pragma once
// The contents and look of one grid cell. Every property has a bit in the
// property-set word; a property whose bit is clear is absent whatever its
// field holds, so a stored cell keeps only what differs from its column's
// defaults and reads can merge defaults, stored and computed values.
//
// Texts are QString: the grid is a widget and owners convert Windows-1252
// model texts at this boundary (platform/qt/QtText.h).
#include <QString>
#include <cstdint>
#include <vector>

#include "grid/GridTypes.h"

class QFont;
class QPen;
class QPixmap;
class CGridCell;

// A format object applied to a cell at every full read (property 0x200000).
class CGridCellFormat {
public:
    virtual ~CGridCellFormat() = default;
    virtual void Apply(CGridCell* cell) = 0;
};

// Property bits.
enum : uint32_t {
    GCP_TEXT = 0x1,
    GCP_MASK = 0x2,
    GCP_LABEL = 0x4,
    GCP_DATATYPE = 0x8,
    GCP_RESERVED = 0x10,
    GCP_CELLTYPE = 0x20,
    GCP_CELLTYPESTYLE = 0x40,
    GCP_TEXTCOLOR = 0x80,
    GCP_BACKCOLOR = 0x100,
    GCP_HTEXTCOLOR = 0x200,
    GCP_HBACKCOLOR = 0x400,
    GCP_BORDERSTYLE = 0x800,
    GCP_BORDERPEN = 0x1000,
    GCP_FONT = 0x2000,
    GCP_BITMAP = 0x4000,
    GCP_ALIGNMENT = 0x8000,
    GCP_EXTRADATA = 0x10000,
    GCP_JOIN = 0x20000,
    GCP_FORMAT = 0x200000,
    GCP_STYLECELL = 0x800000,
    GCP_READONLY = 0x1000000,
    GCP_DECIMALS = 0x2000000,
};

class CGridCell {
public:
    CGridCell();
    ~CGridCell();
    CGridCell(const CGridCell& other);
    CGridCell& operator=(const CGridCell& other);

    void Reset();

    // Copies of the set properties (see the class comment).
    void CopyInfoTo(CGridCell* dest) const;
    void CopyInfoFrom(const CGridCell* src);
    void AddInfoTo(CGridCell* dest) const;
    void AddInfoFrom(const CGridCell* src);

    int SetText(const QString& text);
    int GetText(QString* text) const;  // 0, or 1 when absent (text untouched)
    const QString* GetTextPtr() const; // null when absent
    int GetTextLength() const;
    int SetMask(const QString& mask);
    const QString* GetMask() const;
    int SetLabel(const QString& label);
    int GetLabel(QString* label) const;
    const QString* GetLabelPtr() const;
    int SetNumber(double value);          // "%lf", or the set number of decimals
    int GetInteger(int32_t* value) const; // atoi of the text; 1 and untouched without text
    double GetNumber() const;             // strtod of the text, 0.0 without text
    int SetNumberDecimals(int32_t decimals);
    int32_t GetNumberDecimals() const { return (m_flags & GCP_DECIMALS) ? m_decimals : -1; }
    int SetDataType(int16_t type);
    int16_t GetDataType() const;
    int SetTextColor(GridColor color);
    GridColor GetTextColor() const;
    int SetBackColor(GridColor color);
    GridColor GetBackColor() const;
    int SetHighlightTextColor(GridColor color);
    GridColor GetHighlightTextColor() const;
    int SetHighlightBackColor(GridColor color);
    GridColor GetHighlightBackColor() const;
    int SetAlignment(int16_t alignment);
    int16_t GetAlignment() const;
    int SetBorderStyle(int16_t style);
    int16_t GetBorderStyle() const;
    int SetBorderPen(const QPen* pen);
    const QPen* GetBorderPen() const;
    int SetFont(const QFont* font);
    const QFont* GetFont() const;
    int SetBitmap(const QPixmap* bitmap);
    const QPixmap* GetBitmap() const;
    int SetReadOnly(int readOnly);
    int GetReadOnly() const;
    int SetCellType(int32_t id);
    int32_t GetCellType() const;
    int SetCellTypeStyle(int32_t style);
    int32_t GetCellTypeStyle() const;
    int SetJoinInfo(int isOrigin, int32_t colOffset, int32_t rowOffset);
    int GetJoinInfo(int* isOrigin, int32_t* colOffset, int32_t* rowOffset) const;
    int SetExtraData(const void* data, int32_t length);
    const std::vector<uint8_t>* GetExtraData() const;
    int SetStyleCell(CGridCell* style);
    CGridCell* GetStyleCell() const;
    int SetFormatObject(CGridCellFormat* format);
    CGridCellFormat* GetFormatObject() const;

    int IsPropertySet(uint32_t bits) const { return (m_flags & bits) != 0 ? 1 : 0; }
    int SetPropertyFlags(uint32_t flags)
    {
        m_flags = flags;
        return 0;
    }
    uint32_t GetPropertyFlags() const { return m_flags; }

private:
    void CopyProperties(const CGridCell& s);

    uint32_t m_flags = 0;
    CGridCellFormat* m_format = nullptr;
    CGridCell* m_styleCell = nullptr;
    QString m_text;
    QString m_mask;
    QString m_label;
    int16_t m_dataType = 1;
    int32_t m_readOnly = 0;
    int32_t m_reserved = -1;
    int32_t m_decimals = 0;
    int32_t m_cellType = -1;
    int32_t m_cellTypeStyle = -1;
    GridColor m_textColor = 0;
    GridColor m_backColor = 0;
    GridColor m_hTextColor = 0;
    GridColor m_hBackColor = 0;
    int16_t m_borderStyle = 0;
    const QPen* m_borderPen = nullptr;
    const QFont* m_font = nullptr;
    const QPixmap* m_bitmap = nullptr;
    int16_t m_alignment = 0;
    std::vector<uint8_t> m_extra;
    int32_t m_joinOrigin = 0;
    int32_t m_joinRowOffset = -1;
    int32_t m_joinColOffset = -1;
};
