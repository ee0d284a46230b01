// The configuration file as a whole: the first section is the global section
// whatever its name, every further section one module. Saving builds the whole
// file in the INI document and replaces the old file atomically.
#include "model/ConfigFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"
#include "platform/Profile.h"
#include "platform/files/GuardedFile.h"

namespace {

std::string g_saveError;
bool g_lastLoadReadable = true;
std::vector<std::string> g_cutSections;
std::string g_cutEnding;

// Whether the file's last byte is a line feed (a file the writer finished).
bool EndsWithLineBreak(const std::string& path)
{
    struct stat st {};
    const int fd = platform::OpenGuarded(path, platform::kMostSetupBytes, nullptr, &st);
    if (fd < 0)
        return true;
    char last = 0;
    const bool read = st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1;
    close(fd);
    return read && (last == '\n' || last == '\r');
}

// The keys a save always writes into the global section, in the writer's
// order (the service mode's COM ports aside), then the DBC file list.
std::vector<std::string> GlobalKeysAlwaysWritten(const platform::ProfileFile& profile, std::size_t section)
{
    std::vector<std::string> keys = {"CCP_VERSION",
                                     "MOTOROLA",
                                     "MODUL_ADRESSE",
                                     "KANAL_ADRESSE",
                                     "CRO_ID",
                                     "DTO_ID",
                                     "SLAVE_ADDR",
                                     "TIME_OUT",
                                     "CYCLE_TIME",
                                     "CAN_BUS_BAUDRATE",
                                     "SEARCH_MODUL_START_ID",
                                     "SEARCH_MODUL_END_ID",
                                     "CCP_SEARCH_ENABLED",
                                     "ACTIVE_CAN_HARDWARE",
                                     "PEAK_HARDWARE_HANDLE",
                                     "PEAK_BAUDRATE",
                                     "SOFTING_BAUDRATE",
                                     "SOFTING_CHANNEL",
                                     "KVASER_CHANNEL",
                                     "KVASER_BAUDRATE",
                                     "ZEB_SPEED_DBC",
                                     "ZEB_GPS_DBC",
                                     "ID_HEX",
                                     "DBC_FORMAT",
                                     "CHECK_MEAS_BUS_IDENT_SCOPE",
                                     "CHECK_MEAS_BUS_IDENT_FOR_INPUT",
                                     "CHECK_MEAS_BUS_RAW_IDENT",
                                     "DBC_FILENAME_COUNT"};
    const int64_t count = std::min<int64_t>(profile.GetInt(section, "DBC_FILENAME_COUNT", 0),
                                            static_cast<int64_t>(profile.KeyCount(section)));
    for (int64_t n = 0; n < count; ++n)
        keys.push_back("DBC_FILENAME_" + std::to_string(n));
    return keys;
}

} // namespace

std::string ModuleSectionName(const CModule& module)
{
    return "MODUL_" + module.GetSerialNumberText() + "_" + module.GetFullDesignation();
}

const std::string& GetConfigurationSaveError()
{
    return g_saveError;
}

bool WasConfigurationFileReadable()
{
    return g_lastLoadReadable;
}

const std::vector<std::string>& GetCutModuleSections()
{
    return g_cutSections;
}

const std::string& GetCutFileEnding()
{
    return g_cutEnding;
}

bool IsRepeatedGlobalSection(const platform::ProfileFile& profile, std::size_t section)
{
    return section > 0 && section < profile.SectionCount() &&
           platform::EqualsNoCaseAscii(profile.SectionName(section), kGlobalSectionName) &&
           platform::EqualsNoCaseAscii(profile.SectionName(0), kGlobalSectionName);
}

