#pragma once
// Base of every module parameter grid: the live record of the module its
// dialog was opened for and a working copy of it that the grid owns, the
// shared checks of names, comments, identifiers and number cells with their
// messages, the decimal/hexadecimal switch of the identifier column, row
// shading, proportional column widths and the hand-over to the grid transfer.
#include <QFont>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "model/GridTransfer.h"
#include "modulegrids/GridColumnSpec.h"

class CModule;
enum class ChannelField : uint8_t;

// Cell colours of the module grids (0x00BBGGRR).
inline constexpr GridColor kShadedRowColor = GridRgb(200, 200, 200);
inline constexpr GridColor kUnshadedRowColor = GridRgb(255, 255, 255);
inline constexpr GridColor kDisabledCellColor = GridRgb(150, 150, 150);
// Rows of channels the module itself does not keep (set-up file only).
inline constexpr GridColor kFileOnlyRowColor = GridRgb(255, 226, 170);
// The line under a grid with such rows.
inline constexpr const char* kFileOnlyRowsNote =
    "Orange hinterlegte Zeilen speichert das Modul nicht: sie bleiben nur in "
    "der Konfigurationsdatei und werden nicht ins Modul geschrieben.";
// Alignments used by the module grids.
inline constexpr int16_t kAlignCentred = 0x24;
inline constexpr int16_t kAlignLeftCentred = 0x21;
// Style of the on/off check boxes.
inline constexpr int32_t kCheckBoxStyle = 0x1200;

// Popup-menu command ids shared by the module grids.
enum : uint32_t {
    ID_GRID_COPY_TO_ALL = 1001,
    ID_GRID_COPY = 1002,
    ID_GRID_CUT = 1003,
    ID_GRID_PASTE = 1004,
    ID_GRID_TWO_POINT = 1005,
    ID_GRID_READ = 1006,
    ID_GRID_READ_ALL = 1007,
};

// No Q_OBJECT: the grids add no signals or slots, and the sanitised test
// build compiles this file beside the library's copy.
class CModuleGrid : public CCellGrid, public IGridCellSource {
public:
    // Column kinds of GetColumnKind.
    enum ColumnKind : int { kOther = -1, kOnOff = 0, kName = 1, kComment = 2, kIdentifier = 3, kBitOffset = 4 };
    static constexpr int kMaskedEditId = 125;

    // The grid works on the module at `moduleIndex` of the configuration, the
    // one its dialog was opened for, whichever row of the module list is
    // selected. Without such a module it has neither live record nor working copy.
    explicit CModuleGrid(int moduleIndex, QWidget* parent = nullptr);
    ~CModuleGrid() override;

    CModule* GetLiveModule() const { return m_live; }
    CModule* GetWorkingCopy() const { return m_work.get(); }
    int GetModuleIndex() const { return m_moduleIndex; }

    // Common kind of a column (kOther in the base).
    virtual int GetColumnKind(int32_t col) const;
    // The column of kind kOnOff, -1 when the grid has none (the flow grid's
    // first column is its name).
    int32_t OnOffColumn() const;
    // True when the row's on/off check box is ticked (model/CellValue.h); a
    // grid without one has no row switched off.
    bool IsRowOn(int32_t row) const;
    // The kinds of the usual channel-table layout: 0 on/off, 2 name,
    // 3 comment, 4 identifier, 5 bit offset.
    static int StandardColumnKind(int32_t col);
    // True for cells that hold a number the transfer reads (checked on apply).
    virtual bool IsNumericCell(int32_t col, int32_t row) const;
    // True for the number cells that hold a channel's scale (no factor 0).
    virtual bool IsScaleCell(int32_t, int32_t) const { return false; }
    // Whether a scale must be above zero ("Skalierung muss >0 sein"), not only other than 0.
    virtual bool PositiveScaleOnly() const { return false; }
    // Columns hidden (width 0) for the live module, because it takes no such
    // setting and the transfer does not read them; a host that sizes the
    // columns keeps them hidden.
    virtual std::vector<int32_t> HiddenColumns() const { return {}; }
    // Channel type an on/off check box gives its channel (the shared cell-type handler).
    virtual int32_t GetOnOffChannelType() const;

