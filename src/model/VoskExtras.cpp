// The second-family extra keys of a module section: LED intensity and option
// bits of every second-family object, the AC_* channel parameters and the
// FILTER_* records of an analog object, the FL_* parameters of a flow object.
#include <string>

#include "model/Configuration.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/VoskExtraKeys.h"
#include "model/VoskModuleList.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

namespace {

// "AC_TIMEOUT" and 3 give "AC_TIMEOUT_3". Reading and writing both build their numbered keys here,
// so a change affects both sides.
std::string VoskKey(const char* word, int n)
{
    return std::string(word) + "_" + platform::FormatInt32(n);
}

} // namespace

uint8_t ReadLedIntensityKey(const platform::ProfileFile& profile, size_t section)
{
    // Only the low byte counts: 256 gives 0 and -1 gives 255.
    return static_cast<uint8_t>(profile.GetInt(section, "LED_INTENSITY", 255) & 0xFF);
}

uint32_t ReadFactoryOptionsKey(const platform::ProfileFile& profile, size_t section)
{
    // The bits pass through a signed number here and in WriteVoskExtras, so a set top bit appears
    // in the file as a negative value.
    return static_cast<uint32_t>(profile.GetInt(section, "FABPARAM_OPTIONS", 0));
}

std::vector<DUDChannelParams> ReadAnalogParamKeys(const platform::ProfileFile& profile, size_t section, size_t count)
{
    std::vector<DUDChannelParams> list(count);
    for (size_t i = 0; i < list.size(); ++i) {
        // Keys count from 1, the list from 0: channel 1 is list[0].
        const int n = static_cast<int>(i) + 1;
        DUDChannelParams& p = list[i];
        p.SetHighWaterMark(profile.GetInt(section, VoskKey("AC_HIGH_WATER_MARK", n), 0));
        p.SetLowWaterMark(profile.GetInt(section, VoskKey("AC_LOW_WATER_MARK", n), 0));
        p.SetDenoise(static_cast<uint8_t>(profile.GetInt(section, VoskKey("AC_DENOISE", n), 0)));
        const int32_t predivider = profile.GetInt(section, VoskKey("AC_PREDIVIDER", n), 1);
        // Values outside 1 to 16 fall back to 1 and are not clamped, so 17 gives 1. The test runs
        // on the full number before it is narrowed; otherwise 260 would pass as 4.
        p.SetPredivider(static_cast<uint8_t>(predivider <= 0 || predivider > 16 ? 1 : predivider));
        const int32_t timeout = profile.GetInt(section, VoskKey("AC_TIMEOUT", n), 3000);
        // A stored 0 is treated like a missing key and gives 3000.
        p.SetTimeout(static_cast<uint16_t>(timeout == 0 ? 3000 : timeout));
        p.SetFilter(static_cast<uint16_t>(profile.GetInt(section, VoskKey("AC_FILTER", n), 0)));
    }
    return list;
}

void ReadFilterKeys(const platform::ProfileFile& profile, size_t section, FilterTable& table)
{
    // The table must already hold at least kFilterRecordsInFile records, as nothing is resized
    // here.
    for (int n = 1; n <= kFilterRecordsInFile; ++n) {
        FilterRecord& r = table[static_cast<size_t>(n - 1)];
        r.SetName(profile.GetString(section, VoskKey("FILTER_NAME", n), "", 100));
        // The cast keeps negative percentages in their byte form: -20 becomes 236, which
        // WriteVoskExtras turns back into -20.
        r.SetPercent(static_cast<uint8_t>(profile.GetInt(section, VoskKey("FILTER_PERCENT", n), 100)));
    }
}

FlowParams ReadFlowParamKeys(const platform::ProfileFile& profile, size_t section)
{
    FlowParams p;
    // Empty or non-numeric texts read as 0.
    p.SetWeightOfLastSampled(static_cast<float>(
        platform::ParseLeadingDouble(profile.GetString(section, "FL_WEIGHT_OF_LAST_SAMPLED_1", ""))));
    p.SetMinWeightOfLastSample(static_cast<float>(
        platform::ParseLeadingDouble(profile.GetString(section, "FL_MIN_WEIGHT_OF_LAST_SAMPLE_1", ""))));
    p.SetCutOffTime(profile.GetInt(section, "FL_CUT_OFF_TIME_1", 0));
    return p;
}

