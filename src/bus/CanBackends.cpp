#include "bus/CanBackends.h"

#include <cinttypes>
#include <cstring>

#include "bus/CanLog.h"
#include "candrv/KvaserCanlib.h"
#include "candrv/VectorCanDriver.h"
#include "candrv/VectorXlDriver.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

using namespace candrv;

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

VectorCanBackend g_VectorCan;
VectorXlBackend g_VectorXl;
PeakBackend g_Peak;
KvaserBackend g_Kvaser;

namespace {

constexpr const char* kAppName = "Morvalink";
constexpr const char* kPeakNet = "KorVin";
constexpr const char* kPeakClient = "Korvin_Peak_Konfiguration";

void ClearActiveFlags()
{
    g_UseKvaser = g_UsePeak = g_UseVectorCan = g_UseVectorXl = g_UseSofting = 0;
}

void ClearReadyFlags()
{
    g_KvaserReady = g_PeakReady = g_VectorCanReady = g_VectorXlReady = 0;
}

// Vector CAN: after the failing step's own line, the driver's text, and no port left open.
int32_t VectorCanFailed(const char* line, VcanStatus status)
{
    WriteCanLog("%s", line);
    g_VectorCanReady = 0;
    WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
    if (g_VectorCan.port != -1) {
        vcanClosePort(g_VectorCan.port);
        g_VectorCan.port = -1;
    }
    return status;
}

void ShowWarning(uint32_t textId)
{
    platform::ShowMessage(platform::LoadStringResource(textId), platform::LoadStringResource(61249),
                          platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

int32_t InitVectorCan(const CanBackendSettings& settings)
{
    g_UseVectorCan = 0;
    WriteCanLog("Trying to initialize Vector CAN\n");
    VcanStatus status = vcanOpenDriver();
    if (status != VCAN_SUCCESS)
        return VectorCanFailed("ERROR: Vector open driver\n", status);
    g_VectorCan.driverOpen = true;
    WriteCanLog("hwtype: %d, hwindex: %d, hwchannel: %d\n", g_VectorCan.hwType, g_VectorCan.hwIndex,
                g_VectorCan.hwChannel);
    status = vcanGetApplConfig(kAppName, 0, &g_VectorCan.hwType, &g_VectorCan.hwIndex, &g_VectorCan.hwChannel);
    if (status != VCAN_SUCCESS) {
        WriteCanLog("Vector: No Registration found, generating new\n");
        status = vcanSetApplConfig(kAppName, 0, g_VectorCan.hwType, g_VectorCan.hwIndex, g_VectorCan.hwChannel);
        if (status != VCAN_SUCCESS)
            return VectorCanFailed("ERROR: Vector Registration failed\n", status);
    }
    WriteCanLog("hwtype: %d, hwindex: %d, hwchannel: %d\n", g_VectorCan.hwType, g_VectorCan.hwIndex,
                g_VectorCan.hwChannel);
    g_VectorCan.channelMask = vcanGetChannelMask(g_VectorCan.hwType, g_VectorCan.hwIndex, g_VectorCan.hwChannel);
    if (g_VectorCan.channelMask == 0) // no status of its own: never report this as success
        return VectorCanFailed("ERROR: Vector Get channel mask\n", VCAN_ERR_HW_NOT_PRESENT);
    status = vcanOpenPort(&g_VectorCan.port, kAppName, g_VectorCan.channelMask, g_VectorCan.channelMask,
                          &g_VectorCan.permissionMask, 1024);
    if (status != VCAN_SUCCESS) {
        g_VectorCan.port = -1;
        return VectorCanFailed("ERROR: Vector Open port\n", status);
    }
    status = vcanSetChannelBitrate(g_VectorCan.port, g_VectorCan.channelMask,
                                   static_cast<uint32_t>(settings.canBusBaudrate));
    if (status != VCAN_SUCCESS)
        return VectorCanFailed("ERROR: Vector Channel bit rate\n", status);
    status = vcanResetClock(g_VectorCan.port);
    if (status != VCAN_SUCCESS)
        return VectorCanFailed("ERROR: Vector Reset clock\n", status);
    VcanAcceptance filter; // code 0, mask 0: every standard identifier
    status = vcanSetChannelAcceptance(g_VectorCan.port, g_VectorCan.channelMask, &filter);
    if (status != VCAN_SUCCESS)
        return VectorCanFailed("ERROR: Vector Channel acceptence standard id\n", status);
    filter.code = VCAN_EXT_ID; // every extended identifier
    filter.mask = VCAN_EXT_ID;
    status = vcanSetChannelAcceptance(g_VectorCan.port, g_VectorCan.channelMask, &filter);
    if (status != VCAN_SUCCESS)
        return VectorCanFailed("ERROR: Vector Channel acceptence\n", status);
    WriteCanLog("Vector CAN driver successfully initialised\n");
    return 0;
}

int32_t InitVectorXl(const CanBackendSettings& settings)
{
    g_UseVectorXl = 0;
    bool failed = false;
    if (xlOpenDriver() != XL_SUCCESS) {
        WriteCanLog("ERROR: VectorXL open driver\n");
        failed = true;
    } else {
        g_VectorXl.driverOpen = true;
    }
    if (!failed &&
        xlGetApplConfig(kAppName, 0, &g_VectorXl.hwType, &g_VectorXl.hwIndex, &g_VectorXl.hwChannel, XL_BUS_TYPE_CAN) !=
            XL_SUCCESS &&
        xlSetApplConfig(kAppName, 0, g_VectorXl.hwType, g_VectorXl.hwIndex, g_VectorXl.hwChannel, XL_BUS_TYPE_CAN) !=
            XL_SUCCESS) {
        WriteCanLog("ERROR: VectorXL application config\n");
        failed = true;
    }
    if (!failed) {
        g_VectorXl.channelMask =
            xlGetChannelMask(static_cast<int32_t>(g_VectorXl.hwType), static_cast<int32_t>(g_VectorXl.hwIndex),
                             static_cast<int32_t>(g_VectorXl.hwChannel));
        g_VectorXl.permissionMask = g_VectorXl.channelMask;
        failed = g_VectorXl.channelMask == 0; // no channel: opening a port would fail anyway
    }
    if (!failed) {
        const XLstatus status = xlOpenPort(&g_VectorXl.port, kAppName, g_VectorXl.channelMask,
                                           &g_VectorXl.permissionMask, 4096, XL_INTERFACE_VERSION, XL_BUS_TYPE_CAN);
        WriteCanLog("- OpenPort         : CM=0x%" PRIx64 ", PH=0x%02X, PM=0x%" PRIx64 ", %s\n", g_VectorXl.channelMask,
                    static_cast<unsigned>(g_VectorXl.port), g_VectorXl.permissionMask, xlGetErrorString(status));
        failed = status != XL_SUCCESS;
        if (failed)
            g_VectorXl.port = -1;
    } else {
        WriteCanLog("ERROR: VectorXL channel mask\n");
    }
    if (!failed)
        failed = xlResetClock(g_VectorXl.port) != XL_SUCCESS;
    else
        WriteCanLog("ERROR: Reset clock\n");
    if (failed || g_VectorXl.port == -1) {
        if (g_VectorXl.port != -1)
            xlClosePort(g_VectorXl.port);
        g_VectorXl.port = -1;
        return 0xFF;
    }
    if (g_VectorXl.permissionMask == g_VectorXl.channelMask) {
        const XLstatus status = xlCanSetChannelBitrate(g_VectorXl.port, g_VectorXl.channelMask,
                                                       static_cast<uint32_t>(settings.canBusBaudrate));
        WriteCanLog("- SetChannelBitrate: baudr.=%u, %s\n", static_cast<unsigned>(settings.canBusBaudrate),
                    xlGetErrorString(status));
        return status == XL_ERROR ? 0xFF : 0;
    }
    WriteCanLog("-                  : we have NO init access!\n");
    return 0;
}

int32_t ccpInit(const CanBackendSettings& settings)
{
    g_VectorCanReady = 0;
    g_VectorXlReady = 0;
    WriteCanLog("Protkoll f\xFCr CCP und CAN: ccpInit()");
    if (InitVectorCan(settings) == 0) {
        g_VectorCan.notifyEvent = CreateNotifyEvent();
        VcanStatus status = vcanSetNotification(g_VectorCan.port, g_VectorCan.notifyEvent, 1);
        if (status != VCAN_SUCCESS) {
            WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
            return 0xFE;
        }
        status = vcanSetTimerRate(g_VectorCan.port, 50000);
        if (status != VCAN_SUCCESS) {
            WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
            return 0xFD;
        }
        status = vcanActivateChannel(g_VectorCan.port, g_VectorCan.channelMask);
        if (status != VCAN_SUCCESS) {
            WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
            return 0xFC;
        }
        g_VectorCanReady = 1;
        return 0;
    }
    WriteCanLog("Intialising the Vector XL driver\n");
    if (InitVectorXl(settings) != 0)
        return 0xFF;
    XLstatus status = xlSetNotification(g_VectorXl.port, &g_VectorXl.notifyEvent, 1);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFE;
    }
    WriteCanLog("Event creation successful");
    status = xlSetTimerRate(g_VectorXl.port, 50000);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFD;
    }
    WriteCanLog("Timer rate set successful");
    status = xlActivateChannel(g_VectorXl.port, g_VectorXl.channelMask, XL_BUS_TYPE_CAN, 0);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFC;
    }
    WriteCanLog("Channel activation successful");
    g_VectorXlReady = 1;
    return 0;
}

