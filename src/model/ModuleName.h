#pragma once
// How messages, windows and reports name a module: "Modul 4711 (Quvena8)",
// its serial-number text and designation. Every such text comes from here.
#include <string>
#include <string_view>

class CModule;

// "Modul <serialText> (<designation>)".
std::string ModuleNameText(std::string_view serialText, std::string_view designation);
// The name of `module`; "Modul" when there is none.
std::string ModuleNameOf(const CModule* module);
// The name of the module at `index` of the configuration in use; "Modul" when there is none.
std::string ModuleNameAt(int index);
