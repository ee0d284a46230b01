/*
 * Keeps one typed object per entry of the configuration's module array and passes calls made by
 * module index on to it. When the array changes, the event hub calls back into the list, which
 * appends, inserts, copies or erases at the same index. A new object is made in steps: a temporary
 * generic object carries the module's descriptor, its designation gives the type, and the creator
 * of that type builds the typed object from the temporary. Entries may be null, so lookups go
 * through GetAt and the callers handle a missing object. The accessors at the end reach the same
 * objects through the configuration.
 */
#include "model/VoskModuleList.h"

#include <cstdio>

#include "model/Configuration.h"
#include "model/ModuleKinds.h"
#include "model/ModuleListEvents.h"

namespace {

// Serves the kinds whose constructor needs nothing but the source object.
template <typename Kind> class KindCreator : public CVoskModuleCreator {
public:
    std::unique_ptr<CVoskModule> CreateShared(const CVoskModule& source) const override
    {
        return std::make_unique<Kind>(source);
    }
};

// Flow and clock modules share one class and differ by the number handed to its constructor, so
// the creator has to carry that number.
class FlowCreator : public CVoskModuleCreator {
public:
    explicit FlowCreator(int32_t kind) : m_kind(kind) {}
    std::unique_ptr<CVoskModule> CreateShared(const CVoskModule& source) const override
    {
        return std::make_unique<CVoskFlowModule>(source, m_kind);
    }

private:
    int32_t m_kind;
};

// A descriptor without a module record behind it (the connected creator's start).
class BareDescriptor : public CModuleDescriptor {
public:
    bool IsXcpModule() const override { return true; }
};

} // namespace

// ---------------------------------------------------------------- creators

const CVoskModuleCreator* CVoskModuleCreator::ForType(int32_t type)
{
    // The creators are built once, on the first call, and live until the program ends. Callers may
    // keep the pointers and must not free them.
    static const KindCreator<CVoskThermoModule> thermo;
    static const KindCreator<CVoskAnalogModule> analog;
    static const KindCreator<CVoskDmsModule> dms;
    static const FlowCreator flow(kVoskFlow);
    static const FlowCreator clock(kVoskClock);
    switch (type) {
    case kVoskThermo:
        return &thermo;
    case kVoskAnalog:
        return &analog;
    case kVoskDms:
        return &dms;
    case kVoskFlow:
        return &flow;
    case kVoskClock:
        return &clock;
    default:
        // Also reached for kVoskNone, so callers have to check for null before they use the
        // creator.
        return nullptr;
    }
}

// The object is returned even when the connect or the basic initialisation fails, and these
// failures show up only in the trace output. A caller cannot take a non-null result as proof of a
// connection.
std::unique_ptr<CVoskModule> CVoskModuleCreator::CreateConnected(uint32_t masterToSlaveId, uint32_t slaveToMasterId,
                                                                 IXcpClientAccess* client, uint32_t trace) const
{
    CVoskGenericModule start(BareDescriptor(), client);
    // Both identifiers are marked as extended, that is 29-bit.
    start.SetCanTransport(masterToSlaveId, true, slaveToMasterId, true);
    start.SetTrace(trace);
    std::unique_ptr<CVoskModule> object = CreateShared(start);
    if (!object)
        return nullptr;
    // The new object's count is its own once the start object is gone; it owns the connection.
    object->SetConnectionOwner(true);
    CXcpTransportDesc desc = object->Transport();
    // Connect reports success as 1, while BasicInit below reports it as 0. The slave information
    // is passed by reference, so what the client stores there during the connect stays with the
    // object and is in place for BasicInit.
    if (client && client->Connect(desc, object->SlaveInfo(), 0) == 1) {
        if (trace)
            std::printf("XCP connect successfully done \n");
        const int init = object->BasicInit();
        if (trace)
            std::printf(init == 0 ? "VOSK module successfully initialised \n" : "Basic read failed\n");
    } else if (trace) {
        std::printf("Error during XCP connect \n");
    }
    return object;
}

// ---------------------------------------------------------------- list

CVoskModuleList::CVoskModuleList(CConfiguration& configuration)
    : m_client(configuration.GetXcpClient()), m_events(&configuration.GetEvents())
{
    // The callbacks capture this, so the list must stay at its address while it is registered. Its
    // copy operations are deleted, and the destructor unregisters it.
    CModuleListEvents::Callbacks callbacks;
    callbacks.added = [this](CModule* m) { return OnModuleAdded(m); };
    callbacks.inserted = [this](int i, CModule* m) { return OnModuleInserted(i, m); };
    callbacks.copied = [this](int s, int t) { return OnModuleCopied(s, t); };
    callbacks.removed = [this](int i) { return OnModuleRemoved(i); };
    m_events->Register(this, callbacks);
}

