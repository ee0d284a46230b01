#pragma once
// Kinds of the tests' own, registered at the end of the table of module kinds
// as docs/adding-a-module-kind.md tells a newcomer to add one that works like a
// kind we have: one row each, a copy of that kind's row with a word of its own
// and `behaves` naming the kind. One for every kind with behaviour of its own
// ("Zaehlwerk" like the counter module, "Frobnik" like the analog module ...,
// "Schreiber" like the data logger), so that the pair tests
// (KindRowCheck.h: RowsResemblingAnother) ask every kind. A suite that
// includes this header has them from its start on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/KindRowCheck.h"
#include "model/ModuleKinds.h"
#include "model/VoskModule.h"

namespace extrakinds {

using D = ModuleDialog;
using K = ModuleKind;

// A refused row stops the suite before its first test and says why: a suite
// that ran on without the kind would fail later, far from the cause. The
// pair tests take the row from the table, whole (testutil::RowsResemblingAnother).
inline ModuleKind Register(const ModuleKindRow& row)
{
    std::string why;
    const ModuleKind kind = RegisterModuleKind(row, &why);
    if (kind == kKindNotGiven) {
        std::fprintf(stderr, "RegisterModuleKind refused %s\n", why.c_str());
        std::abort();
    }
    return kind;
}

// clang-format off
// Second-family products of their own, each a copy of one of the kind's
// products (tests/common/KindPairs.h: ProductsNaming) with a number of its
// own and its full designation ours with the words swapped: a device of one,
// a box of devices, the SL line; the typed designations name the copies of
// ours that they name.
inline constexpr KindProduct kFrobnikProducts[] = {
    {.number = 990418, .internal = "VOSK_Frobnik4", .display = "VOSK Frobnik4", .line = ProductLine::Standard,
     .supply = ProductSupply::Every, .typed = {.offered = "Qj%4L"}},
    {.number = 990815, .internal = "FrobnikBox_32_8", .display = "FrobnikBox 32+8", .line = ProductLine::Standard,
     .supply = ProductSupply::FromSecond, .box = ProductBox::MultiDevice},
    {.number = 990945, .internal = "VOSK_KX_Frobnik4L_Ewat", .display = "VOSK KX Frobnik4L Ewat", .line = ProductLine::Sl,
     .typed = {.offered = "QjKx%4p", .kx = true, .with = {"p"}}},
};
// Renames of its own, a copy of the analog module's: the pair tests then
// follow a row's own renames where it lists some.
inline constexpr TypedRename kFrobnikRenames[] = {
    {"Qj%4L", "%4L"}, {"Qj%4HTF", "%4HT"}, {"Qj%4HTL", "%4HT"}, {"QjKx%4p", "%4p"}, {"QjKx%4HTp", "%4pHT"},
};
inline constexpr KindProduct kPelvarProducts[] = {
    {.number = 990409, .internal = "VOSK_Pelvar8L_CAN", .display = "VOSK Pelvar8", .line = ProductLine::Standard,
     .typed = {.offered = "Qj%8"}},
    {.number = 990812, .internal = "PelvarBox_128", .display = "PelvarBox 128", .line = ProductLine::Standard,
     .box = ProductBox::MultiDevice},
};
inline constexpr KindProduct kDurchsatzProducts[] = {
    {.number = 991620, .internal = "VOSK_Durchsatz"},
};
inline const ModuleKind kZaehlwerk = Register(
    {.word = "Zaehlwerk", .typeCode = 4, .dialog = D::Counter, .measures = true, .live = kLiveCounter,
     .behaves = BehavesAs(K::Counter)});
inline const ModuleKind kFrobnik = Register(
    {.word = "Frobnik", .typeCode = 0, .dialog = D::Analog, .measures = true, .xcpObject = kVoskAnalog,
     .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog), .newModule = "Frobnik4",
     .products = kFrobnikProducts, .renames = kFrobnikRenames});
