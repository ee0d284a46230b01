/*
 * Builds the about box completely in its constructor, stacking version line, notice and OK button
 * in one column; OK ends the dialog as accepted, and the widgets are children of the dialog, which
 * deletes them with itself.
 */
#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "widgets/AppStrings.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString(apptext::kAboutCaption));
    auto* layout = new QVBoxLayout(this);
    auto* version = new QLabel(platform::ToQString(apptext::kAboutVersion), this);
    version->setObjectName(QStringLiteral("about1253"));
    layout->addWidget(version);
    layout->addWidget(new QLabel(platform::ToQString(apptext::kAboutNotice), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

CAboutDlg::~CAboutDlg() = default;