std::vector<std::string> DescribeCutSections(const platform::ProfileFile& profile, bool endsMidLine,
                                             std::string* cutEnding)
{
    std::vector<std::string> lines;
    const std::size_t sections = profile.SectionCount();
    if (sections == 0)
        return lines;
    const std::size_t lastSection = sections - 1;
    bool lastIsCut = false;

    // The global section: only a file that ends in it can have lost its
    // keys there (an older or hand-written one lacks some and has modules
    // after it). Whole, it shows that the program wrote the file.
    const std::vector<std::string> global = GlobalKeysAlwaysWritten(profile, 0);
    std::size_t first = 0;
    while (first < global.size() && profile.HasKey(0, global[first]))
        ++first;
    const bool programWritten = first == global.size();
    if (lastSection == 0) {
        bool prefix = true;
        for (std::size_t i = first; i < global.size() && prefix; ++i)
            prefix = !profile.HasKey(0, global[i]);
        if ((!programWritten && prefix) || endsMidLine) {
            lines.push_back(
                "Globale Einstellungen [" + profile.SectionName(0) + "]: " +
                (programWritten ? std::string("letzte Zeile abgeschnitten") : "Einträge ab "_cp + global[first]));
            lastIsCut = true;
        }
    }
    for (std::size_t i = 1; i < sections; ++i) {
        if (IsRepeatedGlobalSection(profile, i)) {
            lines.push_back("Abschnitt [" + profile.SectionName(i) +
                            "] ein weiteres Mal: nicht als Modul gelesen, seine Einträge gelten nicht"_cp);
            continue;
        }
        const bool last = i == lastSection;
        std::string cut = DescribeCutModuleSection(profile, i, last && endsMidLine, last && programWritten);
        if (!cut.empty()) {
            lines.push_back(std::move(cut));
            lastIsCut = lastIsCut || last;
        }
    }
    if (cutEnding != nullptr)
        *cutEnding = lastIsCut ? "Die Datei endet im letzten dieser Abschnitte: Module, die danach standen, fehlen "
                                 "möglicherweise ganz."_cp
                               : std::string();
    return lines;
}

void CConfiguration::Load()
{
    // One parse for the whole load; every key is read from it.
    platform::ProfileFile profile;
    g_lastLoadReadable = profile.Load(m_path);
    g_cutSections.clear();
    g_cutEnding.clear();
    if (profile.SectionCount() == 0) {
        SetDefaults();
        ChooseCanBackend();
        return;
    }
    g_cutSections = DescribeCutSections(profile, !EndsWithLineBreak(m_path), &g_cutEnding);
    ReadGlobalSection(profile, 0);
    // Each further section is one module, read by its position: two sections
    // of the same name each keep their own keys. The global section once
    // more is no module (the writer never gives a module that name).
    for (std::size_t i = 1; i < profile.SectionCount(); ++i) {
        if (IsRepeatedGlobalSection(profile, i))
            continue;
        AddModule(std::make_unique<CModule>(profile, i), false);
        ReadVoskExtras(profile, i);
    }
}

bool CConfiguration::SaveAs(const std::string& path)
{
    g_saveError.clear();
    IniCreate();
    WriteGlobalSection();

    // Names compare as the reader compares them (ASCII case folded, after the
    // document's character replacement). Two modules whose names coincide are
    // not merged into one section: later ones get a suffix.
    std::unordered_set<std::string> used{platform::AsciiFoldCopy("TAV_KONF")};
    for (int j = 0; j < GetModuleCount(); ++j) {
        const CModule* module = GetModule(j);
        const std::string base = IniSectionName(ModuleSectionName(*module));
        std::string name = base;
        for (int n = 2; used.count(platform::AsciiFoldCopy(name)) != 0; ++n)
            name = base + "_" + std::to_string(n);
        used.insert(platform::AsciiFoldCopy(name));
        WriteVoskExtras(name, j);
        if (!module->WriteSection(name, &g_saveError)) {
            IniFree();
            return false;
        }
    }
    const int rc = IniSaveFile(path);
    if (rc < 0)
        g_saveError =
            IniLastSaveError().empty() ? std::string("Die Datei konnte nicht geschrieben werden.") : IniLastSaveError();
    IniFree();
    return rc >= 0;
}
