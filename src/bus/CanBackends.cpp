#include "bus/CanBackends.h"

#include <algorithm>
#include <string>

#include "bus/CanLog.h"
#include "bus/VectorCanBackend.h"
#include "bus/VectorXlBackend.h"
#include "candrv/StandIns.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

uint8_t g_UseKvaser = 0;
uint8_t g_UsePeak = 0;
uint8_t g_UseVectorCan = 0;
uint8_t g_UseVectorXl = 0;
uint8_t g_UseSofting = 0;
uint8_t g_KvaserReady = 0;
uint8_t g_PeakReady = 0;
uint8_t g_VectorCanReady = 0;
uint8_t g_VectorXlReady = 0;
uint8_t g_SoftingReady = 0;
uint8_t g_CanHardwarePresent = 1;
uint8_t g_VectorChannelMissing = 0;
uint8_t g_KvaserChannelMissing = 0;

namespace {

constexpr int32_t kSoftingHardware = kSoftingChoice.hardwareValue;
constexpr int32_t kNoHardwareWanted = 6;

void ClearActiveFlags()
{
    for (CCanBackend* backend : CanBackendTable())
        backend->ActiveFlag() = 0;
    g_UseSofting = 0;
}

void ClearReadyFlags()
{
    for (CCanBackend* backend : CanBackendTable())
        backend->ReadyFlag() = 0;
}

void ShowWarning(uint32_t textId)
{
    platform::ShowMessage(platform::LoadStringResource(textId), platform::LoadStringResource(61249),
                          platform::MB_OK | platform::MB_ICONWARNING);
}

// The interface a value of ACTIVE_CAN_HARDWARE asks for, as the settings
// dialog names it; empty when the value names none of the table's back-ends.
std::string HardwareCaption(int32_t activeCanHardware)
{
    for (const CCanBackend* backend : CanBackendTable())
        if (backend->HardwareValue() == activeCanHardware)
            return backend->Choice().caption;
    return {};
}

// The back-end that stands in, by what it is: both Vector libraries share the
// choice "VectorCAN", so the XL library is named as itself.
std::string UsedName(const CCanBackend& backend)
{
    if (backend.Kind() == CanBackendKind::VectorXl)
        return "Vector XL";
    return backend.Choice().caption;
}

// Added to the two warnings on purpose: the set-up named an interface whose
// driver is missing and another one stands in. Said once, as a note (a batch
// run writes it out and still ends as done), so that the changed
// ACTIVE_CAN_HARDWARE of the next save comes as no surprise. Only where the
// value named an interface of the table: any other value (0, 6 and the rest)
// asks for none, and Softing (2) has no back-end and always falls back.
void ShowStandingIn(int32_t wanted, const CCanBackend& taken)
{
    const std::string caption = HardwareCaption(wanted);
    if (caption.empty())
        return;
    const std::string text = "ACHTUNG: Die gewählte CAN-Hardware \""_cp + caption +
                             "\" ist nicht vorhanden, es wird \"" + UsedName(taken) + "\" verwendet.";
    platform::ShowNotice(text, platform::LoadStringResource(61249), platform::MB_OK | platform::MB_ICONWARNING);
}

// The first ready back-end of the table that `activeCanHardware` names (for 1:
// Vector CAN before Vector XL); null when none.
CCanBackend* ReadyBackendFor(int32_t activeCanHardware)
{
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->HardwareValue() == activeCanHardware && backend->Present())
            return backend;
    }
    return nullptr;
}

void Activate(CCanBackend& chosen)
{
    ClearActiveFlags();
    chosen.ActiveFlag() = 1;
}

} // namespace

int32_t ccpInit(const CanBackendSettings& settings)
{
    g_VectorCanReady = 0;
    g_VectorXlReady = 0;
    WriteCanLog("Protkoll f\xFCr CCP und CAN: ccpInit()");
    if (InitVectorCan(settings) == 0)
        return g_VectorCan.Activate();
    WriteCanLog("Intialising the Vector XL driver\n");
    if (InitVectorXl(settings) != 0)
        return 0xFF;
    return g_VectorXl.Activate();
}

int32_t CloseCanDrivers()
{
    for (CCanBackend* backend : CanBackendTable())
        backend->Close();
    return 0;
}

int32_t CloseCanBackends()
{
    for (CCanBackend* backend : CanBackendTable())
        backend->Deactivate();
    CloseCanDrivers();
    // The handles are gone: no later choice, bit-rate change or XCP binding may use them.
    ClearActiveFlags();
    ClearReadyFlags();
    return 0;
}

