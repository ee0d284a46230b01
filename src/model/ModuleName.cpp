/*
 * Builds the German display name of a module from its serial text and designation.
 */
#include "model/ModuleName.h"

#include "model/Module.h"

std::string ModuleNameText(std::string_view serialText, std::string_view designation)
{
    std::string name;
    // The fixed parts take 9 bytes, so 10 suffices.
    name.reserve(10 + serialText.size() + designation.size());
    return name.append("Modul ").append(serialText).append(" (").append(designation).append(")");
}

std::string ModuleNameOf(const CModule* module)
{
    return module ? ModuleNameText(module->GetSerialNumberText(), module->GetDesignation()) : std::string("Modul");
}
