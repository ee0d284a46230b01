#pragma once
// Kinds of the tests' own, registered at the end of the table of module kinds
// as docs/adding-a-module-kind.md tells a newcomer to add one that works like a
// kind we have, each with that kind's dialog and behaviours: "Zaehlwerk" like
// the counter module, "Frobnik" like the analog module, "Frobdruck" like the
// single-channel pressure sensor, "Pelvar" like the thermocouple module. A
// suite that includes this header has them from its start on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/ModuleKinds.h"
#include "model/VoskModule.h"

namespace extrakinds {

using D = ModuleDialog;
using K = ModuleKind;

// A refused row stops the suite before its first test and says why: a suite
// that ran on without the kind would fail later, far from the cause.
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
inline const ModuleKind kZaehlwerk = Register(
    {.word = "Zaehlwerk", .typeCode = 4, .dialog = D::Counter, .measures = true, .live = kLiveCounter,
     .behaves = BehavesAs(K::Counter)});
inline const ModuleKind kFrobnik = Register(
    {.word = "Frobnik", .typeCode = 0, .dialog = D::Analog, .measures = true, .xcpObject = kVoskAnalog,
     .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog), .newModule = "Frobnik4"});
inline const ModuleKind kFrobdruck = Register(
    {.word = "Frobdruck", .typeCode = 11, .dialog = D::SingleSensor, .channels = 1, .busRecords = 1,
     .measures = true, .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow, .behaves = BehavesAs(K::Pressure)});
inline const ModuleKind kPelvar = Register(
    {.word = "Pelvar", .typeCode = 1, .dialog = D::Thermo, .measures = true, .xcpObject = kVoskThermo,
     .live = kLiveThermo, .behaves = BehavesAs(K::Thermo)});
// clang-format on

} // namespace extrakinds
