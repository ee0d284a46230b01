#pragma once
// Building blocks of the shell's small dialogs: controls carry their resource
// id (property "controlId" and object name), so FindDialogItem, tests and the
// anchors of CResizableDlg find them by id; texts come in Windows-1252.
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/qt/QtText.h"
#include "widgets/LanguageLibrary.h"

// A string-table text in the current language.
inline QString StringText(uint32_t id)
{
    return platform::ToQString(AppString(id));
}

template <class W> W* WithId(W* widget, int id)
{
    widget->setProperty("controlId", id);
    widget->setObjectName(QString::number(id));
    return widget;
}

template <class W, class... Args> W* NewControl(QWidget* parent, int id, Args&&... args)
{
    return WithId(new W(std::forward<Args>(args)..., parent), id);
}

inline QPushButton* NewButton(QWidget* parent, int id, const char* cp1252)
{
    return WithId(new QPushButton(platform::ToQString(cp1252), parent), id);
}

// Dialog ids of the buttons every dialog shares.
enum : int { kIdOk = 1, kIdCancel = 2, kIdHelp3 = 3 };
