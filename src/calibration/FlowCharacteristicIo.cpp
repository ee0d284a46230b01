/*
 * Two independent paths move characteristics between the caller's data and the hardware. For a
 * flow module the whole calibration block travels at once, and the module object keeps a copy that
 * a read refreshes and a write uses as input for building the new block. For a sensor each value
 * travels as its own command between connect and disconnect. The first failing command stops the
 * sequence, and its job result decides how the command session is closed.
 */
#include "calibration/FlowCharacteristicIo.h"

#include <cstring>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

constexpr uint16_t kReadItem = 0x2000;
constexpr uint16_t kWriteItem = 0x1000;
// The values are the low byte of the command, so their order is part of the protocol. kCount is an
// item of its own (6, the number of points), not the number of enumerators.
enum Item : uint16_t { kSerial, kViscosity, kInfo, kDate, kMaximum, kPoint, kCount };

// k selects the characteristic through the high byte: reading kInfo (2) of k = 2 gives 0x2000 +
// 0x200 + 2 = 0x2202.
uint16_t ItemCommand(uint16_t base, int k, Item item)
{
    return static_cast<uint16_t>(base + 256 * k + item);
}

// Two 4-character words of a text item.
void TextToWords(const std::string& text, uint32_t& a, uint32_t& b)
{
    // Shorter texts are padded with zeros, longer ones cut after 8 characters.
    char chars[8] = {};
    std::memcpy(chars, text.data(), std::min<size_t>(8, text.size()));
    std::memcpy(&a, chars, 4);
    std::memcpy(&b, chars + 4, 4);
}

std::string WordsToText(uint32_t a, uint32_t b)
{
    // The ninth byte stays zero and ends a text that fills all eight characters.
    char chars[9] = {};
    std::memcpy(chars, &a, 4);
    std::memcpy(chars + 4, &b, 4);
    return std::string(chars);
}

} // namespace

int ReadFlowCharacteristics(int moduleIndex, FlowCharacteristicSet& set)
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->ConnectXcpAndMark(moduleIndex, 0);
    CVoskFlowModule* flow = GetVoskFlowModule(moduleIndex);
    if (!flow)
        return -1;
    std::vector<uint8_t> block(flowblock::kBlockSize, 0);
    // Leaving here keeps both the module object's block and the caller's set as they were.
    if (flow->ReadCalibrationBlock(block.data()) != 0)
        return -2;
    flow->CalibrationBlock() = block;
    FlowCharacteristicSet scratch = set;
    BlockToCharacteristics(block, scratch);
    set = std::move(scratch);
    return 1;
}

int WriteFlowCharacteristics(int moduleIndex, const FlowCharacteristicSet& set)
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->ConnectXcpAndMark(moduleIndex, 0);
    CVoskFlowModule* flow = GetVoskFlowModule(moduleIndex);
    if (!flow)
        return -1;
    std::vector<uint8_t> block = CharacteristicsToBlock(set, flow->CalibrationBlock());
    flow->CalibrationBlock() = block;
    if (flow->UnlockCalibration() < 0)
        return -2;
    // Sealing gets the local block only; the module object keeps the one from before it.
    CVoskFlowModule::SealCalibrationRecords(block.data());
    if (flow->WriteCalibrationBlock(block.data()) != 0)
        return -3;
    // The module takes the block over only on this request; after a failed
    // download it would take a block that is partly old.
    if (flow->SetCommandFlagBit1(true) != 0)
        return -4;
    return 1;
}

std::string FlowCharacteristicsWriteFailureText(int result)
{
    if (result == 1)
        return {};
    // Only here has the block already reached the module, so this case needs its own text; other
    // codes are just shown as a number.
    if (result == -4)
        return "Die Kennlinien wurden in das Modul geladen, aber die Übernahme konnte nicht angefordert werden "
               "(Kommando-Flag nicht gesetzt).\nDas Modul arbeitet weiter mit seinen bisherigen Kennlinien."_cp;
    return platform::FormatC("Die Kennlinien können nicht in das Modul geschrieben werden (Fehler %d)."_cp, result);
}

void EndSensorCommands(CCcpModuleJobs& ccp, int32_t last)
{
    // A sensor that kept the last command's flag set runs no further
    // command: the closing one would only wait out its time-out again.
    if (last == kJobTimeout)
        return;
    uint16_t none = 0;
    ccp.SensorCommand(0, &none, nullptr, nullptr);
}