int32_t InitPeakCan(const CanBackendSettings& settings)
{
    g_PeakReady = 0;
    uint16_t btr = 0x001C; // 500 kbit/s
    switch (settings.peakBaudrate) {
    case 1:
        btr = 0x031C;
        break; // 125 kbit/s
    case 2:
        btr = 0x011C;
        break; // 250 kbit/s
    case 4:
        btr = 0x0014;
        break; // 1 Mbit/s
    default:
        break;
    }
    bool found = false;
    for (uint32_t net = 1; net <= 32 && !found; ++net) {
        char name[kPeakNetNameSize] = {};
        const PeakStatus status = CAN_GetNetName(net, name, sizeof name);
        if (status != CAN_ERR_OK && status != CAN_ERR_ILLNET) {
            WriteCanLog("ERROR: Peak: CAN_GetNetName failed\n");
            return static_cast<int32_t>(status);
        }
        found = status == CAN_ERR_OK && std::strcmp(name, kPeakNet) == 0;
    }
    PeakStatus status = CAN_ERR_OK;
    if (!found) {
        status = CAN_RegisterNet(10, kPeakNet, static_cast<uint32_t>(settings.peakHardwareHandle), btr);
        if (status != CAN_ERR_OK) {
            WriteCanLog("ERROR: Peak: CAN_RegisterNet failed\n");
            return static_cast<int32_t>(status);
        }
    }
    uint8_t client = 0;
    status = CAN_RegisterClient(kPeakClient, 10, &client);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: ClientRegistration failed\n");
        return static_cast<int32_t>(status);
    }
    uint8_t net = 0;
    status = CAN_ConnectToNet(client, kPeakNet, &net);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: ConnectToNet failed\n");
        CAN_RemoveClient(client);
        return static_cast<int32_t>(status);
    }
    status = CAN_RegisterMsg(client, net, settings.dtoId);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: RegisterMsg failed\n");
        CAN_DisconnectFromNet(client, net);
        CAN_RemoveClient(client);
        return static_cast<int32_t>(status);
    }
    g_Peak.client = client;
    g_Peak.net = net;
    g_PeakReady = 1;
    return 0;
}

