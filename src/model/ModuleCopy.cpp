/*
 * Copies modules inside the global configuration and looks up serial numbers there. Duplicating
 * first builds a new module from the source's identity and appends it, then fills it in place,
 * because the settings copy works on module indices. Serial, name and bus state are written after
 * the bulk copy so that copied data cannot replace them. Copying channel settings works on two
 * existing modules instead and leaves the target marked as out of sync. The serial searches walk
 * the whole module list on each call.
 */
#include "model/ModuleCopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/Configuration.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/ShellServices.h"

int DuplicateModule(int source, const std::string& name, int32_t serial)
{
    if (!g_pConfiguration)
        return -1;
    const CModule* src = g_pConfiguration->GetModule(source);
    if (!src)
        return -1;
    const std::string designation = src->GetDesignation();
    // The buffer starts zeroed and both copies stop one byte short of their field, so each text
    // stays terminated even when cut.
    uint8_t ident[CModule::kIdentificationMinSize] = {};
    std::memcpy(ident, name.data(), std::min<size_t>(name.size(), CModule::kIdentTypeOffset - 1));
    std::memcpy(ident + CModule::kIdentTypeOffset, designation.data(),
                std::min<size_t>(designation.size(), CModule::kIdentTypeSize - 1));
    auto copy = std::make_unique<CModule>(ident, sizeof ident, serial, src->GetProductNumber(), src->GetProtocolType(),
                                          src->GetTransportType(), src->GetXcpAddress(), src->GetXcpSlaveInfo());
    // The identification image holds only 15 characters of it; the copy keeps the whole designation.
    copy->SetDesignation(designation);
    // Ownership of the copy moves into the configuration here, so from now on the module is
    // reached through its index.
    if (g_pConfiguration->AddModule(std::move(copy), false) != 1)
        return -1;
    const int index = g_pConfiguration->GetModuleCount() - 1;
    CModule* dst = g_pConfiguration->GetModule(index);
    ShellServices().ClearRowOrder();
    ShellServices().SetRowCount(g_pConfiguration->GetModuleCount());

    if (IsDataLoggerWord(dst->GetDesignation())) {
        dst->Header() = src->Header();
        // The header copied above brought the source's serial along. The word holds the low 16
        // bits: serial 70000 is stored as 4464.
        dst->Header().SetSerialWord(static_cast<uint16_t>(serial));
        if (!name.empty())
            dst->SetUserName(name);
        dst->ChannelTable().Channel(0) = src->ChannelTable().Channel(0);
        dst->Logger() = src->Logger();
    } else {
        g_pConfiguration->CopyModuleSettings(source, index);
        dst->SetSerialNumber(serial);
        if (!name.empty())
            dst->SetUserName(name);
        CLiveValue zero;
        zero.SetText("0");
        for (int n = 0; n < 16; ++n)
            dst->ChannelTable().SetLiveValue(n, zero);
    }
    dst->SetFoundOnBus(0);
    dst->SetInSync(1);
    ShellServices().RepaintModuleList();
    ShellServices().SyncRowCount();
    return index;
}

int CopyChannelSettings(const CModule& source, CModule& target)
{
    // Type text and user name lie one after the other in the header image.
    std::memcpy(target.Header().Data() + 10, source.Header().Data() + 10,
                CModuleHeader::kTypeTextSize + CModuleHeader::kUserNameSize);
    const std::string designation = source.GetDesignation();
    // At least the 16 records of old, every channel of a larger module, and
    // every channel its dialogs show (the digital outputs 16-31).
    const int count = std::clamp<int>(source.GetChannelCount(), 16, CModuleChannelTable::kChannels);
    const uint32_t shown = DialogChannelMask(designation);
    CLiveValue zero;
    zero.SetText("0");
    // With a count of 16, a mask with bits 16 to 31 set copies all 32 records, and an empty mask
    // copies channels 0 to 15. Staying below 32 also keeps the shift defined.
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        if (n >= count && (shown >> n & 1u) == 0)
            continue;
        target.ChannelTable().Channel(n) = source.ChannelTable().Channel(n);
        target.ChannelTable().SetLiveValue(n, zero);
    }
    target.SetDesignation(designation);
    target.SetInSync(0);
    target.SyncDescriptor();
    return 0;
}

int FindModuleBySerialText(const std::string& serial)
{
    if (!g_pConfiguration)
        return 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        if (g_pConfiguration->GetModule(i)->GetSerialNumberText() == serial)
            return i + 1;
    return 0;
}

bool SerialNumberInUse(int32_t serial, int except)
{
    if (!g_pConfiguration)
        return false;
    // The default of -1 for the excluded index equals no list position, so every module is then
    // compared.
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        if (i != except && g_pConfiguration->GetModule(i)->GetSerialNumber() == serial)
            return true;
    return false;
}

int32_t FreeSerialNumberAfter(int32_t serial)
{
    constexpr int32_t kLast = 65535;
    // One extra entry lets a serial be its own index; entry 0 stays unused. Serials outside
    // 1..65535 are not marked, as they could never be a candidate.
    std::vector<bool> taken(kLast + 1, false);
    if (g_pConfiguration)
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
            if (const int32_t s = g_pConfiguration->GetModule(i)->GetSerialNumber(); s >= 1 && s <= kLast)
                taken[static_cast<size_t>(s)] = true;
    int32_t candidate = serial;
    // The 65535 steps visit each number of the range once. Starting from 65534 the candidates are
    // 65535, 1, 2 and so on; a start of 0 or below begins at 1.
    for (int32_t step = 0; step < kLast; ++step) {
        candidate = candidate >= kLast || candidate < 1 ? 1 : candidate + 1;
        if (!taken[static_cast<size_t>(candidate)])
            return candidate;
    }
    return serial;
}
