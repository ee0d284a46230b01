#pragma once
// The main frame's module commands that open the shell's dialogs (duplicate,
// copy to, multi-copy, identifier numbering and check, new module), registered
// with CMainFrame::RegisterCommandHandler by one call at start-up, with the
// module bit rate and the main view's global and module settings buttons.
void RegisterShellCommands();

void OnDuplicateModule();
void OnCopyModuleTo();
void OnMultiCopy();
void OnNumberIds();
void OnCheckIdLayout();
void OnNewModule();
// Start mode 1 only: the service dialog of the selected module (the thermo
// service dialog for a "Dobrix").
void OnService();
