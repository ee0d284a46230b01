#pragma once
// A second-family analog module on the virtual bus that holds its own bytes
// in every field a read takes, a record that differs from it everywhere, and
// the test whether a record (with its parameter object) holds what its module
// holds (read and search under faults).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bus/vosk/VoskFixture.h"
#include "common/RecordImage.h"
#include "common/WireFaults.h"

namespace garble {

using testutil::RecordImage;
using testutil::WireFault;
using testutil::WireFaultInjector;

constexpr uint32_t kSerial = 6301;
constexpr uint32_t kRecords = 4;
constexpr uint8_t kLed = 77;
constexpr uint16_t kStatus = 0x0201;

class XcpGarble : public VoskFixture {
protected:
    // An analog module that holds its own bytes in every field a read takes.
    sim::SimXcpModule& AddModule(const std::string& designation = "Quvena4", uint32_t serial = kSerial)
    {
        sim::SimXcpModule& s = AddSim(serial, designation, kAnalogProduct);
        s.WriteU16(sim::SimXcpModule::kHeader, 1250); // a version that keeps a status word
        for (uint32_t i = 10; i < CModuleHeader::kSize; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * 3 + 1);
            s.Write(sim::SimXcpModule::kHeader + i, &v, 1);
        }
        s.WriteU16(sim::SimXcpModule::kHeader + 254, kStatus);
        for (uint32_t n = 0; n < kRecords; ++n) {
            DUDChannelParams p;
            p.SetHighWaterMark(static_cast<int32_t>(1000 + n));
            p.SetTimeout(static_cast<uint16_t>(2000 + n));
            p.SetPredivider(static_cast<uint8_t>(2 + n));
            p.SetFilter(static_cast<uint16_t>(3 + n));
            s.Write(ParamsAt(n), p.bytes, DUDChannelParams::kSize);
        }
        s.Write(sim::SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset, &kLed, 1);
        const std::vector<uint8_t> fab = sim::SimXcpConfig::CountingFactoryParameters();
        s.Write(sim::SimXcpModule::kFabPara, fab.data(), fab.size());
        for (uint32_t i = 0; i < static_cast<uint32_t>(kFilterRecords) * FilterRecord::kSize; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * 11 + 5);
            s.Write(sim::SimXcpModule::kFilterPara + i, &v, 1);
        }
        return s;
    }

public:
    // Also for the tables of changes the tests apply to a module.
    static uint32_t ParamsAt(uint32_t n)
    {
        return sim::SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + n * DUDChannelParams::kSize;
    }
    static void SetUserName(sim::SimXcpModule& s, const std::string& name)
    {
        uint8_t field[CModuleHeader::kUserNameSize] = {};
        std::copy(name.begin(), name.end(), field);
        s.Write(sim::SimXcpModule::kHeader + CModuleHeader::kUserNameOffset, field, sizeof field);
    }

protected:
    // A record of the module that differs from it everywhere.
    int AddDifferingRecord(const std::string& designation = "Quvena4")
    {
        const int index = AddXcpRecord(kSerial, designation, kAnalogProduct);
        CModule& m = Record(index);
        m.Header().SetUserName("Vorher");
        m.Header().SetSerialWord(static_cast<uint16_t>(kSerial));
        for (int n = 0; n < 4; ++n)
            m.ChannelTable().Channel(n).SetName("alt" + std::to_string(n));
        m.SetInSync(1);
        return index;
    }
    // Two states of a module: its user name, a byte of channel 1's record and
    // channel 0's filter parameter change together.
    static void SetState(sim::SimXcpModule& s, bool changed)
    {
        SetUserName(s, changed ? "Nachher" : "Messstelle " + std::to_string(s.Config().serial));
        const uint8_t byte = changed ? 0x5A : 0x21;
        s.Write(sim::SimXcpModule::kChannels + 76 + 30, &byte, 1);
        uint8_t params[DUDChannelParams::kSize];
        s.Read(ParamsAt(0), params, sizeof params);
        DUDChannelParams p;
        std::copy(params, params + sizeof params, p.bytes);
        p.SetFilter(changed ? 9 : 3);
        s.Write(ParamsAt(0), p.bytes, DUDChannelParams::kSize);
    }
    CVoskAnalogModule& Object(int index) { return dynamic_cast<CVoskAnalogModule&>(*List().GetAt(index)); }
    // Every message box's text, one line each.
    std::string AllText() const
    {
        std::string all;
        for (const auto& box : prompts.Boxes())
            all += box.text + "\n";
        return all;
    }

    // What differs between the record (with its parameter object) and the module.
    std::string Differences(int index, sim::SimXcpModule& s)
    {
        const CModule& m = Record(index);
        std::string d;
        if (m.GetDesignation() != s.Config().designation)
            d += " designation " + m.GetDesignation();
        uint8_t bytes[kRecords * 76] = {};
        s.Read(sim::SimXcpModule::kHeader, bytes, CModuleHeader::kSize);
        if (std::memcmp(m.Header().Data(), bytes, CModuleHeader::kSize) != 0)
            d += " header";
        s.Read(sim::SimXcpModule::kChannels, bytes, sizeof bytes);
        if (std::memcmp(m.ChannelTable().RecordData(), bytes, sizeof bytes) != 0)
            d += " table";
        if (static_cast<uint32_t>(m.GetProductNumber()) != s.ReadU32(sim::SimXcpModule::kHeader + 94))
            d += " product " + std::to_string(m.GetProductNumber());
        if (m.GetStatusWord() != static_cast<int16_t>(s.ReadU16(sim::SimXcpModule::kHeader + 254)))
            d += " status";
        CVoskAnalogModule& object = Object(index);
        for (uint32_t n = 0; n < kRecords; ++n) {
            s.Read(ParamsAt(n), bytes, DUDChannelParams::kSize);
            if (std::memcmp(object.ChannelParams()[n].bytes, bytes, DUDChannelParams::kSize) != 0)
                d += " params " + std::to_string(n);
        }
        s.Read(sim::SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset, bytes, 1);
        if (object.Current().ledIntensity != bytes[0])
            d += " led";
        s.Read(sim::SimXcpModule::kFabPara, bytes, TFabParams::kSize);
        if (std::memcmp(object.Current().fab.bytes, bytes, TFabParams::kSize) != 0)
            d += " fab";
        for (uint32_t f = 0; f < static_cast<uint32_t>(kFilterRecords); ++f) {
            s.Read(sim::SimXcpModule::kFilterPara + f * FilterRecord::kSize, bytes, FilterRecord::kTransferred);
            if (std::memcmp(object.Filters()[f].bytes, bytes, FilterRecord::kTransferred) != 0)
                d += " filter " + std::to_string(f);
        }
        if (m.IsFoundOnBus() != 1 || m.IsInSync() != 1)
            d += " flags";
        return d;
    }
    // The filter table and fab parameters are no part of RecordImage.
    std::vector<uint8_t> ObjectBytes(int index)
    {
        CVoskAnalogModule& object = Object(index);
        std::vector<uint8_t> b(object.Current().fab.bytes, object.Current().fab.bytes + TFabParams::kSize);
        for (const FilterRecord& f : object.Filters())
            b.insert(b.end(), f.bytes, f.bytes + FilterRecord::kSize);
        return b;
    }
};

} // namespace garble