int ReadSensorCharacteristic(CCcpModuleJobs& ccp, uint16_t station, int k, FlowSensorCharacteristic& target)
{
    CCcpModuleJobs::ReloadTimeOut("100");
    if (ccp.Connect(station, g_GlobalSettings.timeOut) != 1)
        return -1;
    FlowSensorCharacteristic c = target;
    uint32_t p1 = 0, p2 = 0;
    uint16_t word = 0;
    int32_t last = kJobDone;
    // `word` carries the parameter out and the answer back. Clearing p1 and p2 keeps an earlier
    // item's answer from being taken for this one.
    auto item = [&](Item i, uint16_t parameter = 0) {
        word = parameter;
        p1 = p2 = 0;
        last = ccp.SensorCommand(ItemCommand(kReadItem, k, i), &word, &p1, &p2);
        return last == kJobDone;
    };
    bool ok = item(kCount);
    // A failed or too large count becomes 0, which skips the remaining items; too large alone
    // still returns 1.
    c.pointCount = ok && word <= kMaxCharacteristicPoints ? word : 0;
    c.maximumFlow = 0;
    c.viscosity = 0.0f;
    if (ok && c.pointCount > 0) {
        // After a failure the assignments below still run on leftover values, which does no harm
        // because c is dropped when ok is false.
        ok = ok && item(kSerial);
        c.serialNumber = p1;
        ok = ok && item(kViscosity);
        // The bits are copied, not converted: 1.0f travels as 0x3F800000.
        std::memcpy(&c.viscosity, &p1, 4);
        ok = ok && item(kInfo);
        c.info = WordsToText(p1, p2);
        ok = ok && item(kDate);
        c.calibrationDate = WordsToText(p1, p2);
        ok = ok && item(kMaximum);
        c.maximumFlow = word;
        c.points.clear();
        for (uint16_t i = 0; ok && i < c.pointCount; ++i) {
            ok = item(kPoint, i);
            c.points.push_back(PackSensorPoint(static_cast<uint16_t>(p1), static_cast<uint16_t>(p2)));
        }
    }
    EndSensorCommands(ccp, last);
    ccp.DisconnectStation(station, 0);
    if (!ok)
        return -2;
    target = std::move(c);
    return 1;
}

int WriteSensorCharacteristic(CCcpModuleJobs& ccp, uint16_t station, int k, const FlowSensorCharacteristic& source)
{
    CCcpModuleJobs::ReloadTimeOut("100");
    if (ccp.Connect(station, g_GlobalSettings.timeOut) != 1)
        return -1;
    int32_t last = kJobDone;
    // Chaining the calls with && leaves `last` at the first failure, which EndSensorCommands
    // relies on.
    auto item = [&](Item i, uint16_t word, uint32_t p1, uint32_t p2) {
        last = ccp.SensorWriteCommand(ItemCommand(kWriteItem, k, i), &word, &p1, &p2);
        return last == kJobDone;
    };
    uint32_t a = 0, b = 0;
    uint32_t viscosity = 0;
    std::memcpy(&viscosity, &source.viscosity, 4);
    bool ok = item(kSerial, 0, source.serialNumber, 0) && item(kViscosity, 0, viscosity, 0);
    TextToWords(source.info, a, b);
    ok = ok && item(kInfo, 0, a, b);
    TextToWords(source.calibrationDate, a, b);
    ok = ok && item(kDate, 0, a, b);
    const size_t count = std::min(source.points.size(), kMaxCharacteristicPoints);
    ok = ok && item(kMaximum, 0, source.maximumFlow, 0) && item(kCount, 0, static_cast<uint32_t>(count), 0);
    // Low half first, then high half: 0x00030005 is sent as 5 and 3.
    for (size_t i = 0; ok && i < count; ++i)
        ok = item(kPoint, static_cast<uint16_t>(i), source.points[i] & 0xFFFF, source.points[i] >> 16);
    EndSensorCommands(ccp, last);
    ccp.DisconnectStation(station, 0);
    // Items sent before a failure are not taken back, so -2 can leave the characteristic partly
    // written.
    return ok ? 1 : -2;
}
