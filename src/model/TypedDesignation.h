#pragma once
// Modules added by hand or by the measurement-plan import: a typed
// designation (with the short second-family forms and the box names), a
// module name, a serial number and a firmware version become one module
// record, or one per device of a box, with channel defaults, added to the
// configuration (g_pConfiguration).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CModule;

// The designations "Neues Modul" offers: the typed designations below, then
// every row of the kinds table that names one (`newModule`), in table order.
const std::vector<std::string>& NewModuleTypes();
// True for a typed second-family designation ("Qj"; "Vosk" and "CAN_Clock" as well).
bool IsTypedSecondFamily(std::string_view designation);
// The type name a short second-family form stands for, else the designation unchanged.
std::string RenameTypedDesignation(std::string_view designation);
// Product number of a typed designation; 0 for the first family.
int32_t ProductNumberFromTypedDesignation(std::string_view designation);
// Number of records (devices) a product number stands for.
int32_t BoxDeviceCount(int32_t productNumber);
// Version number of a version text ("4.8.2" -> 4802 for second-family and box
// designations, 482 otherwise), cut to 16 bits.
uint16_t ParseFirmwareVersionText(std::string_view text, std::string_view designation);
// Serial of device j (0-based) of a box whose devices are numbered
// serial x 10 + j + 1; false when that does not fit a serial number.
bool BoxDeviceSerial(int32_t serial, int32_t device, int32_t& deviceSerial);

// Creates and adds the records; returns them in creation order (owned by the
// configuration). Nothing is created without a configuration, or when a
// device's serial number would not fit.
std::vector<CModule*> CreateModulesFromDesignation(const std::string& designation, const std::string& moduleName,
                                                   int32_t serial, uint16_t firmwareVersion);
