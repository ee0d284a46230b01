/*
 * Carries memory transfers, commands, records and flag changes to a module and picks the CCP or
 * XCP path from the protocol its record holds. The constructor creates the CCP jobs, while the XCP
 * access is optional, so the XCP branches test it for null and report failure without it. CCP
 * transfers made directly here follow one order: resolve station and header, connect, set the
 * address, move the bytes, end the session. Where kBusHoldsSession is honoured, connecting and
 * ending are left to the caller. Success is mostly 1 and failure negative, but some methods return
 * 0 or the code of the protocol path unchanged.
 */
#include "bus/ModuleBus.h"

#include <algorithm>
#include <vector>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/CcpModuleJobsInternal.h"
#include "bus/XcpClient.h"
#include "bus/XcpModuleAccess.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/WaitLook.h"

using platform::LoadStringResource;

namespace {

// Answers 0 when the index has no module, so callers can choose a path without a null check of
// their own.
int32_t ProtocolOf(int index)
{
    const CModule* module = ModuleAt(index);
    return module ? module->GetProtocolType() : 0;
}

} // namespace

// Registers callbacks only; a bus comes into being later, when the bus factory is called with a
// configuration. It must therefore run before the first bus is requested through that factory.
void InstallModuleBusFactory()
{
    CanBackendControl can;
    can.choose = [](CanBackendSettings& settings) { ChooseCanBackend(settings); };
    can.close = [] { CloseCanBackends(); };
    can.setBitrate = [](int32_t hardware, uint32_t bitrate) { return SetCanBitrate(hardware, bitrate); };
    SetCanBackendControl(std::move(can));
    SetXcpClientFactory([] { return std::make_unique<CXcpClient>(); });
    SetModuleBusFactory([](CConfiguration& configuration) -> std::unique_ptr<IModuleBusAccess> {
        auto bus = std::make_unique<CModuleBus>();
        // XCP module access and extended channel parameters.
        AttachSecondFamilyParts(*bus, configuration);
        return bus;
    });
}

// The downcast is unchecked: it holds only while the configuration's bus is a CModuleBus, as the
// factory above creates it. A null configuration or a configuration without a bus gives null.
CModuleBus* ModuleBusOf(const CConfiguration* configuration)
{
    return configuration ? static_cast<CModuleBus*>(configuration->GetBus()) : nullptr;
}

// Hands its own address to the CCP jobs as their hooks, so the object has to stay where it was
// created; the factory keeps it on the heap for that.
CModuleBus::CModuleBus() : m_ccp(std::make_unique<CCcpModuleJobs>())
{
    m_ccp->SetHooks(this);
}

// Defaulted here rather than in the class, because destroying the owned CCP jobs needs their
// complete type, which this source file includes.
CModuleBus::~CModuleBus() = default;

// Turns a module index into what a CCP exchange needs. The station is first parsed from the serial
// number text, then StationOf has the last word on it. On false the outputs must not be used: the
// header has not been looked up, and the station may hold a partial result.
bool CModuleBus::ResolveCcp(int index, uint16_t& station, uint32_t& header) const
{
    const CModule* module = ModuleAt(index);
    if (!module || !ParseStationText(module->GetSerialNumberText(), station))
        return false;
    station = m_ccp->StationOf(index, station);
    m_map.HeaderAddress(module->GetDesignation(), header);
    return true;
}

// Closes the session after a transfer and lets a failure to close outrank the transfer's own
// result: a good transfer (1) whose session does not end properly is reported as -1.
int CModuleBus::EndMemorySession(int result)
{
    if (!m_ccp->EndSession())
        return -1;
    return result;
}

// ---------------------------------------------------------------- memory