CVoskModuleList::~CVoskModuleList()
{
    // A default-constructed list has no hub. Otherwise the hub must still exist at this point, and
    // unregistering comes before clearing so that no event can reach a list being torn down.
    if (m_events)
        m_events->Unregister(this);
    Clear();
}

// The type is derived from the designation on every call and not stored, so it follows any change
// of the descriptor.
int32_t CVoskModuleList::TypeFromIdentification(const CModuleDescriptor& object)
{
    return KindXcpObjectType(object.GetDescriptorDesignation());
}

// Null stands for two cases, an index out of range and an entry without object. The methods below
// rely on this single check instead of testing the index themselves.
CVoskModule* CVoskModuleList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_objects[static_cast<size_t>(index)].get();
}

int32_t CVoskModuleList::TypeAt(int index) const
{
    const CVoskModule* object = GetAt(index);
    return object ? TypeFromIdentification(*object) : kVoskNone;
}

int CVoskModuleList::AddFromIdentification(const CVoskModule& descriptorObject)
{
    const CVoskModuleCreator* creator = CVoskModuleCreator::ForType(TypeFromIdentification(descriptorObject));
    std::unique_ptr<CVoskModule> object = creator ? creator->CreateShared(descriptorObject) : nullptr;
    // Noted before the move, because the local pointer is null afterwards in either case.
    const bool made = object != nullptr;
    // A null object is appended too, otherwise all later entries would slip by one against their
    // modules. With two entries present, a known kind returns 2 and an unknown one returns -1, and
    // the list has three entries both times.
    m_objects.push_back(std::move(object));
    return made ? GetCount() - 1 : -1;
}

// The temporary lives only for this call. The typed object is built from it and handed to the
// caller, who puts it into the list.
std::unique_ptr<CVoskModule> CVoskModuleList::MakeFor(const CModule& module) const
{
    // Also without a client (no bus layer): the object keeps the module's
    // second-family parameters for load and save; its transfers fail.
    if (!module.IsXcpModule())
        return nullptr;
    CVoskGenericModule temporary(module, m_client);
    const CVoskModuleCreator* creator = CVoskModuleCreator::ForType(TypeFromIdentification(temporary));
    return creator ? creator->CreateShared(temporary) : nullptr;
}

int CVoskModuleList::OnModuleAdded(CModule* module)
{
    if (!module)
        return 0;
    // Done before the temporary is built, since the type is then read from the descriptor's
    // designation.
    module->SyncDescriptor();
    // Every module gets its entry, so that entry i stays module i's even when
    // no object can be made (no kind), also without a client (no bus layer):
    // the object keeps the module's second-family parameters for load and
    // save; its transfers fail.
    if (!module->IsXcpModule()) {
        m_objects.push_back(nullptr);
        return 0;
    }
    CVoskGenericModule temporary(*module, m_client);
    return AddFromIdentification(temporary);
}

// An index equal to the count is allowed and appends: with three entries, 0 to 3 are accepted and
// 4 gives -1.
int CVoskModuleList::OnModuleInserted(int index, CModule* module)
{
    if (index < 0 || index > GetCount())
        return -1;
    std::unique_ptr<CVoskModule> object;
    if (module) {
        module->SyncDescriptor();
        object = MakeFor(*module);
    }
    // Inserted even when the object is null, so that the entries behind it move up together with
    // their modules.
    m_objects.insert(m_objects.begin() + index, std::move(object));
    return index;
}

// The checks run from cheap to specific, and the target is not touched until all of them have
// passed.
int CVoskModuleList::CopyParameters(int source, int target)
{
    if (m_objects.empty() || source == target)
        return -1;
    CVoskModule* from = GetAt(source);
    CVoskModule* to = GetAt(target);
    if (!from || !to)
        return -1;
    if (TypeFromIdentification(*from) != TypeFromIdentification(*to))
        return -2;
    // The kinds copy their record vectors whole, so with different channel counts the target would
    // end up with a record count that does not match its channels.
    if (from->GetDescriptorChannelCount() != to->GetDescriptorChannelCount())
        return -3;
    const CVoskModuleCreator* creator = CVoskModuleCreator::ForType(TypeFromIdentification(*from));
    // Without a creator for the type nothing is copied, and the result is still 0.
    if (creator)
        creator->CopyParameters(*from, *to);
    return 0;
}

// Erasing frees the object and closes the gap, so pointers obtained for this entry become invalid
// and later modules are found one index lower. The result is 1 for removed and 0 for a bad index.
int CVoskModuleList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return 0;
    m_objects.erase(m_objects.begin() + index);
    return 1;
}

