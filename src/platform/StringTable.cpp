#include "platform/StringTable.h"

#include <atomic>
#include <unordered_map>

namespace platform {
namespace {

// Add new ids anywhere in this list (one line each, CP1252 bytes as \x
// escapes; close the literal after an escape that a hex digit follows).
const StringEntry kStrings[] = {
    {32802, "\xC4nderungen in %s speichern?"},
    {32803, "passt nicht in Botschaft"},
    {32804, "Setzen der CAN ID f\xFCr den Abtastratenwechsel fehlgeschlagen."},
    {32805, "\xC4ndern der LED-Intensit\xE4t fehlgeschlagen!"},
    {32806, "\xC4ndern der Aktivierungsbedingungen fehlgeschlagen."},
    {32807,
     "Achtung, stellen Sie sicher, dass Sie ein Powerkabel mit Schaltleitungsanschluss (blauer Bananenstecker) "
     "haben.\nSonst besteht die Gefahr das Sie das Modul so parametrieren, dass Sie es nicht mehr starten k\xF6nnen."},
    {32808, "Erlaubter Ganzzahlbereich von %d bis %d."},
    {32809, "Kanal %d: %s"},
    {32810, "%s\n%s\n"},
    {32811, "Z\xE4hler"},
    {32812, "Frequenz"},
    {32813, "Typ*"},
    {32814, "UP/down"},
    {32815, "Up/DOWN"},
    {32816, "H -> L"},
    {32818, "* L -> H: steigend; H -> L: fallend; \nHinweis: Up/Down-Counter belegen 2 Kan\xE4le\nPWM-Modus: L->H: "
            "gibt Anteil der Low-Zeit aus, H->L: gibt Anteil der High-Zeit des Signals aus.  "},
    {32817, "L -> H"},
    {32819, "PWM"},
    {32820, "Flanke*"},
    {32821, "Das Senden von Messdaten \xFC"
            "ber Ethernet konnte nicht aktiviert werden."},
    {32822, "Das Senden von Messdaten \xFC"
            "ber Ethernet konnte nicht deaktiviert werden."},
    {32823, "Das Speichern der Parameter ist fehlgeschlagen"},
    {57344, "Morvalink"},
    {61205, "ON"},
    {61206, "Kanal"},
    {61207, "Kanalname"},
    {61208, "Identifier\n(dec)"},
    {61209, "Bitoffset"},
    {61210, "Me\xDF"
            "bereich"},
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
    {61232, "Einstellungen \xFC"
            "bernehmen"},
    {61233, "Einstellungen schreiben"},
    {61234, "Abbrechen"},
    {61236, "Ung\xFCltiges Zeichen. Erlaubt sind (A-z 0-9 _ ) ohne Umlaute!"},
    {61237, "Ung\xFCltiges Zeichen. Erlaubt sind (A-F 0-9)"},
    {61238, "Ung\xFCltiges Zeichen. Erlaubt sind (0-9)"},
    {61239, "Erlaubter Bereich ist 1-7EE ,reserviert sind %lX und %lX"},
    {61240, "Erlaubter Bereich ist 1-2030,reserviert sind %ld und %ld"},
    {61241, "Modul best\xE4tigt Lesevorgang nicht! Read-Flag ist weiterhin auf 1"},
    {61242,
     "Keine neuen Module gefunden!\n\n(im CCP Seriennummernbereich von %ld bis %ld \n sowie kompletter XCP Bereich)"},
    {61243, "Modul best\xE4tigt Schreibevorgang nicht! Write-Flag ist weiterhin auf 1"},
    {61244, "Keine Verbindung zum Modul mit Seriennummer: "},
    {61245, "Mehrfachkopie in Modulliste"},
    {61246, "Quelle"},
    {61247, "Ziel"},
    {61248, "ACHTUNG: Keine CAN-Hardware vorhanden!"},
    {61249, "Achtung"},
    {61250, "L\xF6schen"},
    {61251, "Duplizieren"},
    {61252, "Kopieren Nach"},
    {61253, "Mehrfachkopie"},
    {61254, "ID Nummerieren"},
    {61255, "AUS"},
    {61257, "L\xF6schen des markierten Moduls. Sicher ?"},
    {61258, "L\xF6schen von %d Modulen. Sicher ?"},
    {61259, "Es sind keine Module online auf die die Daten kopiert werden k\xF6nnten !"},
    {61260, "Wollen Sie das Ausgangsmodul l\xF6schen ?"},
    {61261, "Die neuen Einstellungen werden erst nach Speicherung des ini Files und neuerlichen Programmstarts \xFC"
            "bernommen!"},
    {61262, "Ab Start-ID(dec)"},
    {61263, "Ab Start-ID(Hex)"},
    {61264, "Kopiere auf alle Kan\xE4le"},
    {61265, "Justierung"},
    {61266, "Auto Zero bei"},
    {61267, "Erlaubter Me\xDF"
            "bereich ist 1-200mV in 1mV Schritten"},
    {61268, "Die Versionsnummer der Firmware ist "},
    {61269, "Das ausgew\xE4hlte Modul ist nicht am Bus!\nDie Daten k\xF6nnten veraltet sein!"},
    {61270, "Modul Info"},
    {61271, "Me\xDF"
            "art"},
    {61272, "Speisung"},
    {61273, "Filter"},
    {61274, "Erlaubte Filterwerte 1-400 Hz"},
    {61275, "Maske"},
    {61276, "Erlaubte Werte f\xFCr Schaltschwelle: 0.2-60 V"},
    {61277, "Br\xFC"
            "cke"},
    {61278, "Ver-\nstimmung"},
    {61279, "ID Ausgang(hex)"},
    {61280, "ID Eingang(hex)"},
    {61281, "ID Ausgang(dec)"},
    {61282, "ID Eingang(dec)"},
    {61283, "Init"},
    {61284, "Me\xDF"
            "b. elektr."},
    {61285, "Me\xDF"
            "b. phys."},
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
    {61297, "Einf\xFCgen"},
    {61298, "Disconnect Fehler bitte alle Module neu starten !!"},
    {61299, "Es ist nicht m\xF6glich Module verschiedenen Typs aufeinander zu kopieren."},
    {61307, "Turbinen Kennlinie"},
    {61309, "Cut-Off"},
    {61310, "Update"},
    {61311, "Kalibrierdatum"},
    {61312, "DMS"},
    {61313, "Signalname"},
    {61315, "Botschaftsname"},
    {61316, "Kopiere auf alle mit gleicher Einheit"},
    {61317, "L\xF6sche Signale"},
    {61318, "Kopiere auf alle in Botschaft"},
    {61319, "Kopiere auf alle in .dbc"},
    {61320, "Display"},
    {61321, "\",\" ist nicht erlaubt, bitte ben\xFCtzen sie \".\""},
    {61322, "Skalierung muss >0 sein"},
    {61323, "Alarm Min"},
    {61324, "Alarm Max"},
    {61325, "Timeout"},
    {61326, "Kabelbruch"},
    {61327, "Es kann die gew\xE4hlte Datei unter Konfiguration->Anh\xE4ngen an .dbc nicht ge\xF6"
            "ffnet werden "},
    {61328, "Formel"},
    {61329, "\xC4ndern"},
    {61330, "Aus"},
    {61332, "Kopiere auf selektierte"},
    {61333, "Zweipunktskalierung"},
    {61334, "Das erste Zeichen darf keine Zahl sein!"},
    {61335, "Es sind maximal 31 Zeichen erlaubt"},
    {61336, "Nullpunkt"},
    {61337, "Manuell"},
    {61338, "Lesen"},
    {61339, "Alle Lesen"},
    {61340, "Init verz\xF6gert"},
    {61291, "Init\nInit&speichern\nInit aus Speicher\nAus\nManuell\n"},
    {61341, "Init\nInit&speichern\nInit aus Speicher\nAus\nManuell\nInit verz\xF6gert\n"},
    {61342, "ACHTUNG: Kanal nicht verf\xFCgbar. Bitte Anschluss des Transceivers und Konfiguration pr\xFC"
            "fen."},
    {61344, "CAN Fehler!"},
    {61345, "XCP Fehler!"},
    {61346, "Download"},
    {61347, "Upload"},
    {61348, "Checksum Berechnung"},
    {61349, "Modul ID Ermittlung"},
    {61350, "Verbindungsaufbau"},
    {61351, " fehlgeschlagen!"},
    {61354, "Checksumtyp des Moduls im Programm nicht verf\xFCgbar!"},
    {61355, "Kein Xcp Modul!"},
    {61356, "Verbindungsabbau"},
    {61357, "Statusabfrage"},
    {61358, "Schreibfehler"},
    {61359, "Schreiben auf Modul fehlgeschlagen! Modulseriennummer"},
    {61360, "Lesefehler"},
    {61361, "Lesen von Modul fehlgeschlagen! Modulseriennummer"},
    {61362, "Fehler bei der Kommunikation, Ergebnis des Neusetzens bitte \xFC"
            "berpr\xFC"
            "fen."},
    {61363, "Zeitschrieb"},
    {61365, "Modul Status"},
    {61366, "Modul nicht mit Rechner verbunden."},
    {61367, "Modul unterst\xFCtzt Statusabfrage nicht."},
    {61368, "Das Modul meldet keine Fehler."},
    {61369, "Das Modul meldet einen allgemeinen Fehler."},
    {61370, "Das Modul meldet einen CAN-Bus Fehler."},
    {61371, "Das Modul meldet einen Konfigurations-/EEPROMfehler."},
    {61372, "Das Modul hat einen Sensorfehler (\xDC"
            "berstrom/-spannung bzw. Parametrierung kann nicht durchgef\xFChrt werden)"},
    {61373, "Keine Statuserkl\xE4rung verf\xFCgbar."},
    {61374, "Status Hilfe"},
    {61375, "Konfiguration im Modul kann nicht in den Kalibrierungsmodus versetzt werden. Fehler: %d"},
    {61376, "Konfiguration kann nicht wieder hergestellt werden. Fehler: %d"},
    {61377, "Fehler"},
    {61378, "Kalibrierung fehlgeschlagen! Fehler: %d"},
    {61379, "Baudrate konnte nicht gesetzt werden"},
    {61380, "Um die Baudrate zu ver\xE4ndern muss erst eine g\xFCltige Baudrate ausgew\xE4hlt werden"},
    {61381, "Erfolg"},
    {61382, "Baudrate wurde erfolgreich (neu) gesetzt. \xC4nderungen werden nach Modulneustart wirksam."},
    {61383, "Modul Seriennummer %d akzeptiert %s nicht. "},
    {61384, "Kommando zur \xC4nderung der Baudrate"},
    {61385, "Hinweis"},
    {61386, "Bitte alle Module die am Bus sind neu starten!"},
    {61387, "Passwort falsch"},
    {61388, "Modul Seriennummer %d unterst\xFCtzt %s nicht!"},
    {61389, "Kann Baudraten\xE4nderung nicht durchf\xFChren."},
    {61390, "Umstellung auf 83,3 kBaud"},
    {61391, "Kommando Download fehlgeschlagen!"},
    {61392, "Falsche Werte eingegeben."},
    {61393, "Kommando konnte nicht gelesen werden."},
    {61394, "Write-Flag konnte nicht richtig gesetzt werden(, Kommando konnte vielleicht nicht (richtig) ausgef\xFChrt "
            "werden)."},
    {61395, "Im Namen des COM Ports muss \"COM\" stehen, danach gleich die Nummer."},
    {61396, "Nummer des seriellen Ports ist sehr hoch! Sicher?"},
    {61397, "Modultyp konnte nicht \xFC"
            "berpr\xFC"
            "ft werden"},
    {61398, "Modultyp im Modul nicht kompatibel"},
    {61399, "Modultyp hat sich im Modul ge\xE4ndert."},
    {61403, "Das Modul ist besch\xE4"
            "ftigt."},
    {61404, "Mitteln"},
    {61405, "Offset\nSensor"},
    {61406, "Faktor\nSensor"},
    {61407, "Fehler beim Upload der erweiterten Parameter"},
    {61408, "Fehler beim Download der erweiterten Parameter"},
    {61409, "Read-Flag konnte nicht richtig gesetzt werden(, Kommando konnte vielleicht nicht (richtig) ausgef\xFChrt "
            "werden)."},
    {61410, "Bitte Modul nochmal lesen!"},
    {61411, "Modul meldet folgende(n) Fehler:"},
    {61412, "Das Modul meldet einen Fehler in der CCP/XCP/CAN Kommunikation"},
    {61413, "Das Modul kann nicht korrekt parametriert/kalibriert werden."},
    {61414, "Das Modul meldet dass die Initialisierungswerte unplausibel sind"},
    {61415, "1 Byte UINT"},
    {61416, "2 Byte UINT"},
    {61417, "4 Byte UINT"},
    {61418, "Unbekannter Thermo\xFC"
            "bergang eingestellt."},
    {61419, "Mehrere Thermo\xFC"
            "berg\xE4nge f\xFCr die verschiedenen Kan\xE4le des Moduls eingestellt."},
    {61420, "Allgemeiner Fehler bei der \xDC"
            "berpr\xFC"
            "fung des Thermo\xFC"
            "bergangs aufgetreten."},
    {61421, "ID Signalaufteilung \xFC"
            "berpr\xFC"
            "fen"},
    {61422, "hat Konflikt mit"},
    {61423, "Modul Seriennummer"},
    {61424, "Eingegebenen Wert \xE4ndern?"},
    {61425, "Kein Konflikt erkannt."},
    {61426, "Es konnte nicht f\xFCr alle beteiligten Module eine ID vergeben werden. Bitte z.B. die Start ID nach "
            "unten setzen."},
    {61427, "Start ID ist zu niedrig. Bitte ab 1 aufw\xE4rts w\xE4hlen."},
    {61428, "Kopiere Anzeige in Zwischenablage"},
    {61429, "Keine Module in der Liste!"},
    {61430, "Keine neuen Module gefunden!\n\n(Kompletter XCP Bereich)"},
    {61433, "Kanaltyp"},
    {61434, "Triggerschwelle (mV)"},
    {61435, "Hysterese (mV)"},
    {61436, "Ansprechverz\xF6gerung (us)"},
    {61437, "Vorteiler"},
    {61438, "Timeout (ms)"},
    {61439, "Modul l\xE4sst sich nicht entsperren"},
    {61712, "Geben Sie bitte eine ganze Zahl ein."},
    {61713, "Geben Sie bitte eine Zahl ein."},
    {61714, "Geben Sie bitte eine ganze Zahl zwischen %1 und %2 ein."},
    {61716, "Geben Sie bitte nicht mehr als %1 Zeichen ein."},
    {61719, "Geben Sie bitte eine positive ganze Zahl ein."},
    {62000, "Das Schreiben auf das Modul kann bis zu %ld Sekunden dauern. Bitte warten."},
    {62001, "Fehler: Daten k\xF6nnen nicht geschrieben werden!\n\nDas Modul am Bus hat eine andere Versionsnummer als "
            "die in der Morvalink verwendete.\nUnterschiedliche Versionsnummern k\xF6nnten dazu f\xFChren, dass "
            "Features nicht verf\xFCgbar sind oder falsche Einstellungen vorgenommen werden.\n\n\nModul: %s "
            "Seriennummer: \t%s \n\nVersionsnummer in Morvalink: \t%s\nVersionsnummer am Bus: \t\t%s \n\n\nEs wird "
            "empfohlen, die Versionsnummer des Moduls in Morvalink auf die Versionsnummer des tats\xE4"
            "chlich am Bus befindlichen Moduls zu setzen und anschlie\xDF"
            "end die Einstellungen des Moduls zu \xFC"
            "berpr\xFC"
            "fen.\n\n\nSoll die Versionsnummer des Moduls in Morvalink auf die Versionsnummer des Moduls am Bus "
            "gesetzt werden?"},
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
    {62761, "Die Datei %s unter Konfiguration->Anh\xE4ngen an .dbc ist die .dbc Datei, die gerade geschrieben wird; "
            "sie wird nicht angeh\xE4ngt."},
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

const std::unordered_map<uint32_t, const char*>& Index()
{
    static const std::unordered_map<uint32_t, const char*> index = [] {
        std::unordered_map<uint32_t, const char*> m;
        for (const StringEntry& e : kStrings)
            m.emplace(e.id, e.text); // first entry wins
        return m;
    }();
    return index;
}

} // namespace

namespace {
std::atomic<StringOverride> g_override{nullptr};
} // namespace

void SetStringOverride(StringOverride lookup)
{
    g_override.store(lookup);
}

std::string LoadStringResource(uint32_t id)
{
    if (StringOverride lookup = g_override.load())
        if (const std::string* text = lookup(id))
            return *text;
    auto it = Index().find(id);
    return it == Index().end() ? std::string() : std::string(it->second);
}

bool HasStringResource(uint32_t id)
{
    return Index().count(id) != 0;
}

std::span<const StringEntry> StringTableEntries()
{
    return kStrings;
}

} // namespace platform