int CModuleBus::ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                           uint32_t flags)
{
    const int32_t protocol = ProtocolOf(index);
    if (protocol == kProtocolXcp)
        return m_xcp ? (m_xcp->ReadMemory(index, address, extension, length, destination, flags) == 1 ? 1 : -1) : -1;
    uint16_t station = 0;
    uint32_t header = 0;
    // Nothing was read from a module of another protocol: never report success.
    if (protocol != kProtocolCcp || !destination || !ResolveCcp(index, station, header))
        return -1;
    // With a held session the station is not connected again, and the early return further down
    // leaves that session open for the caller's next operation.
    const bool connect = !(flags & kBusHoldsSession);
    if (connect && !m_ccp->Connect(station, g_GlobalSettings.timeOut))
        return -1;
    // The upload goes into a buffer of its own, so the destination is either filled completely or
    // left untouched; a transfer that breaks off halfway never shows through to the caller.
    std::vector<uint8_t> scratch(length);
    const bool ok = m_ccp->SetMta(0, extension, address) == 1 && m_ccp->Upload(length, scratch.data()) == 1;
    if (ok)
        std::copy(scratch.begin(), scratch.end(), destination);
    if (!connect)
        return ok ? 1 : -1;
    return EndMemorySession(ok ? 1 : -1);
}

int CModuleBus::WriteMemory(int index, uint32_t address, uint8_t extension, uint32_t length, const uint8_t* source,
                            uint32_t flags)
{
    // Counted before any check, so a call that is refused or fails raises the counter as well.
    ++m_writes;
    const int32_t protocol = ProtocolOf(index);
    if (protocol == kProtocolXcp)
        return m_xcp ? (m_xcp->WriteMemory(index, address, extension, length, source, flags) == 1 ? 1 : -1) : -1;
    uint16_t station = 0;
    uint32_t header = 0;
    if (protocol != kProtocolCcp || !source || !ResolveCcp(index, station, header))
        return -1;
    if (!m_ccp->Connect(station, g_GlobalSettings.timeOut))
        return -1;
    const bool ok = m_ccp->SetMta(0, extension, address) == 1 && m_ccp->Download(length, source) == 1;
    return EndMemorySession(ok ? 1 : -1);
}

// A module that does not speak XCP has nothing to connect here and counts as success, so callers
// may ask without checking the protocol first.
int CModuleBus::ConnectXcpModule(int index, void* data)
{
    if (ProtocolOf(index) != kProtocolXcp)
        return 1;
    return m_xcp && m_xcp->Connect(index, data, 0) == 1 ? 1 : -1;
}