    // ---- checks; texts are shown in message boxes unless an error string is given ----
    // The edit check of a column kind; 0 keeps the edit open.
    int VerifyCellEdit(int kind, int32_t col, int32_t row, const QString& text, int cancelled);
    // 1 when the name passes (an empty name does), else 0 with the message.
    static int VerifyChannelName(const std::string& name, std::string* error);
    // The identifier check's message for a text in the base given, or empty
    // (with the value) when it passes.
    static std::string CheckIdentifierText(const std::string& text, bool hex, int64_t* value);
    // Evaluates a number entry; 1 accepts the text as it stands, 0 keeps the
    // edit open (with the computed number, or after a refusal).
    int VerifyNumericEntry(QWidget* edit, const QString& text, int32_t col, int32_t row);
    // The refusal of a number in cell (col, row) that the DBC file cannot
    // carry (NumberCarryRefusal, ScaleRefusal), naming the column; empty when it can.
    std::string NumberCellRefusal(int32_t col, int32_t row, const std::string& text, double value) const;
    // Check boxes of an on/off column (kind 0; `channelType` is the type a
    // switched-on channel gets) and choices of a bit-offset column (kind 4);
    // 0 refuses. Without the configuration's check on input nothing is stored.
    int HandleCommonCellTypeEvent(int kind, int32_t channelType, int32_t typeId, int32_t row, int32_t code,
                                  intptr_t param);
    // Names of column `col` in every channel row; one message box for all bad ones.
    int CheckChannelNames(int32_t col);
    // Before the grid is applied (after CheckChannelNames): identifiers and
    // number cells of every channel row, since paste and Delete pass no edit
    // check; one message box lists every refusal. True when all pass.
    virtual bool CheckCellsBeforeApply();

    // ---- colours and layout ----
    void SetCellReadOnlyColour(CGridCell* cell) const;
    void SetCellGreyUnlessDisabled(CGridCell* cell) const;
    static bool IsShadedRow(long row) { return (row & 1) != 0; }
    // Stretches columns first..last to the cell area's width in the stored
    // proportions; 1 when first is no column or nothing can be stretched.
    int FitColumnsByStoredWidths(int32_t first, int32_t last);
    void UpdateColumnWidthArray();
    const std::vector<int32_t>& StoredColumnWidths() const { return m_widths; }
    // The rectangle the whole grid needs, at its place in the parent.
    QRect GetNeededRect() const;

    // ---- identifiers ----
    // The heading the identifier column starts with (ID_HEX).
    static QString IdentifierHeading();

    // ---- columns most channel grids share ----
    static GridColumnSpec NumberColumn(int32_t width);  // channel number, read-only
    static GridColumnSpec NameColumn(int32_t width);    // left-aligned
    static GridColumnSpec CommentColumn(int32_t width); // left-aligned
    static GridColumnSpec IdentifierColumn(int32_t width);
    static GridColumnSpec BitOffsetColumn(int32_t width); // list of 0, 16, 32, 48
    bool IdentifierColumnIsHex(int32_t col) const;
    // An identifier in the base the column shows.
    QString FormatIdentifier(int32_t col, int32_t id) const;

    // ---- module record ----
    // How the grid goes back into a module record: the column map that
    // reads it and the grids handed with it (this grid, and the second grid
    // of the two-grid dialogs). Each grid class sets its own map; a dialog
    // that pairs two grids sets the pair on both.
    void SetTransfer(TransferGrid map, const TransferSources& grids);
    void SetTransfer(TransferGrid map) { SetTransfer(map, TransferSources{this, nullptr}); }
    virtual TransferSources TransferGrids() { return m_transferGrids; }
    // Hands the grids to the program's transfer: into `target`, or, when it
    // is null, into the configuration's module at `index`. False when there
    // is no transfer object or the transfer failed.
    bool TransferToModule(int32_t index, CModule* target);
    // All cells into the working copy through the grid transfer; false when
    // there is no working copy or the transfer failed.
    bool StoreToWorkingCopy();
    // The live-value blocks of the working copy into the live record.
    void CopyChannelTextsToModule();
    // Live-value text of a channel of a record.
    static QString LiveText(const CModule& module, int channel);
    // The channel count of the live record (0 without one), bounded by the
    // rows; grids whose rows are no channels of one module answer otherwise.
    virtual int32_t ChannelRows() const;
    // The channel of the record a row shows: the row itself, unless the grid
    // shows a later part of the channel table.
    virtual int32_t RowChannel(int32_t row) const { return row; }

    // ---- two-point scaling (popup 1005) ----
    // Brings the grid into the working copy, runs the scaling dialog on it
    // for `channel` with `mode` (0 analog, 8 strain gauge); true after OK.
    // The caller refills its rows from the working copy.
    bool RunTwoPointScaling(int channel, int mode);

