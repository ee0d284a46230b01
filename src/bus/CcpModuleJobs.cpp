#include "bus/CcpModuleJobs.h"

#include <algorithm>
#include <memory>

#include "bus/CanLog.h"
#include "bus/CcpModuleJobsInternal.h"
#include "bus/ModuleMemoryMap.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/WaitLook.h"
#include "protocol/Crc16.h"

using namespace ccpjobs;

namespace ccpjobs {

void Layout(const std::string& designation, CCcpModuleJobs::Target& target)
{
    target.records = CcpChannelRecords(designation);
    target.crcRecords = CcpChannelRecords(designation, true);
    CModuleMemoryMap().Addresses(designation, target.header, target.channels);
}

void ShowDisconnectFailure()
{
    platform::ShowMessage(platform::LoadStringResource(61298), "", platform::MB_OK);
}

} // namespace ccpjobs

bool AcceptReportedDesignation(const CModule& module, const std::string& reported, bool show)
{
    if (IsKnownDesignation(reported))
        return true;
    if (!show)
        return false;
    // Bytes that are no text are shown as '?': the message names what came.
    std::string shown;
    for (char c : reported)
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    platform::ShowMessage("Das Modul mit Seriennummer " + module.GetSerialNumberText() + " meldet den Typ \"" + shown +
                              "\", den das Programm nicht kennt. Lesen von Modul fehlgeschlagen, nichts wurde "
                              "\xFC"
                              "bernommen.",
                          platform::LoadStringResource(61377), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

namespace {

void RepaintModuleListAfterCcp()
{
    ShellServices().RepaintModuleList();
}

// The designation an identification names; empty when it is too short.
std::string DesignationOfIdentification(const uint8_t* data, size_t length)
{
    char type[CModule::kIdentTypeSize + 1] = {};
    if (ExtractTypeFromIdentification(data, length, type, sizeof type) != 1)
        return std::string();
    return type;
}

// The first-family record of a station: a second-family record that shares
// its serial number is none of this search's business until a first-family
// module answers there.
int FindCcpRecord(int32_t station)
{
    for (int i = 0; i < ModuleCount(); ++i) {
        const CModule* module = ModuleAt(i);
        if (module->GetProtocolType() == kProtocolCcp && module->GetSerialNumber() == station)
            return i;
    }
    return -1;
}

} // namespace

int32_t CcpChannelRecords(std::string_view d, bool forCrc)
{
    return KindBusRecords(d, forCrc);
}

bool ParseStationText(std::string_view text, uint16_t& station)
{
    // CONNECT carries 16 bits: anything else would reach another station.
    if (text.empty() || text.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xFFFF)
        return false;
    station = static_cast<uint16_t>(value);
    return true;
}

int32_t CCcpModuleJobs::ReloadTimeOut(const char* defaultText)
{
    // As the loader: a value that is no number keeps the time-out it had.
    ReadGlobalDecimalKey(g_configFilePath, "TIME_OUT", defaultText, g_GlobalSettings.timeOut);
    return g_GlobalSettings.timeOut;
}

bool CCcpModuleJobs::Resolve(int index, Target& target) const
{
    target.module = ModuleAt(index);
    if (!target.module || !ParseStationText(target.module->GetSerialNumberText(), target.station))
        return false;
    target.station = StationOf(index, target.station);
    Layout(target.module->GetDesignation(), target);
    return true;
}

bool CCcpModuleJobs::EndSession()
{
    if (Disconnect(0) == 0 || Disconnect(0) == 0)
        return true;
    ShowDisconnectFailure();
    return false;
}

bool CCcpModuleJobs::UploadAt(uint32_t address, uint32_t count, uint8_t* destination)
{
    return SetMta(0, 0, address) == 1 && Upload(count, destination) == 1;
}

bool CCcpModuleJobs::DownloadAt(uint32_t address, uint32_t count, const uint8_t* source)
{
    return SetMta(0, 0, address) == 1 && Download(count, source) == 1;
}

int32_t CCcpModuleJobs::PollFlagClear(uint32_t flagAddress, int32_t budgetMs, uint32_t waitMs, uint8_t& flag,
                                      const std::string& what)
{
    // The module's time-out is a time: counted in polls, each poll's
    // exchange would stretch it (a 10-s bound took 14 s on a busy bus).
    platform::ScopedWaitFor wait(what, static_cast<uint32_t>(std::max(budgetMs, 0)));
    while (flag != 0 && !wait.Over()) {
        platform::SleepMs(waitMs);
        if (!UploadAt(flagAddress, 1, &flag))
            return -1;
    }
    return flag == 0 ? 1 : 0;
}

uint16_t CCcpModuleJobs::HeaderCrc(int index) const
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return kCrc16Start;
    return Crc16Continue(module->Header().Data(), CModuleHeader::kSize, kCrc16Start);
}

uint16_t CCcpModuleJobs::ChannelTableCrc(int index) const
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return kCrc16Start;
    const int32_t n = CcpChannelRecords(module->GetDesignation(), true);
    return Crc16Continue(module->ChannelTable().RecordData(), static_cast<uint32_t>(n) * CModuleChannel::kSize,
                         kCrc16Start);
}