namespace {

void ReadAnalogFilterKeys(const platform::ProfileFile& profile, size_t section, const CModule& module,
                          CVoskAnalogModule& object)
{
    // The object's record count decides how many channels are read, and the whole list is
    // replaced, so earlier values do not survive.
    object.ChannelParams() = ReadAnalogParamKeys(profile, section, static_cast<size_t>(object.RecordCount()));
    // Only a strain-gauge or analog product takes its filter records from the file.
    if (module.IsDmsOrAnalogProduct())
        ReadFilterKeys(profile, section, object.Filters());
}

void ReadFlowKeys(const platform::ProfileFile& profile, size_t section, CVoskFlowModule& object)
{
    // Leaves exactly one record, whatever the list held before.
    object.Flow().assign(1, ReadFlowParamKeys(profile, section));
}

} // namespace

// Works on the module added last, so it must be called after the module of this section has been
// added and before the next one. The object list is expected to use the same index as the module
// list; without a list, a module or an object nothing is read.
void CConfiguration::ReadVoskExtras(const platform::ProfileFile& profile, size_t section)
{
    if (!m_voskList || GetModuleCount() == 0)
        return;
    const int index = GetModuleCount() - 1;
    CVoskModule* object = m_voskList->GetAt(index);
    if (!object)
        return;
    object->Current().ledIntensity = ReadLedIntensityKey(profile, section);
    object->Current().fab.SetOptions(ReadFactoryOptionsKey(profile, section));
    // Set even when the options key is missing, in which case the options are 0.
    object->Current().fabPresent = 1;
    // The type decides which class the object is cast to below, and the casts themselves check
    // nothing. Objects of other types get only the common keys above.
    const int32_t type = CVoskModuleList::TypeFromIdentification(*object);
    if (type == kVoskAnalog)
        ReadAnalogFilterKeys(profile, section, *GetModule(index), static_cast<CVoskAnalogModule&>(*object));
    else if (type == kVoskFlow)
        ReadFlowKeys(profile, section, static_cast<CVoskFlowModule&>(*object));
}

// Counterpart of ReadVoskExtras, but for any module index. The key names and number forms must
// match what the readers above expect. Without a list or an object at that index nothing is
// written.
void CConfiguration::WriteVoskExtras(const std::string& section, int index) const
{
    const CVoskModule* object = m_voskList ? m_voskList->GetAt(index) : nullptr;
    if (!object)
        return;
    IniSetLong(section, "LED_INTENSITY", object->Current().ledIntensity);
    IniSetLong(section, "FABPARAM_OPTIONS", static_cast<int32_t>(object->Current().fab.GetOptions()));
    const int32_t type = CVoskModuleList::TypeFromIdentification(*object);
    if (type == kVoskAnalog) {
        const auto& analog = static_cast<const CVoskAnalogModule&>(*object);
        int n = 1;
        // Writes as many channels as the list holds, numbered from 1 in list order.
        for (const DUDChannelParams& p : analog.ChannelParams()) {
            IniSetLong(section, VoskKey("AC_HIGH_WATER_MARK", n), p.GetHighWaterMark());
            IniSetLong(section, VoskKey("AC_LOW_WATER_MARK", n), p.GetLowWaterMark());
            IniSetLong(section, VoskKey("AC_DENOISE", n), p.GetDenoise());
            IniSetLong(section, VoskKey("AC_PREDIVIDER", n), p.GetPredivider());
            IniSetLong(section, VoskKey("AC_TIMEOUT", n), p.GetTimeout());
            IniSetLong(section, VoskKey("AC_FILTER", n), p.GetFilter());
            ++n;
        }
        // Filter records are written for each analog object, while reading also asks for the
        // product of the module.
        for (n = 1; n <= kFilterRecordsInFile; ++n) {
            const FilterRecord& r = analog.Filters()[static_cast<size_t>(n - 1)];
            IniSetString(section, VoskKey("FILTER_NAME", n), r.GetName());
            // The percentage byte is the module's signed cut-off factor.
            IniSetLong(section, VoskKey("FILTER_PERCENT", n), static_cast<int8_t>(r.GetPercent()));
        }
    } else if (type == kVoskFlow) {
        // Numbering starts at 1, so the first record lands in the "_1" keys, the only ones
        // ReadFlowParamKeys reads.
        int n = 1;
        for (const FlowParams& p : static_cast<const CVoskFlowModule&>(*object).Flow()) {
            IniSetString(section, VoskKey("FL_WEIGHT_OF_LAST_SAMPLED", n),
                         platform::FormatDoubleF(p.GetWeightOfLastSampled()));
            IniSetString(section, VoskKey("FL_MIN_WEIGHT_OF_LAST_SAMPLE", n),
                         platform::FormatDoubleF(p.GetMinWeightOfLastSample()));
            IniSetLong(section, VoskKey("FL_CUT_OFF_TIME", n), p.GetCutOffTime());
            ++n;
        }
    }
}
