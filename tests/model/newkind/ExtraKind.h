#pragma once
// Forced into every file of this suite (extra.cmake): the table of module
// kinds gains kinds of its own, added at the end exactly as
// docs/adding-a-module-kind.md tells a newcomer to add one that works like a
// kind we have, each with that kind's dialog and behaviours: "Zaehlwerk" like
// the counter module, "Frobnik" like the analog module, "Frobdruck" like the
// single-channel pressure sensor.
#define MORVALINK_EXTRA_KIND Zaehlwerk, Frobnik, Frobdruck
// clang-format off
#define MORVALINK_EXTRA_KIND_ROW                                                                                       \
    {.word = "Zaehlwerk", .kind = K::Zaehlwerk, .typeCode = 4, .dialog = D::Counter, .measures = true,                 \
     .live = kLiveCounter, .behaves = BehavesAs(K::Counter)},                                                          \
    {.word = "Frobnik", .kind = K::Frobnik, .typeCode = 0, .dialog = D::Analog, .measures = true,                      \
     .xcpObject = kVoskAnalog, .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog),               \
     .newModule = "Frobnik4"},                                                                                         \
    {.word = "Frobdruck", .kind = K::Frobdruck, .typeCode = 11, .dialog = D::SingleSensor, .channels = 1,              \
     .busRecords = 1, .measures = true, .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow,                   \
     .behaves = BehavesAs(K::Pressure)}
// clang-format on
