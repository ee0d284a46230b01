#pragma once
// How messages and windows name a module of the configuration in use.
#include <string>

// "Modul 4711 (Quvena8)" for the module at `index`; "Modul" when there is none.
std::string ModuleNameAt(int index);