bool CCcpModuleJobs::ChecksumsAgree(const Target& t, int index, bool log)
{
    const uint16_t myHeader = HeaderCrc(index);
    const uint16_t myTable = ChannelTableCrc(index);
    if (log) {
        WriteCanLog("myCRCModulSum: %d\n", myHeader);
        WriteCanLog("myCRCKanalSum: %d\n", myTable);
    }
    uint32_t moduleHeader = 0, moduleTable = 0;
    const bool headerRead = SetMta(0, 0, t.header) == 1 && BuildChecksum(CModuleHeader::kSize, &moduleHeader) == 1;
    if (log)
        WriteCanLog("sgCRCModulSum: %d\n", static_cast<int>(moduleHeader));
    const bool tableRead =
        SetMta(0, 0, t.channels) == 1 &&
        BuildChecksum(static_cast<uint32_t>(t.crcRecords) * CModuleChannel::kSize, &moduleTable) == 1;
    if (log)
        WriteCanLog("sgCRCKanalSum: %d\n", static_cast<int>(moduleTable));
    return headerRead && tableRead && moduleHeader == myHeader && moduleTable == myTable;
}

int32_t CCcpModuleJobs::UploadImage(const Target& t, uint8_t* header, uint8_t* table)
{
    const uint32_t tableBytes = static_cast<uint32_t>(t.records) * CModuleChannel::kSize;
    // A frame garbled on the way must not pass for the module's settings.
    // The image is compared with the module's checksums below: the uploads
    // need no check of their own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (SetMta(0, 0, t.header) != 1 || UploadPieces(CModuleHeader::kSize, header) != 1 ||
            SetMta(0, 0, t.channels) != 1 || UploadPieces(tableBytes, table) != 1)
            return kJobFailed;
        uint32_t moduleHeader = 0, moduleTable = 0;
        if (SetMta(0, 0, t.header) != 1 || BuildChecksum(CModuleHeader::kSize, &moduleHeader) != 1 ||
            SetMta(0, 0, t.channels) != 1 || BuildChecksum(tableBytes, &moduleTable) != 1)
            return kJobFailed;
        if (moduleHeader == Crc16Continue(header, CModuleHeader::kSize, kCrc16Start) &&
            moduleTable == Crc16Continue(table, tableBytes, kCrc16Start))
            return kJobDone;
        WriteCanLog("Gelesenes Abbild passt nicht zur Pr\xFC"
                    "fsumme des Moduls\n");
    }
    return kJobImageCorrupt;
}

int32_t CCcpModuleJobs::QueryStatus(const CModule& module, uint32_t header, uint16_t& word)
{
    if (!module.SupportsStatusQuery())
        return 0;
    uint8_t bytes[2] = {};
    if (!UploadAt(header + kHdrStatusWord, 2, bytes))
        return -1;
    word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return 1;
}

void CCcpModuleJobs::ReadStatus(CModule& module, uint32_t header)
{
    uint16_t word = 0;
    if (QueryStatus(module, header, word) == 1)
        module.SetStatusWord(word);
    else
        module.SetStatusState(-1);
}