// CCP modules go through the XCP access too, so they also get -1 when none is attached. Other
// protocols have no queue to empty and report success.
int CModuleBus::FlushXcpReceiveQueue(int index)
{
    const int32_t protocol = ProtocolOf(index);
    if (protocol != kProtocolCcp && protocol != kProtocolXcp)
        return 1;
    return m_xcp && m_xcp->FlushReceiveQueue(index) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------- commands and buffers

int CModuleBus::SendModuleCommand(int index, uint32_t command, uint32_t parameter, uint32_t flags, void* data)
{
    ++m_writes;
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    int result = -1;
    if (module->GetProtocolType() == kProtocolCcp) {
        result =
            m_ccp->SendModuleCommand(index, command, parameter, 1, kPollsByModuleTimeOut, static_cast<int32_t>(flags));
    } else if (module->GetProtocolType() == kProtocolXcp && m_xcp) {
        result = m_xcp->SendModuleCommand(index, command, parameter, flags, data);
    }
    // Negative codes go back unchanged and without the pause; any other result, 0 included, is
    // reported as 1 after the settle time.
    if (result < 0)
        return result;
    // Gives the module time to act on the command before the caller goes on. The clamp has to come
    // before the cast: a settle time of -1 would otherwise become 4294967295 ms, a sleep of more
    // than 49 days.
    platform::SleepMs(static_cast<uint32_t>(std::max<int32_t>(module->GetCommandSettleTime(), 0)));
    return 1;
}

namespace {

// The CCP record operations connect themselves unless the caller holds the session.
int RecordConnectFlag(uint32_t flags)
{
    return (flags & kBusHoldsSession) ? 0 : 1;
}

// Narrows a path's result to the two values callers test: 1 stays 1, while 0, 2 or -2 all become
// -1.
int OneOrFailed(int result)
{
    return result == 1 ? 1 : -1;
}

} // namespace

int CModuleBus::SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter,
                                  uint32_t* crc, uint32_t flags)
{
    ++m_writes;
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return OneOrFailed(
            m_ccp->SendCommandRecord(index, command, parameterWord, parameter, crc, RecordConnectFlag(flags)));
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->SendCommandRecord(index, command, parameterWord, parameter, crc, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::SendCommandWithData(int index, const uint8_t* record, uint32_t flags)
{
    ++m_writes;
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return OneOrFailed(m_ccp->SendCommandWithData(index, record, RecordConnectFlag(flags)));
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->SendCommandWithData(index, record, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadCommandResult(int index, uint8_t* destination, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return OneOrFailed(m_ccp->ReadCommandResult(index, destination, RecordConnectFlag(flags)));
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadCommandResult(index, destination, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadCommandRecord(int index, uint8_t* destination, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return OneOrFailed(m_ccp->ReadCommandRecord(index, destination, RecordConnectFlag(flags)));
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadCommandRecord(index, destination, flags)) : -1;
    default:
        return -1;
    }
}

bool CModuleBus::ControlDataWritable(int index, int all16Channels)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ControlDataWritable(index, all16Channels);
    case kProtocolXcp:
        return m_xcp && m_xcp->ControlDataWritable(index, all16Channels);
    default:
        return false;
    }
}

// Only the XCP result is narrowed to 1 or -1; the CCP jobs' code is passed on as it is, and they
// do not receive the flags. The four read methods that follow work the same way.
int CModuleBus::WriteControlData(int index, int all16Channels, uint32_t flags)
{
    ++m_writes;
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->WriteControlData(index, all16Channels);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->WriteControlData(index, all16Channels, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadControlData(int index, int all16Channels, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ReadControlData(index, all16Channels);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadControlData(index, all16Channels, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadModuleInfo(int index, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ReadModuleInfo(index);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadModuleInfo(index, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadCalibrationReadings(int index, uint32_t address, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ReadCalibrationReadings(index, address);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadCalibrationReadings(index, address, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadTestBlock128(int index, uint32_t address, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ReadTestBlock128(index, address);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadTestBlock128(index, address, flags)) : -1;
    default:
        return -1;
    }
}

int CModuleBus::ReadTestBlock32(int index, uint32_t address, uint32_t flags)
{
    switch (ProtocolOf(index)) {
    case kProtocolCcp:
        return m_ccp->ReadTestBlock32(index, address);
    case kProtocolXcp:
        return m_xcp ? OneOrFailed(m_xcp->ReadTestBlock32(index, address, flags)) : -1;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------- flags

int CModuleBus::SetWriteFlag(int index, uint8_t value, uint32_t flags)
{
    ++m_writes;
    const CModule* module = ModuleAt(index);
    if (module && module->IsXcpFlowModule())
        return SetXcpCommandFlag(index, value, flags);
    return SetWriteFlagByte(index, value, flags);
}

int CModuleBus::SetReadFlag(int index, uint8_t value, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (module && module->IsXcpFlowModule())
        return SetXcpCommandFlag(index, value, flags);
    return SetReadFlagByte(index, value, flags);
}

// The XCP access's own code is returned unchanged; 0 means that the module does not use XCP and
// nothing was sent.
int CModuleBus::SetXcpCommandFlag(int index, uint8_t value, uint32_t flags)
{
    ++m_writes;
    if (ProtocolOf(index) != kProtocolXcp)
        return 0;
    return m_xcp ? m_xcp->SetFlowReadFlag(index, value, flags) : -1;
}

// Waits until the module changes the flag from 1, and needs a connected session. Returns 1 once
// another value is read, -2 when an upload fails and -1 when the time runs out.
int CModuleBus::PollFlagByte(int index, uint32_t flagAddress, const std::string& what)
{
    // The bound is the module's time-out on the clock: counted as 10000
    // polls, each poll's exchange stretched it to over 100 s, with no word
    // and deaf to "Abbrechen".
    const CModule* module = ModuleAt(index);
    platform::ScopedWaitFor wait(ModuleNameOf(module) + what, ModuleTimeOutMs(module));
    uint8_t flag = 1;
    while (!wait.Over()) {
        platform::SleepMs(1);
        if (!m_ccp->UploadAt(flagAddress, 1, &flag))
            return -2;
        if (flag != 1)
            return 1;
    }
    return -1;
}

int CModuleBus::SetWriteFlagByte(int index, uint8_t value, uint32_t flags)
{
    ++m_writes;
    const int32_t protocol = ProtocolOf(index);
    if (protocol == kProtocolXcp)
        return m_xcp && m_xcp->SetWriteFlag(index, value, flags) == 1 ? 1 : -1;
    if (protocol != kProtocolCcp)
        return 0;
    uint16_t station = 0;
    uint32_t header = 0;
    if (!ResolveCcp(index, station, header) || !m_ccp->Connect(station, g_GlobalSettings.timeOut))
        return -1;
    int result = m_ccp->DownloadAt(header + kHdrWriteFlag, 1, &value) ? 1 : -1;
    // Waiting makes sense only after writing 1: the poll takes any other value as the module's
    // answer, so after writing 0 it would report success at the first read.
    if (result == 1 && (flags & kBusWaitForFlag) && value == 1) {
        result = PollFlagByte(index, header + kHdrWriteFlag, kTakesConfigurationText);
    }
    // End of session: the module leaves its CCP state with the flag operation.
    m_ccp->DisconnectStation(station, 0);
    return result;
}

int CModuleBus::SetReadFlagByte(int index, uint8_t value, uint32_t flags)
{
    const int32_t protocol = ProtocolOf(index);
    if (protocol == kProtocolXcp)
        return m_xcp && m_xcp->SetReadFlag(index, value, flags) == 1 ? 1 : -1;
    if (protocol != kProtocolCcp)
        return -2;
    uint16_t station = 0;
    uint32_t header = 0;
    if (!ResolveCcp(index, station, header))
        return -1;
    // The same condition decides about the disconnect at the end, so a session the caller holds
    // survives this call, even when the flag could not be written.
    const bool connect = !(flags & kBusHoldsSession);
    if (connect && !m_ccp->Connect(station, g_GlobalSettings.timeOut))
        return -1;
    int result = 1;
    // A failure to set the address gives -2, a failed download -1. The -2 is not unique: an
    // unsupported protocol and a failed upload while polling return it too.
    if (m_ccp->SetMta(0, 0, header + kHdrReadFlag) != 1)
        result = -2;
    else if (m_ccp->Download(1, &value) != 1)
        result = -1;
    if (result == 1 && (flags & kBusWaitForFlag) && value == 1) {
        // The module must have run the command before its record is read:
        // wait (bounded) until it has taken the flag back.
        result = PollFlagByte(index, header + kHdrReadFlag, kProvidesConfigurationText);
    }
    if (connect)
        m_ccp->DisconnectStation(station, 0);
    return result;
}

int CModuleBus::ReadWriteFlag(int index, uint8_t& flag, uint32_t flags)
{
    return ReadWriteFlagByte(index, flag, flags);
}

// On the CCP path the caller's flag changes only when the upload succeeds, since the byte arrives
// in a scratch variable first. A module of another protocol gives kBusNoFlagPath, which callers
// can tell from a failed exchange.
int CModuleBus::ReadWriteFlagByte(int index, uint8_t& flag, uint32_t flags)
{
    const int32_t protocol = ProtocolOf(index);
    if (protocol == kProtocolXcp) {
        if (!m_xcp)
            return -1;
        // The XCP path takes the header address from the global settings instead of resolving it
        // by designation, and returns the read's code without narrowing it.
        return m_xcp->ReadMemory(index, g_GlobalSettings.modulAdresse + kHdrWriteFlag, 0, 1, &flag, flags);
    }
    if (protocol != kProtocolCcp)
        return kBusNoFlagPath;
    uint16_t station = 0;
    uint32_t header = 0;
    if (!ResolveCcp(index, station, header) || !m_ccp->Connect(station, g_GlobalSettings.timeOut))
        return -1;
    int result = 1;
    uint8_t scratch = 0;
    if (m_ccp->SetMta(0, 0, header + kHdrWriteFlag) != 1)
        result = -2;
    else if (m_ccp->Upload(1, &scratch) != 1)
        result = -1;
    else
        flag = scratch;
    // Reached after a failed step as well, so a session opened above does not stay open.
    m_ccp->DisconnectStation(station, 0);
    return result;
}
