#pragma once
// The XCP half of module memory access: every second-family module of the
// configuration by its index. Connects and finds modules on the bus, moves
// blocks of module memory with one automatic reconnect after silence, runs
// the read and write flag hand-shakes and the command interface over XCP,
// reads, writes and checks a module's configuration and takes modules found
// by the bus search into the configuration. Results: 1 done, negative failed.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "bus/ModuleBus.h"
#include "protocol/XcpCanAddress.h"
#include "protocol/XcpSlaveInfo.h"

class CXcpSession;
class CModuleMemoryMap;
class CConfiguration;
class CModule;

class CXcpModuleAccess : public IXcpModulePath {
public:
    // Creates (and owns) a memory map and a session of its own.
    CXcpModuleAccess();
    ~CXcpModuleAccess() override;
    CXcpModuleAccess(const CXcpModuleAccess&) = delete;
    CXcpModuleAccess& operator=(const CXcpModuleAccess&) = delete;

    // Uses the given map and session from now on (not owned).
    void Attach(CModuleMemoryMap* map, CXcpSession* session);
    CXcpSession& Session() { return *m_session; }

    // ----- connection -----
    int LocateModule(int index);
    int Connect(int index, uint32_t flags);
    int Connect(int index, void*, uint32_t flags) override { return Connect(index, flags); }
    int Disconnect(int index, uint32_t flags) override;
    int EnsureConnected(int index);
    int Reconnect(int index);
    int GetStatus(int index, uint32_t flags);

    // ----- transfers -----
    int ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                   uint32_t flags) override;
    int WriteMemory(int index, uint32_t address, uint8_t extension, uint32_t length, const uint8_t* source,
                    uint32_t flags) override;
    // 1 with type-ok 1; -2 (type-ok 0) when the module's checksum type is not 8; -1 failed.
    int BuildChecksum(int index, uint32_t address, uint8_t extension, uint32_t size, uint32_t& checksum,
                      uint8_t& typeOk, uint32_t flags);
    int GetId(int index, uint8_t type, std::vector<uint8_t>& identification, uint32_t flags);
    int ReadSerialNumber(int index, uint16_t& value, uint32_t flags);
    int ReadProductNumber(int index, uint32_t& value, uint32_t flags);

    // ----- retry and failure reporting -----
    int HandleTransferFailure(int index, uint32_t flags, int textId, int& reconnected, int& retry);
    void ShowFailure(int textId);

    // ----- flags -----
    int SetWriteFlag(int index, uint8_t value, uint32_t flags) override;
    int SetReadFlag(int index, uint8_t value, uint32_t flags) override;
    int SetFlowWriteFlag(int index, bool set);
    int SetFlowReadFlag(int index, bool set);
    int SetFlowReadFlag(int index, uint8_t value, uint32_t) override { return SetFlowReadFlag(index, value != 0); }
    int RaiseWriteFlag(int index, uint32_t flags);
    int RaiseReadFlag(int index, uint32_t flags);

    // ----- module commands -----
    int SendModuleCommand(int index, uint32_t word1, uint32_t word2, uint32_t flags, void* data) override;
    int SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter, uint32_t* crc,
                          uint32_t flags) override;
    int SendCommandWithData(int index, const uint8_t* record, uint32_t flags) override;
    int ReadCommandResult(int index, uint8_t* destination, uint32_t flags) override;
    int ReadCommandRecord(int index, uint8_t* destination, uint32_t flags) override;
    int WriteControlData(int index, int all16Channels, uint32_t flags) override;
    bool ControlDataWritable(int index, int all16Channels) override;
    int ReadControlData(int index, int all16Channels, uint32_t flags) override;
    int ReadModuleInfo(int index, uint32_t flags) override;
    int ReadCalibrationReadings(int index, uint32_t address, uint32_t flags) override;
    int ReadTestBlock128(int index, uint32_t address, uint32_t flags) override;
    int ReadTestBlock32(int index, uint32_t address, uint32_t flags) override;
    int FlushReceiveQueue(int index) override;

    // ----- configuration transfer and checking -----
    int ReadModuleConfiguration(int index, uint32_t flags, const CScanFailures* search) override;
    int ReadModuleConfiguration(int index, uint32_t flags) { return ReadModuleConfiguration(index, flags, nullptr); }
    int WriteModuleConfiguration(int index, uint32_t flags) override;
    int CheckModule(int index, uint32_t flags) override;
    int ScanBus(CScanFailures& failures) override;
    // A slave that answered but could not be read goes to `failures`.
    // asked: the slave search did not hear it, the search asks a record's
    // identifiers; silence there is no failure.
    int AdoptFoundSlave(uint32_t masterToSlaveId, uint32_t slaveToMasterId, CScanFailures& failures,
                        bool asked = false);
    int UnlockFlowModule(int index);

    // ----- identification readers (an identification is GET_ID type 0's block) -----
    // One field of the header of the module type the identification names:
    // 1 read whole, -1 no type in it, -2 the upload failed.
    int HeaderFieldFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave,
                                      const std::vector<uint8_t>& identification, uint32_t offset,
                                      std::span<uint8_t> field);
    int SerialFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave, uint16_t& value,
                                 const std::vector<uint8_t>& identification);
    int ProductNumberFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t& value,
                                        const std::vector<uint8_t>& identification);

    int BindCanDriver() override;
    void BeginLocatePass() override;
    void EndLocatePass() override;
    void BeginVerifiedReads() override;
    void EndVerifiedReads() override;
    bool ReadStayedGarbled() const override;
    void BeginReadJournal() override;
    void EndReadJournal() override;
    int RecheckReads() override;

