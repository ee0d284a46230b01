#pragma once
// The second-family module objects of a configuration, one entry per module
// of the module array (null for a module without object). The list follows
// every change of the array through the configuration's event hub, so entry i
// always belongs to module i.
#include <memory>
#include <vector>

#include "model/VoskModule.h"
#include "model/VoskObjects.h"

class CConfiguration;
class CModuleListEvents;

// Makes the typed objects of one kind.
class CVoskModuleCreator {
public:
    virtual ~CVoskModuleCreator() = default;
    // From a temporary object: shares its connection count, starts with empty sets.
    virtual std::unique_ptr<CVoskModule> CreateShared(const CVoskModule& source) const = 0;
    // A connected object: opens the connection itself (and closes it when freed)
    // and runs the basic initialisation.
    std::unique_ptr<CVoskModule> CreateConnected(uint32_t masterToSlaveId, uint32_t slaveToMasterId,
                                                 IXcpClientAccess* client, uint32_t trace) const;
    // A copy with a connection count of its own.
    std::unique_ptr<CVoskModule> CreateCopy(const CVoskModule& source) const { return source.Clone(); }
    // The kind's parameters from source to target: 1.
    int CopyParameters(const CVoskModule& source, CVoskModule& target) const
    {
        target.CopyParametersFrom(source);
        return 1;
    }
    // The creator of a type (1 to 5); null for any other.
    static const CVoskModuleCreator* ForType(int32_t type);
};

class CVoskModuleList : public IVoskObjects {
public:
    CVoskModuleList() = default;
    // Registers with the configuration's event hub and takes its XCP client.
    explicit CVoskModuleList(CConfiguration& configuration);
    ~CVoskModuleList() override;
    CVoskModuleList(const CVoskModuleList&) = delete;
    CVoskModuleList& operator=(const CVoskModuleList&) = delete;

    void SetClient(IXcpClientAccess* client) { m_client = client; }
    IXcpClientAccess* GetClient() const { return m_client; }

    // 1 thermocouple ("Dobrix"), 2 analog ("Quvena"), 3 strain gauge ("DMS"),
    // 4 flow ("FlowRate"), 5 clock ("CAN_Clock"), 0 otherwise; first match wins.
    static int32_t TypeFromIdentification(const CModuleDescriptor& object);
    int32_t TypeAt(int index) const;
    CVoskModule* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    // Appends the typed object made from a temporary; its index, or -1 (an
    // empty entry was appended) for no kind.
    int AddFromIdentification(const CVoskModule& descriptorObject);

    // Observer callbacks of the module array.
    int OnModuleAdded(CModule* module);
    int OnModuleInserted(int index, CModule* module);
    int OnModuleCopied(int source, int target) { return CopyParameters(source, target); }
    int OnModuleRemoved(int index) { return RemoveAt(index); }
    // 0 done; -1 bad index, equal indices or an empty entry; -2 types differ; -3 channel counts differ.
    int CopyParameters(int source, int target);
    int RemoveAt(int index);
    void Clear() { m_objects.clear(); }

    // ----- IVoskObjects -----
    bool HasObject(int index) const override { return GetAt(index) != nullptr; }
    void Bind(int index, uint32_t masterToSlaveId, bool masterToSlaveExtended, uint32_t slaveToMasterId,
              bool slaveToMasterExtended, const CXcpSlaveInfo& slaveInfo) override;
    int BasicInit(int index) override;
    int UploadParameters(int index) override;
    int DownloadParameters(int index) override;
    int VerifyParameters(int index) override;
    void ResetDefaults(int index) override;
    int WriteUserName(int index, const uint8_t* name, uint32_t length) override;
    int ReadSwitches(int index, uint32_t& word) override;
    int WriteSwitches(int index, uint32_t word) override;
    bool GetFactoryOptions(int index, uint32_t& options) const override;

private:
    // The typed object for a record (null when the record is not second-family).
    std::unique_ptr<CVoskModule> MakeFor(const CModule& module) const;

    IXcpClientAccess* m_client = nullptr;
    std::vector<std::unique_ptr<CVoskModule>> m_objects;
    CModuleListEvents* m_events = nullptr;
};

// The object of a flow or clock module, null for any other entry.
CVoskFlowModule* GetVoskFlowModule(int index);
// A copy of the analog channel-parameter records of module `index` of the
// configuration in use; empty for any module without an analog object.
std::vector<DUDChannelParams> AnalogChannelParamsOf(int index);