int32_t CCcpModuleJobs::ReadIdentification(const CModule& module, uint8_t (&ident)[256], uint32_t& length)
{
    if (!ExchangeId(reinterpret_cast<char*>(ident), sizeof ident, nullptr, nullptr, &length))
        return kJobFailed;
    const std::string first = DesignationOfIdentification(ident, length);
    if (first.empty() || first == module.GetDesignation())
        return kJobDone; // nothing of it is taken over
    // Another type: one garbled frame must not make it one.
    uint8_t again[256];
    uint32_t againLength = 0;
    if (!ExchangeId(reinterpret_cast<char*>(again), sizeof again, nullptr, nullptr, &againLength))
        return kJobFailed;
    const std::string second = DesignationOfIdentification(again, againLength);
    if (second == first)
        return kJobDone;
    if (second == module.GetDesignation()) {
        std::copy(again, again + sizeof again, ident);
        length = againLength;
        return kJobDone;
    }
    WriteCanLog("Typkennung des Moduls zweimal verschieden gelesen\n");
    return kJobImageCorrupt;
}

// ---------------------------------------------------------------- read

int32_t CCcpModuleJobs::ReadModuleConfiguration(int index, int connect, const CScanFailures* search)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    CModule& module = *t.module;
    ReloadTimeOut("100");
    // A frame garbled on the way must not pass for the module's settings.
    const bool verifying = SetVerifiedUploads(true);
    if (connect && !Connect(t.station, g_GlobalSettings.timeOut)) {
        SetVerifiedUploads(verifying);
        module.SetFoundOnBus(0);
        RepaintModuleListAfterCcp();
        return kJobFailed;
    }
    const int32_t result = ReadInSession(index, search);
    if (connect)
        EndSession();
    SetVerifiedUploads(verifying);
    return result;
}

int32_t CCcpModuleJobs::ReadInSession(int index, const CScanFailures* search)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    CModule& module = *t.module;
    uint8_t ident[256];
    uint32_t identLength = 0;
    const int32_t identified = ReadIdentification(module, ident, identLength);
    if (identified != kJobDone)
        return identified;
    // The designation the module reports; the record takes it only with the
    // complete read.
    CModule reported(module);
    const int replaced = reported.SetDesignationFromIdentification(ident, identLength);
    if (replaced < 0)
        return kJobShortIdent;
    if (replaced == 1 && !AcceptReportedDesignation(module, reported.GetDesignation(), search == nullptr))
        return kJobUnknownKind;
    int32_t result = replaced == 1 ? 0 : kJobDone;
    Layout(reported.GetDesignation(), t);

    // Read-flag hand-shake: the module copies its working settings into the image.
    const uint8_t one = 1;
    if (!DownloadAt(t.header + kHdrReadFlag, 1, &one))
        return kJobFailed;
    uint8_t flag = 1;
    if (PollFlagClear(t.header + kHdrReadFlag, module.GetConnectTimeout(), 100, flag,
                      ModuleNameOf(&module) + kProvidesConfigurationText) < 0)
        return kJobPollFailed;
    if (flag == 1)
        return kJobFlagStuck;

    CModuleHeader header;
    uint8_t table[kChannelTableBytes];
    const uint32_t tableBytes = static_cast<uint32_t>(t.records) * CModuleChannel::kSize;
    const int32_t uploaded = UploadImage(t, header.Data(), table);
    if (uploaded != kJobDone)
        return uploaded == kJobFailed && UploadStayedGarbled() ? kJobImageCorrupt : uploaded;
    header.SetByteOrder(1);
    header.SetSendMode(1);
    // The status belongs to the read: one that cannot be read fails it
    // before anything is taken over.
    reported.Header() = header;
    uint16_t statusWord = 0;
    const int32_t status = QueryStatus(reported, t.header, statusWord);
    if (status < 0)
        return UploadStayedGarbled() ? kJobImageCorrupt : kJobStatusFailed;

    if (replaced == 1)
        module.SetDesignationFromIdentification(ident, identLength);
    module.Header() = header;
    std::copy(table, table + tableBytes, module.ChannelTable().RecordData());
    module.SetFoundOnBus(1);
    module.SetInSync(1);
    if (status == 1)
        module.SetStatusWord(statusWord);
    else
        module.SetStatusState(-1);
    module.SetupChannelGroups();
    RepaintModuleListAfterCcp();
    return result;
}

// ---------------------------------------------------------------- write

