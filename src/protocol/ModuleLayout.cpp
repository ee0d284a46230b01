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

int32_t MemoryMapChannelCount(std::string_view d)
{
    int32_t count = 16;
    if (Has(d, "4"))
        count = 4;
    if (Has(d, "8"))
        count = 8;
    if (Has(d, "16"))
        count = 16;
    if (Has(d, "32"))
        count = 32;
    if (d == "Dobrix4")
        count = 16;
    if (Has(d, "Gateway27"))
        count = 16;
    if (Has(d, "MixQuv4Wmb4"))
        count = 8; // four analog channels, then four counters
    if (Has(d, "Sensor") || Has(d, "DRK73") || Has(d, "FlowRate") || Has(d, "CAN_Clock"))
        count = 1;
    return count;
}
