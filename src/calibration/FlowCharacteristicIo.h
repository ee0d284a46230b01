#pragma once
// Reading and writing the flow characteristics of a module: the flow-rate
// module's calibration block over XCP, and one characteristic of a flow
// sensor through its sensor command interface over CCP. Reads go to scratch
// copies and change the caller's data only when complete. Qt-free.
#include <cstdint>
#include <string>

#include "calibration/FlowCharacteristics.h"

class CCcpModuleJobs;

// 1 done; -1 no flow module object, -2 the block could not be read.
int ReadFlowCharacteristics(int moduleIndex, FlowCharacteristicSet& set);
// 1 done; -1 no flow module object, -2 calibration not unlocked, -3 the block
// could not be written (the module is not asked to take it over), -4 written
// but the module's take-over request (bit 1 of its command flags) could not
// be set: it keeps its old characteristics.
int WriteFlowCharacteristics(int moduleIndex, const FlowCharacteristicSet& set);
// What the dialog says after a write: empty for 1, else the German message.
std::string FlowCharacteristicsWriteFailureText(int result);

// Characteristic k (0-4) of the flow sensor at `station`. 1 done; -1 no
// connection, -2 a command failed. A count above 32 reads as empty.
int ReadSensorCharacteristic(CCcpModuleJobs& ccp, uint16_t station, int k, FlowSensorCharacteristic& target);
int WriteSensorCharacteristic(CCcpModuleJobs& ccp, uint16_t station, int k, const FlowSensorCharacteristic& source);
// Ends a flow sensor's commands (command 0) unless the last one (`last`, a
// job result) ran out of its time-out with the flag still set.
void EndSensorCommands(CCcpModuleJobs& ccp, int32_t last);
