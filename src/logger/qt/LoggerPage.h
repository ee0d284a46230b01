#pragma once
// A page of the data-logger dialog. Pages edit working copies of the logger
// data: shown, a page loads its data into its controls; left, it stores them
// and may refuse (bad input), and then stays shown.
#include <QWidget>

class CLoggerPage : public QWidget {
    Q_OBJECT
public:
    explicit CLoggerPage(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void OnSetActive() {}
    // False: the input was refused (the page has said why) and the page stays.
    virtual bool OnKillActive() { return true; }
};
