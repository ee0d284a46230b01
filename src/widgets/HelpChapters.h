#pragma once
// The manual's chapters that "Hilfe" and F1 open, one per window: the anchor
// names of Handbuch.html. Kept in one list so that a renamed chapter shows
// here and not as a window that silently opens the manual's start.
namespace HelpChapter {

// The main window: its "Hilfe" opens the start (the contents), F1 and
// "Online Hilfe" the module table.
inline constexpr const char* kModuleTable = "Modultabelle";

// Menus and their small dialogs.
inline constexpr const char* kConfigurationMenu = "MenueKonfiguration";
inline constexpr const char* kModuleMenu = "MenueModul";
inline constexpr const char* kToolsMenu = "MenueTools";
inline constexpr const char* kGlobalSettings = "GlobaleEinstellungen";
inline constexpr const char* kModuleSettings = "Moduleinstellungen";
inline constexpr const char* kCopyModule = "KopierenNach";
inline constexpr const char* kDuplicateModule = "Duplizieren";
inline constexpr const char* kMultiCopy = "Mehrfachkopie";
inline constexpr const char* kNumbering = "IdNumerieren";
inline constexpr const char* kPlanImport = "Messstellenplan";
inline constexpr const char* kNewModule = "NeuesModul";
inline constexpr const char* kIdOverlap = "IdSignalaufteilung";
inline constexpr const char* kModuleInfo = "ModulInfo";
inline constexpr const char* kBaudRate = "Modulbaudrate";
inline constexpr const char* kServicePassword = "Servicepasswort";
inline constexpr const char* kModuleService = "Service";
inline constexpr const char* kThermoService = "Thermoservice";
inline constexpr const char* kSaveConfiguration = "Datei";
inline constexpr const char* kDeleteModule = "Loeschen";
inline constexpr const char* kModuleInfoStatus = "ModulInfoStatus";
inline constexpr const char* kModuleProtocol = "Modulprotokoll";

// The channel dialogs of the module kinds.
inline constexpr const char* kAnalogModule = "Analogmodul";
inline constexpr const char* kDmsModule = "DMSmodul";
inline constexpr const char* kThermoModule = "Thermomodul";
inline constexpr const char* kUniversalModule = "Universalmodul";
inline constexpr const char* kPt100Module = "PT100modul";
inline constexpr const char* kCounterModule = "Zaehlermodul";
inline constexpr const char* kDigitalModule = "Digitalmodul";
inline constexpr const char* kGatewayModule = "Gatewaymodul";
inline constexpr const char* kMixedModule = "Mischmodul";
inline constexpr const char* kSensorModule = "Sensormodul";
inline constexpr const char* kSingleSensorModule = "Einzelsensormodul";
inline constexpr const char* kFlowRateModule = "Durchflussmodul";
inline constexpr const char* kDataLogger = "Datenlogger";
// The data logger's pages, each its row of the chapter (F1 and "Hilfe" open
// the row of the page shown).
inline constexpr const char* kLoggerBuses = "DatenloggerBusse";
inline constexpr const char* kLoggerSignals = "DatenloggerSignale";
inline constexpr const char* kLoggerCalculation = "DatenloggerBerechnung";
inline constexpr const char* kLoggerTriggers = "DatenloggerTrigger";
inline constexpr const char* kLoggerTimeGroups = "DatenloggerZeitschrieb";
inline constexpr const char* kLoggerClassing = "DatenloggerKlassierung";
inline constexpr const char* kLoggerOptions = "DatenloggerOptionen";
inline constexpr const char* kLoggerTransfer = "DatenloggerDatentransfer";
// Calibrating a module with the meter and the calibration source.
inline constexpr const char* kCalibration = "Justieren";

} // namespace HelpChapter
