#pragma once
// Checks the shell's dialogs run at OK; each shows its German message and
// returns false for a refused entry, so the dialog stays open.
#include <QString>
#include <cstdint>

// A module name: optional; letters A-Z/a-z, digits and "_", no leading digit.
bool CheckModuleNameEntry(const QString& name);
// A whole number in min..max (the range message otherwise).
bool CheckIntegerEntry(const QString& text, int32_t min, int32_t max, int32_t& value);
// A serial number no module of the configuration has yet.
bool CheckSerialNotInUse(int32_t serial);