// ---------------------------------------------------------------- IVoskObjects

void CVoskModuleList::Bind(int index, uint32_t masterToSlaveId, bool masterToSlaveExtended, uint32_t slaveToMasterId,
                           bool slaveToMasterExtended, const CXcpSlaveInfo& slaveInfo)
{
    CVoskModule* object = GetAt(index);
    if (!object)
        return;
    // SetClient on the list changes only the list's own pointer. Objects that already exist
    // receive the present client here.
    object->SetClient(m_client);
    object->SetCanTransport(masterToSlaveId, masterToSlaveExtended, slaveToMasterId, slaveToMasterExtended);
    object->SetSlaveInfo(slaveInfo);
}

int CVoskModuleList::BasicInit(int index)
{
    CVoskModule* object = GetAt(index);
    // A missing object answers -1, the same as a failed step, so no caller mistakes it for a
    // completed transfer.
    return object ? object->BasicInit() : -1;
}

int CVoskModuleList::UploadParameters(int index)
{
    CVoskModule* object = GetAt(index);
    return object ? object->UploadParameters() : -1;
}

int CVoskModuleList::DownloadParameters(int index)
{
    CVoskModule* object = GetAt(index);
    return object ? object->DownloadParameters() : -1;
}

int CVoskModuleList::VerifyParameters(int index)
{
    CVoskModule* object = GetAt(index);
    // Without an object the answer is 0, which reads as not in agreement, rather than a negative
    // error.
    return object ? object->VerifyParameters() : 0;
}

void CVoskModuleList::ResetDefaults(int index)
{
    if (CVoskModule* object = GetAt(index))
        object->ResetDefaults();
}

int CVoskModuleList::WriteUserName(int index, const uint8_t* name, uint32_t length)
{
    // The cast gives null for a missing object as well as for another kind, so both end in -1.
    auto* flow = dynamic_cast<CVoskFlowModule*>(GetAt(index));
    return flow ? flow->WriteUserName(name, length) : -1;
}

int CVoskModuleList::ReadSwitches(int index, uint32_t& word)
{
    CVoskModule* object = GetAt(index);
    // Without an object the caller's word is left unchanged.
    return object ? object->ReadSwitches(word) : -1;
}

int CVoskModuleList::WriteSwitches(int index, uint32_t word)
{
    CVoskModule* object = GetAt(index);
    return object ? object->WriteSwitches(word) : -1;
}

bool CVoskModuleList::GetFactoryOptions(int index, uint32_t& options) const
{
    const CVoskModule* object = GetAt(index);
    if (!object)
        return false;
    // Taken from the object's current record without any transfer, so it is only as recent as the
    // last load or upload.
    options = object->Current().fab.GetOptions();
    return true;
}

// The same index is used for the module array and the list. The designation is checked first, and
// the cast then confirms the object's class. The list keeps ownership, so the pointer must not be
// held across a removal of the module.
CVoskFlowModule* CConfiguration::GetVoskFlowModule(int index) const
{
    const CModule* module = GetModule(index);
    if (!module || !m_voskList)
        return nullptr;
    if (!KindHasXcpFlowObject(module->GetDesignation()))
        return nullptr;
    return dynamic_cast<CVoskFlowModule*>(m_voskList->GetAt(index));
}

// Points at the object's own records, not at a copy. An upload or a parameter copy replaces the
// content, and removing the module ends the vector's life. AnalogChannelParamsOf returns a copy
// for callers that need to keep the records.
const std::vector<DUDChannelParams>* CConfiguration::GetAnalogChannelParams(int index) const
{
    const CModule* module = GetModule(index);
    if (!module || !m_voskList || !BehavesLike(module->GetDesignation(), ModuleKind::Analog, KindAspect::Capabilities))
        return nullptr;
    const auto* analog = dynamic_cast<const CVoskAnalogModule*>(m_voskList->GetAt(index));
    return analog ? &analog->ChannelParams() : nullptr;
}

CVoskFlowModule* GetVoskFlowModule(int index)
{
    // Works on the configuration in use and gives null when there is none.
    return g_pConfiguration ? g_pConfiguration->GetVoskFlowModule(index) : nullptr;
}

std::vector<DUDChannelParams> AnalogChannelParamsOf(int index)
{
    if (!g_pConfiguration || !g_pConfiguration->GetVoskModuleList())
        return {};
    // Here the object's class alone decides. The designation is not checked as it is in
    // GetAnalogChannelParams.
    const auto* analog = dynamic_cast<const CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(index));
    return analog ? analog->ChannelParams() : std::vector<DUDChannelParams>();
}
