// The program's main job on both demo set-ups: every module takes an edited
// record with "Schreiben", and after the record was cleared "Lesen" brings
// back every field the device stores.
//
// Not stored on the device, so not compared (they stay in the set-up file):
// - channel comments, calibration values and derived channel types: the
//   channel table's own fields outside the 76-byte records;
// - channel records behind the device's table (gateway rules 5-16 of
//   "Gateway4", the outputs of "Nastiku16"): the grids mark them;
// - the extended channel parameters of modules that are no plain analog
//   first-family modules, and the LED intensity of second-family modules:
//   "Schreiben" does not send them;
// - a first-family module's byte order and send mode: a read sets both to 1;
// - a flow or clock module's header beyond its user name: "Schreiben" sends
//   only the name, the module fills in the rest.
#include <algorithm>
#include <cstring>

#include "bus/ModuleBus.h"
#include "common/RecordImage.h"
#include "model/GridCodeTables.h"
#include "model/ModuleKinds.h"
#include "model/VoskModuleList.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "platform/Clock.h"

namespace {

using testutil::RecordImage;

class DemoRoundTrip : public moduledlgs_test::ModuleDlgViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString SourceFile() const override { return TestDataQ("/") + QLatin1String(GetParam()); }

    std::string BoxTexts() const
    {
        std::string texts;
        for (const auto& box : prompts.Boxes())
            texts += box.text + " | ";
        return texts;
    }
    static CVoskAnalogModule* AnalogObject(int index)
    {
        return dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(index));
    }
    // Other values in every field the device keeps.
    static void Edit(CModule& m, int index, int32_t records)
    {
        m.Header().SetUserName("Neu " + m.GetSerialNumberText());
        for (int n = 0; n < records; ++n) {
            uint8_t* record = m.ChannelTable().Channel(n).bytes;
            for (size_t i = 0; i < CModuleChannel::kSize; ++i)
                record[i] = static_cast<uint8_t>(record[i] ^ (0x21 + n + i));
            m.ChannelTable().Channel(n).SetName("Kanal_" + std::to_string(n) + "_neu");
            CSensorParams& sensor = m.ChannelTable().SensorParams(n);
            sensor.offset = 1000 + n;
            sensor.gain = 1.5f + static_cast<float>(n);
            m.ChannelTable().SetExtendedParamsFlag(n, 1);
        }
        if (CVoskAnalogModule* analog = AnalogObject(index)) {
            int n = 0;
            for (DUDChannelParams& p : analog->ChannelParams()) {
                p.SetHighWaterMark(500 + n);
                p.SetLowWaterMark(-500 - n);
                p.SetDenoise(static_cast<uint8_t>(n + 1));
                p.SetPredivider(static_cast<uint8_t>(n % 16 + 1));
                p.SetTimeout(static_cast<uint16_t>(2000 + n));
                p.SetFilter(static_cast<uint16_t>(n + 3));
                ++n;
            }
        }
    }
    // The record as after "Neu": nothing of the device left in it.
    static void Clear(CModule& m, int index)
    {
        m.Header().SetUserName("");
        std::memset(m.ChannelTable().RecordData(), 0, CModuleChannelTable::kChannels * CModuleChannel::kSize);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            m.ChannelTable().SensorParams(n) = CSensorParams{};
            m.ChannelTable().SetExtendedParamsFlag(n, 0);
        }
        if (CVoskAnalogModule* analog = AnalogObject(index))
            for (DUDChannelParams& p : analog->ChannelParams())
                p = DUDChannelParams{};
        m.SetInSync(0);
    }
};

TEST_P(DemoRoundTrip, EveryModuleWritesAndReadsBackWhatItStores)
{
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    ASSERT_NE(bus, nullptr);
    // The flag polls wait in program time.
    platform::FakeClock clock{1000};
    const platform::ScopedClock scoped{clock};
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        CModule& m = *g_pConfiguration->GetModule(index);
        const std::string d = m.GetDesignation();
        SCOPED_TRACE(d + " " + m.GetSerialNumberText());
        // A data logger is no module on the CAN bus: nothing answers for it.
        if (d == "VanDrel")
            continue;
        const int32_t records = std::clamp<int32_t>(KindBusRecords(d), 0, CModuleChannelTable::kChannels);
        Edit(m, index, records);
        prompts.Clear();
        ASSERT_EQ(bus->WriteModuleConfiguration(index, 0), 1) << BoxTexts();
        // The check right after the write finds module and record alike.
        m.SetInSync(0);
        bus->CheckAllModules(0);
        EXPECT_EQ(m.IsInSync(), 1);
        const RecordImage written(m, index);

        Clear(m, index);
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1) << BoxTexts();
        const RecordImage read(m, index);
        EXPECT_EQ(m.IsInSync(), 1);
        EXPECT_EQ(m.IsFoundOnBus(), 1);

        // The header: a first-family read sets byte order and send mode.
        std::vector<uint8_t> header = written.header;
        if (m.GetProtocolType() == kProtocolCcp)
            header[5] = header[6] = 1;
        if (m.IsXcpFlowModule())
            EXPECT_EQ(m.GetUserName(), "Neu " + m.GetSerialNumberText());
        else
            EXPECT_EQ(read.header, header);
        // The records the device holds.
        const size_t bytes = static_cast<size_t>(records) * CModuleChannel::kSize;
        EXPECT_TRUE(
            std::equal(read.table.begin(), read.table.begin() + static_cast<ptrdiff_t>(bytes), written.table.begin()));
        if (m.IsCcpAnalogPlain()) {
            for (int n = 0; n < records; ++n) {
                EXPECT_EQ(m.ChannelTable().SensorParams(n).offset, 1000 + n) << n;
                EXPECT_EQ(m.ChannelTable().SensorParams(n).gain, 1.5f + static_cast<float>(n)) << n;
            }
        }
        EXPECT_EQ(read.params, written.params);
        // At most the notice that a write with long averaging takes its time.
        for (const auto& box : prompts.Boxes())
            EXPECT_EQ(box.text.rfind("Das Schreiben auf das Modul kann bis zu", 0), 0u) << box.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoRoundTrip, ::testing::Values("demo.vdr", "moduledlgs/demo.vdr"),
                         [](const auto& info) {
                             return std::string(info.param) == "demo.vdr" ? std::string("Small") : std::string("Rich");
                         });

} // namespace
