// The table of module kinds against what the designation ladders it replaced
// answered, for every designation the program knows (the configuration files,
// the product and type-name tables, the new-module list, the simulated
// modules) and the mixed ones the tests use. The expected values were taken
// from the ladders before they became readers of the table.
#include <gtest/gtest.h>

#include <string>

#include "ModuleTestUtil.h"
#include "bus/CcpModuleJobs.h"
#include "bus/LiveValues.h"
#include "model/GridCodeTables.h"
#include "model/ModuleKinds.h"
#include "model/VoskModuleList.h"
#include "moduledlgs/qt/ModuleDlgDispatch.h"

namespace {

// One row of expected answers for a single designation. Rows are filled by position and several
// neighbouring fields share a type, so swapping or inserting a field here would still compile in
// places while shifting the meaning of the whole table. Change the struct and the rows together.
struct KindCase {
    // Must not be null, since the test builds a std::string from it. The empty string is a real
    // case: it stands for a module with no designation and still has 16 channels.
    const char* designation;
    // -1 means the designation has no type code. That does not make it unknown elsewhere: FlowRate
    // has -1 here, yet it has a live kind, measures and opens a dialog.
    int32_t typeCode;
    // Expected from both the free function and the module object. 16 is also the answer for
    // designations that match nothing, such as PT816, while VanDrel expects 0.
    int32_t channels;
    // Kept apart from channels because the two can differ in either direction: Dobrix4 has 4
    // channels but 16 records, DobrixBox128 has 32 channels but 8 records.
    int32_t busRecords;
    // The record count when CcpChannelRecords is called with true as its second argument.
    // SensorUniv is the one row where this differs from busRecords, with 6 against 1, so it alone
    // shows that the flag has an effect.
    int32_t crcRecords;
    // A bit mask, not a count, and it cannot be derived from channels. Nastiku4 expects 0xF000F,
    // which is bits 0 to 3 and 16 to 19; Quvena32 stops at 0xFFFF despite its 32 channels;
    // Gateway4 has all of 0xFFFF with 4 channels.
    uint32_t dialogChannels;
    // Often equal to typeCode but not tied to it: SensorKQ has type code 6 and live kind 11, and
    // QuvenaDobrix4 has type code 1 and live kind 0.
    int32_t live; // -1: none
    // 0 where no type is recognised. Mixed names show which word wins: CAN_Clock alone gives 5,
    // but FlowRate_CAN_Clock gives 4, the same as FlowRate.
    int32_t voskType;
    // Does not follow from the type code or channel count: Univ and Universal both have -1 and 6
    // channels, yet Univ expects false and Universal true.
    bool measures;
    // Follows the designation rather than the type code, so QuvenaDMS4 is true although its type
    // code is 0, the one the Quvena rows have.
    bool dms;
    // The one answer asked of the XCP module; the other module answers come from the CCP one.
    bool xcpFlow;
    // Joined with commas and no spaces, empty when no dialog opens. A key is the first substring
    // of the dispatch row, which need not occur in the designation: DRK73 expects SensorKQ and
    // CAN_Clock expects FlowRate.
    const char* dialogs; // keys of the dispatch rows that open, in order
};

// clang-format off
const KindCase kCases[] = {
    {"", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"4Quvena", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"CAN_Clock", -1, 1, 16, 16, 0x1u, 15, 5, true, false, true, "FlowRate"},
    {"CalibHw", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"DMS", 8, 16, 16, 16, 0xFFFFu, 8, 3, true, true, false, "DMS"},
    {"DMS16", 8, 16, 16, 16, 0xFFFFu, 8, 3, true, true, false, "DMS"},
    {"DMS4", 8, 4, 4, 4, 0xFu, 8, 3, true, true, false, "DMS"},
    {"DMS48", 8, 8, 8, 8, 0xFFu, 8, 3, true, true, false, "DMS"},
    {"DMS4LV", 8, 4, 4, 4, 0xFu, 8, 3, true, true, false, "DMS"},
    {"DMS4_Sensor", 6, 1, 1, 1, 0xFu, 6, 3, true, true, false, "DMS"},
    {"DMS8", 8, 8, 8, 8, 0xFFu, 8, 3, true, true, false, "DMS"},
    {"DMS8_Sensor", 6, 1, 1, 1, 0xFFu, 6, 3, true, true, false, "DMS"},
    {"DMS_Sensor", 6, 1, 1, 1, 0x1u, 6, 3, true, true, false, "DMS"},
    {"DMSmodul", 8, 16, 16, 16, 0xFFFFu, 8, 3, true, true, false, "DMS"},
    {"DRK73", 11, 1, 1, 1, 0x1u, 11, 0, true, false, false, "SensorKQ"},
    {"Dobrix", 1, 16, 16, 16, 0xFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix16", 1, 16, 16, 16, 0xFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix16L", 1, 16, 16, 16, 0xFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix32", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix32 (Pelma JuganBox3)", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix32L", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix32R", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix4", 1, 4, 16, 16, 0xFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix48", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix4L", 1, 4, 4, 4, 0xFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix4R", 1, 4, 4, 4, 0xFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8HT", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8HTL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8Jugan", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8KXHTL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8KXL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8L", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8R", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"Dobrix8ht", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox", 1, 16, 16, 16, 0xFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox 128", 1, 32, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox 32", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox 32.1", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox128", 1, 32, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox32", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox32.1", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox_128", 1, 32, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox_32", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixBox_32_1", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixL", 1, 16, 16, 16, 0xFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"DobrixL8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"FlowRate", -1, 1, 16, 16, 0x1u, 14, 4, true, false, true, "FlowRate"},
    {"FlowRate_CAN_Clock", -1, 1, 16, 16, 0x1u, 15, 4, true, false, true, "FlowRate"},
    {"Gateway", 9, 16, 16, 16, 0xFFFFu, 9, 0, false, false, false, "Gateway"},
    {"Gateway16", 9, 16, 16, 16, 0xFFFFu, 9, 0, false, false, false, "Gateway"},
    {"Gateway27", 9, 16, 16, 16, 0xFFFFu, 9, 0, false, false, false, "Gateway"},
    {"Gateway4", 9, 4, 4, 4, 0xFFFFu, 9, 0, false, false, false, "Gateway"},
    {"Gateway8", 9, 8, 8, 8, 0xFFFFu, 9, 0, false, false, false, "Gateway"},
    {"JuganBox3", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3.2", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3.3", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3.5", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3_2", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3_3", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"JuganBox3_5", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"MixQuv4Wmb4", -1, 8, 4, 4, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4-16p", -1, 8, 16, 16, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4-8", -1, 8, 8, 8, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4-8p", -1, 8, 8, 8, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4HP", -1, 8, 4, 4, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4HT", -1, 8, 4, 4, 0xFFu, 0, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb4Sensor", 6, 8, 1, 1, 0xFFu, 6, 0, true, false, false, "MixQuv4Wmb4"},
    {"MixQuv4Wmb8HP", -1, 8, 8, 8, 0x0u, -1, 0, false, false, false, ""},
    {"Nastiku", 2, 16, 16, 16, 0xFFFFFFFFu, 2, 0, true, false, false, "Nastiku"},
    {"Nastiku16", 2, 16, 16, 16, 0xFFFFFFFFu, 2, 0, true, false, false, "Nastiku"},
    {"Nastiku32", 2, 32, 32, 32, 0xFFFFFFFFu, 2, 0, true, false, false, "Nastiku"},
    {"Nastiku4", 2, 4, 4, 4, 0xF000Fu, 2, 0, true, false, false, "Nastiku"},
    {"Nastiku8", 2, 8, 8, 8, 0xFF00FFu, 2, 0, true, false, false, "Nastiku"},
    {"PT100", 5, 16, 16, 16, 0xFFFFu, 5, 0, true, false, false, "PT100"},
    {"PT100_16", 5, 16, 16, 16, 0xFFFFu, 5, 0, true, false, false, "PT100"},
    {"PT100_16_8", 5, 16, 16, 16, 0xFFFFu, 5, 0, true, false, false, "PT100"},
    {"PT100_32", 5, 32, 32, 32, 0xFFFFFFFFu, 5, 0, true, false, false, "PT100"},
    {"PT100_4", 5, 4, 4, 4, 0xFu, 5, 0, true, false, false, "PT100"},
    {"PT100_8", 5, 8, 8, 8, 0xFFu, 5, 0, true, false, false, "PT100"},
    {"PT100modul", 5, 16, 16, 16, 0xFFFFu, 5, 0, true, false, false, "PT100"},
    {"PT816", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"Pt100", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"QjDobrix8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"QjDobrix8HT", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"QjKxDobrix8HTL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"QjKxDobrix8L", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"QjKxQuvena4HTp", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"QjKxQuvena4p", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"QjQuvena4HTF", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"QjQuvena4HTL", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"QjQuvena4L", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quv4x16", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"Quvena", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena16", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena16p", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena32", 0, 32, 32, 32, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4H", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4HP", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4HT", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4HT_77", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4L", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4LV", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4p", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4pHT", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena4x8", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8 (Pelma JuganBox3)", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8HP", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8HT", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8LV", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8_1234", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8_555", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8p", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena8x4", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"Quvena99999999999999999999", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox 32", 0, 32, 32, 32, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox 32+8", 0, 8, 32, 32, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox 8", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox 8.1", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox32", 0, 32, 32, 32, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox32+8", 0, 8, 32, 32, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox8", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox8.1", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox_32", 0, 32, 32, 32, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox_32_8", 0, 32, 32, 32, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox_8", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaBox_8_1", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaDMS4", 0, 4, 4, 4, 0xFu, 0, 2, true, true, false, "Quvena,DMS"},
    {"QuvenaDobrix4", 1, 4, 4, 4, 0xFu, 0, 1, true, false, false, "Quvena,Dobrix"},
    {"QuvenaLVHT", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"QuvenaSensor", 0, 1, 1, 1, 0xFFFFu, 6, 2, true, false, false, "Quvena"},
    {"Sensor", 6, 1, 1, 1, 0x0u, -1, 0, true, false, false, ""},
    {"Sensor1", 6, 1, 1, 1, 0x0u, -1, 0, true, false, false, ""},
    {"SensorKQ", 6, 1, 1, 1, 0x1u, 11, 0, true, false, false, "SensorKQ"},
    {"SensorKQ_648207", 6, 1, 1, 1, 0x1u, 11, 0, true, false, false, "SensorKQ"},
    {"SensorKQ_FlowRate", 6, 1, 1, 1, 0x1u, 14, 4, true, false, true, "SensorKQ,FlowRate"},
    {"SensorQJ", 6, 1, 1, 1, 0x1u, 6, 0, true, false, false, "SensorQJ"},
    {"SensorUniv", 6, 1, 1, 6, 0x0u, -1, 0, true, false, false, ""},
    {"Uni", -1, 6, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"Univ", -1, 6, 6, 6, 0x0u, -1, 0, false, false, false, ""},
    {"Universal", -1, 6, 6, 6, 0x0u, -1, 0, true, false, false, ""},
    {"Universal7", 3, 6, 6, 6, 0x3Fu, 3, 0, true, false, false, "Universal7"},
    {"Universal7HP", 3, 6, 6, 6, 0x3Fu, 3, 0, true, false, false, "Universal7"},
    {"Universalmodul", -1, 6, 6, 6, 0x0u, -1, 0, true, false, false, ""},
    {"VOSK Dobrix8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK Dobrix8HT", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK KX Dobrix8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK KX Dobrix8HT", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK Quvena4", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK-AI8", -1, 8, 8, 8, 0x0u, -1, 0, false, false, false, ""},
    {"VOSK_A16", -1, 16, 16, 16, 0x0u, -1, 0, false, false, false, ""},
    {"VOSK_DMS4", 8, 4, 4, 4, 0xFu, 8, 3, true, true, false, "DMS"},
    {"VOSK_DMS8", 8, 8, 8, 8, 0xFFu, 8, 3, true, true, false, "DMS"},
    {"VOSK_Dobrix32_JuganBox3", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix32_JuganBox3_2", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix32_JuganBox3_3", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix32_JuganBox3_5", 1, 32, 32, 32, 0xFFFFFFFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8HTL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8KXHTL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8KXL", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8L", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix8L_CAN", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix_8HTL_CAN", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_Dobrix_8L_CAN", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_FlowRate", -1, 1, 16, 16, 0x1u, 14, 4, true, false, true, "FlowRate"},
    {"VOSK_KX_Dobrix_8L_CAN", 1, 8, 8, 8, 0xFFu, 1, 1, true, false, false, "Dobrix"},
    {"VOSK_KX_Quvena4HT", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_KX_Quvena4HTL_Ewat", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_KX_Quvena4HTL_UKA", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_KX_Quvena4L_Ewat", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_KX_Quvena4L_UKA", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena16", 0, 16, 16, 16, 0xFFFFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena4", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena4HT", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena4HTL_BENK", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena4HTL_UKA", 0, 4, 4, 4, 0xFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena8_JuganBox3", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena8_JuganBox3_2", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena8_JuganBox3_3", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"VOSK_Quvena8_JuganBox3_5", 0, 8, 8, 8, 0xFFu, 0, 2, true, false, false, "Quvena"},
    {"VanDrel", -1, 0, 16, 16, 0x0u, -1, 0, false, false, false, "VanDrel"},
    {"VanDrel2", -1, 0, 16, 16, 0x0u, -1, 0, false, false, false, "VanDrel"},
    {"Wembrok", 4, 16, 16, 16, 0xFFFFu, 4, 0, true, false, false, "Wembrok"},
    {"Wembrok16", 4, 16, 16, 16, 0xFFFFu, 4, 0, true, false, false, "Wembrok"},
    {"Wembrok32", 4, 32, 32, 32, 0xFFFFu, 4, 0, true, false, false, "Wembrok"},
    {"Wembrok4", 4, 4, 4, 4, 0xFu, 4, 0, true, false, false, "Wembrok"},
    {"Wembrok8", 4, 8, 8, 8, 0xFFu, 4, 0, true, false, false, "Wembrok"},
};
// clang-format on

class ModuleKindCases : public ::testing::TestWithParam<KindCase> {};

// Runs once per table row and puts the same designation through each route that answers from it:
// free functions, a CCP module, an XCP module and the dialog dispatch. The checks are EXPECT, so
// one wrong answer does not hide the others of that row.
TEST_P(ModuleKindCases, AnswerAsTheLaddersDid)
{
    const KindCase& c = GetParam();
    const std::string d = c.designation;
    // Both modules are built from the designation under test, so an answer that differs from the
    // free function's points at the module class and not at the table.
    auto ccp = testutil::MakeCcp(d);
    auto xcp = testutil::MakeXcp(d, 5, 730418);
    // The free function and the method are checked against the same expected value, which keeps
    // the two from drifting apart. The channel count below is handled the same way.
    EXPECT_EQ(KindTypeCode(d), c.typeCode);
    EXPECT_EQ(ccp->GetTypeCode(), c.typeCode);
    EXPECT_EQ(KindChannelCount(d), c.channels);
    EXPECT_EQ(ccp->GetChannelCount(), c.channels);
    // Called without the second argument and then with true. For SensorUniv the pair must give 1
    // and 6; for the other rows both calls give the same number.
    EXPECT_EQ(CcpChannelRecords(d), c.busRecords);
    EXPECT_EQ(CcpChannelRecords(d, true), c.crcRecords);
    EXPECT_EQ(DialogChannelMask(d), c.dialogChannels);
    // The result is unsigned 16 bit, so it can never be -1 itself. The next line therefore turns
    // kLiveNone into the table's -1 and widens other values, so that FlowRate's 14, for example,
    // compares as 14.
    const uint16_t live = LiveDecodeKindFor(d);
    EXPECT_EQ(live == kLiveNone ? -1 : int32_t{live}, c.live);
    // Takes the module object rather than the designation, so this also covers what the function
    // reads from the module.
    EXPECT_EQ(CVoskModuleList::TypeFromIdentification(*ccp), c.voskType);
    EXPECT_EQ(ccp->HasMeasurementChannels(), c.measures);
    EXPECT_EQ(ccp->IsDmsModule(), c.dms);
    EXPECT_EQ(xcp->IsXcpFlowModule(), c.xcpFlow);
    // Collects the matching rows in the order the dispatch returns them, so a change of order
    // fails as well as a missing or extra dialog.
    std::string keys;
    // The comma goes in front of each key but the first. For QuvenaDMS4 keys grows from empty to
    // "Quvena" and then to "Quvena,DMS". Calling front needs at least one substring in each
    // dispatch row.
    for (const ModuleDlgRow* row : MatchModuleDialogs(d))
        keys += (keys.empty() ? "" : ",") + row->substrings.front();
    // Compares text and not pointers, because keys is a std::string.
    EXPECT_EQ(keys, c.dialogs);
}

// Without this line the parameterised test would have no cases. No name generator is given, so the
// tests are numbered by row position, and inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Known, ModuleKindCases, ::testing::ValuesIn(kCases));

// Checks the table's own shape: each kind below Count has exactly one row, found by marking a bit
// per kind, and each row is matched by its own word. The end of the test checks the word list that
// a dialog gets from the table.
TEST(ModuleKinds, EveryKindHasOneRowAndEveryDialogItsWords)
{
    // Filled in by the call below, so it has to be declared first and read only afterwards.
    size_t count = 0;
    const ModuleKindRow* rows = ModuleKindRows(count);
    // Bit n stands for the kind with the value n. With 32 bits, this and the final comparison work
    // only while Count stays below 32.
    uint32_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        // The cast is needed if the kind is a scoped enum, and the shift is defined only for
        // values under 32.
        const uint32_t bit = 1u << static_cast<unsigned>(rows[i].kind);
        // Must run before the bit is set, or every row would look like a duplicate. A second row
        // of the same kind finds its bit already there, and the message names that row's word.
        EXPECT_EQ(seen & bit, 0u) << rows[i].word;
        seen |= bit;
        // A row matches its own word.
        EXPECT_TRUE(ModuleKindSet(rows[i].word).Has(rows[i].kind)) << rows[i].word;
    }
    // Catches kinds without a row, which the loop cannot see. With a Count of 3, for example, the
    // mask is 8 - 1 = 7, so bits 0, 1 and 2 must all be set. This relies on Count standing right
    // after the last real kind, with no gaps in the values.
    EXPECT_EQ(seen, (1u << static_cast<unsigned>(ModuleKind::Count)) - 1u);
    // Starts out as null pointers, so a slot that is not filled fails the text comparison instead
    // of reading a stray address.
    const char* words[4] = {};
    // An ASSERT, because the entries are worth reading only when exactly two words came back.
    ASSERT_EQ(KindDialogWords(ModuleDialog::SingleSensor, words), 2);
    // The order counts too: SensorKQ comes first, and it is also the key expected in the case
    // table for DRK73.
    EXPECT_STREQ(words[0], "SensorKQ");
    EXPECT_STREQ(words[1], "DRK73");
    // Only the returned count matters here; a kind of dialog that is none must offer no words.
    EXPECT_EQ(KindDialogWords(ModuleDialog::None, words), 0);
}

// Guards the difference between rows that match anywhere in a designation and rows that need all
// of it. If the Thermo4 row matched as a substring, Dobrix4R and Dobrix4L would pick up the record
// count meant for plain Dobrix4.
TEST(ModuleKinds, WholeWordRowsMatchOnlyTheWholeDesignation)
{
    EXPECT_TRUE(ModuleKindSet("Dobrix4").Has(ModuleKind::Thermo4));
    EXPECT_FALSE(ModuleKindSet("Dobrix4R").Has(ModuleKind::Thermo4));
    // The visible effect of the whole-word row: plain Dobrix4 gets 16 records although it has 4
    // channels, while Dobrix4R falls back to 4. The case table expects the same numbers from
    // CcpChannelRecords.
    EXPECT_EQ(KindBusRecords("Dobrix4"), 16);
    EXPECT_EQ(KindBusRecords("Dobrix4R"), 4);
}

// Pins down how a count is read from a designation, including names whose digits are no count. 0
// means none was found, which is not the final channel count: PT100 gives 0 here but has 16
// channels in the case table.
TEST(ModuleKinds, CountInTheDesignation)
{
    // Local to this test, since only the designation and one number are needed.
    struct Case {
        const char* designation;
        int32_t count;
    };
    // The pairs rule out simple readings. Quvena4x8 and Quvena8x4 both give 8, so neither the
    // first nor the last number is simply taken; DobrixBox128 gives 8 and not 128; QuvenaBox32+8
    // gives 32, its record count in the case table, although it has 8 channels there. Each entry
    // names its type because a range-for cannot deduce one from bare nested braces.
    for (const Case& c : {Case{"", 0}, Case{"Quvena4x8", 8}, Case{"Quvena8x4", 8}, Case{"DobrixBox128", 8},
                          Case{"QuvenaBox32+8", 32}, Case{"PT100", 0}, Case{"Quvena16p", 16}, Case{"DRK73", 0}})
        EXPECT_EQ(DesignationCount(c.designation), c.count) << c.designation;
}

} // namespace
