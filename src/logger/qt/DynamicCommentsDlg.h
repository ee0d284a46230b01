#pragma once
// "Dynamische Kommentare": the two lists of comments chosen per data set in
// shift mode, the odometer signal and where the comment is chosen. Writes
// into the logger settings record only on OK.
#include <QDialog>

#include "model/LoggerRecords.h"

class QComboBox;
class QPlainTextEdit;
class QRadioButton;

class CDynamicCommentsDlg : public QDialog {
    Q_OBJECT
public:
    // `signals`: the selected signals of all buses, offered as odometer.
    CDynamicCommentsDlg(LogCanSettings& record, const DbcSignalList& signalList, QWidget* parent = nullptr);

    QPlainTextEdit* List1Edit() const { return m_list1; }
    QPlainTextEdit* List2Edit() const { return m_list2; }
    QComboBox* DistanceBox() const { return m_distance; }
    QRadioButton* AtDisplayRadio() const { return m_atDisplay; }
    QRadioButton* AtEvaluationRadio() const { return m_atEvaluation; }

    void accept() override;

private:
    LogCanSettings& m_record;
    QPlainTextEdit* m_list1;
    QPlainTextEdit* m_list2;
    QComboBox* m_distance;
    QRadioButton* m_atDisplay;
    QRadioButton* m_atEvaluation;
};

// Multi-line texts: the records join lines with CR LF, the edits with LF.
QString EditTextOfLines(const std::string& recordText);
std::string RecordTextOfLines(const QString& editText);
