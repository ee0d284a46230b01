/*
 * Recognises fixed-address modules by a case-sensitive search for either token anywhere in the
 * designation.
 */
#include "protocol/ModuleLayout.h"

namespace {

bool Has(std::string_view text, std::string_view token)
{
    return text.find(token) != std::string_view::npos;
}

} // namespace

bool IsFixedAddressModule(std::string_view designation)
{
    return Has(designation, "Sensor") || Has(designation, "DRK73");
}
