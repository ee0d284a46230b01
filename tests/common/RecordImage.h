/*
 * Copies a module's state into plain values on construction, so that images taken before and after
 * a read can be compared with ==. The module passed in supplies the record; the index looks up the
 * analog parameters and the LED value globally, so both must mean the same module. An image keeps
 * no pointer into the model.
 */
#pragma once
// Everything of a module record (and its second-family parameter object) that
// a read from the module may change, to compare before and after a read.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Configuration.h"
#include "model/Module.h"
#include "model/VoskModuleList.h"

namespace testutil {

struct RecordImage {
    std::vector<uint8_t> header;
    std::vector<uint8_t> table;  // records, sensor parameters and their valid bytes
    std::vector<uint8_t> params; // analog channel parameters of the object
    std::string designation;
    std::string serial;
    int32_t product = 0;
    uint8_t found = 0;
    uint8_t inSync = 0;
    int32_t status = 0;
    int16_t statusWord = 0;
    // Stays -1 without a configuration, list or object at the index; an object appearing later
    // with intensity 0 makes the images differ.
    int32_t led = -1;

    RecordImage(const CModule& m, int index)
        : header(m.Header().Data(), m.Header().Data() + CModuleHeader::kSize),
          table(m.ChannelTable().RecordData(),
                m.ChannelTable().RecordData() + CModuleChannelTable::kChannels * CModuleChannel::kSize),
          designation(m.GetDesignation()), serial(m.GetSerialNumberText()), product(m.GetProductNumber()),
          found(m.IsFoundOnBus()), inSync(m.IsInSync()), status(m.GetStatusState()), statusWord(m.GetStatusWord())
    {
        // Follows the channel records: channel n starts at kChannels * CModuleChannel::kSize + n *
        // (sizeof(CSensorParams) + 1), its flag byte last.
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            const auto* p = reinterpret_cast<const uint8_t*>(&m.ChannelTable().SensorParams(n));
            table.insert(table.end(), p, p + sizeof(CSensorParams));
            table.push_back(m.ChannelTable().GetExtendedParamsFlag(n));
        }
        for (const DUDChannelParams& p : AnalogChannelParamsOf(index))
            params.insert(params.end(), p.bytes, p.bytes + DUDChannelParams::kSize);
        const CVoskModuleList* list = g_pConfiguration ? g_pConfiguration->GetVoskModuleList() : nullptr;
        if (const CVoskModule* object = list ? list->GetAt(index) : nullptr)
            led = object->Current().ledIntensity;
    }
    bool operator==(const RecordImage& o) const
    {
        // A field added above must be compared here too, or its change goes unnoticed.
        return header == o.header && table == o.table && params == o.params && designation == o.designation &&
               serial == o.serial && product == o.product && found == o.found && inSync == o.inSync &&
               status == o.status && statusWord == o.statusWord && led == o.led;
    }
};

} // namespace testutil
