#pragma once
// Dialog 100 "Info über Morvalink": the program's version and the maker's notice.
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};
