#pragma once
// The controls of a module dialog template, given as a table in dialog units,
// so that each dialog states its own template once.
#include <initializer_list>

class QWidget;

struct TemplateControl {
    enum Kind { Button, GroupBox, Combo, HiddenLabel, CheckBox, HiddenRadio };
    Kind kind;
    int id;           // 0: none (labels)
    const char* text; // Windows-1252
    int x, y, w, h;   // dialog units
};

// Creates the controls on `dialog` (hidden kinds stay hidden) and sizes the
// dialog to w x h dialog units.
void BuildModuleTemplate(QWidget* dialog, int w, int h, std::initializer_list<TemplateControl> controls);