int32_t SetCanBitrate(int32_t activeCanHardware, uint32_t bitrate)
{
    CCanBackend* backend = ReadyBackendFor(activeCanHardware);
    return backend ? backend->SetBitrate(bitrate) : 0xFF;
}

void ChooseCanBackend(CanBackendSettings& settings)
{
    ClearActiveFlags();
    // Flags of an earlier configuration object describe handles that are closed now.
    ClearReadyFlags();
    g_CanHardwarePresent = 1;
    g_VectorChannelMissing = 0;
    g_KvaserChannelMissing = 0;

    // Every library present is opened: Vector (CAN, else XL), Kvaser, PEAK.
    if (ccpInit(settings) == 0xFC) {
        ShowWarning(61342);
        g_VectorChannelMissing = 1;
    }
    // Then every other back-end of the table in its order (Kvaser, PEAK, ...).
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->Kind() == CanBackendKind::VectorCan || backend->Kind() == CanBackendKind::VectorXl)
            continue;
        const int32_t result = backend->Open(settings);
        if (backend->Kind() == CanBackendKind::Kvaser && result == kKvaserNoChannel && !g_VectorXlReady &&
            !g_VectorCanReady) {
            ShowWarning(61342);
            g_KvaserChannelMissing = 1;
        }
    }

    const int32_t wanted = settings.activeCanHardware;
    if (CCanBackend* backend = ReadyBackendFor(wanted)) {
        Activate(*backend);
        return;
    }
    if (wanted == kSoftingHardware && g_SoftingReady) {
        g_UseSofting = 1;
        return;
    }
    // Else the first ready one by its value: Vector CAN, Vector XL, Softing,
    // PEAK, Kvaser, then the values of further back-ends.
    int32_t lastValue = 4;
    for (const CCanBackend* backend : CanBackendTable())
        lastValue = std::max(lastValue, backend->HardwareValue());
    for (int32_t value = 1; value <= lastValue; ++value) {
        if (value == kNoHardwareWanted)
            continue;
        if (value == kSoftingHardware && g_SoftingReady) {
            g_UseSofting = 1;
            settings.activeCanHardware = value;
            return;
        }
        if (CCanBackend* backend = ReadyBackendFor(value)) {
            Activate(*backend);
            settings.activeCanHardware = value;
            ShowStandingIn(wanted, *backend);
            return;
        }
    }
    if (wanted != kNoHardwareWanted) {
        std::string text = platform::LoadStringResource(61248);
        // A malformed MORVALINK_CAN is the reason: said in the box, not only on
        // the error stream, which a program started from a desktop never shows.
        if (const std::string& why = candrv::CurrentSetup().error; !why.empty())
            text += "\n\nGrund: " + platform::Utf8ToCp1252(why); // it carries a path as the system names it
        platform::ShowMessage(text, platform::LoadStringResource(61249), platform::MB_OK | platform::MB_ICONWARNING);
        g_CanHardwarePresent = 0;
    }
}

bool CanHardwareReady(int32_t activeCanHardware)
{
    if (activeCanHardware == kSoftingHardware)
        return g_SoftingReady != 0;
    return ReadyBackendFor(activeCanHardware) != nullptr;
}

void UseCanHardware(int32_t activeCanHardware)
{
    ClearActiveFlags();
    if (activeCanHardware == kSoftingHardware) {
        g_UseSofting = 1;
        return;
    }
    // The last ready one of that value (for 1: Vector XL before Vector CAN),
    // else the first of that value whether ready or not.
    CCanBackend* chosen = nullptr;
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->HardwareValue() != activeCanHardware)
            continue;
        if (!chosen || backend->Present())
            chosen = backend;
    }
    if (chosen)
        chosen->ActiveFlag() = 1;
}

CanBackendKind ActiveCanBackend()
{
    const CCanBackend* backend = ActiveCanBackendObject();
    return backend ? backend->Kind() : CanBackendKind::None;
}

int32_t CanTransmit(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data)
{
    CCanBackend* backend = ActiveCanBackendObject();
    return backend ? backend->Send(id, flags, length, data) : 0;
}

int32_t CanFlushReceiveQueue()
{
    CCanBackend* backend = ActiveCanBackendObject();
    return !backend || backend->FlushReceiveQueue() ? 1 : 0;
}
