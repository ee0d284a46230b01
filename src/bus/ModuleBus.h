#pragma once
// Module access by module index: the one protocol-independent entry to a
// module's memory. Every call names a module by its index in the module array
// and passes a flags word; the module record's protocol type picks the CCP
// path (CCcpModuleJobs) or the XCP path (IXcpModulePath). Results: 1 done,
// 0 done with a remark or nothing to do, negative failed.
//
// The operations the model calls implement IModuleBusAccess (model/BusAccess.h),
// so that model tests can pass fakes. The XCP path and the extended channel parameters are attached
// through the two interfaces below by the code that builds the bus; without
// them XCP modules fail and the extended parameters count as done.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleMemoryMap.h"
#include "bus/ScanFailures.h"
#include "model/BusAccess.h"

class CConfiguration;
class CModule;
class CModuleBus;

// Flags word of the callers.
enum : uint32_t {
    kBusRetryAfterReconnect = 0x10, // XCP path: repeat once after an automatic reconnect
    kBusHoldsSession = 0x20,        // the caller holds the CCP session
    kBusShowFailure = 0x100,        // XCP path: failure boxes and retry offers
    kBusWaitForFlag = 0x1000,       // after raising a flag, wait until the module clears it
    kBusSetWriteFlagAfter = 0x2000, // after the extended parameters, set the write flag with waiting
};

enum : int32_t {
    kBusBusy = -11,
    kBusNoConnection = -15,
    kBusImageCorrupt = -17,  // the read image disagreed with the module's checksum (kJobImageCorrupt)
    kBusForeignModule = -18, // another module answers at the address; the job named both serials
    kBusStatusFailed = -19,  // the status word could not be read (kJobStatusFailed)
    kBusUnknownKind = -20,   // the module reported a designation of no known kind; the job said so
    kBusOtherProtocol = -100,
    kBusNoFlagPath = -2020,
};

// The XCP side of every dispatching operation (built with the XCP module
// access). Results as the facade passes them on: 1 done, negative failed.
class IXcpModulePath {
public:
    virtual ~IXcpModulePath() = default;
    virtual int ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                           uint32_t flags) = 0;
    virtual int WriteMemory(int index, uint32_t address, uint8_t extension, uint32_t length, const uint8_t* source,
                            uint32_t flags) = 0;
    virtual int Connect(int index, void* data, uint32_t flags) = 0;
    virtual int Disconnect(int index, uint32_t flags) = 0;
    virtual int SendModuleCommand(int index, uint32_t command, uint32_t parameter, uint32_t flags, void* data) = 0;
    virtual int SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter,
                                  uint32_t* crc, uint32_t flags) = 0;
    virtual int SendCommandWithData(int index, const uint8_t* record, uint32_t flags) = 0;
    virtual int ReadCommandResult(int index, uint8_t* destination, uint32_t flags) = 0;
    virtual int ReadCommandRecord(int index, uint8_t* destination, uint32_t flags) = 0;
    virtual int WriteControlData(int index, int all16Channels, uint32_t flags) = 0;
    // True when WriteControlData would write (the buffers hold a complete read of this module).
    virtual bool ControlDataWritable(int index, int all16Channels) = 0;
    virtual int ReadControlData(int index, int all16Channels, uint32_t flags) = 0;
    virtual int ReadModuleInfo(int index, uint32_t flags) = 0;
    virtual int ReadCalibrationReadings(int index, uint32_t address, uint32_t flags) = 0;
    virtual int ReadTestBlock128(int index, uint32_t address, uint32_t flags) = 0;
    virtual int ReadTestBlock32(int index, uint32_t address, uint32_t flags) = 0;
    virtual int FlushReceiveQueue(int index) = 0;
    virtual int SetFlowReadFlag(int index, uint8_t value, uint32_t flags) = 0;
    virtual int SetWriteFlag(int index, uint8_t value, uint32_t flags) = 0;
    virtual int SetReadFlag(int index, uint8_t value, uint32_t flags) = 0;
    // 1 done; the failure codes of the read/write messages otherwise.
    // `search`: the bus search the read is part of, which names a failed
    // module at its end (the read shows no message); null: the read shows its own.
    virtual int ReadModuleConfiguration(int index, uint32_t flags, const CScanFailures* search) = 0;
    virtual int WriteModuleConfiguration(int index, uint32_t flags) = 0;
    // -2: the module's checksum type is not available.
    virtual int CheckModule(int index, uint32_t flags) = 0;
    // Number of new modules added; `failures` names the modules it heard but did not take.
    virtual int ScanBus(CScanFailures& failures) = 0;
    virtual int BindCanDriver() = 0;
    // Between these, one pass over the modules runs (a check, the connect of
    // all modules): what finding one module learned of the bus may spare the
    // exchanges of finding the next. Passes may nest.
    virtual void BeginLocatePass() {}
    virtual void EndLocatePass() {}
    // Between these, every read is checked against the module's own
    // checksums (a "Lesen"); nest freely. Whether a read stayed garbled after
    // reading it once more, since the outermost Begin.
    virtual void BeginVerifiedReads() {}
    virtual void EndVerifiedReads() {}
    virtual bool ReadStayedGarbled() const { return false; }
    // Between these, the checked reads of one "Lesen" are noted;
    // RecheckReads asks the module whether each block still holds what was
    // read: 1 yes, 0 one changed since, -1 an exchange failed.
    virtual void BeginReadJournal() {}
    virtual void EndReadJournal() {}
    virtual int RecheckReads() { return 1; }
};

