#pragma once
// String-table ids the application shell uses, and the messages of its own
// that have no string-table id. Windows-1252 bytes.
#include <cstdint>
#include <string>

#include "platform/Cp1252Literal.h"

// String-table ids used by the application shell.
enum : uint32_t {
    IDS_SAVE_CHANGES = 32802, // "Änderungen in %s speichern?"
    IDS_APP_TITLE = 57344,    // "Morvalink"
    IDS_NO_HARDWARE = 61248,  // "ACHTUNG: Keine CAN-Hardware vorhanden!"
    IDS_ACHTUNG = 61249,
    IDS_DELETE_ONE = 61257,
    IDS_DELETE_N = 61258,
    IDS_FIRMWARE_VERSION = 61268,
    IDS_MODULE_NOT_ON_BUS = 61269,
    IDS_STATUS_NOT_CONNECTED = 61366,
    IDS_STATUS_NOT_SUPPORTED = 61367,
    IDS_STATUS_NO_ERRORS = 61368,
    IDS_STATUS_CODE_1 = 61369,
    IDS_STATUS_CODE_2 = 61370,
    IDS_STATUS_CODE_4 = 61371,
    IDS_STATUS_CODE_3 = 61372,
    IDS_STATUS_NO_EXPLANATION = 61373,
    IDS_STATUS_CAPTION = 61374,
    IDS_FEHLER = 61377,
    IDS_HINWEIS = 61385,
    IDS_STATUS_ERRORS = 61411,
    IDS_STATUS_CODE_5 = 61412,
    IDS_STATUS_CODE_6 = 61413,
    IDS_STATUS_CODE_7 = 61414,
    IDS_NO_MODULES = 61429,
};

// Messages the framework showed in the original (they have no string-table id).
namespace apptext {
// "%1" is replaced by the path (as QString, never used as a format again), "%2" by the reason.
inline constexpr const char* kOpenFailed = "Die Datei %1 konnte nicht geöffnet werden.\nGrund: %2"_cp;
// "%2": the reason.
inline constexpr const char* kSaveFailed =
    "Die Konfiguration konnte nicht in %1 gespeichert werden.\nGrund: %2\nDie bisherige Datei bleibt unverändert."_cp;
// The same when not every old file could be put back: "%2" says what is where.
inline constexpr const char* kSaveFailedNotAllKept =
    "Die Konfiguration konnte nicht in %1 gespeichert werden.\nGrund: %2"_cp;
// "%2": one line per section that ends early or was not read.
inline constexpr const char* kFileCut =
    "Die Datei %1 ist unvollständig, vermutlich abgeschnitten. Diesen Abschnitten fehlen Einträge, die beim "
    "Speichern immer geschrieben werden; sie haben dort Vorgabewerte erhalten:\n%2"
    "Prüfen Sie die Konfiguration, bevor Sie speichern: Speichern schreibt die Vorgabewerte in die Datei."_cp;
inline constexpr const char* kDbcFailed = "Die DBC-Datei %1 konnte nicht geschrieben werden.";
inline constexpr const char* kLoggerFailed = "Die Datenlogger-Dateien konnten nicht geschrieben werden.";
inline constexpr const char* kProtocolFailed = "Die Datei %1 konnte nicht erstellt werden.";
inline constexpr const char* kManualMissing = "Das Handbuch %1 wurde nicht gefunden.";
inline constexpr const char* kManualNotOpened =
    "Das Handbuch %1 konnte nicht geöffnet werden: kein Programm zum Anzeigen von PDF-Dateien gefunden."_cp;
inline constexpr const char* kNoConfiguration =
    "Die Datei %1 enthält keine lesbare Konfiguration und wurde nicht geöffnet."_cp;
inline constexpr const char* kUntitled = "Unbenannt";
inline constexpr const char* kFileFilter = "VDR-Datei (*.vdr)";
inline constexpr const char* kAboutVersion = "Morvalink Version 3.6.5";
inline constexpr const char* kAboutCaption = "Info über Morvalink"_cp;
inline constexpr const char* kAboutNotice = "Konfigurationsprogramm für CAN-Messsysteme"_cp;
} // namespace apptext