int32_t CCcpModuleJobs::WriteModuleConfiguration(int index)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    CModule& module = *t.module;
    const uint16_t headerCrc = HeaderCrc(index);
    const uint16_t tableCrc = ChannelTableCrc(index);
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut)) {
        module.SetFoundOnBus(0);
        platform::ShowMessage(platform::LoadStringResource(61244) + module.GetSerialNumberText(), "", platform::MB_OK);
        RepaintModuleListAfterCcp();
        return kJobFailed;
    }
    const auto fail = [&](int32_t result) {
        EndSession();
        return result;
    };
    uint8_t ident[256];
    uint32_t identLength = 0;
    if (!ExchangeId(reinterpret_cast<char*>(ident), sizeof ident, nullptr, nullptr, &identLength))
        return fail(kJobFailed);
    const int match = module.MatchesIdentification(ident, identLength);
    if (match < 0)
        return fail(kJobShortIdent);
    if (match == 0)
        return fail(kJobWrongType);

    // From here the module's image differs from the record until it confirms.
    module.SetInSync(0);
    const uint32_t tableBytes = static_cast<uint32_t>(t.records) * CModuleChannel::kSize;
    if (!DownloadAt(t.header, CModuleHeader::kSize, module.Header().Data()) ||
        !DownloadAt(t.channels, tableBytes, module.ChannelTable().RecordData()))
        return fail(kJobFailed);
    module.SetFoundOnBus(1);
    RepaintModuleListAfterCcp();
    uint8_t crc[4];
    StoreU32(crc, headerCrc);
    if (!DownloadAt(t.header + kHdrHeaderCrc, 4, crc))
        return fail(kJobFailed);
    StoreU32(crc, tableCrc);
    if (!DownloadAt(t.header + kHdrTableCrc, 4, crc))
        return fail(kJobFailed);

    // Write-flag hand-shake: the module takes the image over and clears the flag.
    const uint8_t one = 1;
    if (!DownloadAt(t.header + kHdrWriteFlag, 1, &one))
        return fail(kJobFailed);
    uint8_t flag = 1;
    const int32_t polled = PollFlagClear(t.header + kHdrWriteFlag, module.GetResponseTimeout(), 100, flag,
                                         ModuleNameOf(&module) + kTakesConfigurationText);
    if (polled < 0)
        return fail(kJobPollFailed);
    if (polled == 0)
        return fail(kJobFlagStuck);
    module.SetInSync(1);
    RepaintModuleListAfterCcp();
    EndSession();
    return kJobDone;
}

// ---------------------------------------------------------------- check

void CCcpModuleJobs::CheckModule(int index)
{
    Target t;
    CModule* module = ModuleAt(index);
    if (!module)
        return;
    if (!Resolve(index, t) || !Connect(t.station, g_GlobalSettings.timeOut)) {
        module->SetFoundOnBus(0);
        module->SetStatusState(-2);
        return;
    }
    module->SetInSync(ChecksumsAgree(t, index, false) ? 1 : 0);
    module->SetFoundOnBus(1);
    module->SetModuleCanBaudrate(g_GlobalSettings.canBusBaudrate);
    ReadStatus(*module, t.header);
    EndSession();
}

// ---------------------------------------------------------------- scan

int32_t CCcpModuleJobs::ReadFoundModule(int index, const CScanFailures& search)
{
    // As "Lesen" reads: identification confirmed, every upload checked
    // against the module's checksums, a designation of a known kind, the
    // extended parameters and strain-gauge values the module keeps.
    ClearUploadGarbled();
    int32_t result = ReadInSession(index, &search);
    CModule* module = ModuleAt(index);
    if (result >= 0 && (!module || !IsKnownDesignation(module->GetDesignation())))
        result = kJobUnknownKind;
    if (result >= 0 && module->IsCcpAnalogPlain() && m_hooks && m_hooks->ReadExtendedParametersInSession(index) != 1)
        result = kJobFailed;
    if (result >= 0 && m_hooks && m_hooks->ReadStrainGaugeValuesInSession(index) != 1)
        result = kJobFailed;
    if (result >= 0 && UploadStayedGarbled())
        result = kJobImageCorrupt;
    return result;
}

int32_t CCcpModuleJobs::TakeFoundModule(uint16_t station, const uint8_t* ident, uint32_t identLength, int replacing,
                                        const CScanFailures& search)
{
    // The new record is read while it stands last in the array, and enters
    // the set-up (in the place of the record it replaces) only when the read
    // passed; a failed read leaves the set-up as it was.
    g_pConfiguration->AddModule(
        std::make_unique<CModule>(ident, identLength, station, 0, kProtocolCcp, kTransportCan, nullptr, nullptr),
        false);
    int index = g_pConfiguration->GetModuleCount() - 1;
    if (ReadFoundModule(index, search) < 0) {
        g_pConfiguration->RemoveModule(index);
        return -1;
    }
    if (replacing >= 0) {
        g_pConfiguration->ReplaceModule(replacing, std::make_unique<CModule>(*g_pConfiguration->GetModule(index)),
                                        false);
        g_pConfiguration->RemoveModule(index);
        index = replacing;
    }
    CModule* module = g_pConfiguration->GetModule(index);
    module->SetModuleCanBaudrate(g_GlobalSettings.canBusBaudrate);
    ShellServices().ClearRowOrder();
    MarkDocumentModified();
    return index;
}

