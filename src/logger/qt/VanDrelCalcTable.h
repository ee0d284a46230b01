#pragma once
// "Kennlinien": the logger's calculation tables (a name and (x, y) pairs).
// The list shows the tables; "Neu" and "Bearbeiten" open the pairs in
// grid B, whose "OK" stores them and whose "Abbrechen" drops them. "OK"
// stores only whole typed pairs: it refuses a row with one value or a value
// that is no number, and names the empty rows it leaves out. Rows the
// grid's popup menu added while no table was open stay and go into the next
// table opened. Each list item keeps its table's list position.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CVanDrelGridCalcTable : public CCellGrid {
    Q_OBJECT
public:
    static constexpr uint32_t CmdDeleteRows = 2003;
    static constexpr uint32_t CmdAppendRow = 2009;

    using CCellGrid::CCellGrid;
    void OnInitGrid() override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;

    // Appends a row whose "Index" reads `index`.
    void AppendPairRow(const QString& index, const QString& x = QString(), const QString& y = QString());

private:
    QFont m_font;
};

class CNewTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewTableDlg(QWidget* parent = nullptr);

    // Read after OK (the name in Windows-1252).
    std::string name;
    uint32_t pairs = 0;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PairsEdit() const { return m_pairs; }

public slots:
    void accept() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_pairs;
};

class CVanDrelProppageCalcTable : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelProppageCalcTable(QWidget* parent = nullptr);

    void SetData(std::vector<LogCalcTable>& tables);

    // Leaving the page keeps a table open in the grid, with its rows, until
    // "OK" or "Abbrechen" here ends it. The dialog's apply asks this first:
    // false (and says so) while a table is open, whose pairs it would drop.
    bool CheckNoTableOpen();

    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnTableOK();
    void OnTableCancel();
    bool IsEditing() const { return m_editing; }

    QTreeWidget* List() const { return m_list; }
    CVanDrelGridCalcTable* Grid() const { return m_grid; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* TableOkButton() const { return m_ok; }
    QPushButton* TableCancelButton() const { return m_cancel; }

private:
    void FillList();
    QTreeWidgetItem* FirstSelected() const;
    void SetEditing(bool on);
    void ClearGrid();
    // Ends an open cell edit, keeping what was typed.
    void TakeCellEdit();

    std::vector<LogCalcTable>* m_tables = nullptr;
    std::optional<std::size_t> m_current;
    std::string m_newName;
    bool m_editing = false;
    QTreeWidget* m_list;
    CVanDrelGridCalcTable* m_grid;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