private:
    // What finding a module learned of one answering slave (by its
    // identifiers and the header address asked): the serial and product
    // number it reported, or that it could not be read.
    struct ProbedSlave {
        bool read = false;
        int32_t serial = 0;
        int32_t product = 0;
    };
    using SlaveKey = std::tuple<uint32_t, uint32_t, uint32_t>; // master-to-slave, slave-to-master, header
    // The full probe of LocateModule: ping, connect, serial at the header, identification, product number.
    bool ProbeSlave(CXcpCanAddress& address, uint32_t header, const CModule& module, ProbedSlave& probed);
    // Drops what the pass learned.
    void ForgetPass();

    // A transfer with the retry rule: runs `attempt` at most twice.
    template <typename Attempt> int WithRetry(int index, uint32_t flags, int textId, Attempt attempt);
    // `what` follows the module's name in the window's wait text.
    int WaitForFlag(int index, uint32_t address, uint32_t flags, int32_t budgetMs, const char* what);
    int SetFlagByte(int index, uint32_t offset, uint8_t value, uint32_t flags, bool writeFlag);
    int ReadStatusWord(int index, CModule& module);
    bool HeaderOf(int index, uint32_t& header) const;
    std::unique_ptr<CModule> NewRecordFor(const std::vector<uint8_t>& identification, int32_t serial, int32_t product,
                                          const CXcpCanAddress& address, const CXcpSlaveInfo& slave) const;
    void MarkAdopted(CModule& module, int readResult) const;
    // Clears the in-sync flag of every second-family record at these
    // identifiers or of that serial number (-1: unknown); true when there was one.
    bool UnsyncRecordsAt(uint32_t masterToSlaveId, uint32_t slaveToMasterId, int32_t serial);
    // The records at these identifiers whose module stayed silent when asked:
    // not on the bus, not in sync, status "not connected".
    void MarkSilentRecordsAt(uint32_t masterToSlaveId, uint32_t slaveToMasterId);
    // Two modules answered the search on one pair of identifiers: named at
    // the search's end, and their record no longer counts as agreeing.
    void NameDoubled(uint32_t masterToSlaveId, uint32_t slaveToMasterId, CScanFailures& failures);

    CModuleMemoryMap* m_map = nullptr;
    CXcpSession* m_session = nullptr;
    bool m_owns = false;
    int m_passDepth = 0;
    int m_verifyDepth = 0;
    // Slaves probed in the running pass.
    std::map<SlaveKey, ProbedSlave> m_probed;
    // The slaves the pass's one search found (master-to-slave, slave-to-master).
    bool m_passSearched = false;
    std::vector<uint32_t> m_passM2s;
    std::vector<uint32_t> m_passS2m;
};

// The XCP module access and the extended channel parameters joined into a
// module bus: the access uses the configuration's memory map and the session
// of its XCP client.
void AttachSecondFamilyParts(CModuleBus& bus, CConfiguration& configuration);
