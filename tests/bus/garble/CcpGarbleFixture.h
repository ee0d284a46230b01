#pragma once
// A first-family module on the virtual bus that holds its own bytes in every
// field a read takes, a record that differs from it everywhere, and the test
// whether a record holds what its module holds (read and search under faults).
#include <cstring>
#include <string>

#include "bus/modulebus/ModuleBusFixture.h"
#include "common/RecordImage.h"
#include "common/WireFaults.h"
#include "model/ModuleKinds.h"

namespace garble {

using testutil::RecordImage;
using testutil::WireFault;
using testutil::WireFaultInjector;

constexpr uint32_t kCro = 0x667;
constexpr uint32_t kDto = 0x7E1;
constexpr uint32_t kExtended = 0x00FC0000;

class CcpGarble : public ModuleBusFixture {
protected:
    Sim& AddModule(const std::string& designation, uint16_t version, uint16_t station = 42)
    {
        Sim& s = AddSim(station, designation, 48, version);
        s.memory->SetExtendedParameters(kExtended, 8);
        for (uint32_t i = 0; i < 8u * 32; ++i)
            s.Mem().Write8(kExtended + i, static_cast<uint8_t>(i * 5 + 1));
        for (uint32_t i = 0; i < 32u * 76; ++i)
            s.Mem().Write8(s.K() + i, static_cast<uint8_t>(i * 13 + 1));
        s.Mem().Write16(s.H() + 254, 0x0403);
        s.memory->StoreImageCrcs();
        return s;
    }
    // A record that differs from the module in every byte it carries.
    int AddDifferingRecord(const std::string& designation)
    {
        const int index = AddRecord(42, designation);
        CModule& m = Record(index);
        m.Header().SetUserName("Vorher");
        for (uint32_t i = 0; i < 32u * 76; ++i)
            m.ChannelTable().RecordData()[i] = static_cast<uint8_t>(i * 7 + 3);
        m.SetFoundOnBus(1);
        m.SetInSync(1);
        return index;
    }
    // Whether the record holds what the module holds, every field a read takes.
    static std::string Differences(const CModule& m, Sim& s)
    {
        std::string d;
        if (m.GetDesignation() != s.module->Config().designation)
            d += " designation " + m.GetDesignation();
        std::vector<uint8_t> header = s.Mem().Bytes(s.H(), CModuleHeader::kSize);
        header[5] = 1; // byte order and send mode: the read sets both
        header[6] = 1;
        if (std::memcmp(m.Header().Data(), header.data(), header.size()) != 0)
            d += " header";
        const uint32_t records = static_cast<uint32_t>(KindBusRecords(m.GetDesignation()));
        if (std::memcmp(m.ChannelTable().RecordData(), s.Mem().Bytes(s.K(), records * 76).data(), records * 76) != 0)
            d += " table";
        if (m.SupportsStatusQuery() ? m.GetStatusWord() != static_cast<int16_t>(s.Mem().Read16(s.H() + 254))
                                    : m.GetStatusState() != -1)
            d += " status";
        if (m.IsCcpAnalogPlain()) {
            for (uint32_t n = 0; n < records; ++n) {
                if (!m.ChannelTable().GetExtendedParamsFlag(static_cast<int>(n)) ||
                    std::memcmp(&m.ChannelTable().SensorParams(static_cast<int>(n)),
                                s.Mem().Bytes(kExtended + 8 * n, 8).data(), 8) != 0)
                    d += " extended " + std::to_string(n);
            }
        }
        if (m.IsFoundOnBus() != 1 || m.IsInSync() != 1)
            d += " flags";
        return d;
    }
    static WireFaultInjector Answers()
    {
        return WireFaultInjector([](const candrv::VirtualFrame& f) { return f.id == kDto; });
    }
};

} // namespace garble
