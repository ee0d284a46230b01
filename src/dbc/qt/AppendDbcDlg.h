#pragma once
// "Weitere .dbc Dateien anhängen": edits the configuration's list of further
// DBC files that the export appends. Takes the older registry list over when
// the list it is given is empty; that list is deleted only when the dialog
// ends with OK, so a cancel loses nothing.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbc/DbcFileFrame.h"

class QFileDialog;
class QListWidget;
class QPushButton;

class CAppendDbcDlg : public QDialog {
    Q_OBJECT
public:
    // The help context F1 in the dialog answers (platform/qt/WindowHelp.h);
    // the program maps it to the manual's chapter.
    static constexpr uint32_t kHelpContext = 0x00020100;

    // `files`: the list to edit (copied). `legacy`: the older registry list;
    // null means the program's own settings.
    explicit CAppendDbcDlg(const std::vector<std::string>& files, QWidget* parent = nullptr,
                           dbc::ILegacyAppendDbcList* legacy = nullptr);
    ~CAppendDbcDlg() override;

    // The edited list (full paths, Windows-1252), valid after OK.
    const std::vector<std::string>& GetFileList() const { return m_files; }

    // Chooses the file that "Einfügen" adds, starting in `folder` (empty: the
    // working folder); empty = cancelled. Replaced by tests, which must never
    // see a modal file dialog.
    using FilePicker = std::function<QString(QWidget* parent, const QString& folder)>;
    void SetFilePicker(FilePicker picker) { m_picker = std::move(picker); }
    // The folder "Einfügen" starts in: the open set-up's (the DBC files
    // usually lie beside it).
    void SetStartFolder(const QString& folder) { m_startFolder = folder; }
    QString StartFolder() const { return m_startFolder; }
    // The file dialog of "Einfügen" as the default picker sets it up.
    static void PrepareFileDialog(QFileDialog& dialog, const QString& folder);

    QListWidget* ListBox() const { return m_list; }
    QPushButton* InsertButton() const { return m_insert; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();
    void OnInsert();
    void OnDelete();

    std::vector<std::string> m_files;
    std::unique_ptr<dbc::ILegacyAppendDbcList> m_ownLegacy;
    dbc::ILegacyAppendDbcList* m_legacy;
    bool m_initialised = false;
    bool m_legacyRead = false;
    FilePicker m_picker;
    QString m_startFolder;
    QListWidget* m_list = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