    // ---- IGridCellSource ----
    bool ReadCellText(int32_t col, int32_t row, std::string& text) const override;
    int32_t GetTransferRowCount() const override { return GetRowCount(); }

    CGridMaskedEdit* GetOwnMaskedEdit() const { return m_ownEdit; }

    // Whether a row shows a channel that the module does not keep.
    bool IsFileOnlyRow(int32_t row) const;
    bool HasFileOnlyRows() const;

protected:
    // Font, masked edit, default width, rows and columns, one heading row
    // of height 30 and no side heading: the common start of every set-up.
    void InitCommonLayout(int32_t rows, int32_t cols);

    // Cell types of the column tables (GridColumnSpec) and of single cells.
    enum CellKind : int32_t {
        kPlainCell = GridColumnSpec::kNormal,
        kDropList = GridColumnSpec::kDropList,
        kCheckBox = GridColumnSpec::kCheckBox
    };
    // Columns 0-5 of the channel tables (on/off, number, name, comment,
    // identifier, bit offset) from a record. The check box reads 1 when the
    // flag byte is exactly 1 (`wholeByte`) or bit 0 is set.
    void FillChannelBasics(const CModule& record, int32_t row, bool wholeByte, bool nameWithDefault = true);
    // Odd rows grey, unless a cell is disabled.
    void ShadeRow(int32_t row);
    // Cells 0..cols-1 of a row opened (shading colours, editable unless a
    // drop-down list) or greyed out (read-only unless a drop-down list; the
    // on/off check box reads 0 but stays usable). The caller repaints.
    void SetRowCellsEnabled(int32_t row, bool enable, int32_t cols);
    // Marks the rows (row r: channel firstChannel + r) whose channel the
    // module's device table does not hold, in columns 0..cols-1.
    void MarkFileOnlyRows(const CModule* record, int32_t firstChannel, int32_t rows, int32_t cols);
    // True when the cell shows the disabled colour.
    bool IsDisabledCell(int32_t col, int32_t row);
    // The live-value text of a row's channel, or "0" while its check box is off.
    QString DisplayText(const CModule& record, int32_t row);
    // The display texts of `rows` rows (column `col`) to the clipboard, one per line.
    void CopyDisplayToClipboard(int32_t col, int32_t rows);
    // Builds the popup menu from command ids (texts from the string table).
    void SetPopupItems(std::initializer_list<uint32_t> ids);
    // Copies, cuts or pastes for 1002-1004; false for other ids.
    bool HandleClipboardCommand(uint32_t itemId);
    // Writes the cell's text into the column of every channel row.
    void CopyCellToAllRows(int32_t col, int32_t row);
    // Shows a refusal in a message box (Windows-1252 text).
    static void ShowRefusal(const std::string& text);
    // Writes what choosing `chosen` in field `field` of row `row` (channel
    // `channel` of the live record) brings with it into the row's cells
    // (model/ChoiceConsequences.h); `columns` gives each field's column, -1
    // where the grid has none. The written cells are repainted.
    using FieldColumnOf = int32_t (*)(ChannelField field);
    void ApplyChoiceConsequences(int32_t row, int channel, ChannelField field, const std::string& chosen,
                                 FieldColumnOf columns);

    // Shared handlers.
    int OnQuerySizeRow(int32_t row) override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;
    void OnGridKeyDown(uint32_t* key, int handled) override;
    void OnGridChar(uint32_t* key, int handled) override;
    GridColor OnQueryDefaultBackColor(int section) override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** edit) override;
    int OnEditKey(int32_t col, int32_t row, QWidget* edit, uint32_t* key) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    void OnColumnHeadingRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;

    QFont m_gridFont;

    // The identifier check's message, or empty when the text passes.
    std::string IdentifierError(int32_t col, const QString& text, int64_t* value) const;

private:
    // Runs the overlap check for a channel of the working copy (when the
    // configuration asks for it); true when a conflict was reported. `ask`:
    // the report asks whether to change the value; `answer` gets the button.
    bool ReportOverlap(int32_t channel, bool ask, int* answer) const;
    void SwitchIdentifierBase(int32_t col);

    int m_moduleIndex = -1;
    TransferGrid m_transferMap = TransferGrid::Count; // none
    TransferSources m_transferGrids;
    CModule* m_live = nullptr;
    std::unique_ptr<CModule> m_work;
    std::vector<int32_t> m_widths;
    CGridMaskedEdit* m_ownEdit = nullptr;
    std::vector<bool> m_fileOnly; // by row
};
