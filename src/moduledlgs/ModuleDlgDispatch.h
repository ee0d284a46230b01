#pragma once
// Which configuration dialog a module gets: every dialog the table of module
// kinds finds for its designation opens, one after the other, in this
// table's order.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "model/ModuleKinds.h"

class QWidget;

struct ModuleDlgArgs {
    int moduleIndex = -1;
    QString designation;
    QString userName;
    QString serialText;
    int meterPort = 0;  // multimeter COM port
    int sourcePort = 0; // calibration source COM port
    QWidget* parent = nullptr;
};

using ModuleDlgOpener = std::function<void(const ModuleDlgArgs&)>;

struct ModuleDlgRow {
    std::vector<std::string> substrings; // any of them matches
    ModuleDlgOpener open;                // empty: the dialog is not built yet
    ModuleDialog dialog = ModuleDialog::None;
};

// The table in its fixed order; rows of dialogs built elsewhere are filled
// with SetModuleDialogOpener.
std::vector<ModuleDlgRow>& ModuleDialogTable();
// Sets the opener of the row of `dialog`; false when no row has it.
bool SetModuleDialogOpener(ModuleDialog dialog, ModuleDlgOpener open);
// The rows that match a designation, in table order.
std::vector<const ModuleDlgRow*> MatchModuleDialogs(const std::string& designation);

// Opens the dialogs of the module at `index` (nothing for an index outside
// the configuration), then checks all modules on the bus and repaints the list.
void OpenModuleSettingsFor(int index);
