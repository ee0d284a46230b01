#pragma once
// The modules of the configuration in use (g_pConfiguration) by index, for
// code that reaches the module array through the one global.
class CModule;

// The module at `index`: null without a configuration or outside
// 0..count-1, so callers test one pointer.
CModule* ModuleAt(int index);
// The number of modules; 0 without a configuration.
int ModuleCount();