// Extended channel parameters, strain-gauge values and the second-family
// parameters of the configuration, as the read, write and check call them.
class IModuleBusExtensions {
public:
    virtual ~IModuleBusExtensions() = default;
    virtual int ReadExtendedParameters(int index, uint32_t flags) = 0;
    virtual int WriteExtendedParameters(int index, uint32_t flags) = 0;
    virtual int CheckExtendedParameters(int index, uint32_t flags) = 0;
    virtual int ReadStrainGaugeValues(int index, uint32_t flags) = 0;
    virtual int WriteStrainGaugeValues(int index, uint32_t flags) = 0;
    // 0 or 1 done; anything else is the read's result.
    virtual int ReadXcpModuleParameters(int index) = 0;
    virtual int WriteXcpModuleParameters(int index) = 0;
    virtual int VerifyXcpModuleParameters(int index) = 0;
};

// Makes every new configuration create a CModuleBus and an XCP client, and
// lets it choose and close the CAN back-ends (program start, tests).
void InstallModuleBusFactory();
// The configuration's bus facade; null without one. Valid where the installed
// factory makes CModuleBus objects (InstallModuleBusFactory, test fakes derived from it).
CModuleBus* ModuleBusOf(const CConfiguration* configuration);

class CModuleBus : public IModuleBusAccess, private ICcpJobHooks {
public:
    CModuleBus();
    ~CModuleBus() override;
    CModuleBus(const CModuleBus&) = delete;
    CModuleBus& operator=(const CModuleBus&) = delete;

    // ----- parts -----
    CCcpModuleJobs& Ccp() { return *m_ccp; }
    CModuleMemoryMap& MemoryMap() { return m_map; }
    // Null while no XCP path is attached.
    IXcpModulePath* XcpPath() { return m_xcp.get(); }
    void SetXcpPath(std::unique_ptr<IXcpModulePath> path) { m_xcp = std::move(path); }
    IModuleBusExtensions* Extensions() { return m_extensions.get(); }
    void SetExtensions(std::unique_ptr<IModuleBusExtensions> ext) { m_extensions = std::move(ext); }

