#pragma once
// The module-name rule and the checks the dialogs run at OK; each check shows
// its German message and returns false for a refused entry, so the dialog
// stays open.
#include <QString>
#include <cstdint>
#include <string>

// A character a user name may hold: A-Z, a-z, 0-9 or "_".
bool IsNameChar(uint32_t c);
// True when every character of `text` may stand in a user name (A-Z, a-z, 0-9, "_").
bool IsValidUserNameText(const QString& text);
// The rule for a module's user name wherever one is entered (this list, new
// module, duplicate): 0 when `name` passes, else the string id of the refusal
// (61334 first character a digit, 61236 a character outside the set above).
uint32_t ModuleNameRefusal(const QString& name);
// `name` made to pass that rule, for a field that is pre-filled with a stored
// name (files may hold any text): leading digits dropped, other characters
// outside the set become "_", at most the 23 characters the record keeps.
QString ModuleNameFollowingRule(const QString& name);
constexpr int kModuleNameMaxLength = 23;

// A module name: optional; letters A-Z/a-z, digits and "_", no leading digit.
bool CheckModuleNameEntry(const QString& name);
// The range message for a whole number, naming the field (`field` in
// Windows-1252, the field's label without its colon or mark).
std::string IntegerRangeText(const std::string& field, int64_t min, int64_t max);
// A whole number in min..max (the range message naming `field` otherwise).
bool CheckIntegerEntry(const QString& text, const std::string& field, int32_t min, int32_t max, int32_t& value);
// A serial number no module of the configuration has yet (but the module at
// `except`, the one that is to carry it; -1: none).
bool CheckSerialNotInUse(int32_t serial, int except = -1);
