/*
 * Turns a table of template entries into child widgets of a dialog, converts their dialog units to
 * pixels through DluRect and finally sizes the dialog itself.
 */
#include "moduledlgs/ModuleTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "moduledlgs/ModuleDlg.h"
#include "widgets/DialogControls.h"

void BuildModuleTemplate(QWidget* dialog, int w, int h, std::initializer_list<TemplateControl> controls)
{
    // The table order matters: Qt stacks later siblings above earlier ones and tabs through
    // widgets in the order they were created.
    for (const TemplateControl& c : controls) {
        QWidget* widget = nullptr;
        switch (c.kind) {
        case TemplateControl::Button:
            widget = NewButton(dialog, c.id, c.text);
            break;
        case TemplateControl::GroupBox:
            widget = NewControl<QGroupBox>(dialog, c.id, platform::ToQString(c.text));
            break;
        case TemplateControl::Combo:
            // Drop-down height in the template is the open list; closed it is one line.
            widget = NewControl<QComboBox>(dialog, c.id);
            // Hidden and disabled, yet still created under its id, so a dialog can look the box up
            // and fill it.
            widget->hide();
            widget->setEnabled(false);
            break;
        case TemplateControl::HiddenLabel:
            // Labels are made without an id, so they cannot be looked up by one later.
            widget = new QLabel(platform::ToQString(c.text), dialog);
            widget->hide();
            break;
        case TemplateControl::CheckBox:
            widget = NewControl<QCheckBox>(dialog, c.id, platform::ToQString(c.text));
            break;
        case TemplateControl::HiddenRadio:
            widget = NewControl<QRadioButton>(dialog, c.id, platform::ToQString(c.text));
            widget->hide();
            break;
        }
        // A combo entry's own height is ignored: one given as 54 units still gets 12.
        const int height = c.kind == TemplateControl::Combo ? 12 : c.h;
        widget->setGeometry(DluRect(c.x, c.y, c.w, height));
    }
    dialog->resize(DluRect(0, 0, w, h).size());
}