int32_t LoadCanlib()
{
    if (!g_Kvaser.module) {
        g_Kvaser.module = OpenCanlibLibrary(CanlibLibraryPath());
        if (!g_Kvaser.module)
            return -1;
    }
    void* module = g_Kvaser.module;
#define MORVALINK_BIND_CANLIB(result, name, params, args)                                                              \
    g_Kvaser.canlib.name = reinterpret_cast<result(*) params>(CanlibSymbol(module, #name));                            \
    if (!g_Kvaser.canlib.name)                                                                                         \
        return -1;
    MORVALINK_CANLIB_ENTRIES(MORVALINK_BIND_CANLIB)
#undef MORVALINK_BIND_CANLIB
    return 0;
}

int32_t UnloadCanlib()
{
    int32_t result = 0;
    if (g_Kvaser.module && CloseCanlibLibrary(g_Kvaser.module) != 0)
        result = -2;
    // Cleared in any case: nothing may call into a library being unloaded.
    g_Kvaser.module = nullptr;
    g_Kvaser.canlib = CanlibApi{};
    return result;
}

int32_t InitKvaserCan(const CanBackendSettings& settings)
{
    g_KvaserReady = 0;
    if (LoadCanlib() != 0)
        return -99;
    const CanlibApi& lib = g_Kvaser.canlib;
    lib.canInitializeLibrary();
    // KVASER_CHANNEL comes from the file: no overflow on the way to the index.
    const int64_t index = static_cast<int64_t>(settings.kvaserChannel) - 1;
    const int32_t channel = index < INT32_MIN || index > INT32_MAX ? -1 : static_cast<int32_t>(index);
    const int32_t handle = lib.canOpenChannel(channel, canOPEN_OVERRIDE_EXCLUSIVE);
    char text[64] = {};
    if (handle < 0) {
        lib.canGetErrorText(handle, text, sizeof text);
        WriteCanLog("CANKvaser: %s\n", text);
        return handle;
    }
    // Ready only on the bus: a channel whose rate or bus-on failed cannot carry frames.
    canStatus status = lib.canSetBitrate(handle, settings.canBusBaudrate);
    if (status == canOK)
        status = lib.canBusOn(handle);
    if (status != canOK) {
        lib.canGetErrorText(status, text, sizeof text);
        WriteCanLog("CANKvaser: %s\n", text);
        lib.canClose(handle);
        return status;
    }
    g_Kvaser.handle = handle;
    g_Kvaser.channelOpen = true;
    g_KvaserReady = 1;
    return 0;
}

int32_t CloseCanDrivers()
{
    if (g_VectorCan.port != -1) {
        vcanClosePort(g_VectorCan.port);
        g_VectorCan.port = -1;
    }
    if (g_VectorCan.driverOpen) {
        vcanCloseDriver();
        g_VectorCan.driverOpen = false;
    }
    g_VectorCan.notifyEvent.reset();
    if (g_VectorXl.port != -1) {
        xlClosePort(g_VectorXl.port);
        g_VectorXl.port = -1;
    }
    if (g_VectorXl.driverOpen) {
        xlCloseDriver();
        g_VectorXl.driverOpen = false;
    }
    g_VectorXl.notifyEvent.reset();
    if (g_Peak.client != 0) {
        if (g_Peak.net != 0)
            CAN_DisconnectFromNet(g_Peak.client, g_Peak.net);
        CAN_RemoveClient(g_Peak.client);
        g_Peak.client = 0;
        g_Peak.net = 0;
    }
    if (g_Kvaser.channelOpen && g_Kvaser.canlib.canClose) {
        g_Kvaser.canlib.canClose(g_Kvaser.handle);
    }
    g_Kvaser.channelOpen = false;
    g_Kvaser.handle = 0;
    UnloadCanlib();
    return 0;
}

int32_t CloseCanBackends()
{
    if (g_VectorCan.port != -1) {
        const VcanStatus status = vcanDeactivateChannel(g_VectorCan.port, g_VectorCan.channelMask);
        if (status != VCAN_SUCCESS)
            WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
    }
    if (g_VectorXl.port != -1)
        xlDeactivateChannel(g_VectorXl.port, g_VectorXl.channelMask);
    CloseCanDrivers();
    // The handles are gone: no later choice, bit-rate change or XCP binding may use them.
    ClearActiveFlags();
    ClearReadyFlags();
    return 0;
}

int32_t SetCanBitrate(int32_t activeCanHardware, uint32_t bitrate)
{
    if (activeCanHardware == 1) {
        if (g_VectorCanReady)
            return vcanSetChannelBitrate(g_VectorCan.port, g_VectorCan.channelMask, bitrate);
        if (g_VectorXlReady)
            return xlCanSetChannelBitrate(g_VectorXl.port, g_VectorXl.channelMask, bitrate);
        return 0xFF;
    }
    if (activeCanHardware == 4 && g_KvaserReady && g_Kvaser.canlib.canSetBitrate)
        return g_Kvaser.canlib.canSetBitrate(g_Kvaser.handle, static_cast<int32_t>(bitrate)) == canOK ? 0 : 255;
    return 0xFF;
}

void ChooseCanBackend(CanBackendSettings& settings)
{
    ClearActiveFlags();
    // Flags of an earlier configuration object describe handles that are closed now.
    ClearReadyFlags();
    g_CanHardwarePresent = 1;
    g_VectorChannelMissing = 0;
    g_KvaserChannelMissing = 0;

    if (ccpInit(settings) == 0xFC) {
        ShowWarning(61342);
        g_VectorChannelMissing = 1;
    }
    const int32_t kvaser = InitKvaserCan(settings);
    if (kvaser == 0) {
        g_KvaserReady = 1;
    } else if (kvaser == canERR_NOTFOUND && !g_VectorXlReady && !g_VectorCanReady) {
        ShowWarning(61342);
        g_KvaserChannelMissing = 1;
    }
    if (InitPeakCan(settings) == 0)
        g_PeakReady = 1;

    const int32_t wanted = settings.activeCanHardware;
    if (wanted == 1 && g_VectorCanReady)
        g_UseVectorCan = 1;
    else if (wanted == 1 && g_VectorXlReady)
        g_UseVectorXl = 1;
    else if (wanted == 3 && g_PeakReady)
        g_UsePeak = 1;
    else if (wanted == 2 && g_SoftingReady)
        g_UseSofting = 1;
    else if (wanted == 4 && g_KvaserReady)
        g_UseKvaser = 1;
    if (ActiveCanBackend() != CanBackendKind::None || g_UseSofting)
        return;

    if (g_VectorCanReady) {
        g_UseVectorCan = 1;
        settings.activeCanHardware = 1;
    } else if (g_VectorXlReady) {
        g_UseVectorXl = 1;
        settings.activeCanHardware = 1;
    } else if (g_SoftingReady) {
        g_UseSofting = 1;
        settings.activeCanHardware = 2;
    } else if (g_PeakReady) {
        g_UsePeak = 1;
        settings.activeCanHardware = 3;
    } else if (g_KvaserReady) {
        g_UseKvaser = 1;
        settings.activeCanHardware = 4;
    } else if (wanted != 6) {
        ShowWarning(61248);
        g_CanHardwarePresent = 0;
    }
}

CanBackendKind ActiveCanBackend()
{
    if (g_UseKvaser)
        return CanBackendKind::Kvaser;
    if (g_UsePeak)
        return CanBackendKind::Peak;
    if (g_UseVectorCan)
        return CanBackendKind::VectorCan;
    if (g_UseVectorXl)
        return CanBackendKind::VectorXl;
    return CanBackendKind::None;
}

namespace {

// The message flags a sent frame carries (the Vector meaning of the flags byte).
constexpr uint8_t kTransmitFlags = VCAN_MSG_REMOTE | VCAN_MSG_WAKEUP | VCAN_MSG_ERROR_FRAME;

uint32_t KvaserFlags(bool extended, uint8_t flags)
{
    uint32_t out = extended ? canMSG_EXT : canMSG_STD;
    if (flags & VCAN_MSG_REMOTE)
        out |= canMSG_RTR;
    if (flags & VCAN_MSG_WAKEUP)
        out |= canMSG_WAKEUP;
    if (flags & VCAN_MSG_ERROR_FRAME)
        out |= canMSG_ERROR_FRAME;
    return out;
}

} // namespace

int32_t CanTransmit(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data)
{
    if (length > 8 || (length > 0 && !data))
        return 0;
    uint8_t bytes[8] = {};
    if (length)
        std::memcpy(bytes, data, length);
    // Bit 31 marks a 29-bit identifier (the Vector drivers' form); Kvaser and
    // PEAK take the bare identifier with their own extended-frame marker.
    const bool extended = (id & VCAN_EXT_ID) != 0;
    const uint32_t bareId = id & ~VCAN_EXT_ID;
    flags &= kTransmitFlags;
    switch (ActiveCanBackend()) {
    case CanBackendKind::Kvaser:
        if (!g_Kvaser.canlib.canWrite)
            return 0;
        return g_Kvaser.canlib.canWrite(g_Kvaser.handle, static_cast<int32_t>(bareId), bytes, length,
                                        KvaserFlags(extended, flags)) == canOK;
    case CanBackendKind::Peak: {
        // PEAK sends data and remote frames only.
        if (flags & ~VCAN_MSG_REMOTE)
            return 0;
        uint32_t time = 0;
        CAN_GetSystemTime(&time);
        TPCANMsg& msg = g_Peak.sendMsg;
        msg.ID = bareId;
        msg.MSGTYPE = static_cast<uint8_t>((extended ? MSGTYPE_EXTENDED : MSGTYPE_STANDARD) |
                                           ((flags & VCAN_MSG_REMOTE) ? MSGTYPE_RTR : 0));
        msg.LEN = length;
        std::memcpy(msg.DATA, bytes, 8);
        return CAN_Write(g_Peak.client, g_Peak.net, &msg, time) == CAN_ERR_OK;
    }
    case CanBackendKind::VectorCan: {
        VcanEvent event;
        event.tag = VCAN_TRANSMIT_MSG;
        event.msg.id = id;
        event.msg.flags = flags;
        event.msg.dlc = length;
        std::memcpy(event.msg.data, bytes, 8);
        return vcanTransmit(g_VectorCan.port, g_VectorCan.channelMask, &event) == VCAN_SUCCESS;
    }
    case CanBackendKind::VectorXl: {
        XLevent event;
        event.tag = XL_TRANSMIT_MSG;
        event.msg.id = id;
        event.msg.flags = flags;
        event.msg.dlc = length;
        std::memcpy(event.msg.data, bytes, 8);
        uint32_t count = 1;
        return xlCanTransmit(g_VectorXl.port, g_VectorXl.channelMask, &count, &event) == XL_SUCCESS;
    }
    case CanBackendKind::None:
        break;
    }
    return 0;
}

int32_t CanFlushReceiveQueue()
{
    switch (ActiveCanBackend()) {
    case CanBackendKind::Kvaser:
        return g_Kvaser.canlib.canIoCtl &&
               g_Kvaser.canlib.canIoCtl(g_Kvaser.handle, canIOCTL_FLUSH_RX_BUFFER, nullptr, 0) == canOK;
    case CanBackendKind::Peak:
        return CAN_ResetClient(g_Peak.client) == CAN_ERR_OK;
    case CanBackendKind::VectorCan:
        return vcanFlushReceiveQueue(g_VectorCan.port) == VCAN_SUCCESS;
    case CanBackendKind::VectorXl:
        return xlFlushReceiveQueue(g_VectorXl.port) == XL_SUCCESS;
    case CanBackendKind::None:
        break;
    }
    return 1;
}
