/*
 * Holds the program's built-in texts by numeric id and lets an installed lookup replace them one
 * by one. A request asks the override first and falls back to a hash index over the table, which
 * is built on first use and not changed afterwards. The override is the one piece of state that
 * can change while the program runs. Texts go out as stored: nothing here fills in placeholders or
 * converts the bytes. Adding a text takes one new row, since the index and the listing are both
 * taken from the same array.
 */
#include "platform/StringTable.h"

#include <atomic>
#include <unordered_map>

#include "platform/Cp1252Literal.h"

namespace platform {
namespace {

// Add new ids anywhere in this list (one line each; German texts as they
// read, with the suffix _cp of platform/Cp1252Literal.h).
const StringEntry kStrings[] = {
    {32802, "Änderungen in %s speichern?"_cp},
    {32803, "passt nicht in Botschaft"},
    {32804, "Setzen der CAN ID für den Abtastratenwechsel fehlgeschlagen."_cp},
    {32805, "Ändern der LED-Intensität fehlgeschlagen!"_cp},
    {32806, "Ändern der Aktivierungsbedingungen fehlgeschlagen."_cp},
    {32807,
     "Achtung, stellen Sie sicher, dass Sie ein Powerkabel mit Schaltleitungsanschluss (blauer Bananenstecker) "
     "haben.\nSonst besteht die Gefahr das Sie das Modul so parametrieren, dass Sie es nicht mehr starten können."_cp},
    {32808, "Erlaubter Ganzzahlbereich von %d bis %d."},
    {32809, "Kanal %d: %s"},
    {32810, "%s\n%s\n"},
    {32811, "Zähler"_cp},
    {32812, "Frequenz"},
    {32813, "Typ*"},
    {32814, "UP/down"},
    {32815, "Up/DOWN"},
    {32816, "H -> L"},
    {32818, "* L -> H: steigend; H -> L: fallend; \nHinweis: Up/Down-Counter belegen 2 Kanäle\nPWM-Modus: L->H: "
            "gibt Anteil der Low-Zeit aus, H->L: gibt Anteil der High-Zeit des Signals aus.  "_cp},
    {32817, "L -> H"},
    {32819, "PWM"},
    {32820, "Flanke*"},
    {32821, "Das Senden von Messdaten über Ethernet konnte nicht aktiviert werden."_cp},
    {32822, "Das Senden von Messdaten über Ethernet konnte nicht deaktiviert werden."_cp},
    {32823, "Das Speichern der Parameter ist fehlgeschlagen"},
    {57344, "Morvalink"},
    {61205, "ON"},
    {61206, "Kanal"},
    {61207, "Kanalname"},
    {61208, "Identifier\n(dec)"},
    {61209, "Bitoffset"},
    {61210, "Meßbereich"_cp},
    {61211, "Abtastrate"},
    {61212, "Sensor-\nspeisung"},
    {61213, "Einheit"},
    {61214, "Offset"},
    {61215, "Skalierung"},
    {61216, "Anzeige"},
    {61217, "Identifier\n(hex)"},
    {61218, "Schaltschwelle"},
    {61219, "Invertiert"},
    {61220, "Thermo Typ"},
    {61221, "Status"},
    {61222, "Modultyp"},
    {61223, "Modulname"},
    {61224, "CAN-ID(dec)"},
    {61225, "CAN-ID(hex)"},
    {61226, "Seriennr."},
    {61227, "Digital_Modul_Ausgang"},
    {61229, "Spannung"},
    {61230, "Frequenz"},
    {61231, "Strom"},
    {61232, "Einstellungen übernehmen"_cp},
    {61233, "Einstellungen schreiben"},
    {61234, "Abbrechen"},
    {61236, "Ungültiges Zeichen. Erlaubt sind (A-z 0-9 _ ) ohne Umlaute!"_cp},
    {61237, "Ungültiges Zeichen. Erlaubt sind (A-F 0-9)"_cp},
    {61238, "Ungültiges Zeichen. Erlaubt sind (0-9)"_cp},
    {61239, "Erlaubter Bereich ist 1-7EE ,reserviert sind %lX und %lX"},
    {61240, "Erlaubter Bereich ist 1-2030,reserviert sind %ld und %ld"},
    {61241, "Modul bestätigt Lesevorgang nicht! Read-Flag ist weiterhin auf 1"_cp},
    {61242,
     "Keine neuen Module gefunden!\n\n(im CCP Seriennummernbereich von %ld bis %ld \n sowie kompletter XCP Bereich)"},
    {61243, "Modul bestätigt Schreibevorgang nicht! Write-Flag ist weiterhin auf 1"_cp},
    {61244, "Keine Verbindung zum Modul mit Seriennummer: "},
    {61245, "Mehrfachkopie in Modulliste"},
    {61246, "Quelle"},
    {61247, "Ziel"},
    {61248, "ACHTUNG: Keine CAN-Hardware vorhanden!"},
    {61249, "Achtung"},
    {61250, "Löschen"_cp},
    {61251, "Duplizieren"},
    {61252, "Kopieren Nach"},
    {61253, "Mehrfachkopie"},
    {61254, "ID Nummerieren"},
    {61255, "AUS"},
    {61257, "Löschen des markierten Moduls. Sicher ?"_cp},
    {61258, "Löschen von %d Modulen. Sicher ?"_cp},
    {61259, "Es sind keine Module online auf die die Daten kopiert werden könnten !"_cp},
    {61260, "Wollen Sie das Ausgangsmodul löschen ?"_cp},
    {61261,
     "Die neuen Einstellungen werden erst nach Speicherung des ini Files und neuerlichen Programmstarts übernommen!"_cp},
    {61262, "Ab Start-ID(dec)"},
    {61263, "Ab Start-ID(Hex)"},
    {61264, "Kopiere auf alle Kanäle"_cp},
    {61265, "Justierung"},
    {61266, "Auto Zero bei"},
    {61267, "Erlaubter Meßbereich ist 1-200mV in 1mV Schritten"_cp},
    {61268, "Die Versionsnummer der Firmware ist "},
    {61269, "Das ausgewählte Modul ist nicht am Bus!\nDie Daten könnten veraltet sein!"_cp},
    {61270, "Modul Info"},
    {61271, "Meßart"_cp},
    {61272, "Speisung"},
    {61273, "Filter"},
    {61274, "Erlaubte Filterwerte 1-400 Hz"},
    {61275, "Maske"},
    {61276, "Erlaubte Werte für Schaltschwelle: 0.2-60 V"_cp},
    {61277, "Brücke"_cp},
    {61278, "Ver-\nstimmung"},
    {61279, "ID Ausgang(hex)"},
    {61280, "ID Eingang(hex)"},
    {61281, "ID Ausgang(dec)"},
    {61282, "ID Eingang(dec)"},
    {61283, "Init"},
    {61284, "Meßb. elektr."_cp},
    {61285, "Meßb. phys."_cp},
    {61286, "Min"},
    {61287, "Max"},
    {61288, "Aus"},
    {61289, "Init aus Speicher"},
    {61290, "Init&speichern"},
    {61292, "Voll"},
    {61293, "Halb"},
    {61294, "Voll\nHalb\n"},
    {61295, "Kopieren"},
    {61296, "Ausschneiden"},
    {61297, "Einfügen"_cp},
    {61298, "Disconnect Fehler bitte alle Module neu starten !!"},
    {61299, "Es ist nicht möglich Module verschiedenen Typs aufeinander zu kopieren."_cp},
    {61307, "Turbinen Kennlinie"},
    {61309, "Cut-Off"},
    {61310, "Update"},
    {61311, "Kalibrierdatum"},
    {61312, "DMS"},
    {61313, "Signalname"},
    {61315, "Botschaftsname"},
    {61316, "Kopiere auf alle mit gleicher Einheit"},
    {61317, "Lösche Signale"_cp},
    {61318, "Kopiere auf alle in Botschaft"},
    {61319, "Kopiere auf alle in .dbc"},
    {61320, "Display"},
    {61321, "\",\" ist nicht erlaubt, bitte benützen sie \".\""_cp},
    {61322, "Skalierung muss >0 sein"},
    {61323, "Alarm Min"},
    {61324, "Alarm Max"},
    {61325, "Timeout"},
    {61326, "Kabelbruch"},
    {61327, "Es kann die gewählte Datei unter Konfiguration->Anhängen an .dbc nicht geöffnet werden "_cp},
    {61328, "Formel"},
    {61329, "Ändern"_cp},
    {61330, "Aus"},
    {61332, "Kopiere auf selektierte"},
    {61333, "Zweipunktskalierung"},
    {61334, "Das erste Zeichen darf keine Zahl sein!"},
    {61335, "Es sind maximal 31 Zeichen erlaubt"},
    {61336, "Nullpunkt"},
    {61337, "Manuell"},
    {61338, "Lesen"},
    {61339, "Alle Lesen"},
    {61340, "Init verzögert"_cp},
    {61291, "Init\nInit&speichern\nInit aus Speicher\nAus\nManuell\n"},
    {61341, "Init\nInit&speichern\nInit aus Speicher\nAus\nManuell\nInit verzögert\n"_cp},
    {61342, "ACHTUNG: Kanal nicht verfügbar. Bitte Anschluss des Transceivers und Konfiguration prüfen."_cp},
    {61344, "CAN Fehler!"},
    {61345, "XCP Fehler!"},
    {61346, "Download"},
    {61347, "Upload"},
    {61348, "Checksum Berechnung"},
    {61349, "Modul ID Ermittlung"},
    {61350, "Verbindungsaufbau"},
    {61351, " fehlgeschlagen!"},
    {61354, "Checksumtyp des Moduls im Programm nicht verfügbar!"_cp},
    {61355, "Kein Xcp Modul!"},
    {61356, "Verbindungsabbau"},
    {61357, "Statusabfrage"},
    {61358, "Schreibfehler"},
    {61359, "Schreiben auf Modul fehlgeschlagen! Modulseriennummer"},
    {61360, "Lesefehler"},
    {61361, "Lesen von Modul fehlgeschlagen! Modulseriennummer"},
    {61362, "Fehler bei der Kommunikation, Ergebnis des Neusetzens bitte überprüfen."_cp},
    {61363, "Zeitschrieb"},
    {61365, "Modul Status"},
    {61366, "Modul nicht mit Rechner verbunden."},
    {61367, "Modul unterstützt Statusabfrage nicht."_cp},
    {61368, "Das Modul meldet keine Fehler."},
    {61369, "Das Modul meldet einen allgemeinen Fehler."},
    {61370, "Das Modul meldet einen CAN-Bus Fehler."},
    {61371, "Das Modul meldet einen Konfigurations-/EEPROMfehler."},
    {61372,
     "Das Modul hat einen Sensorfehler (Überstrom/-spannung bzw. Parametrierung kann nicht durchgeführt werden)"_cp},
    {61373, "Keine Statuserklärung verfügbar."_cp},
    {61374, "Status Hilfe"},
    {61375, "Konfiguration im Modul kann nicht in den Kalibrierungsmodus versetzt werden. Fehler: %d"},
    {61376, "Konfiguration kann nicht wieder hergestellt werden. Fehler: %d"},
    {61377, "Fehler"},
    {61378, "Kalibrierung fehlgeschlagen! Fehler: %d"},
    {61379, "Baudrate konnte nicht gesetzt werden"},
    {61380, "Um die Baudrate zu verändern muss erst eine gültige Baudrate ausgewählt werden"_cp},
    {61381, "Erfolg"},
    {61382, "Baudrate wurde erfolgreich (neu) gesetzt. Änderungen werden nach Modulneustart wirksam."_cp},
    {61383, "Modul Seriennummer %d akzeptiert %s nicht. "},
    {61384, "Kommando zur Änderung der Baudrate"_cp},
    {61385, "Hinweis"},
    {61386, "Bitte alle Module die am Bus sind neu starten!"},
    {61387, "Passwort falsch"},
    {61388, "Modul Seriennummer %d unterstützt %s nicht!"_cp},
    {61389, "Kann Baudratenänderung nicht durchführen."_cp},
    {61390, "Umstellung auf 83,3 kBaud"},
    {61391, "Kommando Download fehlgeschlagen!"},
    {61392, "Falsche Werte eingegeben."},
    {61393, "Kommando konnte nicht gelesen werden."},
    {61394, "Write-Flag konnte nicht richtig gesetzt werden(, Kommando konnte vielleicht nicht (richtig) ausgeführt "
            "werden)."_cp},
    {61395, "Im Namen des COM Ports muss \"COM\" stehen, danach gleich die Nummer."},
    {61396, "Nummer des seriellen Ports ist sehr hoch! Sicher?"},
    {61397, "Modultyp konnte nicht überprüft werden"_cp},
    {61398, "Modultyp im Modul nicht kompatibel"},
    {61399, "Modultyp hat sich im Modul geändert."_cp},
    {61403, "Das Modul ist beschäftigt."_cp},
    {61404, "Mitteln"},
    {61405, "Offset\nSensor"},
    {61406, "Faktor\nSensor"},
    {61407, "Fehler beim Upload der erweiterten Parameter"},
    {61408, "Fehler beim Download der erweiterten Parameter"},
    {61409, "Read-Flag konnte nicht richtig gesetzt werden(, Kommando konnte vielleicht nicht (richtig) ausgeführt "
            "werden)."_cp},
    {61410, "Bitte Modul nochmal lesen!"},
    {61411, "Modul meldet folgende(n) Fehler:"},
    {61412, "Das Modul meldet einen Fehler in der CCP/XCP/CAN Kommunikation"},
    {61413, "Das Modul kann nicht korrekt parametriert/kalibriert werden."},
    {61414, "Das Modul meldet dass die Initialisierungswerte unplausibel sind"},
    {61415, "1 Byte UINT"},
    {61416, "2 Byte UINT"},
    {61417, "4 Byte UINT"},
    {61418, "Unbekannter Thermoübergang eingestellt."_cp},
    {61419, "Mehrere Thermoübergänge für die verschiedenen Kanäle des Moduls eingestellt."_cp},
    {61420, "Allgemeiner Fehler bei der Überprüfung des Thermoübergangs aufgetreten."_cp},
    {61421, "ID Signalaufteilung überprüfen"_cp},
    {61422, "hat Konflikt mit"},
    {61423, "Modul Seriennummer"},
    {61424, "Eingegebenen Wert ändern?"_cp},
    {61425, "Kein Konflikt erkannt."},
    {61426, "Es konnte nicht für alle beteiligten Module eine ID vergeben werden. Bitte z.B. die Start ID nach "
            "unten setzen."_cp},
    {61427, "Start ID ist zu niedrig. Bitte ab 1 aufwärts wählen."_cp},
    {61428, "Kopiere Anzeige in Zwischenablage"},
    {61429, "Keine Module in der Liste!"},
    {61430, "Keine neuen Module gefunden!\n\n(Kompletter XCP Bereich)"},
    {61433, "Kanaltyp"},
    {61434, "Triggerschwelle (mV)"},
    {61435, "Hysterese (mV)"},
    {61436, "Ansprechverzögerung (us)"_cp},
    {61437, "Vorteiler"},
    {61438, "Timeout (ms)"},
    {61439, "Modul lässt sich nicht entsperren"_cp},
    {61712, "Geben Sie bitte eine ganze Zahl ein."},
    {61713, "Geben Sie bitte eine Zahl ein."},
    {61714, "Geben Sie bitte eine ganze Zahl zwischen %1 und %2 ein."},
    {61716, "Geben Sie bitte nicht mehr als %1 Zeichen ein."},
    {61719, "Geben Sie bitte eine positive ganze Zahl ein."},
    {62000, "Das Schreiben auf das Modul kann bis zu %ld Sekunden dauern. Bitte warten."},
    {62001, "Fehler: Daten können nicht geschrieben werden!\n\nDas Modul am Bus hat eine andere Versionsnummer als "
            "die in der Morvalink verwendete.\nUnterschiedliche Versionsnummern könnten dazu führen, dass "
            "Features nicht verfügbar sind oder falsche Einstellungen vorgenommen werden.\n\n\nModul: %s "
            "Seriennummer: \t%s \n\nVersionsnummer in Morvalink: \t%s\nVersionsnummer am Bus: \t\t%s \n\n\nEs wird "
            "empfohlen, die Versionsnummer des Moduls in Morvalink auf die Versionsnummer des tatsächlich am Bus "
            "befindlichen Moduls zu setzen und anschließend die Einstellungen des Moduls zu überprüfen.\n\n\nSoll die "
            "Versionsnummer des Moduls in Morvalink auf die Versionsnummer des Moduls am Bus "
            "gesetzt werden?"_cp},
    {62002, "Line %d; Namensfehler: %s\n"},
    {62003, "Dezimal"},
    {62004, "Hexadezimal"},
    {62005, "Keine CAN Hardware"},
    {62006, "KvaserCAN"},
    {62007, "VectorCAN"},
    {62008, "SoftingCANCard2"},
    {62009, "PeakCAN"},
    {62010, "Botschaftname=Modulname+Nummer\nKanalname=Kanalname"},
    {62011, "Botschaftsname=Typ+SerNr.+Nummer\nKanalname=Typ+SerNr.+Kanalname"},
    {62012, "Botschaftsname=Typ+SerNr+Nummer\nKanalname=Kanalname"},
    {62014, "20mA"},
    {62015, "ICP"},
    {62016, "Kommentar"},
    {62017, "Messstellenplan"},
    {62018, "Module"},
    {62760, "Die .dbc Datei %s konnte nicht geschrieben werden (%s)."},
    {62761, "Die Datei %s unter Konfiguration->Anhängen an .dbc ist die .dbc Datei, die gerade geschrieben wird; "
            "sie wird nicht angehängt."_cp},
    {61300, "                 Typ_SerNr.                 "},
    {61301, "KanalNr."},
    {61302, "Kopiere 8mal"},
    {61303, "Kopiere 16mal"},
    {61304, "Kopiere 8mal +n"},
    {61305, "Kopiere 16mal +n"},
    {61306, "Typ"},
    {61431, "Kopiere 32mal"},
    {61432, "Kopiere 32mal + n"},
    {65535, "global"},
};

// Gives the id-to-text map behind the lookups. The table is not sorted (61291 stands after 61340,
// and the block from 61300 comes after 62761), so a binary search over it would miss entries; the
// map makes the order of the rows irrelevant. The reference stays valid for the rest of the run,
// and callers can only read through it.
const std::unordered_map<uint32_t, const char*>& Index()
{
    // A local static is initialised once, on the first call, even when several threads arrive
    // together; the others wait until the map is complete. After that it is const, so lookups from
    // different threads need no lock. Anything that altered the map later would break this.
    static const std::unordered_map<uint32_t, const char*> index = [] {
        std::unordered_map<uint32_t, const char*> m;
        // The map keeps pointers to the texts, not copies, which works because the table lives as
        // long as the program. emplace leaves an id that is already present alone, so a second row
        // with the same id is silently ignored in lookups, yet still shows up in
        // StringTableEntries. Give a new text an id of its own.
        for (const StringEntry& e : kStrings)
            m.emplace(e.id, e.text); // first entry wins
        return m;
    }();
    return index;
}

} // namespace

namespace {
// Null means that no override is installed. Being atomic, the pointer can be exchanged while other
// threads load texts, and each request sees either the old lookup or the new one. That covers the
// pointer alone: whatever data the lookup reads has to be kept consistent by the lookup itself.
std::atomic<StringOverride> g_override{nullptr};
} // namespace

// Installs the lookup that is asked before the table; null goes back to the built-in texts alone.
// It takes effect with the next request and does not touch strings already handed out, so a caller
// that keeps a text has to load it again to see the change. A call that has already fetched the
// old lookup may still be running when this returns, so the old lookup's data must not be torn
// down at that moment.
void SetStringOverride(StringOverride lookup)
{
    g_override.store(lookup);
}

// Returns a copy that belongs to the caller. For 61205 without an override it is "ON"; for 61228,
// which has no row, it is an empty string and not an error. Placeholders come back unfilled and in
// two styles: 61258 contains %d for printf-like formatting, while 61714 contains %1 and %2. The
// caller has to know which style its id uses.
std::string LoadStringResource(uint32_t id)
{
    // Loaded once into a local, so that the null test and the call use the same pointer even if
    // another thread changes it in between. A null result from the lookup means "not mine" and
    // leads on to the table; a pointer to an empty string counts as an answer and gives an empty
    // text. The text is copied at once, so the pointer must stay valid until then. Nothing
    // compares its placeholders with those of the built-in text.
    if (StringOverride lookup = g_override.load())
        if (const std::string* text = lookup(id))
            return *text;
    auto it = Index().find(id);
    // The missing case has to be tested before the iterator is used, since end() must not be
    // dereferenced. The other branch builds the string up to the terminating zero byte.
    return it == Index().end() ? std::string() : std::string(it->second);
}

// Tells an id without a row from one whose text is empty, which the result of LoadStringResource
// cannot show. It looks at the built-in table alone: an id known just to the override gives false
// here, although LoadStringResource returns its text. Conversely, an id the override replaces
// gives true only through its own row in the table.
bool HasStringResource(uint32_t id)
{
    return Index().count(id) != 0;
}

// Lists the built-in rows for callers that need to walk through them. They come in the order of
// the source, which is not the order of the ids, and repeated ids would appear repeatedly.
// Override texts are not included, so what is listed for an id can differ from what
// LoadStringResource returns at the same moment.
std::span<const StringEntry> StringTableEntries()
{
    // The span refers to the static array without copying it, so it may be kept for as long as the
    // program runs. Its length follows the number of rows by itself.
    return kStrings;
}

} // namespace platform
