#pragma once
// "Suche Signal": finds signals of the signal tree by a part of their name,
// within the first file's messages, and inserts the selected one into the
// recordings. Modeless over the signal page.
#include <QDialog>
#include <functional>
#include <string>

class CCheckTreeCtrl;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

class CSignalSearchDlg : public QDialog {
    Q_OBJECT
public:
    // `addRecording` appends a recording of a full signal name, as the page does.
    CSignalSearchDlg(CCheckTreeCtrl* tree, std::string& rememberedText,
                     std::function<bool(const std::string&)> addRecording, QWidget* parent = nullptr);

    // Searches from the given position (either may be null: from the first
    // message of the first file); selects the hit and keeps the position
    // after it. False when nothing (more) was found.
    bool FindNext(const std::string& text, QTreeWidgetItem* message, QTreeWidgetItem* signal);

    void OnSearch(); // "Suche"
    void OnInsert(); // "Einfügen"

    QLineEdit* TextEdit() const { return m_text; }
    QPushButton* SearchButton() const { return m_searchButton; }
    QPushButton* InsertButton() const { return m_insertButton; }

public slots:
    void accept() override;

private:
    CCheckTreeCtrl* m_tree;
    std::string& m_remembered;
    std::function<bool(const std::string&)> m_addRecording;
    QTreeWidgetItem* m_message = nullptr;
    QTreeWidgetItem* m_signal = nullptr;
    QLineEdit* m_text;
    QPushButton* m_searchButton;
    QPushButton* m_insertButton;
};

// "Kein Signal(e) gefunden".
void ReportNoSignalFound();