inline const ModuleKind kFrobdruck = Register(
    {.word = "Frobdruck", .typeCode = 11, .dialog = D::SingleSensor, .channels = 1, .busRecords = 1,
     .measures = true, .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow, .behaves = BehavesAs(K::Pressure)});
inline const ModuleKind kPelvar = Register(
    {.word = "Pelvar", .typeCode = 1, .dialog = D::Thermo, .measures = true, .xcpObject = kVoskThermo,
     .live = kLiveThermo, .behaves = BehavesAs(K::Thermo), .products = kPelvarProducts});
inline const ModuleKind kMischgeraet = Register(
    {.word = "Mischgeraet", .dialog = D::Mixed, .channels = 8, .busRecords = 8, .measures = true, .live = kLiveAnalog,
     .sensorLive = true, .behaves = BehavesAs(K::Mixed)});
inline const ModuleKind kSchalter = Register(
    {.word = "Schalter", .typeCode = 2, .dialog = D::Digital, .measures = true, .live = kLiveDigital,
     .behaves = BehavesAs(K::Digital)});
inline const ModuleKind kVielmesser = Register(
    {.word = "Vielmesser", .typeCode = 3, .dialog = D::Universal, .measures = true, .live = kLiveAnalogRange,
     .behaves = BehavesAs(K::Universal)});
inline const ModuleKind kOhmwerk = Register(
    {.word = "Ohmwerk", .typeCode = 5, .dialog = D::Pt100, .measures = true, .live = kLiveTemperature,
     .behaves = BehavesAs(K::Pt100)});
inline const ModuleKind kFuehlwerk = Register(
    {.word = "Fuehlwerk", .typeCode = 6, .dialog = D::Sensor, .channels = 1, .busRecords = 1, .measures = true,
     .fixedAddress = true, .live = kLiveSensor, .behaves = BehavesAs(K::AnalogSensor)});
inline const ModuleKind kStroemer = Register(
    {.word = "Stroemer", .typeCode = 6, .dialog = D::SingleSensor, .channels = 1, .busRecords = 1, .measures = true,
     .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow, .behaves = BehavesAs(K::FlowSensor)});
inline const ModuleKind kDehnwerk = Register(
    {.word = "Dehnwerk", .typeCode = 8, .dialog = D::Dms, .measures = true, .xcpObject = kVoskDms,
     .live = kLiveStrainGauge, .sensorLive = true, .behaves = BehavesAs(K::Dms)});
inline const ModuleKind kBruecke = Register(
    {.word = "Bruecke", .typeCode = 9, .dialog = D::Gateway, .live = kLiveRawWord2, .behaves = BehavesAs(K::Gateway)});
inline const ModuleKind kDurchsatz = Register(
    {.word = "Durchsatz", .dialog = D::FlowRate, .channels = 1, .busRecords = 1, .measures = true,
     .xcpObject = kVoskFlow, .sensorSubtype = 2, .live = kLiveFloat, .behaves = BehavesAs(K::FlowRate),
     .products = kDurchsatzProducts});
inline const ModuleKind kTaktwerk = Register(
    {.word = "Taktwerk", .dialog = D::FlowRate, .channels = 1, .busRecords = 1, .measures = true,
     .xcpObject = kVoskClock, .sensorSubtype = 3, .live = kLiveInt64, .behaves = BehavesAs(K::CanClock)});
inline const ModuleKind kSchreiber = Register(
    {.word = "Schreiber", .dialog = D::Logger, .channels = 0, .noChannels = true, .behaves = BehavesAs(K::Logger)});
// clang-format on

// Every row above, in its order.
inline const ModuleKind kAll[] = {kZaehlwerk, kFrobnik,    kFrobdruck, kPelvar,    kMischgeraet,
                                  kSchalter,  kVielmesser, kOhmwerk,   kFuehlwerk, kStroemer,
                                  kDehnwerk,  kBruecke,    kDurchsatz, kTaktwerk,  kSchreiber};

} // namespace extrakinds