int32_t CCcpModuleJobs::ScanBus(CScanFailures& failures)
{
    if (!g_pConfiguration)
        return 0;
    ReloadTimeOut("50");
    // The range comes from the file: keep it inside the 16-bit station space.
    int32_t first = std::clamp<int32_t>(g_GlobalSettings.searchModulStartId, 0, 0xFFFF);
    const int32_t last = std::clamp<int32_t>(g_GlobalSettings.searchModulEndId, 0, 0xFFFF);
    if (first == 0 && g_nStartMode == 0)
        first = 1;
    int32_t added = 0;
    // What the search takes is checked like a "Lesen".
    const bool verifying = SetVerifiedUploads(true);
    failures.CcpRange(first, last);
    platform::ProgressJob job("CCP-Stationen werden gesucht", last >= first ? last - first + 1 : 0);
    for (int32_t station = first; station <= last; ++station) {
        // Stations from here on were not asked: their records stay as they were.
        if (!job.Step(station - first, "Station " + std::to_string(station))) {
            failures.CcpCancelledAt(station);
            break;
        }
        const auto s = static_cast<uint16_t>(station);
        // An answer that came garbled is asked for once more, and so is the
        // silence of a station the set-up holds: one lost answer must not
        // leave its record as the last check left it. Other silence is no station.
        const int known = FindCcpRecord(station);
        bool connected = Connect(s, g_GlobalSettings.timeOut) != 0;
        bool heard = LastAnswerCame();
        if (!connected && (heard || known >= 0)) {
            connected = Connect(s, g_GlobalSettings.timeOut) != 0;
            heard = heard || LastAnswerCame();
        }
        if (!connected) {
            // Silent when asked twice: the record's module is not on the bus,
            // as the module check would find it.
            CModule* module = ModuleAt(known);
            if (module && !heard) {
                module->SetFoundOnBus(0);
                module->SetStatusState(-2);
            }
            continue;
        }
        // A record of a station that answered but was not checked or read no
        // longer counts as agreeing with its module; true when there is one.
        const auto unsync = [&] {
            CModule* module = ModuleAt(FindCcpRecord(station));
            if (module)
                module->SetInSync(0);
            return module != nullptr;
        };
        const auto failed = [&] {
            failures.ReadFailed(station, 0, unsync());
            EndSession();
        };
        // Two modules on one station: neither is what a record may hold.
        bool doubled = AnotherAnswerWaits();
        uint8_t ident[256];
        uint32_t identLength = 0;
        if (!ExchangeId(reinterpret_cast<char*>(ident), sizeof ident, nullptr, nullptr, &identLength)) {
            failed();
            continue;
        }
        if (doubled || AnotherAnswerWaits()) {
            unsync();
            failures.TwoModules(station, 0);
            EndSession();
            continue;
        }
        // A record of another protocol at this serial number is replaced by
        // the module that answered here.
        const int index = known >= 0 ? known : FindModuleBySerial(station);
        if (index >= 0 && g_pConfiguration->GetModule(index)->GetProtocolType() == kProtocolCcp) {
            CModule* module = g_pConfiguration->GetModule(index);
            Target t;
            t.module = module;
            t.station = s;
            Layout(module->GetDesignation(), t);
            const bool agree = ChecksumsAgree(t, index, true);
            module->SetInSync(agree ? 1 : 0);
            if (!agree)
                MarkDocumentModified();
            module->SetFoundOnBus(1);
            ReadStatus(*module, t.header);
            if (m_hooks) // does nothing for modules without strain-gauge channels
                m_hooks->ReadStrainGaugeValuesInSession(index);
        } else {
            // A new station, or one whose record belongs to another protocol.
            if (TakeFoundModule(s, ident, identLength, index, failures) < 0) {
                failed();
                continue;
            }
            if (index < 0)
                ++added;
        }
        EndSession();
    }
    SetVerifiedUploads(verifying);
    return added;
}