    // ----- operations the model calls -----
    // 1 read from the module (version: major x 10 + minor); 0 the record's own version.
    int GetFirmwareVersion(int index, uint32_t& version, uint32_t flags) override;
    int ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                   uint32_t flags) override;
    int ConnectXcpAndMark(int index, uint32_t flags) override;
    int DisconnectXcpAndMark(int index, uint32_t flags) override;
    int DisconnectAllXcp() override;
    // Hands the chosen CAN back-end to the XCP path again; 0 without one.
    int BindCanDriver() override;

    // ----- dispatching operations -----
    int WriteMemory(int index, uint32_t address, uint8_t extension, uint32_t length, const uint8_t* source,
                    uint32_t flags);
    int ConnectXcpModule(int index, void* data);
    int SendModuleCommand(int index, uint32_t command, uint32_t parameter, uint32_t flags, void* data);
    int SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter, uint32_t* crc,
                          uint32_t flags);
    int SendCommandWithData(int index, const uint8_t* record, uint32_t flags);
    int ReadCommandResult(int index, uint8_t* destination, uint32_t flags);
    int ReadCommandRecord(int index, uint8_t* destination, uint32_t flags);
    int WriteControlData(int index, int all16Channels, uint32_t flags);
    // True when the control buffers may be written to the module (they hold a
    // complete read of it): a step that needs the write can be refused first.
    bool ControlDataWritable(int index, int all16Channels);
    int ReadControlData(int index, int all16Channels, uint32_t flags);
    int ReadModuleInfo(int index, uint32_t flags);
    int ReadCalibrationReadings(int index, uint32_t address, uint32_t flags);
    int ReadTestBlock128(int index, uint32_t address, uint32_t flags);
    int ReadTestBlock32(int index, uint32_t address, uint32_t flags);
    int FlushXcpReceiveQueue(int index);

    // ----- flags -----
    int SetWriteFlag(int index, uint8_t value, uint32_t flags);
    int SetReadFlag(int index, uint8_t value, uint32_t flags);
    int SetXcpCommandFlag(int index, uint8_t value, uint32_t flags);
    int SetWriteFlagByte(int index, uint8_t value, uint32_t flags);
    int SetReadFlagByte(int index, uint8_t value, uint32_t flags);
    // Polls a CCP flag byte until the module takes it back, bounded on the
    // clock and named for the wait window: 1 cleared, -1 stuck, -2 no answer.
    int PollFlagByte(int index, uint32_t flagAddress, const std::string& what);
    int ReadWriteFlag(int index, uint8_t& flag, uint32_t flags);
    int ReadWriteFlagByte(int index, uint8_t& flag, uint32_t flags);

    // ----- module jobs -----
    // 1 done; 0 the module reported another type (taken over); negative failed
    // (message shown); -100 protocol type neither 1 nor 2 (no message).
    int ReadModuleConfiguration(int index, uint32_t flags);
    // 1 written and confirmed; negative failed (message shown).
    int WriteModuleConfiguration(int index, uint32_t flags);
    // A module the bus search just found, read as ReadModuleConfiguration
    // reads, without its messages (`search` names a failed module at its
    // end); a failed read leaves the record as it was.
    int ReadFoundModule(int index, const CScanFailures& search);
    int ReadAllModuleConfigurations(uint32_t flags);
    int WriteAllModuleConfigurations(uint32_t flags);
    int CheckAllModules(uint32_t flags);
    // The module check of one module, as CheckAllModules runs it and the bus
    // search runs it on a second-family module it knows: header and channel
    // table checksums (both families), and the second-family channel
    // parameters. LED intensity and filter table are compared by neither.
    // The protocol check's result (-2: checksum type not available).
    int CheckModule(int index, uint32_t flags);
    // After a write outside "Schreiben" (a batch switch, a command, a
    // calibration step), which leaves the record's in-sync and found flags
    // as the last check found them: the module check once more, and the
    // list repainted. Nothing for a module the check passes by (data logger,
    // another protocol) or an index without a module.
    void CheckAfterWrite(int index);
    // Counts the writes, commands and raised flags sent to any module: a
    // piece of work that compares it before and after knows whether it
    // wrote (and a check is due) or only read.
    uint64_t WriteCount() const { return m_writes; }
    int SearchModules();
    // 1 with the 16-bit parameter word of the record the module left.
    int QueryCommandValue(int index, uint16_t command, uint16_t& value, uint32_t flags);
    // Marks every XCP module it connected as found on the bus.
    int ConnectAllXcp(uint32_t flags);
    // Between the two, the XCP slaves one search found are probed once for
    // all modules (the open's connect and the check after it). Nest freely.
    void BeginLocatePass();
    void EndLocatePass();

    // ----- extended parameters and strain-gauge values (through the extensions) -----
    int ReadExtendedParameters(int index, uint32_t flags);
    int WriteExtendedParameters(int index, uint32_t flags);
    int CheckExtendedParameters(int index, uint32_t flags);
    int ReadStrainGaugeValues(int index, uint32_t flags);
    int WriteStrainGaugeValues(int index, uint32_t flags);

private:
    int ReadExtendedParametersInSession(int index) override;
    int ReadStrainGaugeValuesInSession(int index) override;
    bool ResolveCcp(int index, uint16_t& station, uint32_t& header) const;
    int EndMemorySession(int result);
    // Says a failed read or write: in one box of its own, or, inside a run
    // over all modules, noted for the run's one box at its end.
    void ShowJobMessage(bool write, int result, const CModule& module) const;
    void ShowJobFailure(const std::string& text, const std::string& caption, bool noAnswer,
                        const CModule& module) const;
    class RunFailures;
    // search: as IXcpModulePath::ReadModuleConfiguration.
    int ReadChecked(int index, uint32_t flags, const CScanFailures* search);

    std::unique_ptr<IXcpModulePath> m_xcp;
    std::unique_ptr<CCcpModuleJobs> m_ccp;
    CModuleMemoryMap m_map;
    std::unique_ptr<IModuleBusExtensions> m_extensions;
    uint64_t m_writes = 0;
    RunFailures* m_run = nullptr; // the run over all modules under way
};
